/*
 * Runs parse_value_clauses and parse_string_clauses on single field statements and compares the
 * field's record, the diagnostics and the read position with what is expected. The fixture's parse
 * sets up the source, keeps a pointer to the field's record in attr and calls the parser that fits
 * the field's type; items then flattens the record's linked list for comparison. One table holds
 * lines that compile and another lines that fail, while the last test makes the allocations of a
 * line fail one after another. The order begin, field, parser matters, since the parsers find
 * their field through the state.
 */
#include "compiler/clauses.h"
#include "compiler/test_fixture.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace compiletest;

// A range_item without its link, so that a list can be compared by index. A single value or bound
// sits in high with low left empty: 5 is {'=', {}, 5}, while 1-9 is {'-', 1, 9}. A string item
// uses text alone.
struct item {
    uint8_t kind;
    value_slot low, high;
    const char* text = nullptr;
};

class Clauses : public Compile {
  protected:
    // The clauses of a field statement for field f on line 1, its name in the token buffer as
    // the statement loop leaves it, and a line 2 after them. The parser the statement loop
    // would choose.
    bool parse(int16_t r, int16_t f, const std::string& clauses, const char* name) {
        // The NEXT line shows where reading stopped: a parser that ran past its own newline would
        // eat into it, and one that stopped early would leave clause text in front of it.
        begin(clauses + "\nNEXT\n");
        attr = &field(r, f);
        // Errors quote the token buffer, so a line that fails before a token has been read from it
        // is reported near this name.
        std::strcpy(ss->buffer, name);
        return field_table()[f].type == type_string ? parse_string_clauses(*ss)
                                                    : parse_value_clauses(*ss);
    }
    std::vector<item> items() const {
        std::vector<item> found;
        // The list is walked from its head through next, so the vector has the order of the links,
        // and a null head gives an empty vector. The texts are not copied; the pointers still lead
        // into the record's own strings.
        for (const range_item* r = attr->ranges; r; r = r->next)
            found.push_back({r->kind, r->low, r->high, r->text});
        return found;
    }
    // Null until parse, or a test itself, has set it; items follows it without a check.
    field_attr* attr = nullptr;
};

// One line that has to compile. The initial values describe a line with no default, no "not" and
// no items, so a row can stop after the last thing it expects.
struct result_case {
    const char* what;
    int16_t record, field;
    std::string clauses;
    uint8_t kind = 0;
    // Without a default this is still compared, and it is not zero for a date field: there the
    // slot holds -32768, the null date.
    value_slot value = {};
    const char* text = nullptr; // the string default's text, or the '$' name
    uint8_t negated = 0;
    std::vector<item> items = {};
};

class ClauseResults : public Clauses, public ::testing::WithParamInterface<result_case> {};

// A line that compiles fills the field's record and is read up to its newline, no further.
TEST_P(ClauseResults, FillTheRecordAndReadTheWholeLine) {
    const result_case& c = GetParam();
    // An assertion, not an expectation: after a failed parse the record may be half filled, and
    // the comparisons below would only add noise to the diagnostics printed here.
    ASSERT_TRUE(parse(c.record, c.field, c.clauses, "f")) << diagnostics();
    EXPECT_EQ(diagnostics(), "");
    EXPECT_EQ(rest(), "NEXT\n");
    EXPECT_EQ(ss->line_no, 2);
    EXPECT_EQ(attr->dflt_kind, c.kind);
    EXPECT_EQ(attr->dflt_value, c.value);
    // The two kinds of text live in different members, so the kind read from the record picks
    // which one is compared. EXPECT_STREQ takes two nulls as equal, which covers the rows without
    // a text.
    const char* text = attr->dflt_kind == dflt_dollar_name ? attr->dflt_name : attr->dflt_text;
    EXPECT_STREQ(text, c.text);
    EXPECT_EQ(attr->negated, c.negated);
    const std::vector<item> found = items();
    // The loop indexes c.items by the length of found, so a difference in size has to end the test
    // here.
    ASSERT_EQ(found.size(), c.items.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
        EXPECT_EQ(found[i].kind, c.items[i].kind) << i;
        EXPECT_EQ(found[i].low, c.items[i].low) << i;
        EXPECT_EQ(found[i].high, c.items[i].high) << i;
        EXPECT_STREQ(found[i].text, c.items[i].text) << i;
    }
}

// One-character operators are stored as the character itself, but >= and <= need codes of their
// own. A blank inside the operator makes no difference: "< = -7" gives at_most with -7.
constexpr uint8_t at_least = item_at_least, at_most = item_at_most;

