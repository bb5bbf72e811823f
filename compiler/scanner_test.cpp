#include "compiler/scanner.h"
#include "support/files.h"
#include "testing/scratch.h"

#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>

namespace {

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
    ss.delims = ":";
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
    state->delims = "\n";
    EXPECT_EQ(get_token(*state), '\n');
    EXPECT_STREQ(state->tok, "  x y");
}

TEST_F(Scanner, TokenHoldsAtMost255CharactersCountedFromTheBuffer) {
    for (std::size_t n : {254u, 255u, 256u}) {
        open(std::string(n, 'x') + "\n");
        scan_state& ss = *state;
        ss.delims = "\n";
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
    state->delims = ":";
    EXPECT_EQ(get_token(*state), ':');
    EXPECT_EQ(std::string(state->tok, 3), std::string("a\0b", 3));
}

// Delimiter texts that are equal but stand at different addresses, a text that changes in
// place, and one too long to keep each find their own set.
TEST_F(Scanner, EveryDelimiterTextFindsItsOwnSet) {
    open("a:b;c:d;e,f;g\n");
    scan_state& ss = *state;
    char changing[] = ":";
    const std::string copy = ";";
    ss.delims = changing;
    EXPECT_EQ(get_token(ss), ':');
    EXPECT_STREQ(ss.tok, "a");
    changing[0] = ';';
    EXPECT_EQ(get_token(ss), ';');
    EXPECT_STREQ(ss.tok, "b");
    ss.delims = ":";
    EXPECT_EQ(get_token(ss), ':');
    EXPECT_STREQ(ss.tok, "c");
    ss.delims = copy.c_str();
    EXPECT_EQ(get_token(ss), ';');
    EXPECT_STREQ(ss.tok, "d");
    ss.delims = "0123456789;";
    EXPECT_EQ(get_token(ss), ';');
    EXPECT_STREQ(ss.tok, "e,f");
}

} // namespace
