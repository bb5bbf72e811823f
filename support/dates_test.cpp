/*
 * Checks the day number routines against std::chrono and against tables of texts. One loop takes
 * every calendar day from 1901 on through dmytoday, daytodmy and datescan, and another takes every
 * 16-bit day number back to a date. The tables then cover what the loops do not: malformed texts,
 * numbers too large for a date part, and where cvtdate says a text ends. Years passed to the
 * routines count from 1900, while chrono uses full years, hence the shifts by 1900.
 */
#include "support/dates.h"

#include <chrono>
#include <string>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono;

constexpr sys_days day_zero = sys_days{1989y / November / 16};

// The cast loses nothing for the days used here: the last one, 3 August 2079, is day 32767.
int16_t expected_day(const year_month_day& ymd) {
    return static_cast<int16_t>((sys_days{ymd} - day_zero).count());
}

// The date text of m, d and the year text y in the order of date_order.
std::string date_text(char order, int m, int d, const std::string& y) {
    const std::string ms = std::to_string(m);
    const std::string ds = std::to_string(d);
    switch (order) {
    case 'E': return ds + "/" + ms + "/" + y;
    case 'I': return y + "/" + ms + "/" + ds;
    default: return ms + "/" + ds + "/" + y;
    }
}

// Gives 12345 in place of a day number when datescan rejects the text. The checks for 2078 rely on
// this; the days of that year run from 32188 to 32552, so none of them has that number.
int16_t scanned(const std::string& text, char order) {
    int16_t day = 12345;
    return datescan(text.c_str(), day, order) == 0 ? day : int16_t{12345};
}

// Starts at 1901 because the routines give 1900 a 29 February that the calendar lacks, and because
// year 0 means 2078. It ends at the last day that fits in 16 bits.
TEST(Dates, EveryDayFrom1901To2079AgainstTheCalendar) {
    const sys_days first = sys_days{1901y / January / 1};
    const sys_days last = sys_days{2079y / August / 3};
    for (sys_days t = first; t <= last; t += days{1}) {
        const year_month_day ymd{t};
        const int y = static_cast<int>(ymd.year()) - 1900;
        const int m = static_cast<int>(static_cast<unsigned>(ymd.month()));
        const int d = static_cast<int>(static_cast<unsigned>(ymd.day()));
        const int16_t n = expected_day(ymd);
        SCOPED_TRACE(std::to_string(m) + "/" + std::to_string(d) + "/" + std::to_string(y + 1900));

        ASSERT_EQ(dmytoday(m, d, y), n);
        int bm = 0;
        int bd = 0;
        // Starts at -1 so that the year 0 expected for 2078 must really have been written by
        // daytodmy.
        int by = -1;
        daytodmy(n, bm, bd, by);
        ASSERT_EQ(bm, m);
        ASSERT_EQ(bd, d);
        ASSERT_EQ(by, y == 178 ? 0 : y);

        // 'A' stands for any order other than 'E' and 'I', which is read as month/day/year.
        for (const char order : {'A', 'E', 'I'}) {
            const std::string full = date_text(order, m, d, std::to_string(y + 1900));
            const std::string short_year = date_text(order, m, d, std::to_string(y));
            if (y == 178) {
                // 2078 cannot be written; its dates are written with year 0.
                ASSERT_EQ(scanned(full, order), 12345) << full;
                ASSERT_EQ(scanned(short_year, order), 12345) << short_year;
                ASSERT_EQ(scanned(date_text(order, m, d, "0"), order), n);
                ASSERT_EQ(scanned(date_text(order, m, d, "00"), order), n);
                // datescan turns 1900 into year 0, and dmytoday takes that as 178. The way back
                // yields 0 again, so the text passes; 2078 becomes 178, comes back as 0 and is
                // rejected.
                ASSERT_EQ(scanned(date_text(order, m, d, "1900"), order), n);
            } else {
                ASSERT_EQ(scanned(full, order), n) << full;
                ASSERT_EQ(scanned(short_year, order), n) << short_year;
            }
        }
    }
}

