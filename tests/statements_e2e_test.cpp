// Statements, lines and diagnostics, compiled end to end.
#include "testing/system.h"
#include "tests/compile_session.h"

#include <gtest/gtest.h>

namespace {

using e2e::compile_session;

// One source text with the exit status and standard error it must give. The name becomes the last
// part of the test's name, so within one instantiation it must be unique and made of letters,
// digits and underscores.
struct source_case {
    const char* name;
    std::string source;
    int status;
    std::string diagnostics; // standard error, byte for byte
};

std::string line(int n, const std::string& text) {
    return "line " + std::to_string(n) + ": " + text + ".\r\n";
}
std::string near(int n, const std::string& word) {
    return line(n, "A syntax error occurred near the string <" + word + ">");
}
std::string at_end(int n) {
    return line(n, "A syntax error occurred at or near the end of the line");
}

// Lengths on both sides of the word limit: 255 characters are read as a word, one more is a syntax
// error. Syntax errors show just the first 19 characters, hence the substr(0, 19) in the
// expectations.
const std::string long_word(300, 'w');
const std::string word255(255, 'f');

class Sources : public ::testing::TestWithParam<source_case> {};

// An output file must exist exactly when the status is 0. Among the failures, 2 goes with sources
// read to their end and 1 with those where reading stopped inside a line: "bogus" on the last line
// gives 1 without its newline and 2 with it.
TEST_P(Sources, CompileAsTheLanguageSays) {
    compile_session s;
    auto r = s.compile(GetParam().source);
    EXPECT_EQ(r.status, GetParam().status);
    EXPECT_EQ(r.err, GetParam().diagnostics);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(s.has_output(), GetParam().status == 0);
}

// Two spellings here matter to C++. A source with a NUL is built by adding characters to a
// std::string, since a plain literal would end at the NUL. The Ctrl-Z case splits its literal
// because "\x1a" directly before "bad" would take b, a and d as further hex digits. In
// word_of_255_is_read the message is cut to 127 characters before line() adds its full stop: 16
// for "The field name, " and 111 of the word. Record numbers in diagnostics follow the
// dictionary's order, so cust is 1 and empty is 3.
INSTANTIATE_TEST_SUITE_P(
    Statements, Sources,
    ::testing::Values(
        source_case{"empty", "", 0, ""}, source_case{"blank_lines", "\n  \n\t\n \\\n\n", 0, ""},
        source_case{"record_type_alone", "record-type\n", 2, near(1, "record-type")},
        source_case{"field_name_alone", "name\n", 2, near(1, "name")},
        source_case{"record_type_colon", "record-type:cust\nname:\n", 0, ""},
        source_case{"record_type_equals", "record-type=cust\nname:\n", 0, ""},
        source_case{"record_type_blank_colon", "record-type :cust\n", 2,
                    line(1, "The record-type, :cust is not in the data dictionary")},
        source_case{"unknown_record_type", "record-type nosuch\n", 2,
                    line(1, "The record-type, nosuch is not in the data dictionary")},
        source_case{"record_type_trailing_word", "record-type cust x\nname:\n", 2, near(1, "cust")},
        source_case{"record_type_trailing_blanks", "record-type cust \t \nname:\n", 0, ""},
        source_case{"field_before_record_type", "name:\n", 2,
                    line(1, "No record statement found for <name> field")},
        source_case{"field_of_another_record", "record-type cust\nqty:\n", 2,
                    line(2, "The field name, qty is not a member of record number 1")},
        source_case{"never_matched_type_100", "record-type cust\nhidden:\n", 2,
                    line(2, "The field name, hidden is not a member of record number 1")},
        source_case{"record_type_without_fields", "record-type empty\nname:\n", 2,
                    line(2, "The field name, name is not a member of record number 3")},
        source_case{"message_after_unknown_field", "record-type cust\nqty:\nHELP=x\n", 2,
                    line(2, "The field name, qty is not a member of record number 1") +
                        line(3, "Message statement not preceeded by a field statement")},
        source_case{"message_after_record_type",
                    "record-type cust\nname:\nrecord-type cust\nHELP=x\n", 2,
                    line(4, "Message statement not preceeded by a field statement")},
        source_case{"failed_record_type_keeps_the_field",
                    "record-type cust\nname:\nHELP=a\nrecord-type nosuch\nHELP=b\n", 2,
                    line(4, "The record-type, nosuch is not in the data dictionary") +
                        line(5, "Duplicate HELP statement")},
        source_case{"duplicate_field_then_its_messages",
                    "record-type cust\nname:\nHELP=a\nname:\nHELP=b\n", 2,
                    line(4, "Duplicate field statement for name field name") +
                        line(5, "Duplicate HELP statement")},
        source_case{"same_name_two_record_types",
                    "record-type cust\ncustno:\nrecord-type order\ncustno:\n", 0, ""},
        source_case{"separator_after_blanks", "record-type cust\nname  \t:\nname2 x\n", 2,
                    near(3, "name2")},
        source_case{"separator_newline", "record-type cust\nname \n", 2, near(2, "name")},
        source_case{"message_keyword_separator", "record-type cust\nname:\nHELP =  x\n", 0, ""},
        // The end of the source
        source_case{"record_type_at_end_without_newline", "record-type cust", 1, near(1, "cust")},
        source_case{"error_on_last_line_without_newline", "record-type cust\nbogus", 1,
                    near(2, "bogus")},
        source_case{"error_on_last_line_with_newline", "record-type cust\nbogus\n", 2,
                    near(2, "bogus")},
        source_case{"lone_character_at_end", "record-type cust\nname:\nx", 0, ""},
        source_case{"lone_character_and_backslash_at_end", "record-type cust\nx\\", 0, ""},
        source_case{"two_characters_at_end", "record-type cust\nxy", 1, near(2, "xy")},
        // A NUL read from the source is a character like any other.
        source_case{"character_and_nul_at_end", std::string("record-type cust\nr") + '\0', 1,
                    near(2, "r")},
        source_case{"nul_alone_at_end", std::string("record-type cust\n") + '\0', 0, ""},
        source_case{"line_of_256_nuls",
                    "record-type cust\n" + std::string(256, '\0') + "\nname:\nbad\n", 2,
                    at_end(2) + near(4, "bad")},
        source_case{"nuls_to_the_end", "record-type cust\n" + std::string(300, '\0'), 1, at_end(2)},
        // Where a word should begin
        source_case{"record_type_name_missing", "record-type \ncust\n", 2,
                    at_end(1) + near(2, "cust")},
        source_case{"record_type_name_missing_at_end", "record-type ", 1, at_end(1)},
        // Words and lines
        source_case{"word_cut_to_19_in_diagnostic", "abcdefghijklmnopqrstuvwxyz0123\n", 2,
                    near(1, "abcdefghijklmnopqrs")},
        source_case{"over_long_word_resumes_next_line",
                    "record-type cust\n" + long_word + "\nname:\n", 2,
                    near(2, long_word.substr(0, 19))},
        source_case{"word_of_255_is_read", "record-type cust\n" + word255 + ":\n", 2,
                    line(2, ("The field name, " + word255).substr(0, 127))},
        source_case{"word_of_256_is_too_long", "record-type cust\n" + word255 + "g:\nname:\n", 2,
                    near(2, word255.substr(0, 19))},
        source_case{"line_too_long_to_skip", "record-type cust\nx y" + long_word + "\nname:\n", 1,
                    near(2, "x")},
        source_case{"continued_word", "record-type cu\\\nst\nname:\nbad\n", 2, near(4, "bad")},
        source_case{"continued_lines_count", "record-type cust\nname:\nHELP=a \\\nb\nbad\n", 2,
                    near(5, "bad")},
        source_case{"backslash_blank_is_not_empty", "record-type cust\n\\ \n", 2, near(2, " ")},
        source_case{"crlf_source", "record-type cust\r\nname:\r\nbad\r\n", 2, near(3, "bad")},
        source_case{"ctrl_z_ends_the_source",
                    "record-type cust\nname:\n\x1a"
                    "bad\n",
                    0, ""}),
    [](const auto& p) { return p.param.name; });

INSTANTIATE_TEST_SUITE_P(
    Messages, Sources,
    ::testing::Values(
        source_case{"help_empty", "record-type cust\nname:\nHELP=\n", 2, near(3, "HELP")},
        source_case{"help_blanks_only", "record-type cust\nname:\nHELP=  \t\n", 2, near(3, "HELP")},
        source_case{"help_at_end_of_source", "record-type cust\nname:\nHELP=", 1, at_end(3)},
        source_case{"help_empty_twice", "record-type cust\nname:\nHELP=\nHELP=\n", 2,
                    near(3, "HELP") + near(4, "HELP")},
        source_case{"help_duplicate", "record-type cust\nname:\nHELP=a\nHELP=b\n", 2,
                    line(4, "Duplicate HELP statement")},
        source_case{"help_without_newline_at_end", "record-type cust\nname:\nHELP=abc", 1,
                    near(3, "abc")},
        source_case{"fyi_duplicate", "record-type cust\nname:\nFYI=''\nFYI='x'\n", 2,
                    line(4, "Duplicate FYI statment")},
        source_case{"error_duplicate", "record-type cust\nname:\nERROR='a'\nERROR='b'\n", 2,
                    line(4, "Duplicate ERROR statment")},
        source_case{"fyi_two_texts", "record-type cust\nname:\nFYI='a' 'b'\n", 2, near(3, "a")},
        source_case{"fyi_unquoted", "record-type cust\nname:\nFYI=a\n", 2, near(3, "FYI")},
        source_case{"fyi_not_closed", "record-type cust\nname:\nFYI='abc\nname2:\n", 2,
                    near(3, "abc") +
                        line(4, "The field name, name2 is not a member of record number 1")},
        source_case{"keyword_lower_case", "record-type cust\nname:\nhelp=x\n", 2, near(3, "help")},
        source_case{"keyword_unknown", "record-type cust\nname:\nNOTE='x'\n", 2, near(3, "NOTE")}),
    [](const auto& p) { return p.param.name; });

} // namespace

