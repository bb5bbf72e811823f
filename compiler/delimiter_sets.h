// The delimiter sets of get_token as byte tables. The parsers switch between a handful of
// delimiter texts, each a literal of its own, so the tables of the last few texts are kept in
// the compile's state, found by the text's address and checked against a copy of it.
#pragma once

#include <cstdint>

// A set of bytes, looked up in one step.
class char_set {
  public:
    // Left unset: a compile's state holds sixteen pairs of tables that are filled only when
    // their text is first used.
    char_set() = default;
    explicit char_set(const char* chars, const char* more = "");
    bool has(int c) const { return in_[c]; } // c is 0..255
  private:
    bool in_[256];
};

// The two tables of one delimiter text: the delimiters, and every byte get_token must see one
// by one (the delimiters, a backslash, a newline and what a text stream translates). The
// tables hold something only where delims is set.
struct token_sets {
    const char* delims = nullptr;
    char text[8] = {};
    char_set stop, special;
};

struct delimiter_sets {
    // The parsers use nine delimiter texts; room for all of them and a few more.
    static constexpr unsigned kept_sets = 16;
    token_sets kept[kept_sets];
    token_sets fresh; // a text too long to keep
    unsigned next = 0;
};

// The tables for delims, made on the first use of the text.
const token_sets& sets_for(delimiter_sets& cache, const char* delims);
