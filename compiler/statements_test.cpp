/*
 * Runs whole sources through parse_source and compares its result, the diagnostics and the state
 * it leaves. One test body serves the table rows that return and those that end the program,
 * because the exit is trapped and its status compared. A source that cannot be opened and a failed
 * allocation have tests of their own, as neither gets as far as reading a statement.
 */
#include "compiler/statements.h"
#include "compiler/test_fixture.h"
#include "testing/exit_trap.h"

#include <climits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace compiletest;

// A row gives only what differs: the expected exit status and compile_failed are derived from
// result, and fields stays empty when no record is made.
struct source_case {
    const char* what;
    std::string source;
    int result;                       // of parse_source, or -1 when the program ends instead
    std::string diagnostics;          // "line n: text" lines
    int16_t record, field;            // cur_record and cur_field at the end
    std::vector<int16_t> fields = {}; // the fields whose records exist, in ascending order
};
// Also the starting value of result in the test, where it remains when parse_source never returns;
// it cannot be mistaken for 0 or 1.
constexpr int ends = -1;

class Statements : public Compile, public ::testing::WithParamInterface<source_case> {};

// The source compiled by the statement loop: its result (or the program's end), the
// diagnostics, the current record type and field it leaves, and the records it made.
TEST_P(Statements, CompileTheSourceStatementByStatement) {
    const source_case& c = GetParam();
    fresh(c.source);
    int result = ends;
    int status = testing_util::exit_status_of([&] { result = parse_source(*ss, "src"); });
    if (status != -1) ss->src = ss->err_stream = nullptr; // the exit closed them
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(status, c.result == ends ? 1 : -1);
    EXPECT_EQ(diagnostics(), c.diagnostics);
    EXPECT_EQ(ss->cur_record, c.record);
    EXPECT_EQ(ss->cur_field, c.field);
    std::vector<int16_t> made;
    // Field numbers start at 1, so slot 0 is passed over, and the upward walk gives the order in
    // which a row lists its fields.
    for (int32_t f = 1; f <= field_count(); ++f)
        if (ss->attr_table[f]) made.push_back(static_cast<int16_t>(f));
    EXPECT_EQ(made, c.fields);
    // recover sets the flag before it ends the program, so the rows that end it expect 1 as well.
    EXPECT_EQ(ss->compile_failed, c.result == 1 ? 0 : 1);
}

// "record-type:cust" passes because the keyword is compared before the delimiter is looked at. An
// unknown record type zeroes cur_record but leaves cur_field, hence 0 with f_name. An unknown
// field leaves -1, so the HELP line after it finds no field and gives a second diagnostic. In
// trailing_word the record number is set before the x is rejected, so the name field on the next
// line still compiles.
INSTANTIATE_TEST_SUITE_P(
    Statements, Statements,
    ::testing::Values(
        source_case{"empty", "", 1, "", 0, 0},
        source_case{"blank_lines_and_continuations", "\n \t\n\\\n\n", 1, "", 0, 0},
        source_case{"fields_of_two_record_types",
                    "record-type cust\nname:\ncustno:\nrecord-type order\nqty:\n",
                    1,
                    "",
                    r_order,
                    f_qty,
                    {f_name, f_custno, f_qty}},
        source_case{"a_record_type_clears_the_field",
                    "record-type cust\nname:\nrecord-type order\n",
                    1,
                    "",
                    r_order,
                    0,
                    {f_name}},
        source_case{"record_type_with_a_colon",
                    "record-type:cust\nname:\n",
                    1,
                    "",
                    r_cust,
                    f_name,
                    {f_name}},
        source_case{"same_name_in_two_record_types",
                    "record-type cust\ncustno:\nrecord-type order\ncustno:\n",
                    1,
                    "",
                    r_order,
                    f_order_custno,
                    {f_custno, f_order_custno}},
        source_case{"unknown_record_type_keeps_the_field",
                    "record-type cust\nname:\nrecord-type nosuch\n",
                    0,
                    line(3, "The record-type, nosuch is not in the data dictionary"),
                    0,
                    f_name,
                    {f_name}},
        source_case{"unknown_field_is_negative", "record-type cust\nqty:\n", 0,
                    line(2, "The field name, qty is not a member of record number 1"), r_cust, -1},
        source_case{"duplicate_keeps_its_number",
                    "record-type cust\nname: 'a'\nname:\n",
                    0,
                    line(3, "Duplicate field statement for name field name"),
                    r_cust,
                    f_name,
                    {f_name}},
        source_case{"field_before_a_record_type", "name:\n", 0,
                    line(1, "No record statement found for <name> field"), 0, 0},
        source_case{"a_failed_field_keeps_its_record",
                    "record-type cust\nname: x\n",
                    0,
                    near(2, "name"),
                    r_cust,
                    f_name,
                    {f_name}},
        source_case{"message_after_an_unknown_field", "record-type cust\nqty:\nHELP=x\n", 0,
                    line(2, "The field name, qty is not a member of record number 1") +
                        line(3, "Message statement not preceeded by a field statement"),
                    r_cust, -1},
        source_case{"record_type_alone", "record-type\n", 0, near(1, "record-type"), 0, 0},
        source_case{"word_alone",
                    "record-type cust\nname\nname:\n",
                    0,
                    near(2, "name"),
                    r_cust,
                    f_name,
                    {f_name}},
        source_case{"trailing_word",
                    "record-type cust x\nname:\n",
                    0,
                    near(1, "cust"),
                    r_cust,
                    f_name,
                    {f_name}},
        source_case{"no_separator", "record-type cust\nname x\n", 0, near(2, "name"), r_cust, 0},
        source_case{"lone_character_at_the_end",
                    "record-type cust\nname:\nx",
                    1,
                    "",
                    r_cust,
                    f_name,
                    {f_name}}),
    [](const auto& p) { return p.param.what; });

