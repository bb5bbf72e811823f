/*
 * Checks the exact bytes that compile_error and syntax_error put on the error stream. The fixture
 * opens a file in a scratch directory as the stream of a new scan_state; a test sets the line
 * number, last delimiter or token, provokes diagnostics, and compares what written() returns with
 * a text built alongside. Expected lines end in CR LF because the stream is opened as text.
 */
#include "compiler/diagnostics.h"
#include "compiler/scan_state.h"
#include "support/files.h"
#include "testing/scratch.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace {

class Diagnostics : public ::testing::Test {
  protected:
    void SetUp() override { ss.err_stream = xfopen("err", "w", OPN_TEXT); }
    void TearDown() override { xcloseall(); }
    std::string written() {
        // The file is read by name, not through the stream, so buffered diagnostics must reach it
        // first.
        host::fflush(ss.err_stream);
        return cwd.dir().read("err");
    }
    testing_util::in_scratch_dir cwd;
    scan_state ss;
};

// The line named is the one being read, unless its newline has been read already.
TEST_F(Diagnostics, NameTheLineOnWhichTheErrorWasFound) {
    struct line_case {
        int32_t line_no;
        int last_delim;
        const char* named;
    };
    for (auto [line_no, last_delim, named] :
         {line_case{1, 0, "line 1"}, line_case{2, '\n', "line 1"}, line_case{2, ':', "line 2"},
          line_case{0, 0, "line 0"}, line_case{2147483647, 0, "line 2147483647"},
          line_case{100000, '\n', "line 99999"}}) {
        ss.line_no = line_no;
        ss.last_delim = last_delim;
        EXPECT_FALSE(compile_error(ss, "text"));
        EXPECT_EQ(written(), std::string(named) + ": text.\r\n");
        xfclose(ss.err_stream);
        // Opening with "w" empties the file, so written() returns the next case's line alone.
        ss.err_stream = xfopen("err", "w", OPN_TEXT);
    }
}

// Line numbers and numbers in a text, in decimal, at each change in their count of digits.
TEST_F(Diagnostics, NumbersAreWrittenInDecimal) {
    std::string expected;
    // For power 100 the numbers are 99, 100, 101, 203 and 907. Their negatives take the
    // std::to_chars path whatever their length.
    for (int32_t power = 1; power <= 1000000; power *= 10)
        for (int32_t n : {power - 1, power, power + 1, 2 * power + 3, 9 * power + 7}) {
            ss.line_no = n;
            EXPECT_FALSE(compile_error(ss, "record number ", n, " and ", -n));
            expected += "line " + std::to_string(n) + ": record number " + std::to_string(n) +
                        " and " + std::to_string(-n) + ".\r\n";
        }
    EXPECT_EQ(written(), expected);
}

// A text of pieces is their texts one after the other, numbers in decimal, cut to 127 bytes
// wherever the cut falls.
TEST_F(Diagnostics, TextsOfPiecesAreCutTo127Bytes) {
    const std::string long_name(140, 'x');
    const char* name = long_name.c_str();
    ss.line_no = 7;
    std::string expected;
    auto expect = [&](bool reported, const std::string& text) {
        EXPECT_FALSE(reported) << text;
        expected += "line 7: " + text.substr(0, 127) + ".\r\n";
    };
    expect(compile_error(ss, "The field name, ", "custno", " is not a member of record number ", 3),
           "The field name, custno is not a member of record number 3");
    expect(compile_error(ss, "<", "", "> is not a field of <", "", "> record"),
           "<> is not a field of <> record");
    // The lowest int is written as a difference because 2147483648 does not fit an int.
    expect(compile_error(ss, "f", -2147483647 - 1, "g", 2147483647, "", 0),
           "f-2147483648g21474836470");
    // 140 - 13 leaves 127 characters, which just fit; name + 12 in the next case leaves 128 and
    // loses one.
    expect(compile_error(ss, name + 13, ""), long_name.substr(13));
    expect(compile_error(ss, "", name + 12), long_name.substr(12));
    expect(compile_error(ss, name + 20, "abcdefghij"), long_name.substr(20) + "abcdefghij");
    expect(compile_error(ss, "The field name, ", name, " is not a member of record number ", 12),
           "The field name, " + long_name);
    expect(compile_error(ss, name + 16, " is not a member of record number ", -32768),
           long_name.substr(16) + " is not a member of record number -32768");
    // The number takes 11 characters. At cut 0 the head fills all 127 and none of it shows; at cut
    // 11 the head is 116 long and the number fits whole.
    for (std::size_t cut = 0; cut < 12; ++cut) {
        const std::string head(127 - cut, 'h');
        expect(compile_error(ss, head.c_str(), -1234567890), head + "-1234567890");
    }
    EXPECT_EQ(written(), expected);
}

TEST_F(Diagnostics, SyntaxErrorsShowAtMost19CharactersOfTheToken) {
    struct token_case {
        const char* token;
        const char* text;
    };
    ss.line_no = 1;
    std::string expected;
    // syntax_error ends the token at index 19, so 26 letters lose seven and 19 letters stay whole.
    for (auto [token, text] :
         {token_case{"abcdefghijklmnopqrstuvwxyz", "near the string <abcdefghijklmnopqrs>"},
          token_case{"abcdefghijklmnopqrs", "near the string <abcdefghijklmnopqrs>"},
          token_case{"x", "near the string <x>"},
          token_case{"", "at or near the end of the line"}}) {
        std::strcpy(ss.buffer, token);
        EXPECT_FALSE(syntax_error(ss));
        expected += std::string("line 1: A syntax error occurred ") + text + ".\r\n";
    }
    EXPECT_EQ(written(), expected);
}

} // namespace
