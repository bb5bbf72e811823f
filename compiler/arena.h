// The compile arena: every record, item and text of a compile, zero-filled, held until the
// compile's state goes. Each block also has the address it would have on a 16-bit heap, which
// the compiled file shows for it.
#pragma once

#include <cstddef>
#include <cstdint>

struct scan_state;

// The arena's bookkeeping, part of a compile's state. Blocks are cut from pieces of 256 KiB;
// the pieces are freed together when the arena goes.
struct compile_arena {
    struct piece;
    piece* pieces = nullptr;
    char* piece_free = nullptr; // the unused rest of the current piece
    std::size_t piece_left = 0;
    uint32_t next_address = 16;

    compile_arena() = default;
    compile_arena(const compile_arena&) = delete;
    compile_arena& operator=(const compile_arena&) = delete;
    ~compile_arena();
};

// A zero-filled block of size bytes; null, with the diagnostic "Insufficient memory for
// successful compile" reported, when there is none.
[[nodiscard]] void* compile_alloc(scan_state& ss, std::size_t size);
// A NUL-terminated copy of text in a block of its own length plus one; null as compile_alloc.
[[nodiscard]] char* compile_copy(scan_state& ss, const char* text);
// The address a block of compile_alloc stands at in the compiled file: the same inputs always
// give the same addresses, and none is 0.
uint32_t compiled_address(const void* block);