// In these rows recover finds no next line. "bogus" and "xy" run into the end with 4 and 1
// characters stored, so they are errors, unlike a lone x. "record-type cust" is cut before getrnum
// is called, so cur_record stays 0. In the long line the y is no separator, and the 300 characters
// behind it overflow the 255 that one skipping read can hold.
INSTANTIATE_TEST_SUITE_P(
    EndsOfTheProgram, Statements,
    ::testing::Values(source_case{"error_on_the_last_line_without_newline",
                                  "record-type cust\nname:\nbogus",
                                  ends,
                                  near(3, "bogus"),
                                  r_cust,
                                  f_name,
                                  {f_name}},
                      source_case{"record_type_name_cut_by_the_end", "record-type cust", ends,
                                  near(1, "cust"), 0, 0},
                      source_case{"line_too_long_to_skip",
                                  "record-type cust\nx y" + std::string(300, 'w') + "\nname:\n",
                                  ends, near(2, "x"), r_cust, 0},
                      source_case{"two_characters_at_the_end", "record-type cust\nxy", ends,
                                  near(2, "xy"), r_cust, 0}),
    [](const auto& p) { return p.param.what; });

// The open fails before create_attr_table, so the table pointer stays null, and the message has no
// line number in front. It is printed with a plain newline but compared with the CR LF found in
// the error output.
TEST_F(Compile, ASourceThatCannotBeOpened) {
    fresh("");
    EXPECT_EQ(parse_source(*ss, "nosuch.atr"), 0);
    EXPECT_EQ(diagnostics(), "Cannot open nosuch.atr file for input.\r\n");
    EXPECT_EQ(ss->attr_table, nullptr);
}

// Without memory for the table there is no line to go on with. The table is the last block
// that an empty source needs.
TEST_F(Compile, NoMemoryForTheTableEndsTheProgram) {
    fresh("");
    // The seam counts down with each allocation, so a start at LONG_MAX lets them all succeed and
    // the difference afterwards is how many were made. If 3 were made, the table is the third, and
    // a start at 3 makes that one fail.
    host::seams.fail_allocation_in = LONG_MAX;
    EXPECT_EQ(parse_source(*ss, "src"), 1);
    const long table = LONG_MAX - host::seams.fail_allocation_in;
    // The source may differ from the first run's, because the table is allocated before any of it
    // is read.
    fresh("record-type cust\n");
    host::seams.fail_allocation_in = table;
    int status = testing_util::exit_status_of([&] { static_cast<void>(parse_source(*ss, "src")); });
    host::seams.fail_allocation_in = 0;
    ss->src = ss->err_stream = nullptr;
    EXPECT_EQ(status, 1);
    EXPECT_EQ(cwd.dir().read("err"), line(0, "Insufficient memory for successful compile"));
}

} // namespace
