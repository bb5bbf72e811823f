/*
 * Exercises the converters that turn text into the bytes of a value_slot, together with numscan,
 * cvtval, nullval and add_offset. The table tests hand rows to check_ints or check_doubles, which
 * copy the text to a block of its exact size, convert it into a prefilled guarded slot, and
 * compare the returned end, the value bytes and the bytes that should have stayed as they were.
 * Doubles are judged by bit pattern against strtod. Two further tests feed texts from seeded
 * random generators, one comparing with strtod and one checking only that the end stays inside the
 * text and the guard survives.
 */
#include "support/values.h"

#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Slots are filled with this before a conversion, so that a byte the converter left alone can be
// told from one it set to zero.
constexpr uint8_t fill_byte = 0xA5;

// A slot with guard bytes behind it, so a write past its eight bytes shows.
struct guarded_slot {
    // The slot must stay declared before the guard: members are laid out in declaration order, and
    // only then does a write past the slot's end land in the guard.
    value_slot slot;
    std::array<uint8_t, 8> guard;
    guarded_slot() {
        slot.fill(fill_byte);
        // This differs from fill_byte, so even a run of fill_byte past the slot's end would change
        // the guard.
        guard.fill(0x5A);
    }
    bool guard_intact() const {
        for (uint8_t b : guard) {
            if (b != 0x5A) return false;
        }
        return true;
    }
};

// The text in a heap block of exactly its size, so a read past the NUL shows under ASan.
struct exact_text {
    // Owns the copy. Pointers a converter returns point into it, so offsets are taken against
    // get() of the same object while that object lives.
    std::unique_ptr<char[]> buf;
    explicit exact_text(const std::string& s) : buf(new char[s.size() + 1]) {
        // The count takes in the NUL, which c_str() guarantees at index size(). An empty text thus
        // still gets a block of one byte.
        std::memcpy(buf.get(), s.c_str(), s.size() + 1);
    }
    const char* get() const { return buf.get(); }
};

int16_t get16(const value_slot& s) {
    // Byte 0 is the low one. The sign comes from the last cast: bytes FE FF make 0xFFFE, which is
    // -2.
    return static_cast<int16_t>(static_cast<uint16_t>(s[0] | (s[1] << 8)));
}
int32_t get32(const value_slot& s) {
    uint32_t u = 0;
    // Goes from the high byte down, so byte 0 ends up lowest. Building the number by shifts makes
    // the expected layout little-endian whatever the byte order of the host.
    for (int i = 3; i >= 0; --i)
        u = (u << 8) | s[static_cast<std::size_t>(i)];
    return static_cast<int32_t>(u);
}
uint64_t get64(const value_slot& s) {
    uint64_t u = 0;
    // Same order as get32, over all eight bytes. For a double this yields the bit pattern that
    // strtod_bits gives.
    for (int i = 7; i >= 0; --i)
        u = (u << 8) | s[static_cast<std::size_t>(i)];
    return u;
}
// With from 0 it asks whether the whole slot still holds the fill. With from equal to the slot's
// size there is nothing to look at and the answer is true.
bool untouched_from(const value_slot& s, std::size_t from) {
    for (std::size_t i = from; i < s.size(); ++i) {
        if (s[i] != fill_byte) return false;
    }
    return true;
}

// Bits are compared because == would call -0.0 and +0.0 equal. Texts out of range work too: strtod
// gives an infinity for 1e400, and that has a fixed pattern.
uint64_t strtod_bits(const char* text) {
    return std::bit_cast<uint64_t>(std::strtod(text, nullptr));
}

// ---- numscan ---------------------------------------------------------------------------------

struct scan_case {
    const char* text;
    int start; // offset, -1 for no number
    int int_digits;
    // -1 means that there was no decimal point, 0 that there was one with no digit after it: "12"
    // gives -1 and "12." gives 0.
    int decimals;
    // Offset just past the number. Not looked at in rows whose start is -1.
    int end;
};

