#include "compiler/scanner.h"
#include "support/files.h"
#include "testing/scratch.h"

#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>

namespace {

constexpr delimiter_set colon(":");
constexpr delimiter_set cr("\r");

// A scanner over a source held in a scratch file.
class Scanner : public ::testing::Test {
  protected:
    void open(const std::string& source) {
        xcloseall();
        cwd.dir().write("src", source);
        state = std::make_unique<scan_state>();
        scan_begin(*state, xfopen("src", "r", OPN_TEXT));
    }
    void TearDown() override { xcloseall(); }
    testing_util::in_scratch_dir cwd;
    std::unique_ptr<scan_state> state;
};

TEST_F(Scanner, NextSigSkipsBlanksAndContinuations) {
    open("  \t a\\\n b\\ c\\\\\n");
    scan_state& ss = *state;
    EXPECT_EQ(next_sig(ss), 'a');
    EXPECT_EQ(next_sig(ss), 'b');
    EXPECT_EQ(ss.line_no, 2);
    EXPECT_EQ(next_sig(ss), ' '); // a backslash takes the blank literally
    EXPECT_EQ(next_sig(ss), 'c');
    EXPECT_EQ(next_sig(ss), '\\');
    ss.last_delim = 0;
    EXPECT_EQ(next_sig(ss), '\n');
    EXPECT_EQ(ss.last_delim, '\n');
    EXPECT_EQ(next_sig(ss), host::end_of_input);
}

TEST_F(Scanner, BackslashBeforeTheEnd) {
    open("\\");
    EXPECT_EQ(next_sig(*state), host::end_of_input);
}

TEST_F(Scanner, GetTokenStopsAtADelimiterAndTakesEscapesLiterally) {
    open("ab\\:c\\\nd:rest");
    scan_state& ss = *state;
    ss.delims = &colon;
    EXPECT_EQ(get_token(ss), ':');
    EXPECT_STREQ(ss.tok, "ab:cd");
    EXPECT_EQ(ss.last_delim, ':');
    EXPECT_EQ(ss.line_no, 2);
    EXPECT_EQ(get_token(ss), no_token);
    EXPECT_STREQ(ss.tok, "rest");
    EXPECT_EQ(ss.last_delim, 0);
}

TEST_F(Scanner, GetTokenNeverSkipsLeadingBlanks) {
    open("  x y\n");
    state->delims = &delimiters::line;
    EXPECT_EQ(get_token(*state), '\n');
    EXPECT_STREQ(state->tok, "  x y");
}

TEST_F(Scanner, TokenHoldsAtMost255CharactersCountedFromTheBuffer) {
    for (std::size_t n : {254u, 255u, 256u}) {
        open(std::string(n, 'x') + "\n");
        scan_state& ss = *state;
        ss.delims = &delimiters::line;
        int first = next_sig(ss);
        int delim = read_word(ss, first);
        EXPECT_EQ(delim, n <= 255 ? '\n' : no_token) << n;
        EXPECT_EQ(std::string(ss.tok).size(), std::min<std::size_t>(n, 255)) << n;
        EXPECT_EQ(ss.tok, ss.buffer);
    }
}

TEST_F(Scanner, ReadWordPlacesNothingForANewlineOrTheEnd) {
    open("");
    for (int first : {int('\n'), host::end_of_input}) {
        EXPECT_EQ(read_word(*state, first), no_token);
        EXPECT_STREQ(state->tok, "");
    }
}

TEST_F(Scanner, NulBytesAreStoredAndEndTheText) {
    open(std::string("a\0b:", 4));
    state->delims = &colon;
    EXPECT_EQ(get_token(*state), ':');
    EXPECT_EQ(std::string(state->tok, 3), std::string("a\0b", 3));
}

// The bytes that a text stream translates are never copied with a plain run: a CR LF is one
// newline (stored where the newline does not end the token), and byte 26 ends the input.
TEST_F(Scanner, TranslatedBytesInsideATokenAreTranslated) {
    struct translated_case {
        const char* source;
        const delimiter_set* delims;
        int delim;
        const char* token;
        int32_t line_no;
    };
    const translated_case cases[] = {
        {"ab\r\ncd)", &delimiters::value_default, ')', "ab\ncd", 2},
        {"ab\r\ncd)", &delimiters::offset, '\n', "ab", 2},
        {"ab\rcd\n", &delimiters::line, '\n', "ab\rcd", 2},
        {"ab\x1a:cd", &colon, no_token, "ab", 1},
        {"ab\\\r\ncd:", &colon, ':', "abcd", 2},
        {"ab\r\ncd\rx", &cr, '\r', "ab\ncd", 2},
    };
    for (const translated_case& c : cases) {
        open(c.source);
        state->delims = c.delims;
        EXPECT_EQ(get_token(*state), c.delim) << c.source;
        EXPECT_STREQ(state->tok, c.token) << c.source;
        EXPECT_EQ(state->line_no, c.line_no) << c.source;
    }
}

// A keyword is compared as strcmp compares: up to the text's first NUL.
TEST(Keyword, MatchesTheTextUpToItsNul) {
    const struct {
        std::string text;
        bool is_help;
    } cases[] = {
        {"HELP", true},
        {std::string("HELP\0=x", 7), true},
        {"HELPS", false},
        {"HEL", false},
        {"help", false},
        {"", false},
        {std::string("HE\0P", 4), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(is_keyword(c.text.c_str(), "HELP"), c.is_help) << c.text;
}

// read_keyword takes a keyword where read_word would read it whole from the bytes read ahead,
// and leaves the scanner as read_word does; anything else it leaves to read_word.
TEST_F(Scanner, ReadKeywordLeavesTheScannerAsReadWordDoes) {
    struct keyword_case {
        std::string source; // from the keyword's first character on
        bool taken;
    };
    const keyword_case cases[] = {
        {"record-type rec01\n", true},    {"record-type\trec01\n", true},
        {"record-type:x\n", true},        {"record-type\nnext\n", true},
        {"record-type\r\nnext\n", false}, {"record-types x\n", false},
        {"record-typ x\n", false},        {"record-\\type x\n", false},
        {"record-type", false},           {"Record-type x\n", false},
    };
    struct scanner_after {
        int delim;
        std::string token;
        int16_t stored;
        int last_delim;
        int32_t line_no;
        int next;
    };
    auto after = [&](scan_state& ss, int delim) {
        return scanner_after{delim,         std::string(ss.tok), ss.stored,
                             ss.last_delim, ss.line_no,          next_char(ss)};
    };
    for (const keyword_case& c : cases) {
        open(c.source);
        state->delims = &delimiters::first_word;
        int first = next_char(*state);
        const scanner_after by_word = after(*state, read_word(*state, first));

        open(c.source);
        scan_state& ss = *state;
        ss.delims = &delimiters::first_word;
        first = next_char(ss);
        int delim = 0;
        const bool taken = read_keyword(ss, first, "record-type", delim);
        EXPECT_EQ(taken, c.taken) << c.source;
        if (!taken) delim = read_word(ss, first);
        const scanner_after by_keyword = after(ss, delim);
        EXPECT_EQ(by_keyword.delim, by_word.delim) << c.source;
        EXPECT_EQ(by_keyword.token, by_word.token) << c.source;
        EXPECT_EQ(by_keyword.stored, by_word.stored) << c.source;
        EXPECT_EQ(by_keyword.last_delim, by_word.last_delim) << c.source;
        EXPECT_EQ(by_keyword.line_no, by_word.line_no) << c.source;
        EXPECT_EQ(by_keyword.next, by_word.next) << c.source;
    }
}

// A word read partly from one buffer of the source and partly from the next: the delimiter,
// a CR LF or an escape on either side of the buffer's end.
TEST_F(Scanner, TokensAcrossTheEndOfTheBytesReadAhead) {
    struct across_case {
        std::string tail;   // the bytes from the end of the first buffer on
        std::size_t before; // how many of them the first buffer holds
        const char* token;
        int delim;
    };
    const across_case cases[] = {
        {"abcdef:", 3, "abcdef", ':'},       {"abcdef:", 6, "abcdef", ':'},
        {"abc\r\nd", 4, "abc\nd", no_token}, {"abc\\:d:", 4, "abc:d", ':'},
        {"abc\\\r\nd:", 5, "abcd", ':'},
    };
    for (const across_case& c : cases) {
        const std::string filler(host::stream_buffer_size - c.before - 1, 'f');
        open(filler + "\n" + c.tail);
        scan_state& ss = *state;
        while (next_char(ss) != '\n') {}
        ss.delims = &colon;
        EXPECT_EQ(get_token(ss), c.delim) << c.tail;
        EXPECT_STREQ(ss.tok, c.token) << c.tail;
    }
}

} // namespace