TEST(Dates, DaytodmyGivesOneValidDateForEveryDayNumber) {
    for (int v = -32768; v <= 32767; ++v) {
        const auto n = static_cast<int16_t>(v);
        int m = 0;
        int d = 0;
        int y = 0;
        daytodmy(n, m, d, y);
        SCOPED_TRACE("day " + std::to_string(v));
        // The lowest day number is 29 February 1900, a date chrono does not have, so it is written
        // out here and the calendar is used from the next number on.
        int em = 2;
        int ed = 29;
        int ey = 0;
        if (v > -32768) {
            // From 1 March 1900 on the count is the calendar's.
            const year_month_day ymd{sys_days{1900y / March / 1} + days{v + 32767}};
            em = static_cast<int>(static_cast<unsigned>(ymd.month()));
            ed = static_cast<int>(static_cast<unsigned>(ymd.day()));
            ey = static_cast<int>(ymd.year()) - 1900;
            if (ey == 178) ey = 0;
        }
        ASSERT_EQ(m, em);
        ASSERT_EQ(d, ed);
        ASSERT_EQ(y, ey);
    }
}

// For 4 August 2079 the day sum is 65380 + 212 + 4 = 65596; less 32828 that is 32768, which
// becomes -32768.
TEST(Dates, DmytodayWrapsTo16Bits) {
    EXPECT_EQ(dmytoday(11, 16, 89), 0);
    EXPECT_EQ(dmytoday(1, 1, 90), 46);
    EXPECT_EQ(dmytoday(1, 1, 1), -32461);
    EXPECT_EQ(dmytoday(8, 3, 179), 32767);
    EXPECT_EQ(dmytoday(8, 4, 179), -32768); // one day further wraps
    EXPECT_EQ(dmytoday(1, 1, 0), 32188);    // year 0 is 2078
    EXPECT_EQ(dmytoday(1, 1, 178), 32188);
}

struct scan_case {
    const char* text;
    char order;
    int result; // day number, or 99999 for rejected
};

// Lies outside int16_t, so it cannot be mistaken for a day number.
constexpr int rejected = 99999;

// Impossible dates fail by not surviving the round trip: 2/29/89 comes back as 1 March, and
// 8/4/2079 wraps to -32768, which comes back as 29 February 1900. 2/29/00 fails since year 0 is
// 2078, no leap year. White space is accepted before a number but not before a separator.
TEST(Datescan, AcceptsAndRejects) {
    const scan_case cases[] = {
        {"12/31/86", 'A', -1051},
        {"12.31.86", 'A', -1051},
        {"12/31/1986", 'A', -1051},
        {"12./31/86", 'A', -1051},
        {"12/.31/86", 'A', -1051},
        {"1/1/90", 'A', 46},
        {"2/29/88", 'A', dmytoday(2, 29, 88)},
        {"2/29/89", 'A', rejected},
        {"2/29/2000", 'A', dmytoday(2, 29, 100)},
        {"2/29/100", 'A', dmytoday(2, 29, 100)},
        {"1/1/00", 'A', 32188},
        {"1/1/0", 'A', 32188},
        {"1/1/1900", 'A', 32188},
        {"2/29/00", 'A', rejected},
        {"12/31/1900", 'A', dmytoday(12, 31, 178)},
        {"1/1/2078", 'A', rejected},
        {"1/1/178", 'A', rejected},
        {"8/3/2079", 'A', 32767},
        {"8/3/179", 'A', 32767},
        {"8/4/2079", 'A', rejected},
        {"1/1/2080", 'A', rejected},
        {"1/1/180", 'A', rejected},
        {"1/1/1899", 'A', rejected},
        {"1/1/-5", 'A', rejected},
        {"13/1/86", 'A', rejected},
        {"0/1/86", 'A', rejected},
        {"-1/1/86", 'A', rejected},
        {"1/0/86", 'A', rejected},
        {"1/32/86", 'A', rejected},
        {"4/31/86", 'A', rejected},
        {"*", 'A', null_date},
        {"*junk", 'A', null_date},
        {" *", 'A', rejected},
        {"12/31", 'A', rejected},
        {"12/31/", 'A', rejected},
        {"12 / 31 / 86", 'A', rejected},
        {"12/ 31/ 86", 'A', -1051},
        {" \t12/31/86", 'A', -1051},
        {"+12/+31/+86", 'A', -1051},
        {"12/31/86xyz", 'A', -1051},
        {"12//31/86", 'A', -1051},
        {"12/31//86", 'A', -1051},
        {"12-31-86", 'A', rejected},
        {"", 'A', rejected},
        {"x", 'A', rejected},
        {"31/12/86", 'E', -1051},
        {"12/31/86", 'E', rejected},
        {"86/12/31", 'I', -1051},
        {"1986.12.31", 'I', -1051},
        {"12/31/86", 'I', rejected},
        {"31/12/86", 'x', rejected}, // any other order is month, day, year
        {"12/31/86", 'x', -1051},
        {"12/31/86", '\0', -1051},
        {"29/2/00", 'E', rejected},
        {"1/3/1900", 'E', dmytoday(3, 1, 178)},
        {"0/1/1", 'I', dmytoday(1, 1, 178)},
        // Numbers past 16 bits never wrap into a date: 65548 is 12 and 67522 is 1986 in 16 bits.
        {"65548/31/86", 'A', rejected},
        {"12/65567/86", 'A', rejected},
        {"12/31/67522", 'A', rejected},
        {"1/1/67436", 'A', rejected},
        {"12/31/4294969282", 'A', rejected}, // 1986 at 32 bits
        {"12/31/000000000000000086", 'A', -1051},
        {"12/31/99999999999999999999", 'A', rejected},
        {"12/31/-32768", 'A', rejected},
    };
    for (const scan_case& c : cases) {
        SCOPED_TRACE(std::string("text \"") + c.text + "\" order " + c.order);
        // A rejected text must leave the caller's day as it was, which this starting value shows.
        int16_t day = 4321;
        const int r = datescan(c.text, day, c.order);
        if (c.result == rejected) {
            EXPECT_EQ(r, -1);
            EXPECT_EQ(day, 4321);
        } else {
            EXPECT_EQ(r, 0);
            EXPECT_EQ(day, c.result);
        }
    }
    int16_t day = 0;
    EXPECT_EQ(datescan(nullptr, day, 'A'), -1);
}

