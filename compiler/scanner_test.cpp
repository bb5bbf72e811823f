#include "compiler/scanner.h"
#include "support/files.h"
#include "testing/scratch.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace {

// A scanner over a source held in a scratch file, with diagnostics going to another.
class Scanner : public ::testing::Test {
  protected:
    void open(const std::string& source) {
        scratch.dir().write("src", source);
        err_stream = xfopen("err", "w", OPN_TEXT);
        scan_begin(ss, xfopen("src", "r", OPN_TEXT));
    }
    std::string diagnostics() {
        host::fflush(err_stream);
        return scratch.dir().read("err");
    }
    void TearDown() override {
        xcloseall();
        compile_release();
    }
    testing_util::in_scratch_dir scratch;
    scan_state ss{};
};

TEST_F(Scanner, NextSigSkipsBlanksAndContinuations) {
    open("  \t a\\\n b\\ c\\\\\n");
    EXPECT_EQ(next_sig(ss.src), 'a');
    EXPECT_EQ(next_sig(ss.src), 'b');
    EXPECT_EQ(line_no, 2);
    EXPECT_EQ(next_sig(ss.src), ' '); // a backslash takes the blank literally
    EXPECT_EQ(next_sig(ss.src), 'c');
    EXPECT_EQ(next_sig(ss.src), '\\');
    last_delim = 0;
    EXPECT_EQ(next_sig(ss.src), '\n');
    EXPECT_EQ(last_delim, '\n');
    EXPECT_EQ(next_sig(ss.src), host::end_of_input);
}

TEST_F(Scanner, BackslashBeforeTheEnd) {
    open("\\");
    EXPECT_EQ(next_sig(ss.src), host::end_of_input);
}

TEST_F(Scanner, GetTokenStopsAtADelimiterAndTakesEscapesLiterally) {
    open("ab\\:c\\\nd:rest");
    ss.delims = ":";
    EXPECT_EQ(get_token(ss), ':');
    EXPECT_STREQ(ss.tok, "ab:cd");
    EXPECT_EQ(last_delim, ':');
    EXPECT_EQ(line_no, 2);
    EXPECT_EQ(get_token(ss), no_token);
    EXPECT_STREQ(ss.tok, "rest");
    EXPECT_EQ(last_delim, 0);
}

TEST_F(Scanner, GetTokenNeverSkipsLeadingBlanks) {
    open("  x y\n");
    ss.delims = "\n";
    EXPECT_EQ(get_token(ss), '\n');
    EXPECT_STREQ(ss.tok, "  x y");
}

TEST_F(Scanner, TokenHoldsAtMost255CharactersCountedFromTheBuffer) {
    for (std::size_t n : {254u, 255u, 256u}) {
        open(std::string(n, 'x') + "\n");
        ss.delims = "\n";
        int first = next_sig(ss.src);
        int delim = read_word(ss, first);
        EXPECT_EQ(delim, n <= 255 ? '\n' : no_token) << n;
        EXPECT_EQ(std::string(ss.tok).size(), std::min<std::size_t>(n, 255)) << n;
        EXPECT_EQ(ss.tok, ss.buffer);
        xcloseall();
    }
}

TEST_F(Scanner, ReadWordPlacesNothingForANewlineOrTheEnd) {
    open("");
    for (int first : {int('\n'), host::end_of_input}) {
        EXPECT_EQ(read_word(ss, first), no_token);
        EXPECT_STREQ(ss.tok, "");
    }
}

TEST_F(Scanner, NulBytesAreStoredAndEndTheText) {
    open(std::string("a\0b:", 4));
    ss.delims = ":";
    EXPECT_EQ(get_token(ss), ':');
    EXPECT_EQ(std::string(ss.tok, 3), std::string("a\0b", 3));
}

TEST_F(Scanner, SyntaxErrorShowsAtMost19Characters) {
    open("");
    std::strcpy(ss.buffer, "abcdefghijklmnopqrstuvwxyz");
    EXPECT_THROW(syntax_error(ss), compile_error_raised);
    std::strcpy(ss.buffer, "");
    EXPECT_THROW(syntax_error(ss), compile_error_raised);
    EXPECT_EQ(diagnostics(), "line 1: A syntax error occurred near the string "
                             "<abcdefghijklmnopqrs>.\r\n"
                             "line 1: A syntax error occurred at or near the end of the line.\r\n");
}

TEST_F(Scanner, DiagnosticNamesTheLineWhoseNewlineWasRead) {
    open("a\nb\n");
    ss.delims = "\n";
    get_token(ss);
    EXPECT_THROW(compile_error("after the delimiter"), compile_error_raised);
    next_sig(ss.src);
    last_delim = 'b';
    EXPECT_THROW(compile_error("inside line 2"), compile_error_raised);
    EXPECT_EQ(diagnostics(), "line 1: after the delimiter.\r\nline 2: inside line 2.\r\n");
}

TEST_F(Scanner, LongDiagnosticsAreCutToTheMessageBuffer) {
    open("");
    std::string name(200, 'n');
    EXPECT_THROW(compile_errorf("The field name, %s is long", name.c_str()), compile_error_raised);
    EXPECT_EQ(diagnostics(), "line 1: " + ("The field name, " + name).substr(0, 127) + ".\r\n");
}

TEST_F(Scanner, AllocationsAreZeroedAndHaveStableNonZeroAddresses) {
    auto* a = static_cast<unsigned char*>(compile_alloc(3));
    auto* b = static_cast<unsigned char*>(compile_alloc(10));
    EXPECT_EQ(a[0] | a[1] | a[2], 0);
    EXPECT_NE(compiled_address(a), 0u);
    EXPECT_GT(compiled_address(b), compiled_address(a));
    uint32_t first = compiled_address(a);
    compile_release();
    EXPECT_EQ(compiled_address(compile_alloc(3)), first);
}

TEST_F(Scanner, AllocationFailureIsADiagnostic) {
    open("");
    host::seams.fail_allocation_in = 1;
    EXPECT_THROW(compile_alloc(8), compile_error_raised);
    EXPECT_EQ(diagnostics(), "line 1: Insufficient memory for successful compile.\r\n");
}

} // namespace
