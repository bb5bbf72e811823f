/*
 * Checks how afaview renders value slots, offsets, type names, strings and whole files, mostly
 * against exact expected output. Value and offset checks are tables of cases run through
 * parameterized tests. The dump tests share the file and dictionary built by small_file and
 * small_dictionary, which must agree on field numbers, since a dump takes a field's name, type and
 * length from the dictionary. Text output is compared as one string, while JSON is parsed back
 * first so that its keys, their order and its values can be checked one at a time.
 */
#include "testing/slots.h"
#include "tools/afaview.h"
#include "tools/json_reader.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using slots::dbl;
using slots::i16;
using slots::i32;

struct value_case {
    // Decides how the slot's bytes are read. A code without a meaning, such as 9, shows them in
    // order: 0x1234 is stored low byte first and gives 3412, then zeros.
    int16_t type;
    afa::slot slot;
    // The date rows are the ones that depend on this; the others pass 'A'.
    char order;
    std::string text;
};

class ValueText : public ::testing::TestWithParam<value_case> {};

// Each row runs as a test of its own, so one failing row does not hide the others.
TEST_P(ValueText, InTheFieldsOwnTerms) {
    const value_case& c = GetParam();
    EXPECT_EQ(afaview::value_text(c.slot, c.type, c.order), c.text);
}

// Day 46 is 1 January 1990, which puts day 0 at 16 November 1989; -1051 lies 1097 days before day
// 46 and gives 31 December 1986. As -32768 is the null date, -32767 is the lowest real day. An
// unknown order such as 'x' falls back to month first. Type 4 counts hundredths, and its lowest
// value is listed because its negation does not fit in 32 bits. A time splits at the hundreds, 805
// into 08:05, with no limit on the hour, so 2500 gives 25:00.
INSTANTIATE_TEST_SUITE_P(
    View, ValueText,
    ::testing::Values(
        value_case{1, i16(-9999), 'A', "-9999"}, value_case{2, i32(999999999), 'A', "999999999"},
        value_case{2, i32(-1), 'A', "-1"},
        // 31 December 1986 in the three orders, and the null date.
        value_case{3, i16(-1051), 'A', "12/31/1986"}, value_case{3, i16(-1051), 'E', "31/12/1986"},
        value_case{3, i16(-1051), 'I', "1986/12/31"}, value_case{3, i16(-1051), 'x', "12/31/1986"},
        value_case{3, i16(-32768), 'A', "*"}, value_case{3, i16(46), 'A', "01/01/1990"},
        // Year 0 is 2078 at the high end of the day numbers, 1900 at the low end.
        value_case{3, i16(32188), 'A', "01/01/2078"}, value_case{3, i16(-32767), 'A', "03/01/1900"},
        value_case{3, i16(32767), 'A', "08/03/2079"}, value_case{4, i32(1250), 'A', "12.50"},
        value_case{4, i32(-5), 'A', "-0.05"}, value_case{4, i32(0), 'A', "0.00"},
        value_case{4, i32(-2147483647 - 1), 'A', "-21474836.48"},
        value_case{6, dbl(99999999999.99), 'A', "99999999999.99"},
        value_case{6, dbl(-1.5), 'A', "-1.50"}, value_case{7, i16(805), 'A', "08:05"},
        value_case{7, i16(2359), 'A', "23:59"}, value_case{7, i16(2500), 'A', "25:00"},
        value_case{8, dbl(0.07), 'A', "0.07"}, value_case{8, dbl(100000), 'A', "100000"},
        value_case{8, dbl(1e300), 'A', "1e+300"},
        value_case{8, dbl(0.1 + 0.2), 'A', "0.30000000000000004"},
        value_case{9, i16(0x1234), 'A', "0x3412000000000000"}));

// There is no date order here, because the offset of a date is a number of days.
struct offset_case {
    int16_t type;
    afa::slot slot;
    std::string text;
};

class OffsetText : public ::testing::TestWithParam<offset_case> {};