// Blanks and tabs before a number are skipped, newline and form feed are not. In "  \t-12.50x" the
// number starts at the sign, offset 3, has two digits on each side of the point and ends at the x,
// offset 9. A lone sign or point counts as a number without digits, and an exponent is left
// outside, so "1e5" ends at 1.
TEST(Numscan, Table) {
    const scan_case cases[] = {
        {"123", 0, 3, -1, 3},   {"  \t-12.50x", 3, 2, 2, 9}, {"+7", 0, 1, -1, 2},
        {"-", 0, 0, -1, 1},     {".", 0, 0, 0, 1},           {"12.", 0, 2, 0, 3},
        {".05", 0, 0, 2, 3},    {"00012", 0, 5, -1, 5},      {"1.2.3", 0, 1, 1, 3},
        {"--1", 0, 0, -1, 1},   {"1e5", 0, 1, -1, 1},        {"12 34", 0, 2, -1, 2},
        {"", -1, 0, -1, 0},     {"x1", -1, 0, -1, 0},        {"\n12", -1, 0, -1, 0},
        {"\f12", -1, 0, -1, 0}, {"  ", -1, 0, -1, 0},
    };
    for (const scan_case& c : cases) {
        SCOPED_TRACE(std::string("text \"") + c.text + "\"");
        const number_scan n = numscan(c.text);
        if (c.start < 0) {
            // When there is no number only the null start is checked; the other fields are left
            // open.
            EXPECT_EQ(n.start, nullptr);
            continue;
        }
        // The offsets below subtract from start, so a null here has to end the test.
        ASSERT_NE(n.start, nullptr);
        EXPECT_EQ(n.start - c.text, c.start);
        EXPECT_EQ(n.int_digits, c.int_digits);
        EXPECT_EQ(n.decimals, c.decimals);
        EXPECT_EQ(n.end - c.text, c.end);
    }
}

// ---- integer and amount converters
// ---------------------------------------------------------------

using converter = const char* (*)(const char*, value_slot&);

struct int_case {
    const char* text;
    std::optional<int32_t> value; // nullopt: rejected
    // Offset of the returned pointer in the text; the 0 in rejected rows is a filler that is not
    // compared.
    int end;
};

// Runs each row through cvt. The width, 2 or 4, is the number of bytes the converter may fill: it
// picks get16 or get32 for the value and marks where the untouched bytes begin. A rejected row
// must return null and spare the guard, but what it leaves in the slot is not checked.
void check_ints(converter cvt, std::size_t width, std::initializer_list<int_case> cases) {
    for (const int_case& c : cases) {
        SCOPED_TRACE(std::string("text \"") + c.text + "\"");
        guarded_slot g;
        const exact_text t(c.text);
        const char* end = cvt(t.get(), g.slot);
        EXPECT_TRUE(g.guard_intact());
        if (!c.value) {
            EXPECT_EQ(end, nullptr);
            continue;
        }
        ASSERT_NE(end, nullptr);
        EXPECT_EQ(end - t.get(), c.end);
        EXPECT_EQ(width == 2 ? get16(g.slot) : get32(g.slot), *c.value);
        // A converter that stored four bytes for a two-byte type would give the right value and
        // fail only here.
        EXPECT_TRUE(untouched_from(g.slot, width));
    }
}

TEST(Cvtshort, Table) {
    // At most four digits are taken, and leading zeros count: "00001" is rejected although its
    // value is 1. That limit keeps results within ±9999, well inside 16 bits. A decimal point
    // rejects the text even with nothing after it, while other characters merely end the number,
    // so "12ab" is 12 with the end at 2. A sign alone is zero.
    check_ints(cvtshort, 2,
               {
                   {"9999", 9999, 4},
                   {"-9999", -9999, 5},
                   {"+12", 12, 3},
                   {"0", 0, 1},
                   {"00001", std::nullopt, 0},
                   {"12345", std::nullopt, 0},
                   {"12.", std::nullopt, 0},
                   {"1.5", std::nullopt, 0},
                   {".", std::nullopt, 0},
                   {"+", 0, 1},
                   {"-", 0, 1},
                   {" \t42 ", 42, 4},
                   {"\n42", std::nullopt, 0},
                   {"\f42", std::nullopt, 0},
                   {"12ab", 12, 2},
                   {"1e5", 1, 1},
                   {"", std::nullopt, 0},
                   {"abc", std::nullopt, 0},
               });
}