// The expected slots are in the field type's stored form. For a date this is a day number, 1/1/90
// being 46 and 12/31/90, 364 days later, 410; 20:00 is 2000, and the amount 99999.99 is 9999999
// hundredths. In " -10--5" the first and third '-' are signs and the second makes the range. In "
// 1 2, 3" the blank ends the first item, so the 2 is dropped and reading goes on after the comma.
INSTANTIATE_TEST_SUITE_P(Values, ClauseResults,
                         ::testing::Values(result_case{"nothing_gives_the_null_date", r_cust,
                                                       f_since, "", 0, i16(-32768)},
                                           result_case{"nothing_gives_zero", r_cust, f_custno,
                                                       " \t", 0, i32(0)},
                                           result_case{"items_in_source_order",
                                                       r_order,
                                                       f_qty,
                                                       " 5, 1-9, >=20, < = -7, >3, <4",
                                                       0,
                                                       {},
                                                       nullptr,
                                                       0,
                                                       {{'=', {}, i16(5)},
                                                        {'-', i16(1), i16(9)},
                                                        {at_least, {}, i16(20)},
                                                        {at_most, {}, i16(-7)},
                                                        {'>', {}, i16(3)},
                                                        {'<', {}, i16(4)}}},
                                           result_case{"commas_count_as_one",
                                                       r_order,
                                                       f_qty,
                                                       ",,5,,,6,",
                                                       0,
                                                       {},
                                                       nullptr,
                                                       0,
                                                       {{'=', {}, i16(5)}, {'=', {}, i16(6)}}},
                                           result_case{"a_blank_ends_what_is_looked_at",
                                                       r_order,
                                                       f_qty,
                                                       " 1 2, 3",
                                                       0,
                                                       {},
                                                       nullptr,
                                                       0,
                                                       {{'=', {}, i16(1)}, {'=', {}, i16(3)}}},
                                           result_case{"negative_bounds",
                                                       r_order,
                                                       f_qty,
                                                       " -10--5",
                                                       0,
                                                       {},
                                                       nullptr,
                                                       0,
                                                       {{'-', i16(-10), i16(-5)}}},
                                           result_case{"a_stray_paren_is_skipped",
                                                       r_order,
                                                       f_qty,
                                                       " ) 7",
                                                       0,
                                                       {},
                                                       nullptr,
                                                       0,
                                                       {{'=', {}, i16(7)}}},
                                           result_case{"not_before_the_items",
                                                       r_order,
                                                       f_qty,
                                                       " not 4",
                                                       0,
                                                       {},
                                                       nullptr,
                                                       1,
                                                       {{'=', {}, i16(4)}}},
                                           result_case{"date_range",
                                                       r_cust,
                                                       f_since,
                                                       " 1/1/90-12/31/90",
                                                       0,
                                                       i16(-32768),
                                                       nullptr,
                                                       0,
                                                       {{'-', i16(46), i16(410)}}},
                                           result_case{"time_bound",
                                                       r_order,
                                                       f_at,
                                                       " <= 20:00",
                                                       0,
                                                       i16(0),
                                                       nullptr,
                                                       0,
                                                       {{at_most, {}, i16(2000)}}},
                                           result_case{"amount_range",
                                                       r_cust,
                                                       f_balance,
                                                       " 1-99999.99",
                                                       0,
                                                       {},
                                                       nullptr,
                                                       0,
                                                       {{'-', i32(100), i32(9999999)}}}),
                         [](const auto& p) { return p.param.what; });

// The number after the comma is added in the units of the field. Dates count days, 46 + 10 = 56;
// times count minutes with a carry into the hours, so 23:30 and 60 give 2430, not 30. A short
// keeps 16 bits: 9999 + 32767 = 42766, less 65536, is -22770. Amounts take hundredths, so 150 is
// stored as 150 in a long but as 1.5 in a double. For today and a '$' name there is no base value
// yet, and the slot holds the offset alone.
INSTANTIATE_TEST_SUITE_P(
    Defaults, ClauseResults,
    ::testing::Values(
        result_case{"literal_then_items",
                    r_order,
                    f_qty,
                    " (5) 1-3",
                    4,
                    i16(5),
                    nullptr,
                    0,
                    {{'-', i16(1), i16(3)}}},
        result_case{"today_plus_7", r_cust, f_since, " (today, 7)", 1, i16(7)},
        result_case{"today_blank_before_comma", r_cust, f_since, " (today , -3)", 1, i16(-3)},
        result_case{"date_plus_days", r_cust, f_since, " (1/1/90, 10)", 4, i16(56)},
        result_case{"hour_plus_90_minutes", r_order, f_at, " (hour, 90)", 3, i16(130)},
        result_case{"time_no_wrap_at_24", r_order, f_at, " (23:30, 60)", 4, i16(2430)},
        result_case{"short_wraps", r_order, f_qty, " (9999, 32767)", 4, i16(-22770)},
        result_case{"amount_hundredths", r_cust, f_balance, " (0, 150)", 4, i32(150)},
        result_case{"large_amount_hundredths", r_order, f_total, " (0, 150)", 4, dbl(1.5)},
        result_case{"float_units", r_order, f_rate, " (2.5, 3)", 4, dbl(5.5)},
        result_case{"dollar_name_with_offset",
                    r_order,
                    f_qty,
                    " ($NEXT, 2) not 0",
                    2,
                    i16(2),
                    "NEXT",
                    1,
                    {{'=', {}, i16(0)}}}),
    [](const auto& p) { return p.param.what; });

