#include "compiler/scanner.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <initializer_list>

host::stream* err_stream = nullptr;
int32_t line_no = 0;
int last_delim = 0;
int16_t compile_failed = 0;
char message_buffer[128];

namespace {

// Every block of compile_alloc is preceded by this header.
struct alignas(std::max_align_t) block_header {
    uint32_t address;
};

// The blocks are cut from pieces of the heap of piece_size bytes, zero-filled as they come;
// a block too large to leave most of a piece for others gets a piece of its own. The pieces
// form a list, so that they can all be freed at once.
constexpr std::size_t piece_size = 64 * 1024;
struct alignas(std::max_align_t) piece_header {
    piece_header* next;
};
piece_header* pieces = nullptr;
char* piece_free = nullptr; // the unused rest of the current piece
std::size_t piece_left = 0;

// A new piece of n bytes after its header, or null.
char* new_piece(std::size_t n) {
    auto* piece = static_cast<piece_header*>(host::allocate_piece(sizeof(piece_header) + n));
    if (!piece) return nullptr;
    piece->next = pieces;
    pieces = piece;
    return reinterpret_cast<char*>(piece + 1);
}

// need bytes from the current piece, or from a piece of their own when they would take most
// of one; null when the heap has no piece to give.
char* cut_block(std::size_t need) {
    if (need > piece_size / 4) return new_piece(need);
    if (need > piece_left) {
        piece_free = new_piece(piece_size);
        piece_left = piece_free ? piece_size : 0;
    }
    char* at = piece_free;
    if (at) {
        piece_free += need;
        piece_left -= need;
    }
    return at;
}

uint32_t next_address = 16;

// The delimiters of one get_token, looked up in one step per character.
class char_set {
  public:
    char_set() = default;
    explicit char_set(const char* chars, const char* more = "") {
        for (const char* list : {chars, more})
            for (const char* c = list; *c; ++c)
                in_[static_cast<unsigned char>(*c)] = true;
    }
    bool has(int c) const { return in_[c]; } // c is 0..255
  private:
    bool in_[256] = {};
};

// The two sets of get_token for a delimiter text. The parsers switch between a handful of
// texts, each a literal of its own, so the sets of the last few are kept, found by the text's
// address and checked against a copy of it.
struct token_sets {
    const char* delims;
    char text[8];
    char_set stop, special;
};

bool same_text(const char* a, const char* b) {
    for (; *a == *b; ++a, ++b)
        if (*a == '\0') return true;
    return false;
}

// What get_token must see byte by byte besides the delimiters: a backslash, a newline (it
// counts lines) and what the stream translates.
constexpr const char* byte_by_byte = "\\\n\r\x1a";

// The parsers use nine delimiter texts; room for all of them and a few more.
constexpr unsigned kept_sets = 16;

const token_sets& sets_for(const char* delims) {
    static token_sets kept[kept_sets];
    static token_sets fresh;
    static unsigned next = 0;
    for (const token_sets& k : kept)
        if (k.delims == delims && same_text(k.text, delims)) return k;
    token_sets made{delims, "", char_set(delims), char_set(delims, byte_by_byte)};
    if (std::strlen(delims) >= sizeof made.text) {
        fresh = made;
        return fresh;
    }
    std::strcpy(made.text, delims);
    token_sets& slot = kept[next++ % kept_sets];
    slot = made;
    return slot;
}

} // namespace

void scan_begin(scan_state& ss, host::stream* src) {
    ss.src = src;
    ss.tok = ss.buffer;
    ss.delims = "\n";
    ss.room = token_room;
    ss.stored = 0;
    ss.buffer[0] = '\0';
    line_no = 1;
}

int next_sig(host::stream* src) {
    for (;;) {
        int c = next_char(src);
        if (c == ' ' || c == '\t') continue;
        if (c == '\\') {
            c = next_char(src);
            if (c == '\n') continue;
            return c;
        }
        if (c == '\n') last_delim = '\n';
        return c;
    }
}