TEST_P(OffsetText, SignedInTheFieldsUnits) {
    const offset_case& c = GetParam();
    EXPECT_EQ(afaview::offset_text(c.slot, c.type), c.text);
}

// A time offset is hours times 100 plus minutes, so 130 is +1:30 and not 130 minutes, and its
// hours are not padded as in value_text. The sign must not be lost in the split: -30 has 0 hours
// and still reads -0:30, just as the amount -5 reads -0.05.
INSTANTIATE_TEST_SUITE_P(
    View, OffsetText,
    ::testing::Values(offset_case{3, i16(0), ""}, offset_case{2, i32(0), ""},
                      offset_case{3, i16(7), "+7"}, offset_case{3, i16(-30), "-30"},
                      offset_case{1, i16(5), "+5"}, offset_case{2, i32(1000), "+1000"},
                      offset_case{7, i16(130), "+1:30"}, offset_case{7, i16(-30), "-0:30"},
                      offset_case{7, i16(-130), "-1:30"}, offset_case{4, i32(150), "+1.50"},
                      offset_case{4, i32(-5), "-0.05"}, offset_case{6, dbl(1.5), "+1.50"},
                      offset_case{8, dbl(-2.5), "-2.5"}, offset_case{8, dbl(3), "+3"}));

TEST(View, TextsAreQuotedAsASourceWouldWriteThem) {
    EXPECT_EQ(afaview::quoted(""), "''");
    EXPECT_EQ(afaview::quoted("shop's"), "'shop\\'s'");
    EXPECT_EQ(afaview::quoted("a\\b"), "'a\\\\b'");
    EXPECT_EQ(afaview::quoted(std::string("\t\x7f\x84", 3)), "'\\x09\\x7f\\x84'");
    EXPECT_EQ(afaview::json_string(std::string("q\"b\\\n\r\t\x01\x84", 9)),
              "\"q\\\"b\\\\\\n\\r\\t\\u0001\\u0084\"");
    // What json_string writes reads back as the same bytes.
    std::string all;
    // The counter is an int because a char could not reach 256 and the loop would not end. Byte 0
    // is left out.
    for (int c = 1; c < 256; ++c)
        all += static_cast<char>(c);
    auto v = json::parse(afaview::json_string(all));
    ASSERT_TRUE(v);
    EXPECT_EQ(v->s, all);
}

// 100 has a name although it lies outside 1 to 8, while 9 has none and shows its number.
TEST(View, TypeNames) {
    EXPECT_EQ(afaview::type_name(1), "short numeric");
    EXPECT_EQ(afaview::type_name(5), "string");
    EXPECT_EQ(afaview::type_name(8), "float");
    EXPECT_EQ(afaview::type_name(100), "never matched");
    EXPECT_EQ(afaview::type_name(9), "type 9");
}

// Record types cust (1) and order (2); a field of record 7, which the dictionary lacks.
afaview::dictionary_info small_dictionary() {
    afaview::dictionary_info d;
    d.records = {"", "cust", "order"};
    // The empty first entry makes the index equal the field number. Field 5 belongs to order but
    // follows the stray field 4, so grouping by record differs from plain field order, and custno
    // occurs twice, so a name needs its record to be unique.
    d.fields = {{},
                {1, 6, 2, "custno"},
                {1, 20, 5, "city"},
                {2, 8, 3, "due"},
                {7, 4, 1, "stray"},
                {2, 6, 2, "custno"}};
    d.date_order = 'E';
    return d;
}

