// Field clauses and defaults, compiled end to end and read back from the compiled file.
#include "tests/compile_session.h"

#include <gtest/gtest.h>

namespace {

using e2e::compile_session;

// Expected messages end in a carriage return and newline because the tests compare the whole error
// text, not a part of it.
std::string line(int n, const std::string& text) {
    return "line " + std::to_string(n) + ": " + text + ".\r\n";
}
// The word must be given exactly as the scanner held it, blanks included: "total: (5, 6" is
// reported as " 6", because the offset keeps the blank after its comma.
std::string near(int n, const std::string& word) {
    return line(n, "A syntax error occurred near the string <" + word + ">");
}

// ---- diagnostics -----------------------------------------------------------------------------

struct error_case {
    const char* name;
    std::string record_type;
    std::string statement; // on line 2; line 3 must compile on its own
    std::string diagnostic;
};

// One case is one faulty statement in a scratch database of its own, so no case can see another's
// output.
class ClauseErrors : public ::testing::TestWithParam<error_case> {};

TEST_P(ClauseErrors, ReportTheLineAndGoOnWithTheNext) {
    compile_session s;
    const auto& c = GetParam();
    // The following field has to belong to the record type in use, or it would add a message of
    // its own: custno is a field of order, note one of cust. It also gives the HELP line a field
    // to attach to.
    std::string next = c.record_type == "order" ? "custno:\n" : "note:\n";
    auto r = s.compile("record-type " + c.record_type + "\n" + c.statement + "\n" + next +
                       "HELP=next line\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, c.diagnostic);
    // One bad statement is enough to withhold the compiled file, even though the next field
    // compiled.
    EXPECT_FALSE(s.has_output());
}

// The word reported is often the last one taken before the fault, not the faulty text: "total: x"
// names total, and "total: 5, not" names 5. A value that is read but does not convert is named
// itself, as with 1x. Digits are limited by count and not by value, so 00001 is refused for a
// short although it is only 1. An offset likewise may not have ten digits.
INSTANTIATE_TEST_SUITE_P(
    Values, ClauseErrors,
    ::testing::Values(
        error_case{"equals_after_range", "order", "total: 1-=5", near(2, "1")},
        error_case{"not_after_first_item", "order", "total: 5, not", near(2, "5")},
        error_case{"not_misspelt", "order", "total: nox", near(2, "total")},
        error_case{"not_cut_by_newline", "order", "total: no", near(2, "total")},
        error_case{"item_not_a_value", "order", "total: x", near(2, "total")},
        error_case{"bound_without_value", "order", "total: <", near(2, "total")},
        error_case{"range_without_upper", "order", "total: 1-", near(2, "1")},
        error_case{"value_does_not_convert", "order", "total: 1x", near(2, "1x")},
        error_case{"float_exponent_as_value", "order", "rate: 1e5", near(2, "1e5")},
        error_case{"short_too_many_digits", "order", "qty: 00001", near(2, "00001")},
        error_case{"date_range_with_dashes", "cust", "since: 1-1-90", near(2, "1")},
        error_case{"date_end_before_the_year", "cust", "since: 12//31/86", near(2, "12//31/86")},
        error_case{"default_not_closed", "order", "total: (5 6)", near(2, "5")},
        error_case{"default_word_missing", "order", "total: (",
                   line(2, "A syntax error occurred at or near the end of the line")},
        error_case{"offset_not_closed", "order", "total: (5, 6", near(2, " 6")},
        error_case{"offset_with_point", "order", "total: (5, 1.5)", near(2, " 1.5")},
        error_case{"offset_too_long", "order", "total: (5, 1234567890)", near(2, " 1234567890")},
        error_case{"offset_followed_by_more", "order", "total: (5, 1x)", near(2, " 1x")},
        error_case{"offset_for_a_type_without_one", "cust", "odd: ($n, 1)",
                   line(2, "Invalid field type for default with offset")}),
    [](const auto& p) { return p.param.name; });

// In a string field each accepted text needs quotes, so a bare abc is refused and the field name
// is reported. A second "not" is an error, and a string default takes no offset. An unquoted
// default word is read as a name, which is why (word) fails only when no such field is found.
INSTANTIATE_TEST_SUITE_P(
    Strings, ClauseErrors,
    ::testing::Values(error_case{"second_not", "cust", "name: not 'a' not", near(2, "a")},
                      error_case{"text_not_closed", "cust", "name: 'abc", near(2, "abc")},
                      error_case{"unquoted_item", "cust", "name: abc", near(2, "name")},
                      error_case{"default_without_paren", "cust", "name: ('x' 'y'", near(2, "x")},
                      error_case{"offset_after_string_default", "cust", "name: ('x', 5)",
                                 near(2, "x")},
                      error_case{"default_word_at_newline", "cust", "name: (word", near(2, "word")},
                      error_case{"default_word_missing", "cust", "name: (",
                                 line(2, "A syntax error occurred at or near the end of the line")},
                      error_case{"default_names_no_field", "cust", "name: (word)",
                                 line(2, "An illegal literal was used for the default clause")}),
    [](const auto& p) { return p.param.name; });

// Keywords are matched by case, so (Today) is tried as a name and then as a literal, and fails as
// a literal. A reference must fit its target: the long custno cannot be the default of shortno,
// while the reverse is accepted in the offset cases below. A field of type 100 gets the same
// message as an unknown name, not the one about size or type. The literal with \xAE is split in
// two because the hex escape would otherwise take the b after it as one more digit.
INSTANTIATE_TEST_SUITE_P(
    Defaults, ClauseErrors,
    ::testing::Values(
        error_case{"today_on_time", "order", "at: (today)",
                   line(2, "Only date field types are valid for the 'today' default")},
        error_case{"hour_on_date", "cust", "since: (hour)",
                   line(2, "Only time field types are valid for the 'hour' default")},
        error_case{"unique_on_short", "order", "qty: (unique)",
                   line(2, "Only numeric field types, length 5-9 are valid for the 'unique' "
                           "default")},
        error_case{"capital_today", "cust", "since: (Today)",
                   line(2, "An illegal literal was used for the default clause")},
        error_case{"reference_longer", "cust", "shortno: (custno)",
                   line(2, "The size or type of the default is invalid for this field")},
        error_case{"reference_other_type", "cust", "custno: (since)",
                   line(2, "The size or type of the default is invalid for this field")},
        error_case{"record_part_unknown", "cust", "custno: (nosuch.custno)",
                   line(2, "The record type nosuch, is not in the data dictionary")},
        error_case{"field_part_unknown", "cust", "custno: (order.nosuch)",
                   line(2, "<nosuch> is not a field of <order> record")},
        error_case{"field_part_empty", "cust", "custno: (order.)",
                   line(2, "<> is not a field of <order> record")},
        // 0xAE stands for '.' to the reference pattern, but there is no '.' to cut at.
        error_case{"seven_bit_dot_is_no_record_part", "cust",
                   "custno: (a\xAE"
                   "b)",
                   line(2, "An illegal literal was used for the default clause")},
        error_case{"literal_not_a_value", "order", "qty: (abc)",
                   line(2, "An illegal literal was used for the default clause")},
        error_case{"reference_to_type_100", "cust", "custno: (hidden)",
                   line(2, "An illegal literal was used for the default clause")}),
    [](const auto& p) { return p.param.name; });

// ---- what is compiled ------------------------------------------------------------------------

class Clauses : public ::testing::Test {
  protected:
    // Compiles the statements under their record type and returns field f's record.
    const afa::record& compile(const std::string& record_type, const std::string& statements,
                               int16_t f) {
        // The checks here are EXPECT and not ASSERT because a fatal assertion can only be used in
        // a function returning void.
        auto r = s.compile("record-type " + record_type + "\n" + statements);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        // The decoded file is kept in the fixture because the returned reference points into it.
        // The next call of compile replaces it, so a reference from an earlier call must not be
        // used after that.
        file = s.compiled();
        const afa::record* rec = compile_session::record_of(file, f);
        if (!rec) {
            ADD_FAILURE() << "no record for field " << f;
            // Being static, the empty record outlives the call, so a test whose record is missing
            // goes on to report its own failures and does not read through a null pointer.
            static const afa::record none{};
            return none;
        }
        return *rec;
    }
    compile_session s;
    afa::file file;
};

// Field numbers count through the whole dictionary, not within a record type, and must follow the
// order of the standard dictionary. Two numbers are written out in the tests below: 10 is custno
// of order and 11 is note.
enum : int16_t { f_name = 1, f_custno, f_since, f_balance, f_qty, f_total, f_at, f_rate };
enum : int16_t { f_shortno = 12, f_today = 14 };

// A single value or bound sits in the high slot, and only a range uses both. The two-character
// operators have one-byte kinds equal to the sum of their characters: '>' + '=' is 0x3E + 0x3D =
// 0x7B, and '<' + '=' is 0x3C + 0x3D = 0x79. The blank inside "< =" does not split the operator.
TEST_F(Clauses, ValueRangeAndBoundInSourceOrder) {
    const auto& r = compile("order", "qty: 5, 1-9, >=20, < = -7, >3, <4\n", f_qty);
    ASSERT_EQ(r.items.size(), 6u);
    EXPECT_EQ(r.items[0].kind, '=');
    EXPECT_EQ(afa::slot_i16(r.items[0].high), 5);
    EXPECT_EQ(afa::slot_i16(r.items[0].low), 0);
    EXPECT_EQ(r.items[1].kind, '-');
    EXPECT_EQ(afa::slot_i16(r.items[1].low), 1);
    EXPECT_EQ(afa::slot_i16(r.items[1].high), 9);
    EXPECT_EQ(r.items[2].kind, 0x7B);
    EXPECT_EQ(afa::slot_i16(r.items[2].high), 20);
    EXPECT_EQ(r.items[3].kind, 0x79);
    EXPECT_EQ(afa::slot_i16(r.items[3].high), -7);
    EXPECT_EQ(r.items[4].kind, '>');
    EXPECT_EQ(r.items[5].kind, '<');
    EXPECT_EQ(r.dflt_kind, 0);
    EXPECT_EQ(r.negated, 0);
    // Each item links to the one after it, and zero ends the chain, so only the last may have it.
    for (std::size_t i = 0; i + 1 < r.items.size(); ++i)
        EXPECT_NE(r.items[i].next, 0u);
    EXPECT_EQ(r.items.back().next, 0u);
}

TEST_F(Clauses, CommasBlanksAndSigns) {
    struct list_case {
        std::string clauses;
        std::vector<std::pair<uint8_t, std::pair<int, int>>> items; // kind, low, high
    };
    // Empty items between commas vanish, and what follows a value up to the next comma is dropped,
    // so "1 2, 3" gives 1 and 3. A dash before a number is its sign and a dash after one makes a
    // range: "-10--5" runs from -10 to -5. A stray closing parenthesis is skipped.
    for (const auto& c : std::vector<list_case>{
             {",,5,,,6,", {{'=', {0, 5}}, {'=', {0, 6}}}},
             {"1 2, 3", {{'=', {0, 1}}, {'=', {0, 3}}}},
             {"-5-10", {{'-', {-5, 10}}}},
             {"-10--5", {{'-', {-10, -5}}}},
             {"1 - 5", {{'-', {1, 5}}}},
             {") 7", {{'=', {0, 7}}}},
             {"not 4", {{'=', {0, 4}}}},
         }) {
        // A new session per list keeps a compiled file left by the previous list from being read
        // as this one's.
        compile_session fresh;
        auto r = fresh.compile("record-type order\nqty: " + c.clauses + "\n");
        ASSERT_EQ(r.status, 0) << c.clauses << r.err;
        const afa::file f = fresh.compiled();
        const afa::record* rec = compile_session::record_of(f, f_qty);
        ASSERT_NE(rec, nullptr);
        ASSERT_EQ(rec->items.size(), c.items.size()) << c.clauses;
        for (std::size_t i = 0; i < c.items.size(); ++i) {
            EXPECT_EQ(rec->items[i].kind, c.items[i].first) << c.clauses;
            EXPECT_EQ(afa::slot_i16(rec->items[i].low), c.items[i].second.first) << c.clauses;
            EXPECT_EQ(afa::slot_i16(rec->items[i].high), c.items[i].second.second) << c.clauses;
        }
        EXPECT_EQ(rec->negated, c.clauses.starts_with("not") ? 1 : 0);
    }
}

// For a date that value is not zero bytes: 00 80, low byte first, is -32768, the same number the
// null date (*) gives. The long custno gets plain zeros.
TEST_F(Clauses, NothingAfterTheColonGivesTheTypesZeroValue) {
    compile("cust", "since:\ncustno:\n", f_since);
    const afa::record* since = compile_session::record_of(file, f_since);
    const afa::record* custno = compile_session::record_of(file, f_custno);
    ASSERT_TRUE(since && custno);
    EXPECT_EQ(since->dflt_value, (afa::slot{0x00, 0x80, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(custno->dflt_value, afa::slot{});
    EXPECT_TRUE(since->items.empty());
}

// Dates are stored as signed day counts. 1/1/90 is 46 and 12/31/90 is 364 days later, 410;
// 12/25/86 is -1057 and 12/31/86 six days on, -1051. The doubled slash is accepted before the
// year, though 12//31/86 is an error. No comma is needed between the default and the first item.
TEST_F(Clauses, DateRangeAndDefaults) {
    const auto& r = compile("cust", "since: (12/25/86) 1/1/90-12/31/90, 12/31//86\n", f_since);
    EXPECT_EQ(r.dflt_kind, 4);
    EXPECT_EQ(afa::slot_i16(r.dflt_value), -1057);
    ASSERT_EQ(r.items.size(), 2u);
    EXPECT_EQ(afa::slot_i16(r.items[0].low), 46);
    EXPECT_EQ(afa::slot_i16(r.items[0].high), 410);
    EXPECT_EQ(afa::slot_i16(r.items[1].high), -1051);
}

TEST_F(Clauses, NullDateDefault) {
    const auto& r = compile("cust", "since: (*)\n", f_since);
    EXPECT_EQ(r.dflt_kind, 4);
    EXPECT_EQ(afa::slot_i16(r.dflt_value), -32768);
}

struct offset_case {
    const char* name;
    std::string record_type, statement;
    int16_t field;
    // As the cases show, 1 is today, 2 a dollar name, 3 hour, 4 a literal, 5 unique and 6 a
    // reference to a field.
    uint8_t kind;
    afa::slot value;
};

// Slots hold numbers low byte first, so -3 becomes FD FF. The bytes not listed are zero, and since
// whole slots are compared, the compiled file must have zeros there too.
afa::slot slot16(int16_t v) {
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8)};
}
afa::slot slot32(int32_t v) {
    auto u = static_cast<uint32_t>(v);
    return {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u >> 16),
            static_cast<uint8_t>(u >> 24)};
}
// The bit pattern is taken unchanged and then laid out low byte first, whatever the byte order of
// the machine running the test.
afa::slot slot_double(double d) {
    auto u = std::bit_cast<uint64_t>(d);
    afa::slot s;
    for (std::size_t i = 0; i < 8; ++i)
        s[i] = static_cast<uint8_t>(u >> (8 * i));
    return s;
}

class Offsets : public ::testing::TestWithParam<offset_case> {};

// For a literal the offset is already added in the stored value. For today, hour, unique, a dollar
// name or a reference the base is not known at compile time, so the slot holds the offset alone.
TEST_P(Offsets, MoveTheDefaultInTheFieldsUnits) {
    const auto& c = GetParam();
    compile_session s;
    auto r = s.compile("record-type " + c.record_type + "\n" + c.statement + "\n");
    ASSERT_EQ(r.status, 0) << r.err;
    const afa::file f = s.compiled();
    const afa::record* rec = compile_session::record_of(f, c.field);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->dflt_kind, c.kind);
    EXPECT_EQ(rec->dflt_value, c.value);
}

// Dates move by days: 46 + 10 = 56. Times move by minutes but are stored as hours times 100 plus
// minutes, so 90 becomes 130, 8:45 plus 30 gives 915, and 23:30 plus 60 gives 2430 without
// wrapping at midnight. Amounts move by hundredths, so 150 is 150 in the long balance but 1.5 in
// the double total, while the float rate moves by whole units. A short wraps: 9999 + 32767 =
// 42766, less 65536, is -22770.
INSTANTIATE_TEST_SUITE_P(
    Cases, Offsets,
    ::testing::Values(
        offset_case{"today_plus_7", "cust", "since: (today, 7)", f_since, 1, slot16(7)},
        offset_case{"today_blank_before_comma", "cust", "since: (today , -3)", f_since, 1,
                    slot16(-3)},
        offset_case{"date_literal_plus_days", "cust", "since: (1/1/90, 10)", f_since, 4,
                    slot16(56)},
        offset_case{"hour_minus_30", "order", "at: (hour, -30)", f_at, 3, slot16(-30)},
        offset_case{"hour_plus_90", "order", "at: (hour, 90)", f_at, 3, slot16(130)},
        offset_case{"time_past_the_hour", "order", "at: (8:45, 30)", f_at, 4, slot16(915)},
        offset_case{"time_no_wrap_at_24", "order", "at: (23:30, 60)", f_at, 4, slot16(2430)},
        offset_case{"amount_hundredths", "cust", "balance: (0, 150)", f_balance, 4, slot32(150)},
        offset_case{"large_amount_hundredths", "order", "total: (0, 150)", f_total, 4,
                    slot_double(1.5)},
        offset_case{"float_units", "order", "rate: (2.5, 3)", f_rate, 4, slot_double(5.5)},
        offset_case{"short_wraps", "order", "qty: (9999, 32767)", f_qty, 4, slot16(-22770)},
        offset_case{"long_large_sum", "cust", "custno: (999999999, 999999999)", f_custno, 4,
                    slot32(1999999998)},
        offset_case{"unique_with_offset", "cust", "custno: (unique, 100)", f_custno, 5,
                    slot32(100)},
        offset_case{"dollar_name_with_offset", "order", "qty: ($NEXT, 2)", f_qty, 2, slot16(2)},
        offset_case{"reference_with_offset", "cust", "custno: (shortno, -1)", f_custno, 6,
                    slot32(-1)}),
    [](const auto& p) { return p.param.name; });

// The name is stored without its dollar sign, and a dot inside it stays part of the name; it does
// not split off a record type as it would in a field reference.
TEST_F(Clauses, DollarNames) {
    const auto& r = compile("order", "qty: ($)\nrate: ($RATE.X)\n", f_qty);
    EXPECT_EQ(r.dflt_kind, 2);
    EXPECT_EQ(r.dflt_name, "");
    const afa::record* rate = compile_session::record_of(file, f_rate);
    ASSERT_NE(rate, nullptr);
    EXPECT_EQ(rate->dflt_name, "RATE.X");
}

// A bare name is looked up in the current record type and a dotted one in the type it names, so
// the two custno fields, 2 and 10, stay apart. A field may name itself as its default.
TEST_F(Clauses, FieldReferences) {
    compile("cust",
            "custno: (order.custno)\nshortno: (shortno)\nbalance: (balance)\n"
            "record-type order\ncustno: (cust.shortno)\n",
            f_custno);
    struct ref {
        int16_t field, refers_to;
    };
    for (auto [field, to] : {ref{f_custno, 10}, ref{f_shortno, f_shortno},
                             ref{f_balance, f_balance}, ref{10, f_shortno}}) {
        const afa::record* rec = compile_session::record_of(file, field);
        ASSERT_NE(rec, nullptr) << field;
        EXPECT_EQ(rec->dflt_kind, 6) << field;
        EXPECT_EQ(rec->dflt_field, to) << field;
    }
}

// The dictionary has a field called today, so a lookup of fields first would give kind 6 here.
TEST_F(Clauses, KeywordsWinOverFieldNamesAndFieldsOverLiterals) {
    compile("cust", "today: (today)\n", f_today);
    const afa::record* rec = compile_session::record_of(file, f_today);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->dflt_kind, 1);
}

