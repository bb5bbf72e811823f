/*
 * Feeds single words to parse_default and checks the kind, value, name and field number it
 * records, or the message with which it refuses the word. One parameterized test does the
 * comparing for three tables: keywords and '$' names, field references, and literals. Two further
 * tests look at the cut made in the token buffer and at a failed allocation. The current field has
 * to be set through field before the call, because parse_default takes it from the state.
 */
#include "compiler/defaults.h"
#include "compiler/test_fixture.h"

#include <cstring>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace {

using namespace compiletest;

// One word for one field. A refused word is expected to leave the kind 0 and the other members
// empty, which is what the initial values say.
struct default_case {
    const char* what;
    int16_t record, field;
    std::string word;
    uint8_t kind;                                   // what dflt_kind holds afterwards
    value_slot value = {};                          // dflt_value afterwards
    std::optional<std::string> name = std::nullopt; // dflt_name, when it is set
    int16_t refers_to = 0;                          // dflt_field
    std::string diagnostic = "";                    // the text, when the word is refused
};

class Defaults : public Compile, public ::testing::WithParamInterface<default_case> {};

TEST_P(Defaults, RecordTheKindOrReportTheWord) {
    const default_case& c = GetParam();
    begin("");
    // Any number other than the starting one would do; it shows that the diagnostic takes its line
    // from the state.
    ss->line_no = 2;
    field_attr& attr = field(c.record, c.field);
    std::strcpy(ss->buffer, c.word.c_str());
    EXPECT_EQ(parse_default(*ss, ss->buffer), c.diagnostic.empty());
    EXPECT_EQ(diagnostics(), c.diagnostic.empty() ? "" : line(2, c.diagnostic));
    EXPECT_EQ(attr.dflt_kind, c.kind);
    EXPECT_EQ(attr.dflt_value, c.value);
    // An optional keeps a missing name apart from an empty one: "$" alone stores a copy of "", not
    // null.
    EXPECT_EQ(attr.dflt_name ? std::optional<std::string>(attr.dflt_name) : std::nullopt, c.name);
    EXPECT_EQ(attr.dflt_field, c.refers_to);
    // The quoted text and the items are outside parse_default's work, so both must still be null
    // whatever the word was.
    EXPECT_EQ(attr.dflt_text, nullptr);
    EXPECT_EQ(attr.ranges, nullptr);
}

const char* const not_a_date = "Only date field types are valid for the 'today' default";
const char* const not_a_time = "Only time field types are valid for the 'hour' default";
const char* const not_long = "Only numeric field types, length 5-9 are valid for the 'unique' "
                             "default";
const char* const bad_size = "The size or type of the default is invalid for this field";
const char* const illegal = "An illegal literal was used for the default clause";

// Keywords are matched exactly, so "Today" is no keyword; it finds no field either and fails as a
// date literal. A keyword on a field of the wrong type is an error at once and is not tried as a
// field or literal.
INSTANTIATE_TEST_SUITE_P(
    Keywords, Defaults,
    ::testing::Values(
        default_case{"dollar_alone", r_order, f_qty, "$", 2, {}, ""},
        default_case{"dollar_name_keeps_its_dots", r_order, f_rate, "$RATE.X", 2, {}, "RATE.X"},
        default_case{"today_on_a_date", r_cust, f_since, "today", 1},
        default_case{"today_wins_over_a_field_called_today", r_cust, f_today, "today", 1},
        default_case{"today_on_a_time", r_order, f_at, "today", 0, {}, {}, 0, not_a_date},
        default_case{"today_capital_is_a_literal", r_cust, f_since, "Today", 0, {}, {}, 0, illegal},
        default_case{"hour_on_a_time", r_order, f_at, "hour", 3},
        default_case{"hour_on_a_date", r_cust, f_since, "hour", 0, {}, {}, 0, not_a_time},
        default_case{"unique_on_a_long", r_cust, f_custno, "unique", 5},
        default_case{"unique_on_a_short_long", r_cust, f_shortno, "unique", 5},
        default_case{"unique_on_a_short", r_order, f_qty, "unique", 0, {}, {}, 0, not_long}),
    [](const auto& p) { return p.param.what; });