TEST(Cvtlong, Table) {
    // The limit here is nine digits, leading zeros included, so the largest value, 999999999, fits
    // in 32 bits. "000000001" passes with nine digits and "0000000001" fails with ten. As with
    // cvtshort, a point rejects the text.
    check_ints(cvtlong, 4,
               {
                   {"999999999", 999999999, 9},
                   {"-999999999", -999999999, 10},
                   {"1234567890", std::nullopt, 0},
                   {"0000000001", std::nullopt, 0},
                   {"000000001", 1, 9},
                   {"70000", 70000, 5},
                   {"-70000", -70000, 6},
                   {"12.0", std::nullopt, 0},
                   {".", std::nullopt, 0},
                   {"+", 0, 1},
                   {"-", 0, 1},
                   {"\t\t5", 5, 3},
                   {"\r5", std::nullopt, 0},
               });
}

TEST(Cvtamt, Table) {
    // The value is held in hundredths: "12.5" becomes 1250, with the missing second decimal taken
    // as 0. Up to seven digits before the point and two after it are accepted, which tops out at
    // 999999999. The sign has to reach the decimals even when the whole part is zero: "-0.5" is
    // -50 and "-.05" is -5.
    check_ints(cvtamt, 4,
               {
                   {"12.5", 1250, 4},
                   {"12.50", 1250, 5},
                   {"-12.5", -1250, 5},
                   {"-.05", -5, 4},
                   {"-0.5", -50, 4},
                   {"12.", 1200, 3},
                   {"12", 1200, 2},
                   {".07", 7, 3},
                   {"1.234", std::nullopt, 0},
                   {"12345678", std::nullopt, 0},
                   {"9999999.99", 999999999, 10},
                   {"-9999999.99", -999999999, 11},
                   {"+", 0, 1},
                   {"-", 0, 1},
                   {".", 0, 1},
                   {" 3.1x", 310, 4},
                   {"\n3", std::nullopt, 0},
                   {"x", std::nullopt, 0},
               });
}

// ---- double converters -------------------------------------------------------------------------

struct double_case {
    const char* text;
    bool accepted;
    // Ends before any exponent, although the exponent counts towards the value.
    int end;
    // Kept apart from text because strtod reads some texts differently, such as "0x10", which it
    // takes as hexadecimal. Left empty and unused in rejected rows.
    const char* same_as; // decimal text strtod reads to the expected value
};

// The counterpart of check_ints for converters that fill all eight bytes, which leaves no
// untouched bytes to check.
void check_doubles(converter cvt, std::initializer_list<double_case> cases) {
    for (const double_case& c : cases) {
        SCOPED_TRACE(std::string("text \"") + c.text + "\"");
        guarded_slot g;
        const exact_text t(c.text);
        const char* end = cvt(t.get(), g.slot);
        EXPECT_TRUE(g.guard_intact());
        if (!c.accepted) {
            EXPECT_EQ(end, nullptr);
            continue;
        }
        ASSERT_NE(end, nullptr);
        EXPECT_EQ(end - t.get(), c.end);
        EXPECT_EQ(get64(g.slot), strtod_bits(c.same_as));
    }
}