struct end_case {
    const char* text;
    char order;
    int end; // offset of the end, -1 for rejected
    int16_t day;
};

// The end is found by counting separators, not by where the number reading stopped. In "12//31/86"
// both separators are passed at offset 4, one more character is skipped, and the digits end at 6.
TEST(Cvtdate, EndPositionAndSlot) {
    const end_case cases[] = {
        {"12/31/86", 'A', 8, -1051},      {"12/31/86 rest", 'A', 8, -1051},
        {"12/31/1986x", 'A', 10, -1051},  {"12.31.86", 'A', 8, -1051},
        {"12//31/86", 'A', 6, -1051}, // the end falls before the year
        {"12/31//86", 'A', 9, -1051},     {"12/ 31/ 86", 'A', 10, -1051},
        {"12/31/-86", 'A', -1, 0},        {"*", 'A', 1, null_date},
        {"*12/31/86", 'A', 1, null_date}, {"31/12/86", 'E', 8, -1051},
        {"86/12/31", 'I', 8, -1051},      {"2/30/86", 'A', -1, 0},
        {"12 / 31 / 86", 'A', -1, 0},
    };
    for (const end_case& c : cases) {
        SCOPED_TRACE(std::string("text \"") + c.text + "\"");
        value_slot slot;
        // Fills the slot with a known byte so that the last loop can tell whether anything past
        // the first two bytes was written.
        slot.fill(0xEE);
        const char* end = cvtdate(c.text, slot, c.order);
        if (c.end < 0) {
            EXPECT_EQ(end, nullptr);
            continue;
        }
        ASSERT_NE(end, nullptr);
        EXPECT_EQ(end - c.text, c.end);
        // The day number is stored low byte first.
        EXPECT_EQ(static_cast<int16_t>(static_cast<uint16_t>(slot[0] | (slot[1] << 8))), c.day);
        for (std::size_t i = 2; i < slot.size(); ++i)
            EXPECT_EQ(slot[i], 0xEE) << "byte " << i;
    }
}

} // namespace