// Copies the bytes read ahead that get_token would store one by one, none of them in special,
// to p while the token buffer has room; the new end of the token.
char* take_plain(scan_state& ss, const char_set& special, char* p) {
    const char* run = nullptr;
    std::size_t n = host::ahead(ss.src, &run);
    if (n == 0) return p;
    const auto room = static_cast<std::size_t>(ss.room - 1 - (p - ss.buffer));
    if (n > room) n = room;
    std::size_t k = 0;
    while (k < n && !special.has(static_cast<unsigned char>(run[k])))
        ++k;
    std::memcpy(p, run, k);
    host::skip(ss.src, k);
    return p + k;
}

namespace {

// Ends the token at p; get_token's result.
int end_token(scan_state& ss, char* p, int delim) {
    *p = '\0';
    ss.stored = static_cast<int16_t>(p - ss.tok);
    last_delim = delim == no_token ? 0 : delim;
    return delim;
}

} // namespace

int get_token(scan_state& ss) {
    const token_sets& sets = sets_for(ss.delims);
    const char_set& stop = sets.stop;
    const char_set& special = sets.special;
    char* p = ss.tok;
    *p = '\0';
    bool pending_backslash = false;
    for (;;) {
        if (!pending_backslash) p = take_plain(ss, special, p);
        int c = next_char(ss.src);
        if (c == host::end_of_input) return end_token(ss, p, no_token);
        if (pending_backslash) {
            pending_backslash = false;
            if (c == '\n') continue;
        } else if (stop.has(c)) {
            return end_token(ss, p, c);
        } else if (c == '\\') {
            pending_backslash = true;
            continue;
        }
        if (p - ss.buffer >= ss.room - 1) return end_token(ss, p, no_token);
        *p++ = static_cast<char>(c);
    }
}

int read_word(scan_state& ss, int first) {
    if (first == host::end_of_input || first == '\n') {
        *ss.tok = '\0';
        return no_token;
    }
    *ss.tok++ = static_cast<char>(first);
    int delim = get_token(ss);
    --ss.tok;
    return delim;
}

void syntax_error(scan_state& ss) {
    ss.tok[19] = '\0';
    if (ss.tok[0] == '\0') compile_error("A syntax error occurred at or near the end of the line");
    compile_errorf("A syntax error occurred near the string <%s>", ss.tok);
}

void compile_error(const char* text) {
    int32_t n = last_delim == '\n' ? line_no - 1 : line_no;
    host::printf(err_stream, "line %d: %s.\n", static_cast<int>(n), text);
    throw compile_error_raised{};
}

void compile_errorf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(message_buffer, sizeof message_buffer, format, args);
    va_end(args);
    compile_error(message_buffer);
}

void* compile_alloc(std::size_t size) {
    constexpr std::size_t align = alignof(std::max_align_t);
    const std::size_t need = (sizeof(block_header) + size + align - 1) / align * align;
    char* at = host::block_permitted(size) ? cut_block(need) : nullptr;
    if (!at) compile_error("Insufficient memory for successful compile");
    auto* header = reinterpret_cast<block_header*>(at);
    header->address = next_address;
    // Blocks stand where a 16-bit heap would put them: one after the other, on even bytes.
    next_address += static_cast<uint32_t>((size + 1) & ~std::size_t{1}) + 2;
    return header + 1;
}

char* compile_copy(const char* text) {
    std::size_t n = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(compile_alloc(n));
    std::memcpy(copy, text, n);
    return copy;
}

uint32_t compiled_address(const void* block) {
    return (static_cast<const block_header*>(block) - 1)->address;
}

void compile_release() {
    while (pieces) {
        piece_header* next = pieces->next;
        host::release(pieces);
        pieces = next;
    }
    piece_free = nullptr;
    piece_left = 0;
    next_address = 16;
    line_no = 0;
    last_delim = 0;
    compile_failed = 0;
}