TEST(Cvtbigamt, Table) {
    // The limits are eleven digits before the point and two after it, counted without the
    // exponent: "1.25E-1" passes with two decimals and yields 0.125, with the end at 4, just
    // before the E. An exponent can carry the value out of range, and "1e400" is then accepted as
    // infinity.
    check_doubles(cvtbigamt, {
                                 {"99999999999.99", true, 14, "99999999999.99"},
                                 {"-99999999999.99", true, 15, "-99999999999.99"},
                                 {"999999999999", false, 0, ""},
                                 {"1.234", false, 0, ""},
                                 {"12.5", true, 4, "12.5"},
                                 {"0.1", true, 3, "0.1"},
                                 {"12.", true, 3, "12"},
                                 {"+", true, 1, "0"},
                                 {"-", true, 1, "0"},
                                 {".", true, 1, "0"},
                                 {"1e5", true, 1, "1e5"},
                                 {"1.25E-1", true, 4, "0.125"},
                                 {"1e400", true, 1, "1e400"},
                                 {" \t7", true, 3, "7"},
                                 {"\n7", false, 0, ""},
                                 {"", false, 0, ""},
                             });
}

TEST(Cvtflt, Table) {
    // No digit limit applies here. An exponent without digits is ignored, so "1e+" is 1. Leading
    // zeros in an exponent do not count, and a huge one must give infinity or a signed zero, not
    // wrap. Near the limits, 2.4703282292062327e-324 lies just under half the smallest subnormal
    // and rounds to 0, while 1.7976931348623159e308 rounds up to infinity. 9007199254740993 is
    // 2^53 + 1, halfway between two doubles, and goes to the even one, 9007199254740992. A sign
    // before "inf" or "nan" makes a number without digits, hence 0; without the sign there is no
    // number.
    check_doubles(
        cvtflt, {
                    {"3.25", true, 4, "3.25"},
                    {"-0", true, 2, "-0"},
                    {"123456789012345678901234567890.123456789", true, 40,
                     "123456789012345678901234567890.123456789"},
                    {"1.234567", true, 8, "1.234567"},
                    {"1e5", true, 1, "1e5"},
                    {"-2.5e+3x", true, 4, "-2500"},
                    {"1E-2", true, 1, "0.01"},
                    {"1e", true, 1, "1"},
                    {"1e+", true, 1, "1"},
                    {"1ex", true, 1, "1"},
                    {".5e1", true, 2, "5"},
                    {"5.e1", true, 2, "50"},
                    {".e5", true, 1, "0"}, // a point without digits takes no exponent
                    {"-e5", true, 1, "0"},
                    {"1e0000000000000000000000005", true, 1, "1e5"},
                    {"1e99999999999999999999", true, 1, "1e400"},
                    {"-1e400", true, 2, "-1e400"},
                    {"1e-400", true, 1, "1e-400"},
                    {"-1e-99999999999999999999", true, 2, "-0.0"},
                    {"4.9e-324", true, 3, "4.9e-324"},
                    {"2.4703282292062327e-324", true, 18, "2.4703282292062327e-324"},
                    {"1.7976931348623159e308", true, 18, "1.7976931348623159e308"},
                    {"0x10", true, 1, "0"},
                    {"+inf", true, 1, "0"},
                    {"-infinity", true, 1, "0"},
                    {"+nan", true, 1, "0"},
                    {"inf", false, 0, ""},
                    {"nan", false, 0, ""},
                    {"+", true, 1, "0"},
                    {".", true, 1, "0"},
                    {"\f1", false, 0, ""},
                    // the most digits and the largest powers that convert in one
                    // operation, and the first beyond them
                    {"123456789012345", true, 15, "123456789012345"},
                    {"9007199254740993", true, 16, "9007199254740993"},
                    {"0.000000000000000000000123456789012345e-1", true, 38, "1.23456789012345e-23"},
                    {"8.98846567431158e22", true, 16, "8.98846567431158e22"},
                    {"8.98846567431158e23", true, 16, "8.98846567431158e23"},
                    {"1e22", true, 1, "1e22"},
                    {"1e-22", true, 1, "1e-22"},
                    {"1e23", true, 1, "1e23"},
                    {"-0.07", true, 5, "-0.07"},
                });
}

std::string repeat(char c, std::size_t n) {
    return std::string(n, c);
}