// Length is checked in one direction only: custno may take shortno, but shortno may not take
// custno. The cut is at the first dot, so order.custno.x looks for a field custno.x. The byte 0xAE
// is '.' (0x2E) with the high bit set: the pattern matches it but strchr does not find it. Its
// string is written in two pieces because the b would otherwise be read as a further hex digit.
INSTANTIATE_TEST_SUITE_P(
    References, Defaults,
    ::testing::Values(
        default_case{
            "shorter_field_of_the_record", r_cust, f_custno, "shortno", 6, {}, {}, f_shortno},
        default_case{"the_field_itself", r_cust, f_custno, "custno", 6, {}, {}, f_custno},
        default_case{"string_no_longer", r_cust, f_name, "note", 6, {}, {}, f_note},
        default_case{
            "other_record_type", r_cust, f_custno, "order.custno", 6, {}, {}, f_order_custno},
        default_case{"longer_field", r_cust, f_shortno, "custno", 0, {}, {}, 0, bad_size},
        default_case{"longer_string", r_cust, f_note, "name", 0, {}, {}, 0, bad_size},
        default_case{"other_type", r_cust, f_custno, "since", 0, {}, {}, 0, bad_size},
        default_case{"unknown_record_part",
                     r_cust,
                     f_custno,
                     "nosuch.custno",
                     0,
                     {},
                     {},
                     0,
                     "The record type nosuch, is not in the data dictionary"},
        default_case{"unknown_field_part",
                     r_cust,
                     f_custno,
                     "order.nosuch",
                     0,
                     {},
                     {},
                     0,
                     "<nosuch> is not a field of <order> record"},
        default_case{"empty_field_part",
                     r_cust,
                     f_custno,
                     "order.",
                     0,
                     {},
                     {},
                     0,
                     "<> is not a field of <order> record"},
        default_case{"field_part_with_a_dot",
                     r_cust,
                     f_custno,
                     "order.custno.x",
                     0,
                     {},
                     {},
                     0,
                     "<custno.x> is not a field of <order> record"},
        default_case{"type_100_is_never_found", r_cust, f_custno, "hidden", 0, {}, {}, 0, illegal},
        default_case{"seven_bit_dot_has_no_record_part",
                     r_cust,
                     f_custno,
                     "a\xAE"
                     "b",
                     0,
                     {},
                     {},
                     0,
                     illegal}),
    [](const auto& p) { return p.param.what; });

// Values are compared in stored form: 12.34 is 1234 hundredths, 8:45 is 845, and 12/25/86, 1103
// days before day 46 (1/1/90), is -1057. "12abc" passes as 12 because only its beginning has to
// convert. An unquoted word on a string field gets this far only when no field has that name, and
// is then refused.
INSTANTIATE_TEST_SUITE_P(
    Literals, Defaults,
    ::testing::Values(
        default_case{"short_needs_only_a_beginning", r_order, f_qty, "12abc", 4, i16(12)},
        default_case{"float_exponent", r_order, f_rate, "1e5", 4, dbl(100000)},
        default_case{"digit_first_has_no_record_part", r_order, f_total, "1.5", 4, dbl(1.5)},
        default_case{"amount", r_cust, f_balance, "12.34", 4, i32(1234)},
        default_case{"null_date", r_cust, f_since, "*", 4, i16(-32768)},
        default_case{"date", r_cust, f_since, "12/25/86", 4, i16(-1057)},
        default_case{"dotted_date", r_cust, f_since, "12.25.86", 4, i16(-1057)},
        default_case{"time", r_order, f_at, "8:45", 4, i16(845)},
        default_case{"not_a_number", r_order, f_qty, "abc", 0, {}, {}, 0, illegal},
        default_case{
            "string_word_is_never_a_literal", r_cust, f_name, "word", 0, {}, {}, 0, illegal}),
    [](const auto& p) { return p.param.what; });

TEST_F(Compile, AReferenceIsCutAtItsFirstDot) {
    begin("");
    field(r_cust, f_custno);
    std::strcpy(ss->buffer, "order.custno");
    EXPECT_TRUE(parse_default(*ss, ss->buffer));
    EXPECT_STREQ(ss->buffer, "order");
    // The dot at index 5 has become the terminator, so the field part starts at 6, unmoved.
    EXPECT_STREQ(ss->buffer + 6, "custno");
}

// A name whose copy cannot be had fails the word like any other error: reported, and passed
// on, so that the compile fails.
TEST_F(Compile, ADollarNameWithoutMemoryFails) {
    begin("");
    ss->line_no = 5;
    field_attr& attr = field(r_order, f_qty);
    std::strcpy(ss->buffer, "$NAME");
    host::seams.fail_allocation_in = 1;
    EXPECT_FALSE(parse_default(*ss, ss->buffer));
    // The seam is not part of the state, so one left armed would make an allocation in a later
    // test fail.
    host::seams.fail_allocation_in = 0;
    EXPECT_EQ(attr.dflt_name, nullptr);
    EXPECT_EQ(diagnostics(), line(5, "Insufficient memory for successful compile"));
}

} // namespace
