/*
 * Table-driven tests for three functions that turn a typed slot into source text: item_value
 * yields a single literal, literal_default a literal with an offset where one literal will not do,
 * and offset_clause just the offset. The tables share one row type, and each table feeds its own
 * parameterized suite. A result carries either text or a reason, so a row expects either exact
 * text or a phrase found in the reason. The row's label becomes both the test name and the printed
 * parameter.
 */
#include "support/values.h"
#include "testing/slots.h"
#include "tools/source_values.h"

#include <cctype>
#include <cmath>
#include <limits>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace {

using afasource::item_value;
using afasource::literal_default;
using afasource::offset_clause;

using slots::dbl;
using slots::i16;
using slots::i32;

constexpr double inf = std::numeric_limits<double>::infinity();

// Rows are brace-initialized by position, so reordering or inserting fields changes the meaning of
// all three tables. Since refusal has a default, rows that expect text can leave it out.
struct value_case {
    const char* what;
    int16_t type;
    afa::slot slot;
    // Changes the expected text in date rows only: day -1051 is 12/31/1986 with 'A', 31/12/1986
    // with 'E' and 1986/12/31 with 'I'.
    char order;
    std::string text; // empty: refused, with why holding the phrase in refusal
    const char* refusal = "";
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// value_case; without it a failure would show the row as raw bytes.
void PrintTo(const value_case& c, std::ostream* os) {
    *os << c.what;
}

void expect_case(const value_case& c, const afasource::written& w) {
    if (c.text.empty()) {
        // The message is evaluated only if the expectation fails, which means text is present and
        // can be dereferenced.
        EXPECT_FALSE(w.text) << *w.text;
        // An empty phrase is found in any string, so a refused row has to give one for its reason
        // to be checked at all.
        EXPECT_NE(w.why.find(c.refusal), std::string::npos) << w.why;
    } else {
        // ASSERT leaves this function on failure, which keeps the next line from dereferencing a
        // missing text.
        ASSERT_TRUE(w.text) << w.why;
        EXPECT_EQ(*w.text, c.text);
    }
}

// Many rows sit in pairs on either side of a limit: day -32461 is written as 01/01/1901 while
// -32462 is refused. Type 4 slots count hundredths, so 1250 gives 12.50, and type 7 slots hold
// hours times 100 plus minutes, so 805 gives 08:05. The float 1e-254 takes 255 characters as a
// point, 253 zeros and a 1; a leading 0 would make it 256.
const value_case items[] = {
    {"short at its limits", 1, i16(-9999), 'A', "-9999"},
    {"short of 5 digits", 1, i16(10000), 'A', "", "holds 10000, and a short numeric literal"},
    {"long at its limit", 2, i32(999999999), 'A', "999999999"},
    {"long of 10 digits", 2, i32(-1000000000), 'A', "", "at most 9 digits"},
    {"date month first", 3, i16(-1051), 'A', "12/31/1986"},
    {"date day first", 3, i16(-1051), 'E', "31/12/1986"},
    {"date year first", 3, i16(-1051), 'I', "1986/12/31"},
    {"date of 2078 with year 00", 3, i16(32188), 'A', "01/01/00"},
    {"date of 2078 year first", 3, i16(32188), 'I', "00/01/01"},
    {"last date", 3, i16(32767), 'A', "08/03/2079"},
    {"first date after 1900", 3, i16(-32461), 'A', "01/01/1901"},
    {"date of 1900", 3, i16(-32462), 'A', "", "a date of 1900 (day -32462)"},
    {"null date", 3, i16(-32768), 'A', "", "never with *"},
    {"amount", 4, i32(1250), 'A', "12.50"},
    {"small negative amount", 4, i32(-5), 'A', "-0.05"},
    {"amount of 8 digits", 4, i32(1000000000), 'A', "", "at most 7 digits before the point"},
    {"large amount", 6, dbl(99999999999.99), 'A', "99999999999.99"},
    {"large amount -0", 6, dbl(-0.0), 'A', "-0.00"},
    {"large amount of 3 decimals", 6, dbl(0.1 + 0.02), 'A', "", "no literal of at most 11"},
    {"large amount of 12 digits", 6, dbl(1e11), 'A', "", "no literal of at most 11"},
    {"time", 7, i16(805), 'A', "08:05"},
    {"midnight", 7, i16(0), 'A', "00:00"},
    {"time of 24 hours", 7, i16(2400), 'A', "", "no hh:mm from 00:00 to 23:59"},
    {"time of 60 minutes", 7, i16(1260), 'A', "", "no hh:mm"},
    {"negative time", 7, i16(-1), 'A', "", "no hh:mm"},
    {"float", 8, dbl(0.1), 'A', "0.1"},
    {"float -0", 8, dbl(-0.0), 'A', "-0"},
    {"large float written out", 8, dbl(1e22), 'A', "10000000000000000000000"},
    {"float just short enough without its 0", 8, dbl(1e-254), 'A',
     "." + std::string(253, '0') + "1"},
    {"float too long written out", 8, dbl(1e-300), 'A', "", "takes 301 characters"},
    {"infinite float", 8, dbl(inf), 'A', "", "is inf, which an item cannot write"},
    {"float not a number", 8, dbl(std::nan("")), 'A', "", "which an item cannot write"},
    {"type without values", 9, afa::slot{}, 'A', "", "type 9, which has no values"},
};

class ItemValue : public ::testing::TestWithParam<value_case> {};

TEST_P(ItemValue, IsOneLiteralOrRefused) {
    expect_case(GetParam(), item_value(GetParam().slot, GetParam().type, GetParam().order));
}

// GoogleTest accepts only letters, digits and underscores here and requires names to be unique
// within a suite, so two labels in one table must still differ after replacement: "float -0"
// becomes float__0.
template <typename Case>
std::string case_name(const ::testing::TestParamInfo<Case>& c) {
    std::string n;
    // The cast matters because isalnum is undefined for negative char values other than EOF.
    for (const char* p = c.param.what; *p; ++p)
        n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return n;
}

INSTANTIATE_TEST_SUITE_P(Values, ItemValue, ::testing::ValuesIn(items), case_name<value_case>);

// Where one literal falls short, the expected text is the nearest usable literal plus an offset in
// the type's smallest unit. Time 2430 is 1470 minutes, hence 23:59 (1439) and 31; amount
// 1000000000 is 9999999.99 and 1 hundredth. Null dates and infinities, refused as items, have a
// spelling here.
const value_case defaults[] = {
    {"short", 1, i16(5), 'A', "5"},
    {"short beyond 4 digits", 1, i16(20000), 'A', "9999, 10001"},
    {"lowest short", 1, i16(-32768), 'A', "-9999, -22769"},
    {"long beyond 9 digits", 2, i32(1500000000), 'A', "999999999, 500000001"},
    {"lowest long a literal and an offset reach", 2, i32(-1999999998), 'A',
     "-999999999, -999999999"},
    {"long no literal and offset reach", 2, i32(2000000000), 'A', "", "beyond what a literal"},
    {"amount beyond 7 digits", 4, i32(1000000000), 'A', "9999999.99, 1"},
    {"null date", 3, i16(-32768), 'A', "*"},
    {"date day first", 3, i16(46), 'E', "01/01/1990"},
    {"date of 1900", 3, i16(-32700), 'A', "01/01/1901, -239"},
    {"time", 7, i16(130), 'A', "01:30"},
    {"time past midnight", 7, i16(2430), 'A', "23:59, 31"},
    {"time before midnight", 7, i16(-30), 'A', "00:00, -30"},
    {"float", 8, dbl(0.19), 'A', "0.19"},
    {"float with an exponent", 8, dbl(1e300), 'A', "1e+300"},
    {"float -0", 8, dbl(-0.0), 'A', "-0"},
    {"infinite float", 8, dbl(inf), 'A', "1e999"},
    {"negative infinite float", 8, dbl(-inf), 'A', "-1e999"},
    {"float not a number", 8, dbl(std::nan("")), 'A', "", "not a number"},
    {"large amount", 6, dbl(1.5), 'A', "1.50"},
    {"small large amount", 6, dbl(1e-5), 'A', "1e-5"},
    {"large amount of 13 digits", 6, dbl(1234567890123e10), 'A', "12345678901.23e12"},
    {"large amount two literals of two decimals give", 6, dbl(0.1 + 0.02), 'A', "0.13, -1"},
    {"infinite large amount", 6, dbl(-inf), 'A', "-1e999"},
    {"large amount not a number", 6, dbl(std::nan("")), 'A', "", "not a number"},
    {"type without literals", 9, afa::slot{}, 'A', "", "type 9, which has no literals"},
};

class LiteralDefault : public ::testing::TestWithParam<value_case> {};

TEST_P(LiteralDefault, IsALiteralAndAnOffsetWhereOneLiteralCannotWriteIt) {
    expect_case(GetParam(), literal_default(GetParam().slot, GetParam().type, GetParam().order));
}

INSTANTIATE_TEST_SUITE_P(Values, LiteralDefault, ::testing::ValuesIn(defaults),
                         case_name<value_case>);

// Expected text starts with its comma, so a zero offset is the empty string. Times convert to
// minutes: 130 is 1 hour 30, giving 90, and -32216 is -322 hours and -16 minutes, giving -19336.
const value_case offsets[] = {
    {"none", 3, i16(0), 'A', ""},
    {"days", 3, i16(-7), 'A', ", -7"},
    {"lowest short", 1, i16(-32768), 'A', ", -32768"},
    {"long", 2, i32(999999999), 'A', ", 999999999"},
    {"long of 10 digits", 2, i32(1000000000), 'A', "", "no offset of at most 9 digits"},
    {"hour and a half", 7, i16(130), 'A', ", 90"},
    {"half an hour back", 7, i16(-30), 'A', ", -30"},
    {"minutes past 16 bits", 7, i16(-32216), 'A', ", -19336"},
    {"hundredths", 6, dbl(0.07), 'A', ", 7"},
    {"hundredths no offset gives", 6, dbl(0.075), 'A', "", "no offset of at most 9 digits"},
    {"float units", 8, dbl(-3), 'A', ", -3"},
    {"float fraction", 8, dbl(0.5), 'A', "", "holds 0.5"},
    {"float -0", 8, dbl(-0.0), 'A', "", "holds -0"},
    {"type without offsets", 9, i16(1), 'A', "", "takes no offset"},
};

class OffsetClause : public ::testing::TestWithParam<value_case> {};

TEST_P(OffsetClause, IsTheWholeNumberAttrcompAddsToZero) {
    const value_case& c = GetParam();
    const afasource::written w = offset_clause(c.slot, c.type);
    // Empty text is ambiguous in this table: with no refusal phrase it means a successful empty
    // clause, as in the row "none", which expect_case would take for a refusal. Rows with a phrase
    // still go there.
    if (!c.text.empty() || !*c.refusal) {
        ASSERT_TRUE(w.text) << w.why;
        EXPECT_EQ(*w.text, c.text);
    } else {
        expect_case(c, w);
    }
}

INSTANTIATE_TEST_SUITE_P(Values, OffsetClause, ::testing::ValuesIn(offsets), case_name<value_case>);

} // namespace