TEST(Cvtflt, LongDigitStringsRoundCorrectly) {
    // 1 + 2^-53 lies halfway between 1 and the next double: exactly halfway rounds to 1, any
    // non-zero digit after it, however far out, rounds up.
    const std::string half = "1.00000000000000011102230246251565404236316680908203125";
    // The first two entries must stay in front, since the end of the test picks them by index. The
    // others stress other paths: 1500 zeros cancelled by e1500 leave 0.123, a thousand nines
    // overflow to infinity, and 3000 leading zeros must not use up room meant for the digits of
    // 42.5.
    const std::string texts[] = {
        half,
        half + repeat('0', 2000) + "1",
        half + repeat('0', 2000),
        "0." + repeat('0', 1500) + "123e1500",
        repeat('9', 1000),
        repeat('1', 308) + "." + repeat('3', 700),
        repeat('0', 3000) + "42.5",
        // halfway between the two smallest subnormals, then a tail
        "7.4109846876186981626485318930233205854758970392148714663837852375101326090531312779794"
        "975454245398856969484704316857659638998506553390969459816219401617281718945106978546710"
        "679176872575177347315553307795408549809608457500958111373034747658096871009590975442271"
        "004757307809711118935784838675653998783503015228055934046593739791790738723868299395818"
        "481660169122019456499931289798411362062484498678713572180352209017023903285791732520220"
        "528974020802906854021606612375549983402671300035812486479041385743401875520901590172592"
        "547146296175134159774938718574737870961645638908718119841271673056017045493004705269590"
        "165763776884908267986972573366521765567941072508764337560846003984904972149117463085539"
        "556354188641513168478436313080237596295773983001708984375e-324" +
            repeat('0', 100) + "1",
    };
    for (const std::string& s : texts) {
        // Cut short because some of these texts run to thousands of characters.
        SCOPED_TRACE(s.substr(0, 60));
        guarded_slot g;
        const exact_text t(s);
        const char* end = cvtflt(t.get(), g.slot);
        ASSERT_NE(end, nullptr);
        // Expects the end numscan finds, which is before the exponent, whereas the value compared
        // next includes it.
        EXPECT_EQ(end, numscan(t.get()).end);
        EXPECT_EQ(get64(g.slot), strtod_bits(s.c_str()));
    }
    // The first two differ: the tail decides the rounding.
    value_slot a{};
    value_slot b{};
    cvtflt(texts[0].c_str(), a);
    cvtflt(texts[1].c_str(), b);
    // The comparisons with strtod would also pass if both sides dropped the far digit. This one
    // would not: the first text is 1 and the second is the next double above it.
    EXPECT_NE(get64(a), get64(b));
}

TEST(Cvtflt, RandomDecimalTextsMatchStrtod) {
    // The fixed seed brings a failing text back on the next run with the same standard library.
    // Another library may draw other texts, as the standard does not fix how the distributions use
    // the generator.
    std::mt19937 rng(20240501);
    // Both bounds are included.
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    auto digits = [&](int n) {
        std::string d;
        for (int i = 0; i < n; ++i)
            d += static_cast<char>('0' + pick(0, 9));
        return d;
    };
    for (int i = 0; i < 20000; ++i) {
        std::string s;
        // No sign, minus and plus are equally likely.
        const int sign = pick(0, 2);
        if (sign == 1) s += '-';
        if (sign == 2) s += '+';
        // About one text in 21 may have up to 400 digits on each side of the point; the rest stay
        // at 20 or fewer, to keep the run quick.
        const int long_run = pick(0, 20) == 0 ? 400 : 20;
        s += digits(pick(0, long_run));
        if (pick(0, 1) == 1) s.append(".").append(digits(pick(0, long_run)));
        // A text without digits converts to no number, which C libraries give differently;
        // the tables hold those.
        if (s.find_first_of("0123456789") == std::string::npos) s.append(digits(1));
        // About a third of the texts get an exponent. Its size goes up to 400 with either sign,
        // enough to pass both ends of the range of a double.
        if (pick(0, 2) == 0) {
            s += pick(0, 1) == 1 ? 'e' : 'E';
            const int esign = pick(0, 2);
            if (esign == 1) s += '-';
            if (esign == 2) s += '+';
            s += std::to_string(pick(0, 400));
        }
        SCOPED_TRACE(s);
        guarded_slot g;
        const exact_text t(s);
        const char* end = cvtflt(t.get(), g.slot);
        ASSERT_NE(end, nullptr);
        EXPECT_EQ(end, numscan(t.get()).end);
        // An assertion, so that the first mismatch ends the test and its text is the one reported.
        ASSERT_EQ(get64(g.slot), strtod_bits(s.c_str()));
    }
}

