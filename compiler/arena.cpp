#include "compiler/arena.h"

#include "compiler/diagnostics.h"
#include "compiler/scan_state.h"
#include "support/host.h"

#include <cstring>

namespace {

// Blocks are aligned for the pointers and 64-bit values that the model holds.
constexpr std::size_t block_align = 8;
static_assert(alignof(void*) <= block_align && alignof(double) <= block_align);

// Every block is preceded by this header.
struct alignas(block_align) block_header {
    uint32_t address;
};

// Pieces this large are mapped by the C library straight from the system: their pages are
// zero already, and cost nothing until a block is cut from them.
constexpr std::size_t piece_size = 256 * 1024;

} // namespace

struct alignas(block_align) compile_arena::piece {
    piece* next;
};

namespace {

// A new piece of n bytes after its header, or null.
char* new_piece(compile_arena& a, std::size_t n) {
    void* block = host::allocate_piece(sizeof(compile_arena::piece) + n);
    if (!block) return nullptr;
    auto* p = static_cast<compile_arena::piece*>(block);
    p->next = a.pieces;
    a.pieces = p;
    return reinterpret_cast<char*>(p + 1);
}

// need bytes from the current piece, or from a piece of their own when they would not fit in
// one; null when the heap has no piece to give. Pieces come zero-filled.
char* cut_block(compile_arena& a, std::size_t need) {
    if (need > piece_size) return new_piece(a, need);
    if (need > a.piece_left) {
        a.piece_free = new_piece(a, piece_size);
        a.piece_left = a.piece_free ? piece_size : 0;
    }
    char* at = a.piece_free;
    if (at) {
        a.piece_free += need;
        a.piece_left -= need;
    }
    return at;
}

} // namespace

compile_arena::~compile_arena() {
    while (pieces) {
        piece* next = pieces->next;
        host::release(pieces);
        pieces = next;
    }
}

void* compile_alloc(scan_state& ss, std::size_t size) {
    const std::size_t need =
        (sizeof(block_header) + size + block_align - 1) / block_align * block_align;
    char* at = host::block_permitted(size) ? cut_block(ss.arena, need) : nullptr;
    if (!at) [[unlikely]] {
        static_cast<void>(compile_error(ss, "Insufficient memory for successful compile"));
        return nullptr;
    }
    auto* header = reinterpret_cast<block_header*>(at);
    header->address = ss.arena.next_address;
    // Blocks stand where a 16-bit heap would put them: one after the other, on even bytes.
    ss.arena.next_address += static_cast<uint32_t>((size + 1) & ~std::size_t{1}) + 2;
    return header + 1;
}

char* compile_copy(scan_state& ss, const char* text) {
    std::size_t n = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(compile_alloc(ss, n));
    if (copy) std::memcpy(copy, text, n);
    return copy;
}

uint32_t compiled_address(const void* block) {
    return (static_cast<const block_header*>(block) - 1)->address;
}