// Defaults are converted more loosely than accepted values: 12abc gives 12 and 1e5 gives 100000,
// while the error cases refuse 1x and 1e5 as items. Something must still convert, which is why
// (abc) is an error.
TEST_F(Clauses, LiteralsNeedOnlyABeginning) {
    compile("order", "qty: (12abc)\nrate: (1e5)\ntotal: (1.5)\n", f_qty);
    const afa::record* qty = compile_session::record_of(file, f_qty);
    const afa::record* rate = compile_session::record_of(file, f_rate);
    const afa::record* total = compile_session::record_of(file, f_total);
    ASSERT_TRUE(qty && rate && total);
    EXPECT_EQ(qty->dflt_kind, 4);
    EXPECT_EQ(afa::slot_i16(qty->dflt_value), 12);
    EXPECT_EQ(afa::slot_double(rate->dflt_value), 100000.0);
    EXPECT_EQ(afa::slot_double(total->dflt_value), 1.5);
}

// Commas between texts are optional, and one "not" anywhere in the list negates the whole field,
// even after the first items. For numbers it is accepted only at the start.
TEST_F(Clauses, StringTextsAndTheirOrder) {
    const auto& r = compile("cust",
                            "name: ('the default') 'a' 'b',,'c' not 'd\\'s'\nHELP=help\n"
                            "ERROR='err'\n",
                            f_name);
    EXPECT_EQ(r.dflt_kind, 4);
    EXPECT_EQ(r.dflt_text, "the default");
    EXPECT_EQ(r.negated, 1);
    ASSERT_EQ(r.items.size(), 4u);
    std::vector<std::string> texts;
    for (const auto& it : r.items) {
        EXPECT_EQ(it.kind, 's');
        EXPECT_EQ(it.low, afa::slot{});
        // A missing text turns into a question mark, so it shows up as a mismatch in the list
        // below.
        texts.push_back(it.text.value_or("?"));
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"a", "b", "c", "d's"}));
    // The accepted texts come first in the field's run of texts.
    std::string bytes = s.dir.read("db/lkorva.afa");
    // The length is given because the string has zero bytes inside and would otherwise end at the
    // first. It is 10 bytes for the four items, 12 for the default, 4 for err and 5 for help, 31
    // in all. The error text precedes the help text although the source has them the other way
    // round.
    EXPECT_NE(bytes.find(std::string("a\0b\0c\0d's\0the default\0err\0help\0", 31)),
              std::string::npos);
}

// An unquoted word in a string default is either a dollar name or a field, and neither stops
// accepted texts from following it.
TEST_F(Clauses, StringDefaultWords) {
    compile("cust", "note: ($USER)\nname: (note) 'x'\n", f_name);
    const afa::record* name = compile_session::record_of(file, f_name);
    const afa::record* note = compile_session::record_of(file, 11);
    ASSERT_TRUE(name && note);
    EXPECT_EQ(note->dflt_kind, 2);
    EXPECT_EQ(note->dflt_name, "USER");
    EXPECT_EQ(name->dflt_kind, 6); // note is no longer than name
    EXPECT_EQ(name->dflt_field, 11);
    ASSERT_EQ(name->items.size(), 1u);
    EXPECT_EQ(name->items[0].text, "x");
}

} // namespace