// ---- time
// -------------------------------------------------------------------------------------------

TEST(Cvttime, Table) {
    // The result is hours times 100 plus minutes, so "8:05" is 805. Text before the hour is
    // skipped, but the colon must follow the hour's digits directly. Blanks, tabs and a sign may
    // precede the minutes; the end then stays just after the colon, as in "12: 5" with 3. Range
    // checks must see the full number: cut to 16 bits, 65536 hours would pass as 0 and 65539
    // minutes as 3. Long runs of leading zeros are still accepted.
    check_ints(cvttime, 2,
               {
                   {"8:05", 805, 4},
                   {"23:59", 2359, 5},
                   {"0:00", 0, 4},
                   {"24:00", std::nullopt, 0},
                   {"12:60", std::nullopt, 0},
                   {"12:", 1200, 3},
                   {"7.30", std::nullopt, 0},
                   {"", std::nullopt, 0},
                   {"noon", std::nullopt, 0},
                   {":30", std::nullopt, 0},
                   {"at 9:15 sharp", 915, 7},
                   {"12: 5", 1205, 3},
                   {"12:\t+5", 1205, 3},
                   {"12:-0", 1200, 3},
                   {"12:-5", std::nullopt, 0},
                   {"12:30:15", 1230, 5},
                   {"12:5x", 1205, 4},
                   {"65536:00", std::nullopt, 0},
                   {"4294967305:00", std::nullopt, 0}, // 9 if it wrapped at 32 bits
                   {"12:4294967311", std::nullopt, 0},
                   {"0000000000000000000009:30", 930, 25},
                   {"12:65539", std::nullopt, 0},
                   {"12:0000000000000000000045", 1245, 25},
                   {"12 :30", std::nullopt, 0},
               });
}

// ---- dispatch and zero values --------------------------------------------------------------

TEST(Cvtval, DispatchesOnTheTypeCode) {
    struct dispatch_case {
        int16_t type;
        const char* text;
        // Bytes the type fills; those after them must keep the fill.
        std::size_t width;
        uint64_t bits; // little-endian value of the filled bytes
    };
    // The dates here and in the next test fix the count of days: 1/1/90 is 46 and 31/12/86 is
    // -1051, which are 1097 days apart, so day 0 is 16 November 1989.
    const dispatch_case cases[] = {
        {type_short, "-2", 2, 0xFFFE},
        {type_long, "70000", 4, 70000},
        {type_date, "1/1/90", 2, 46},
        {type_amount, "1.5", 4, 150},
        {type_big_amount, "2", 8, std::bit_cast<uint64_t>(2.0)},
        {type_time, "9:30", 2, 930},
        {type_float, "0.5e1", 8, std::bit_cast<uint64_t>(5.0)},
    };
    for (const dispatch_case& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type));
        guarded_slot g;
        // The order 'A' has no influence on the date row, since 1/1/90 reads the same day first or
        // month first.
        const char* end = cvtval(c.text, g.slot, c.type, 'A');
        ASSERT_NE(end, nullptr);
        uint64_t bits = 0;
        // Testing before the decrement lets the unsigned index run from width - 1 down to 0
        // without wrapping. The bits above the width stay 0, which is why -2 as a short is
        // expected as 0xFFFE.
        for (std::size_t i = c.width; i-- > 0;)
            bits = (bits << 8) | g.slot[i];
        EXPECT_EQ(bits, c.bits);
        EXPECT_TRUE(untouched_from(g.slot, c.width));
    }
}