namespace {

TEST(MessageTexts, AreStoredAsWritten) {
    e2e::compile_session s;
    auto r = s.compile("record-type cust\n"
                       "name:\nHELP=  keep  inner  blanks \t \n"
                       "FYI=''\nERROR='it\\'s wrong'\n"
                       "custno:\nHELP='quoted' stays\n"
                       "since:\nHELP=one \\\ntwo\n");
    // Stops here on failure, since without a clean compile there is no output to decode.
    ASSERT_EQ(r.status, 0) << r.err;
    const afa::file f = s.compiled();
    // The numbers are field numbers, which follow the order of the dictionary: name is 1, custno
    // 2, since 3.
    const afa::record* name = e2e::compile_session::record_of(f, 1);
    const afa::record* custno = e2e::compile_session::record_of(f, 2);
    const afa::record* since = e2e::compile_session::record_of(f, 3);
    // The pointers are followed below, so a missing record must end the test here.
    ASSERT_TRUE(name && custno && since);
    // Blanks around the text are dropped, those inside it are kept.
    EXPECT_EQ(name->help_msg, "keep  inner  blanks");
    EXPECT_EQ(name->fyi_msg, ""); // an empty text is present
    // The pointer tells an empty text from an absent one: nonzero here, zero for custno, which has
    // no FYI statement.
    EXPECT_NE(name->fyi_ptr, 0u);
    // The source holds a backslash before the inner quote; it keeps the quote from ending the text
    // and is not stored.
    EXPECT_EQ(name->error_msg, "it's wrong");
    // Quotes mean nothing special to HELP and stay part of its text.
    EXPECT_EQ(custno->help_msg, "'quoted' stays");
    EXPECT_FALSE(custno->fyi_msg);
    EXPECT_EQ(custno->fyi_ptr, 0u);
    // Backslash and newline vanish together, but the blank before the backslash stays, which is
    // what separates the two words.
    EXPECT_EQ(since->help_msg, "one two");
}

// The source never ends and never gives a newline, so the program must give up by itself for this
// test to finish. It is run by path rather than through compile(), so the dictionary has to be
// written first.
TEST(NulSources, AnEndlessRunOfNulsIsNoEmptySource) {
    if (testing_util::on_windows) GTEST_SKIP() << "Windows has no /dev/zero";
    e2e::compile_session s;
    s.write_dictionary();
    s.dir.write("db/lkorva.afa", "EARLIER");
    auto r = s.attrcomp_run({"/dev/zero"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, at_end(1));
    // A failed compile leaves the output of an earlier one as it was.
    EXPECT_EQ(s.dir.read("db/lkorva.afa"), "EARLIER");
}

TEST(LineNumbers, DoNotWrapOnLongSources) {
    e2e::compile_session s;
    auto r = s.compile("record-type cust\n" + std::string(39998, '\n') + "bogus\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "line 40000: A syntax error occurred near the string <bogus>.\r\n");
}

} // namespace