// A backslash keeps the quote after it in the text, so the item written No\'body is stored as
// No'body. A doubled quote is no escape: 'a''b' is two texts, a and b, with no comma needed
// between them. "not" may follow texts here, whereas a value field accepts it only before its
// first item. A quoted default has kind 4 like a value literal, but its text is in dflt_text and
// the value slot stays empty.
INSTANTIATE_TEST_SUITE_P(
    Strings, ClauseResults,
    ::testing::Values(
        result_case{"nothing_stores_nothing", r_cust, f_name, ""},
        result_case{"quoted_default_and_texts",
                    r_cust,
                    f_name,
                    " ('Smith') 'Smith', 'Jones' not 'No\\'body'",
                    4,
                    {},
                    "Smith",
                    1,
                    {{'s', {}, {}, "Smith"}, {'s', {}, {}, "Jones"}, {'s', {}, {}, "No'body"}}},
        result_case{"texts_without_commas",
                    r_cust,
                    f_name,
                    " 'a''b',,'c'",
                    0,
                    {},
                    nullptr,
                    0,
                    {{'s', {}, {}, "a"}, {'s', {}, {}, "b"}, {'s', {}, {}, "c"}}},
        result_case{"not_alone", r_cust, f_name, " not", 0, {}, nullptr, 1},
        result_case{"dollar_default", r_cust, f_note, " ($USER)", 2, {}, "USER"},
        result_case{"blank_before_the_paren",
                    r_cust,
                    f_note,
                    " ($USER ) ,'x'",
                    2,
                    {},
                    "USER",
                    0,
                    {{'s', {}, {}, "x"}}}),
    [](const auto& p) { return p.param.what; });

// An unquoted word as a string default goes through the field lookup, and note is short enough to
// fill name. This is a test of its own because result_case has no column for dflt_field.
TEST_F(Clauses, AStringFieldsReferenceDefault) {
    ASSERT_TRUE(parse(r_cust, f_name, " (note) 'x'", "name")) << diagnostics();
    EXPECT_EQ(attr->dflt_kind, dflt_field_value);
    EXPECT_EQ(attr->dflt_field, f_note);
}

struct error_case {
    const char* what;
    int16_t record, field;
    // Expected in full and as the only output, so a second message for the same line fails the
    // row.
    std::string clauses;
    std::string diagnostic; // on line 1
    // True for rows in which the parser met the newline before it gave up, as in " 1x"; in " 1x,
    // 2" it stops at the comma and the newline is still unread.
    bool line_end_read;     // so the recovery must not skip another line
};

class ClauseErrors : public Clauses, public ::testing::WithParamInterface<error_case> {};

// A line that does not compile fails with its diagnostic on its own line, and leaves the
// source where the recovery finds the start of the next line.
TEST_P(ClauseErrors, FailOnTheirLineAndLeaveTheNextOne) {
    const error_case& c = GetParam();
    EXPECT_FALSE(parse(c.record, c.field, c.clauses, "field"));
    EXPECT_EQ(diagnostics(), line(1, c.diagnostic));
    // A fatal failure inside the helper would only leave the helper, so it is passed on here
    // before the rest of the source is compared.
    ASSERT_NO_FATAL_FAILURE(expect_line_end_read(c.line_end_read));
    EXPECT_EQ(rest(), "NEXT\n");
}

// The quoted word is whatever the token buffer held at the failure. Where no value had been read
// it is still "field", the name that the test put there; after a good value it is that value, as
// in " 5, not", reported near 5. " 00001" is refused for its five characters although its value is
// 1.
INSTANTIATE_TEST_SUITE_P(
    Values, ClauseErrors,
    ::testing::Values(
        error_case{"equals_after_a_range", r_order, f_qty, " 1-=5", syntax_near("1"), false},
        error_case{"not_after_the_first_item", r_order, f_qty, " 5, not", syntax_near("5"), false},
        error_case{"not_cut_by_the_newline", r_order, f_qty, " no", syntax_near("field"), true},
        error_case{"bound_without_its_value", r_order, f_qty, " <", syntax_near("field"), true},
        error_case{"range_without_its_upper_end", r_order, f_qty, " 1-", syntax_near("1"), true},
        error_case{"value_with_more_after_it", r_order, f_qty, " 1x, 2", syntax_near("1x"), false},
        error_case{"value_at_the_line_end", r_order, f_qty, " 1x", syntax_near("1x"), true},
        error_case{"value_too_long_for_its_type", r_order, f_qty, " 00001", syntax_near("00001"),
                   true},
        error_case{"item_not_a_value", r_order, f_qty, " x", syntax_near("field"), false}),
    [](const auto& p) { return p.param.what; });

