#include "support/messages.h"

#include "support/files.h"
#include "support/host.h"
#include "support/white_space.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr int max_text = 98;

// The catalogue's stream is used only while this entry is in the registry: the program exit
// closes and frees it without telling this module.
registered_handle catalogue_entry;
char result[max_text + 1];

bool is_visible(int c) {
    return c >= 0x21 && c <= 0x7E;
}

// Reads a decimal number after any white space, as a scan of "%d" would: true and the value
// when digits were read. Values beyond 16 bits stay beyond them (saturated), so that they
// never equal a message number. The first character after the number is left unread in *c.
bool read_number(host::stream* catalogue, int& c, long& value) {
    c = host::getc(catalogue);
    while (is_white_space(c))
        c = host::getc(catalogue);
    bool negative = false;
    if (c == '+' || c == '-') {
        negative = c == '-';
        c = host::getc(catalogue);
    }
    if (c < '0' || c > '9') return false;
    value = 0;
    for (; c >= '0' && c <= '9'; c = host::getc(catalogue))
        if (value < 1000000) value = value * 10 + (c - '0');
    if (negative) value = -value;
    return true;
}

// Finds the line of the message and leaves the stream right after its separator.
bool find_message(host::stream* catalogue, int16_t number) {
    if (host::fseek(catalogue, 0, 0) != 0) return false;
    for (;;) {
        int c;
        long value;
        if (read_number(catalogue, c, value) && value == number) {
            for (;; c = host::getc(catalogue)) {
                if (c == '\n' || c == host::end_of_input) return false;
                if (is_visible(c)) return true;
            }
        }
        while (c != '\n') {
            if (c == host::end_of_input) return false;
            c = host::getc(catalogue);
        }
    }
}

// Reads the rest of the line, at most max_text characters and its line end; false when
// nothing at all could be read.
bool read_text(host::stream* catalogue) {
    int n = 0;
    while (n < max_text) {
        int c = host::getc(catalogue);
        if (c == host::end_of_input) break;
        result[n++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    if (n == 0) return false;
    if (result[n - 1] == '\n') --n;
    result[n] = '\0';
    return true;
}

} // namespace

int msgopen(const char* path) {
    host::stream* catalogue = xfopen(path, "r", OPN_TEXT);
    catalogue_entry = catalogue ? registration_of(host::fileno(catalogue)) : registered_handle{};
    return catalogue ? 1 : 0;
}

void msgclose() {
    if (still_registered(catalogue_entry)) xclose(catalogue_entry.handle);
    catalogue_entry = {};
}

bool catalogue_location(char (&path)[path_buffer_size]) {
    const char* home = host::getenv("KORVA");
    static const char file[] = "/korva.msg";
    if (!home || std::strlen(home) + sizeof file > sizeof path) return false;
    std::snprintf(path, sizeof path, "%s%s", home, file);
    return true;
}

const char* getmsg(int16_t number) {
    host::stream* catalogue = registered_stream(catalogue_entry);
    if (!catalogue) {
        char path[path_buffer_size];
        if (catalogue_location(path) && msgopen(path))
            catalogue = registered_stream(catalogue_entry);
    }
    if (catalogue && find_message(catalogue, number) && read_text(catalogue)) return result;
    std::snprintf(result, sizeof result, "Message number %d.", number);
    return result;
}
