#include "support/dates.h"

#include <array>
#include <cstddef>

namespace {

// Days before each month of a common year, and 365 after December.
constexpr std::array<int, 13> days_before{0,   31,  59,  90,  120, 151, 181,
                                          212, 243, 273, 304, 334, 365};
// The day sum of 16 November 1989, day 0.
constexpr int64_t day_zero_sum = 32828;
constexpr int alias_year = 178;

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
bool is_separator(char c) {
    return c == '/' || c == '.';
}
bool is_white(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Days before 1 January of year y (from 1900). Every year divisible by 4 is a leap year here,
// 1900 too; that only shows in the day numbers of early 1900.
int64_t year_start(int64_t y) {
    return 365 * y + (y + 3) / 4;
}

int64_t month_start(int64_t y, int month) {
    const int before = month >= 1 && month <= 12 ? days_before[month - 1] : 0;
    return before + (y % 4 == 0 && month > 2 ? 1 : 0);
}

// An integer as scanf's %d reads it: white space, an optional sign, at least one digit. A
// number outside 16 bits is no date part, so it fails instead of wrapping into a valid one.
bool read_int(const char*& p, int& v) {
    const char* q = p;
    while (is_white(*q))
        ++q;
    const bool negative = *q == '-';
    if (*q == '+' || *q == '-') ++q;
    if (!is_digit(*q)) return false;
    int magnitude = 0;
    for (; is_digit(*q); ++q) {
        if (magnitude <= 32768) magnitude = magnitude * 10 + (*q - '0');
    }
    if (magnitude > (negative ? 32768 : 32767)) return false;
    v = negative ? -magnitude : magnitude;
    p = q;
    return true;
}

} // namespace

int16_t dmytoday(int month, int day, int year) {
    const int64_t y = year == 0 ? alias_year : year;
    const int64_t sum = year_start(y) + month_start(y, month) + day;
    // The day number is the low 16 bits of the difference: sums past 3 August 2079 wrap.
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint64_t>(sum - day_zero_sum)));
}

void daytodmy(int16_t n, int& month, int& day, int& year) {
    // The sums of -32768..32767 run from 60 (29 February 1900) to 65595 (3 August 2079).
    const int64_t sum = n + day_zero_sum;
    int64_t y = (sum - 1) / 366;
    while (year_start(y + 1) < sum)
        ++y;
    const int64_t day_of_year = sum - year_start(y);
    int m = 12;
    while (m > 1 && month_start(y, m) >= day_of_year)
        --m;
    month = m;
    day = static_cast<int>(day_of_year - month_start(y, m));
    year = y == alias_year ? 0 : static_cast<int>(y);
}

int datescan(const char* text, int16_t& day, char date_order) {
    if (text == nullptr) return -1;
    if (*text == '*') {
        day = null_date;
        return 0;
    }
    const char* p = text;
    std::array<int, 3> part{};
    for (std::size_t i = 0; i < part.size(); ++i) {
        if (i > 0) {
            if (!is_separator(*p)) return -1;
            while (is_separator(*p))
                ++p;
        }
        if (!read_int(p, part[i])) return -1;
    }
    int month = part[0];
    int mday = part[1];
    int year = part[2];
    if (date_order == 'E') {
        month = part[1];
        mday = part[0];
    } else if (date_order == 'I') {
        year = part[0];
        month = part[1];
        mday = part[2];
    }
    if (month < 1 || month > 12) return -1;
    if (year >= 1900 && year <= 2079) year -= 1900;

    const int16_t n = dmytoday(month, mday, year);
    int back_month = 0;
    int back_day = 0;
    int back_year = 0;
    daytodmy(n, back_month, back_day, back_year);
    if (back_month != month || back_day != mday || back_year != year) return -1;
    day = n;
    return 0;
}

const char* cvtdate(const char* text, value_slot& slot, char date_order) {
    int16_t n = 0;
    if (datescan(text, n, date_order) != 0) return nullptr;
    set_i16(slot, n);
    if (*text == '*') return text + 1;
    // The end lies one character past the second separator character, then after any digits:
    // with a run of separators after the first number that is inside the date text.
    const char* p = text;
    int passed = 0;
    while (passed < 2 && *p != '\0') {
        if (is_separator(*p)) ++passed;
        ++p;
    }
    if (*p != '\0') ++p;
    while (is_digit(*p))
        ++p;
    return p;
}