// The offset is quoted with its leading blank, " 6" and not "6", because the blank is part of the
// token. A refused default stops before the rest of the line, so " (today) 5" leaves its newline
// unread. In the last row the '$' name is accepted, as for a field of another type, and the error
// comes only when the offset has to be given a unit.
INSTANTIATE_TEST_SUITE_P(
    Defaults, ClauseErrors,
    ::testing::Values(
        error_case{"default_word_missing", r_order, f_qty, " (", syntax_at_end, true},
        error_case{"default_not_closed", r_order, f_qty, " (5 6)", syntax_near("5"), false},
        error_case{"default_refused", r_order, f_at, " (today) 5",
                   "Only date field types are valid for the 'today' default", false},
        error_case{"offset_not_closed", r_order, f_qty, " (5, 6", syntax_near(" 6"), true},
        error_case{"offset_with_a_point", r_order, f_qty, " (5, 1.5)", syntax_near(" 1.5"), false},
        error_case{"offset_too_long", r_order, f_qty, " (5, 1234567890)",
                   syntax_near(" 1234567890"), false},
        error_case{"offset_for_a_type_without_units", r_cust, f_odd, " ($n, 1)",
                   "Invalid field type for default with offset", false}),
    [](const auto& p) { return p.param.what; });

// Only one "not" is allowed, and the second is reported near the last text read. An offset has no
// meaning for a string, so the comma after 'x' is a syntax error. An unquoted word in the
// parentheses is looked up as a field: with the ")" present, " (word)" gets as far as that lookup
// and fails there, while " (word" already fails at the line end.
INSTANTIATE_TEST_SUITE_P(
    Strings, ClauseErrors,
    ::testing::Values(
        error_case{"second_not", r_cust, f_name, " not 'a' not", syntax_near("a"), false},
        error_case{"text_not_closed", r_cust, f_name, " 'abc", syntax_near("abc"), true},
        error_case{"unquoted_item", r_cust, f_name, " abc", syntax_near("field"), false},
        error_case{"default_not_closed", r_cust, f_name, " ('x' 'y'", syntax_near("x"), false},
        error_case{"offset_after_a_string_default", r_cust, f_name, " ('x', 5)", syntax_near("x"),
                   false},
        error_case{"default_word_at_the_line_end", r_cust, f_name, " (word", syntax_near("word"),
                   true},
        error_case{"default_names_no_field", r_cust, f_name, " (word)",
                   "An illegal literal was used for the default clause", false}),
    [](const auto& p) { return p.param.what; });

// Every block a line needs failing in turn: each failure is reported once and fails the line.
TEST_F(Clauses, EveryAllocationThatFailsFailsTheLine) {
    struct line_case {
        int16_t record, field;
        const char* clauses;
    };
    // Between them the two lines use a copied '$' name, a quoted default, single values, a range,
    // a bound and string items.
    for (auto [r, f, clauses] : {line_case{r_order, f_qty, " ($N, 1) 1, 2-3, >= 4"},
                                 line_case{r_cust, f_name, " ('d') 'a', 'b'"}}) {
        // Tries n = 1, 2, 3 and so on until the line compiles before its nth allocation comes. The
        // source and record are set up again each time, since a failed run leaves its partial
        // results behind.
        for (long n = 1;; ++n) {
            begin(std::string(clauses) + "\n");
            attr = &field(r, f);
            // Armed after the setup, so that n counts from the parser's own first allocation.
            host::seams.fail_allocation_in = n;
            bool ok = field_table()[f].type == type_string ? parse_string_clauses(*ss)
                                                           : parse_value_clauses(*ss);
            // The seam stands at 0 once it has fired; a higher number means that the parser
            // finished without reaching allocation n. It has to be read before the reset below.
            const bool failed = host::seams.fail_allocation_in == 0;
            host::seams.fail_allocation_in = 0;
            if (!failed) {
                EXPECT_TRUE(ok) << clauses;
                // More than 3 means that at least three allocations were made to fail, so the test
                // cannot pass by having had nothing to fail.
                EXPECT_GT(n, 3) << clauses;
                break;
            }
            EXPECT_FALSE(ok) << clauses << ", allocation " << n;
            EXPECT_EQ(diagnostics(), line(1, "Insufficient memory for successful compile"))
                << clauses << ", allocation " << n;
        }
    }
}

} // namespace
