/*
 * Feeds short sources to the scanner and checks the characters, tokens, delimiters and line
 * numbers it yields. The fixture writes the text to a scratch file and reads it through xfopen, so
 * the stream's own translation of line ends takes part. A test that needs another delimiter set
 * chooses it after open, because scan_begin resets it to the line set.
 */
#include "compiler/scanner.h"
#include "support/files.h"
#include "testing/scratch.h"

#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>

namespace {

constexpr delimiter_set colon(":");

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
    // The buffer's 256 places leave 255 for characters and one for the NUL. At 255 the newline
    // still ends the word; at 256 the last x is consumed but finds no place, and the result is
    // no_token.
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
    // The length of 4 keeps the bytes behind the NUL, and 3 bytes are compared because a C string
    // comparison would stop after the a.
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
    };
    for (const translated_case& c : cases) {
        open(c.source);
        state->delims = c.delims;
        EXPECT_EQ(get_token(*state), c.delim) << c.source;
        EXPECT_STREQ(state->tok, c.token) << c.source;
        EXPECT_EQ(state->line_no, c.line_no) << c.source;
    }
}

} // namespace