TEST(Cvtval, DateOrderReachesTheDateConverter) {
    value_slot a{};
    value_slot b{};
    // 'E' puts the day first and 'A' the month. Both texts name the same day, so the two slots
    // must agree.
    ASSERT_NE(cvtval("31/12/86", a, type_date, 'E'), nullptr);
    ASSERT_NE(cvtval("12/31/86", b, type_date, 'A'), nullptr);
    EXPECT_EQ(get16(a), -1051);
    EXPECT_EQ(get16(b), -1051);
    // Read month first, 31 is no month, so the text is refused. This shows that the order is
    // really applied and not guessed from the numbers.
    EXPECT_EQ(cvtval("31/12/86", a, type_date, 'A'), nullptr);
}

TEST(Cvtval, StringAndUnknownCodesGiveNull) {
    // The text would convert under a numeric type, so the null result can only come from the code.
    // The slot must keep all its bytes.
    for (const int16_t type : {int16_t{5}, int16_t{0}, int16_t{9}, int16_t{-1}, int16_t{100}}) {
        SCOPED_TRACE("type " + std::to_string(type));
        guarded_slot g;
        EXPECT_EQ(cvtval("12", g.slot, type, 'A'), nullptr);
        EXPECT_TRUE(untouched_from(g.slot, 0));
    }
}

TEST(Nullval, DateIsNullDateOthersAreZero) {
    guarded_slot g;
    nullval(g.slot, type_date);
    // Low byte 00 and high byte 80 make 0x8000, or -32768, the lowest 16-bit value. It marks the
    // null date, since 0 is a real day.
    EXPECT_EQ(g.slot[0], 0x00);
    EXPECT_EQ(g.slot[1], 0x80);
    EXPECT_TRUE(untouched_from(g.slot, 2));
    for (const int16_t type : {type_short, type_long, type_amount, type_string, type_big_amount,
                               type_time, type_float, int16_t{0}}) {
        SCOPED_TRACE("type " + std::to_string(type));
        guarded_slot z;
        nullval(z.slot, type);
        // For these types all eight bytes are cleared, even where the value is shorter, while a
        // null date writes only its own two.
        EXPECT_EQ(get64(z.slot), 0u);
        EXPECT_TRUE(z.guard_intact());
    }
}

TEST(AddOffset, MovesTheValueInTheTypesUnits) {
    struct row {
        int16_t type;
        // Wide enough for the 16-bit and the 32-bit types, so one table serves both.
        int64_t before; // the integer, or the hh:mm, stored before
        int32_t offset;
        int64_t after;
    };
    // Times are turned into minutes and back: 1230 is 750 minutes, plus 45 is 795, which is 13
    // hours and 15 minutes, or 1315. Below zero the division goes towards zero, so -61 minutes is
    // -1 hour and -1 minute, stored as -101. A short is cut to 16 bits: 70000 - 65536 = 4464.
    const row rows[] = {
        {type_short, 10, -3, 7},
        {type_short, 32767, 1, -32768},              // 16 bits wrap
        {type_short, 0, 70000, 4464},                // the offset too is cut to 16 bits
        {type_date, -1051, 31, -1020},               // days
        {type_long, 2147483647, 1, -2147483647 - 1}, // 32 bits wrap
        {type_amount, 1050, -1100, -50},             // hundredths
        {type_time, 1230, 45, 1315},                 // 12:30 plus 45 minutes
        {type_time, 2359, 1, 2400},                  // no wrap at midnight
        {type_time, 0, -1, -1},                      // minus one minute: 0 hours, -1
        {type_time, 0, -61, -101},
    };
    for (const row& r : rows) {
        SCOPED_TRACE("type " + std::to_string(r.type) + ", " + std::to_string(r.before) + " + " +
                     std::to_string(r.offset));
        value_slot slot;
        slot.fill(fill_byte);
        // Long and amount fill four bytes, the other types in this table two. The flag selects the
        // setter, the reader and the start of the untouched bytes, which must agree.
        const bool wide = r.type == type_long || r.type == type_amount;
        if (wide)
            set_i32(slot, static_cast<int32_t>(r.before));
        else
            set_i16(slot, static_cast<int16_t>(r.before));
        ASSERT_TRUE(add_offset(slot, r.type, r.offset));
        EXPECT_EQ(wide ? get32(slot) : get16(slot), r.after);
        EXPECT_TRUE(untouched_from(slot, wide ? 4 : 2));
    }
}

