#include "compiler/diagnostics.h"
#include "compiler/scan_state.h"
#include "support/files.h"
#include "testing/scratch.h"

#include <cstdio>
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

// The forms of the diagnostics, and conversions they do not use, give what printf gives.
TEST_F(Diagnostics, FormattedTextsAreThoseOfPrintf) {
    const std::string long_name(140, 'x');
    const char* name = long_name.c_str();
    ss.line_no = 7;
    std::string expected;
    auto expect = [&](bool reported, const char* format, auto... args) {
        EXPECT_FALSE(reported) << format;
        char text[message_room];
        std::snprintf(text, sizeof text, format, args...);
        expected += std::string("line 7: ") + text + ".\r\n";
    };
    const char* f1 = "The field name, %s is not a member of record number %d";
    expect(compile_errorf(ss, f1, "custno", 3), f1, "custno", 3);
    expect(compile_errorf(ss, f1, "", 0), f1, "", 0);
    expect(compile_errorf(ss, f1, name, 3), f1, name, 3);
    expect(compile_errorf(ss, f1, "f", -2147483647 - 1), f1, "f", -2147483647 - 1);
    const char* f2 = "<%s> is not a field of <%s> record";
    expect(compile_errorf(ss, f2, "qty", "order"), f2, "qty", "order");
    expect(compile_errorf(ss, f2, "q", name), f2, "q", name);
    const char* f3 = "%d%s";
    expect(compile_errorf(ss, f3, 12, "ab"), f3, 12, "ab");
    const char* f4 = "%s";
    expect(compile_errorf(ss, f4, name + 13), f4, name + 13);
    expect(compile_errorf(ss, f4, name + 12), f4, name + 12);
    const char* f5 = "%u files, 100%% and %5d";
    expect(compile_errorf(ss, f5, 4u, 42), f5, 4u, 42);
    const char* f6 = "%s %ld";
    expect(compile_errorf(ss, f6, name, 5L), f6, name, 5L);
    EXPECT_EQ(written(), expected);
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
