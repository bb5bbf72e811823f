// The delimiter sets of get_token. Each is one table, made when the program is compiled, that
// says of every byte whether it ends the token, must be seen by get_token one by one (a
// backslash, a newline, and the CR and byte 26 that a text stream translates) or is plain.
// A caller chooses the set before each read by pointing delims at one of the named sets.
#pragma once

#include <cstddef>
#include <cstdint>

class delimiter_set {
  public:
    // delimiters: the characters that end a token.
    constexpr explicit delimiter_set(const char* delimiters) : kind_{}, stops_{} {
        for (const char* c = "\\\n\r\x1a"; *c; ++c)
            kind_[static_cast<unsigned char>(*c)] = one_by_one;
        for (const char* c = delimiters; *c; ++c)
            kind_[static_cast<unsigned char>(*c)] =
                *c == '\r' || *c == '\x1a' ? translated : delimiter;
        int count = 0;
        for (int b = 0; b < 256; ++b) {
            if (kind_[b] == plain_byte) continue;
            if (count < max_stops)
                for (uint8_t& copy : stops_[count])
                    copy = static_cast<uint8_t>(b);
            ++count;
        }
        // The unused places repeat a stop, so that a scan may always test all of them.
        for (int i = count; i < max_stops; ++i)
            for (int j = 0; j < 16; ++j)
                stops_[i][j] = stops_[0][j];
        by_blocks_ = count <= max_stops;
    }
    // c is 0..255, as getc returns it.
    bool ends_token(int c) const { return kind_[c] == delimiter || kind_[c] == translated; }
    // Whether byte c, as it stands in the source, ends the token by itself.
    bool ends_token_as_read(char c) const {
        return kind_[static_cast<unsigned char>(c)] == delimiter;
    }
    bool plain(char c) const { return kind_[static_cast<unsigned char>(c)] == plain_byte; }
    // Copies the run of plain bytes that from[0..n) starts with to to, and returns its length.
    // to has room for n bytes; those after the run may be overwritten too.
    std::size_t copy_plain(const char* from, std::size_t n, char* to) const;

  private:
    // translated: a delimiter that a text stream may translate (CR, byte 26), so that it is
    // seen one by one too.
    enum : uint8_t { plain_byte, one_by_one, delimiter, translated };
    static constexpr int max_stops = 8;
    uint8_t kind_[256];
    // The bytes that are not plain, each 16 times over, when there are at most max_stops of
    // them: a run is then scanned 16 bytes at a time.
    alignas(16) uint8_t stops_[max_stops][16];
    bool by_blocks_ = false;
};

// The sets the parsers read with, named for what they read.
namespace delimiters {
inline constexpr delimiter_set line("\n");               // the rest of a line
inline constexpr delimiter_set first_word(" \t:=\n");    // a statement's first word
inline constexpr delimiter_set record_name(" \t\n");     // a record-type statement's name
inline constexpr delimiter_set value_default(" \t),");   // a value field's default
inline constexpr delimiter_set offset(")\n");            // the offset of a default
inline constexpr delimiter_set value_or_low("-,\n");     // a value, or the low end of a range
inline constexpr delimiter_set value(",\n");             // a range's high end, a bound's value
inline constexpr delimiter_set quoted("'\n");            // a quoted text
inline constexpr delimiter_set string_default(" \t)\n"); // a string field's unquoted default
} // namespace delimiters