TEST(AddOffset, LargeAmountsTakeHundredthsAndFloatsUnits) {
    value_slot slot{};
    set_double(slot, 1.5);
    // The offset is 250 hundredths, or 2.5, on top of 1.5. For type_float below, -2 means two
    // whole units. The values have exact binary forms, so they can be compared with ==.
    ASSERT_TRUE(add_offset(slot, type_big_amount, 250));
    EXPECT_EQ(slot_double(slot), 4.0);
    set_double(slot, 1.5);
    ASSERT_TRUE(add_offset(slot, type_float, -2));
    EXPECT_EQ(slot_double(slot), -0.5);
    // Shows that an offset of 0 is added like another and not skipped. It needs signbit, as ==
    // does not tell the two zeros apart.
    set_double(slot, -0.0);
    ASSERT_TRUE(add_offset(slot, type_float, 0));
    EXPECT_FALSE(std::signbit(slot_double(slot))); // -0.0 + 0 is +0.0
}

TEST(AddOffset, TypesWithoutOffsetLeaveTheSlotAlone) {
    for (const int16_t type : {type_string, int16_t{0}, int16_t{9}, int16_t{100}}) {
        SCOPED_TRACE("type " + std::to_string(type));
        guarded_slot g;
        // False tells the caller that the type takes no offset; the slot must then be unchanged.
        EXPECT_FALSE(add_offset(g.slot, type, 5));
        EXPECT_TRUE(untouched_from(g.slot, 0));
    }
}

// ---- any text at all ------------------------------------------------------------------------

TEST(Cvtval, ArbitraryBytesGiveNullOrAnEndInsideTheText) {
    // Seeded, so that a run can be repeated with the same standard library.
    std::mt19937 rng(77);
    // Digits, signs, points, exponent letters, separators and white space, so that many texts get
    // past a converter's first check.
    const std::string alphabet = "0123456789+-.eE:/* \t\n\fx*[]";
    for (int i = 0; i < 20000; ++i) {
        const auto len = std::uniform_int_distribution<std::size_t>(0, 24)(rng);
        std::string s;
        // The arbitrary bytes start at 1 because a NUL would end the text early, and s.size()
        // would no longer mark its end.
        for (std::size_t k = 0; k < len; ++k) {
            // Mostly characters that matter to the converters, some arbitrary bytes.
            if (std::uniform_int_distribution<int>(0, 3)(rng) == 0)
                s += static_cast<char>(std::uniform_int_distribution<int>(1, 255)(rng));
            else
                s += alphabet[std::uniform_int_distribution<std::size_t>(0,
                                                                         alphabet.size() - 1)(rng)];
        }
        const exact_text t(s);
        // Runs past the codes that have converters at both ends, -1 and 0 below and 9 above, so
        // that the refusals see these texts too.
        for (int16_t type = -1; type <= 9; ++type) {
            for (const char order : {'A', 'E', 'I'}) {
                guarded_slot g;
                const char* end = cvtval(t.get(), g.slot, type, order);
                ASSERT_TRUE(g.guard_intact());
                if (end != nullptr) {
                    ASSERT_GE(end, t.get());
                    // The end may point at the NUL, when the whole text was used, but not beyond
                    // it.
                    ASSERT_LE(end, t.get() + s.size());
                }
            }
        }
    }
}

TEST(Cvtval, NullTextGivesNull) {
    value_slot slot{};
    // A null text must be caught for each of these codes, before a converter reads from it.
    for (int16_t type = 1; type <= 8; ++type)
        EXPECT_EQ(cvtval(nullptr, slot, type, 'A'), nullptr);
    EXPECT_EQ(numscan(nullptr).start, nullptr);
}

} // namespace