// Fields 1, 2, 3 and 5 have attributes; field 4 has none and stays out of the dumps. The two
// counts match small_dictionary.
afa::file small_file() {
    afa::file f{};
    f.field_count = 5;
    f.record_count = 2;
    afa::record custno{};
    custno.field = 1;
    // Kind 5 shows as unique, and the value slot then holds an offset, not the default itself.
    custno.dflt_kind = 5;
    custno.dflt_value = i32(1000);
    // A range uses both slots, 1 to 9; an item with one value, like 0x7B, shown as >=, leaves the
    // first empty and uses the second.
    custno.items = {{0x7B, {}, i32(1000), 0, {}}, {'-', i32(1), i32(9), 0, {}}};
    custno.help_msg = "Customer number";
    afa::record city{};
    city.field = 2;
    city.dflt_kind = 4;
    city.dflt_text = "Spring'field";
    city.negated = 1;
    city.items = {{'s', {}, {}, 0, std::string("void")}};
    // Set but empty, unlike custno's, which stays unset: the text dump shows '' here and no FYI
    // line there.
    city.fyi_msg = "";
    city.error_msg = "Say which";
    afa::record due{};
    due.field = 3;
    due.dflt_kind = 1;
    due.dflt_value = i16(30);
    // The null date with '=' shows as a bare *.
    due.items = {{'<', {}, i16(-1051), 0, {}}, {'=', {}, i16(-32768), 0, {}}};
    afa::record other{};
    other.field = 5;
    // Kind 6 takes the default from another field, given by number.
    other.dflt_kind = 6;
    other.dflt_field = 1;
    f.records = {custno, city, due, other};
    return f;
}

// A blank line precedes each field's block, so the dump ends right after the last block.
TEST(View, DumpTextShowsEveryPartOfEveryField) {
    EXPECT_EQ(afaview::dump_text(small_file(), small_dictionary()),
              "compiled against 5 fields and 2 record types; 4 fields have attributes\n"
              "\n"
              "cust.custno: field 1, long numeric, length 6\n"
              "  default  unique, offset +1000\n"
              "  item     >= 1000\n"
              "  item     1 - 9\n"
              "  HELP     'Customer number'\n"
              "\n"
              "cust.city: field 2, string, length 20\n"
              "  default  'Spring\\'field'\n"
              "  not\n"
              "  item     'void'\n"
              "  FYI      ''\n"
              "  ERROR    'Say which'\n"
              "\n"
              "order.due: field 3, date, length 8\n"
              "  default  today, offset +30\n"
              "  item     < 31/12/1986\n"
              "  item     *\n"
              "\n"
              "order.custno: field 5, long numeric, length 6\n"
              "  default  cust.custno (field 1)\n");
}

TEST(View, DumpJsonHasEveryPartInAFixedKeyOrder) {
    const std::string text = afaview::dump_json(small_file(), small_dictionary());
    std::size_t error_at = 0;
    auto j = json::parse(text, &error_at);
    // Stops the test before j is dereferenced, and prints the error offset with the whole text.
    ASSERT_TRUE(j) << "at " << error_at << ":\n" << text;
    EXPECT_EQ(j->keys(), (std::vector<std::string>{"field_count", "record_count", "fields"}));
    EXPECT_EQ((*j)["field_count"].n, 5);
    const json::value& fields = (*j)["fields"];
    ASSERT_EQ(fields.items.size(), 4u);
    // The twelve keys are present for each field, even when a part is not set.
    for (const json::value& f : fields.items)
        EXPECT_EQ(f.keys(), (std::vector<std::string>{"number", "record", "name", "type",
                                                      "type_name", "length", "default", "not",
                                                      "items", "help", "fyi", "error"}));
    const json::value& custno = fields[0];
    EXPECT_EQ(custno["record"].s, "cust");
    EXPECT_EQ(custno["default"]["kind"].s, "unique");
    EXPECT_EQ(custno["default"]["offset"].s, "+1000");
    EXPECT_EQ(custno["items"][0]["kind"].s, ">=");
    // Values are strings in the field's terms, whereas counts and field numbers are JSON numbers.
    EXPECT_EQ(custno["items"][0]["value"].s, "1000");
    EXPECT_EQ(custno["items"][1]["kind"].s, "range");
    EXPECT_EQ(custno["items"][1]["low"].s, "1");
    EXPECT_EQ(custno["items"][1]["high"].s, "9");
    EXPECT_EQ(custno["help"].s, "Customer number");
    EXPECT_TRUE(custno["fyi"].is_null());
    const json::value& city = fields[1];
    EXPECT_EQ(city["default"]["kind"].s, "literal");
    EXPECT_EQ(city["default"]["text"].s, "Spring'field");
    EXPECT_TRUE(city["not"].b);
    EXPECT_EQ(city["items"][0]["kind"].s, "text");
    EXPECT_EQ(city["items"][0]["text"].s, "void");
    // The kind tells a message that is set but empty from a null one.
    EXPECT_EQ(city["fyi"].kind, json::value::string);
    EXPECT_EQ(city["fyi"].s, "");
    EXPECT_EQ(city["error"].s, "Say which");
    const json::value& due = fields[2];
    EXPECT_EQ(due["default"]["kind"].s, "today");
    EXPECT_EQ(due["default"]["offset"].s, "+30");
    EXPECT_EQ(due["items"][0]["kind"].s, "<");
    EXPECT_EQ(due["items"][0]["value"].s, "31/12/1986");
    EXPECT_EQ(due["items"][1]["value"].s, "*");
    const json::value& other = fields[3];
    // A default taken from another field has no offset key and names its source instead.
    EXPECT_EQ(other["default"].keys(),
              (std::vector<std::string>{"kind", "record", "field", "number"}));
    EXPECT_EQ(other["default"]["record"].s, "cust");
    EXPECT_EQ(other["default"]["field"].s, "custno");
    EXPECT_EQ(other["default"]["number"].n, 1);
}

