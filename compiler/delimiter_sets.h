// The delimiter sets of get_token. Each is one table, made when the program is compiled, that
// says of every byte whether it ends the token, must be seen by get_token one by one (a
// backslash, a newline, and the CR and byte 26 that a text stream translates) or is plain.
// A caller chooses the set before each read by pointing delims at one of the named sets.
#pragma once

#include <cstdint>

class delimiter_set {
  public:
    // delimiters: the characters that end a token.
    constexpr explicit delimiter_set(const char* delimiters) : kind_{} {
        for (const char* c = "\\\n\r\x1a"; *c; ++c)
            kind_[static_cast<unsigned char>(*c)] = one_by_one;
        for (const char* c = delimiters; *c; ++c)
            kind_[static_cast<unsigned char>(*c)] = delimiter;
    }
    // c is 0..255.
    bool ends_token(int c) const { return kind_[c] == delimiter; }
    bool plain(char c) const { return kind_[static_cast<unsigned char>(c)] == plain_byte; }

  private:
    enum : uint8_t { plain_byte, one_by_one, delimiter };
    uint8_t kind_[256];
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
