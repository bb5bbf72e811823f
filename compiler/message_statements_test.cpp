/*
 * Runs parse_message on single statements and checks everything it leaves behind: its result, the
 * diagnostic, how far the input was read, the stored text and the other two texts. The keyword
 * goes into the state's buffer, as if the statement loop had just read it, and the input starts
 * after the '='. Tables of cases cover HELP, the quoted statements and unknown keywords; a last
 * test makes the allocation fail.
 */
#include "compiler/message_statements.h"
#include "compiler/test_fixture.h"

#include <cstring>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace {

using namespace compiletest;

struct message_case {
    const char* what;
    std::string keyword, rest; // the statement's first word, and what follows its '='
    std::string diagnostic;    // "" when it compiles
    bool line_end_read;        // after a diagnostic: the recovery must not skip another line
    std::optional<std::string> stored = std::nullopt; // the keyword's text afterwards
    const char* before = nullptr;                     // the keyword's text before the statement
};

class Messages : public Compile, public ::testing::WithParamInterface<message_case> {};

// Gives the address of the pointer, so that a test can both set an earlier text and read the
// result. It is null for a word that is no keyword, and the checks of the stored text are then
// skipped.
const char** member(field_attr& a, const std::string& keyword) {
    if (keyword == "HELP") return &a.help_msg;
    if (keyword == "FYI") return &a.fyi_msg;
    if (keyword == "ERROR") return &a.error_msg;
    return nullptr;
}

TEST_P(Messages, StoreTheTextOrReportTheStatement) {
    const message_case& c = GetParam();
    // The NEXT line shows whether the statement read too far: it must still be unread at the end.
    begin(c.rest + "\nNEXT\n");
    field_attr& attr = field(r_cust, f_name);
    const char** text = member(attr, c.keyword);
    if (c.before) *text = c.before;
    std::strcpy(ss->buffer, c.keyword.c_str());
    EXPECT_EQ(parse_message(*ss), c.diagnostic.empty());
    EXPECT_EQ(diagnostics(), c.diagnostic.empty() ? "" : line(1, c.diagnostic));
    if (!c.diagnostic.empty()) {
        // A fatal failure inside the helper returns only from the helper; the macro ends this test
        // too.
        ASSERT_NO_FATAL_FAILURE(expect_line_end_read(c.line_end_read));
    }
    EXPECT_EQ(rest(), "NEXT\n");
    if (text) {
        // The optional keeps a missing text apart from an empty one, which FYI = '' stores.
        EXPECT_EQ(*text ? std::optional<std::string>(*text) : std::nullopt, c.stored);
    }
    // A statement sets its own text and no other.
    for (const char* keyword : {"HELP", "FYI", "ERROR"}) {
        if (keyword != c.keyword) {
            EXPECT_EQ(*member(attr, keyword), nullptr) << keyword;
        }
    }
}

// HELP reads its line to the end before it looks for an earlier text, so the newline is gone when
// the duplicate is reported. An empty statement fails before that check, which makes an empty
// duplicate a syntax error that names the keyword still at tok.
INSTANTIATE_TEST_SUITE_P(
    Help, Messages,
    ::testing::Values(
        message_case{"trailing_blanks_go", "HELP", "  keep  inner  blanks \t ", "", false,
                     "keep  inner  blanks"},
        message_case{"quotes_are_text", "HELP", "'quoted' stays", "", false, "'quoted' stays"},
        message_case{"continued_on_the_next_line", "HELP", "one \\\ntwo", "", false, "one two"},
        message_case{"a_single_character", "HELP", " x", "", false, "x"},
        message_case{"empty", "HELP", "", syntax_near("HELP"), true, std::nullopt},
        message_case{"blanks_only", "HELP", " \t", syntax_near("HELP"), true, std::nullopt},
        message_case{"duplicate_after_its_text", "HELP", "b", "Duplicate HELP statement", true, "a",
                     "a"},
        message_case{"empty_duplicate_is_a_syntax_error", "HELP", "", syntax_near("HELP"), true,
                     "a", "a"}),
    [](const auto& p) { return p.param.what; });

// A duplicate is found here before its text is read, so the line's end is still to come, and an
// empty earlier text is enough to cause it. With 'a' 'b' the first text is stored before the
// second quote is met, and the diagnostic names a, the last token read. A text that is not closed
// ends at the newline, which is then already read.
INSTANTIATE_TEST_SUITE_P(
    Quoted, Messages,
    ::testing::Values(
        message_case{"empty_text_is_present", "FYI", "''", "", false, ""},
        message_case{"blanks_around", "FYI", " 'x'  ", "", false, "x"},
        message_case{"escaped_quote", "ERROR", "'it\\'s wrong'", "", false, "it's wrong"},
        message_case{"not_trimmed", "ERROR", "' a '", "", false, " a "},
        message_case{"duplicate_before_its_text", "FYI", "'x'", "Duplicate FYI statment", false, "",
                     ""},
        message_case{"duplicate_error", "ERROR", "'x'", "Duplicate ERROR statment", false, "e",
                     "e"},
        message_case{"two_texts_keep_the_first", "ERROR", "'a' 'b'", syntax_near("a"), false, "a"},
        message_case{"unquoted", "FYI", "a", syntax_near("FYI"), false, std::nullopt},
        message_case{"not_closed", "FYI", "'abc", syntax_near("abc"), true, std::nullopt},
        message_case{"nothing", "FYI", "", syntax_near("FYI"), true, std::nullopt}),
    [](const auto& p) { return p.param.what; });

// Keywords are matched with their case. Nothing after the '=' is read before the diagnostic, so
// the line's end is still unread.
INSTANTIATE_TEST_SUITE_P(
    Keywords, Messages,
    ::testing::Values(message_case{"lower_case", "help", "x", syntax_near("help"), false},
                      message_case{"unknown", "NOTE", "'x'", syntax_near("NOTE"), false}),
    [](const auto& p) { return p.param.what; });

// A text whose copy cannot be had fails the statement like any other error.
TEST_F(Compile, ATextWithoutMemoryFailsTheStatement) {
    for (const char* keyword : {"HELP", "FYI", "ERROR"}) {
        begin(std::string(keyword) == "HELP" ? "text\n" : "'text'\n");
        field_attr& attr = field(r_cust, f_name);
        std::strcpy(ss->buffer, keyword);
        // Set only after begin and field have done their own work, so that the allocation that
        // fails is the copy of the text.
        host::seams.fail_allocation_in = 1;
        EXPECT_FALSE(parse_message(*ss)) << keyword;
        host::seams.fail_allocation_in = 0;
        EXPECT_EQ(*member(attr, keyword), nullptr) << keyword;
        EXPECT_EQ(diagnostics(), line(1, "Insufficient memory for successful compile")) << keyword;
    }
}

} // namespace
