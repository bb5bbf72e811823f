#include "compiler/scanner.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

host::stream* err_stream = nullptr;
int32_t line_no = 0;
int last_delim = 0;
int16_t compile_failed = 0;
char message_buffer[128];

namespace {

// Every block of compile_alloc is preceded by this header; the blocks form a list so that
// they can all be freed at once.
struct alignas(std::max_align_t) block_header {
    block_header* next;
    uint32_t address;
};

block_header* blocks = nullptr;
uint32_t next_address = 16;

// The delimiters of one get_token, looked up in one step per character.
class char_set {
  public:
    explicit char_set(const char* chars) {
        for (const char* c = chars; *c; ++c) {
            const auto b = static_cast<unsigned char>(*c);
            bits_[b >> 6] |= uint64_t{1} << (b & 63);
        }
    }
    bool has(int c) const { return (bits_[c >> 6] >> (c & 63)) & 1; } // c is 0..255
  private:
    uint64_t bits_[4] = {};
};

} // namespace

void scan_begin(scan_state& ss, host::stream* src) {
    ss.src = src;
    ss.tok = ss.buffer;
    ss.delims = "\n";
    ss.room = token_room;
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

int get_token(scan_state& ss) {
    const char_set stop(ss.delims);
    char* p = ss.tok;
    *p = '\0';
    bool pending_backslash = false;
    for (;;) {
        int c = next_char(ss.src);
        if (c == host::end_of_input) {
            *p = '\0';
            last_delim = 0;
            return no_token;
        }
        if (pending_backslash) {
            pending_backslash = false;
            if (c == '\n') continue;
        } else if (stop.has(c)) {
            last_delim = c;
            *p = '\0';
            return c;
        } else if (c == '\\') {
            pending_backslash = true;
            continue;
        }
        if (p - ss.buffer >= ss.room - 1) {
            *p = '\0';
            last_delim = 0;
            return no_token;
        }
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
    void* raw = host::allocate(sizeof(block_header) + size);
    if (!raw) compile_error("Insufficient memory for successful compile");
    auto* header = static_cast<block_header*>(raw);
    header->next = blocks;
    header->address = next_address;
    blocks = header;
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
    while (blocks) {
        block_header* next = blocks->next;
        host::release(blocks);
        blocks = next;
    }
    next_address = 16;
    line_no = 0;
    last_delim = 0;
    compile_failed = 0;
}