// The counts come from the file's own members and not from its records, so 5 and 2 appear though
// no field is listed.
TEST(View, EmptyFileShowsNoFields) {
    afa::file f{};
    f.field_count = 5;
    f.record_count = 2;
    EXPECT_EQ(afaview::dump_text(f, small_dictionary()),
              "compiled against 5 fields and 2 record types; 0 fields have attributes\n");
    auto j = json::parse(afaview::dump_json(f, small_dictionary()));
    ASSERT_TRUE(j);
    EXPECT_TRUE((*j)["fields"].items.empty());
}

// Field 4 names record 7, past the two known ones, so it moves to a closing group that gives its
// record number.
TEST(View, DictionaryListsRecordTypesWithTheirFields) {
    EXPECT_EQ(afaview::dictionary_text(small_dictionary()),
              "2 record types, 5 fields\n"
              "\n"
              "record type 1: cust\n"
              "      1  custno  long numeric       6\n"
              "      2  city    string            20\n"
              "\n"
              "record type 2: order\n"
              "      3  due     date               8\n"
              "      5  custno  long numeric       6\n"
              "\n"
              "fields of no record type\n"
              "      4  stray   short numeric      4  (record 7)\n");
    auto j = json::parse(afaview::dictionary_json(small_dictionary()));
    ASSERT_TRUE(j);
    EXPECT_EQ(j->keys(),
              (std::vector<std::string>{"field_count", "record_count", "records", "other_fields"}));
    const json::value& records = (*j)["records"];
    ASSERT_EQ(records.items.size(), 2u);
    // Unused entry 0 is not written, so index 1 is record type 2.
    EXPECT_EQ(records[1]["name"].s, "order");
    ASSERT_EQ(records[1]["fields"].items.size(), 2u);
    EXPECT_EQ(records[1]["fields"][1].keys(),
              (std::vector<std::string>{"number", "name", "type", "type_name", "length"}));
    EXPECT_EQ(records[1]["fields"][1]["number"].n, 5);
    EXPECT_EQ(records[1]["fields"][1]["type_name"].s, "long numeric");
    EXPECT_EQ((*j)["other_fields"][0]["record"].n, 7);
    EXPECT_EQ((*j)["other_fields"][0]["name"].s, "stray");
}

// Entry 0 is present even here, and the counts leave it out: one entry gives 0.
TEST(View, EmptyDictionary) {
    afaview::dictionary_info d;
    d.records = {""};
    d.fields = {{}};
    EXPECT_EQ(afaview::dictionary_text(d), "0 record types, 0 fields\n");
    auto j = json::parse(afaview::dictionary_json(d));
    ASSERT_TRUE(j);
    EXPECT_TRUE((*j)["records"].items.empty());
    EXPECT_TRUE((*j)["other_fields"].items.empty());
}

} // namespace
