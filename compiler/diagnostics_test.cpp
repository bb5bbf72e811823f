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
        ss.err_stream = xfopen("err", "w", OPN_TEXT);
    }
}

TEST_F(Diagnostics, FormattedTextsAreCutTo127Bytes) {
    ss.line_no = 3;
    for (std::size_t n : {100u, 111u, 112u, 200u}) {
        std::string name(n, 'n');
        EXPECT_FALSE(compile_errorf(ss, "The field name, %s is long", name.c_str()));
        std::string text = "The field name, " + name + " is long";
        EXPECT_EQ(written(), "line 3: " + text.substr(0, 127) + ".\r\n") << n;
        xfclose(ss.err_stream);
        ss.err_stream = xfopen("err", "w", OPN_TEXT);
    }
    EXPECT_FALSE(compile_errorf(ss, "%s is not a member of record number %d", "f", -32768));
    EXPECT_EQ(written(), "line 3: f is not a member of record number -32768.\r\n");
}

TEST_F(Diagnostics, SyntaxErrorsShowAtMost19CharactersOfTheToken) {
    struct token_case {
        const char* token;
        const char* text;
    };
    ss.line_no = 1;
    std::string expected;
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
