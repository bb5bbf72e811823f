#include "support/values.h"

#include "support/dates.h"

#include <array>
#include <bit>
#include <cfloat>
#include <charconv>
#include <climits>
#include <cstddef>
#include <limits>
#include <system_error>

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// The sign and digits at the start of a scanned number, as an integer. Only called once the
// digit count is known to fit.
int32_t integer_part(const number_scan& n) {
    const char* p = n.start;
    const bool negative = *p == '-';
    if (*p == '+' || *p == '-') ++p;
    int32_t v = 0;
    for (int i = 0; i < n.int_digits; ++i)
        v = v * 10 + (p[i] - '0');
    return negative ? -v : v;
}

// A decimal mantissa needs at most 767 significant digits to be rounded correctly; the digits
// beyond the ones kept only matter as "something non-zero follows", which one extra digit 1
// stands for.
constexpr std::size_t kept_digits = 800;
constexpr int64_t exponent_cap = 99999;

// Integers of up to 15 digits and the powers of ten up to 10^22 are doubles exactly.
constexpr int64_t exact_digits = 15;
constexpr int64_t exact_power = 22;
constexpr std::array<double, exact_power + 1> powers_of_ten = {
    1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
// The one operation is rounded once only where doubles are computed as doubles.
constexpr bool exact_operations = FLT_EVAL_METHOD == 0;

// The double of the decimal number at n.start: sign, digits, point, decimals, and an exponent
// (e or E, optional sign, at least one digit) if one follows n.end. Only this form is
// converted: the text is rewritten as [-]0.DDDe[-]X into a bounded buffer, so hexadecimal,
// inf and nan never reach the conversion and a text of any length converts correctly.
double decimal_value(const number_scan& n) {
    const char* p = n.start;
    const bool negative = *p == '-';
    if (*p == '+' || *p == '-') ++p;

    std::array<char, kept_digits + 32> buf; // written before it is read, up to len
    std::size_t len = 0;
    if (negative) buf[len++] = '-';
    buf[len++] = '0';
    buf[len++] = '.';

    int64_t significant = 0; // digits from the first non-zero one on
    uint64_t mantissa = 0;   // their value, while there are at most exact_digits of them
    int64_t decimals = 0;
    bool any_digit = false;
    bool dropped_nonzero = false;
    bool in_fraction = false;
    for (;; ++p) {
        if (*p == '.' && !in_fraction) {
            in_fraction = true;
            continue;
        }
        if (!is_digit(*p)) break;
        any_digit = true;
        if (in_fraction) ++decimals;
        if (significant == 0 && *p == '0') continue;
        if (significant < exact_digits) mantissa = mantissa * 10 + static_cast<uint64_t>(*p - '0');
        if (static_cast<std::size_t>(significant) < kept_digits)
            buf[len++] = *p;
        else if (*p != '0')
            dropped_nonzero = true;
        ++significant;
    }
    // A sign or a point without digits is no number for the conversion: its value is 0.
    if (!any_digit) return 0.0;
    if (significant == 0) {
        buf[len++] = '0';
    } else if (dropped_nonzero) {
        buf[len++] = '1';
    }

    int64_t exponent = 0;
    if (*p == 'e' || *p == 'E') {
        const char* q = p + 1;
        const bool exp_negative = *q == '-';
        if (*q == '+' || *q == '-') ++q;
        if (is_digit(*q)) {
            for (; is_digit(*q); ++q) {
                if (exponent <= exponent_cap) exponent = exponent * 10 + (*q - '0');
            }
            if (exp_negative) exponent = -exponent;
        }
    }
    // A mantissa and a power of ten that doubles hold exactly give the correctly rounded value
    // in one operation.
    const int64_t power = exponent - decimals;
    if (exact_operations && significant <= exact_digits && power >= -exact_power &&
        power <= exact_power) {
        const auto m = static_cast<double>(mantissa);
        const double v = power < 0 ? m / powers_of_ten[-power] : m * powers_of_ten[power];
        return negative ? -v : v;
    }
    int64_t scale = significant + exponent - decimals;
    if (scale > exponent_cap) scale = exponent_cap;
    if (scale < -exponent_cap) scale = -exponent_cap;

    buf[len++] = 'e';
    const auto written = std::to_chars(buf.data() + len, buf.data() + buf.size(), scale);
    len = static_cast<std::size_t>(written.ptr - buf.data());

    double v = 0.0;
    const auto r = std::from_chars(buf.data(), buf.data() + len, v);
    if (r.ec == std::errc::result_out_of_range) {
        // The mantissa lies in [0.1, 1): out of range with a positive scale is an overflow.
        const double magnitude = scale > 0 ? std::numeric_limits<double>::infinity() : 0.0;
        v = negative ? -magnitude : magnitude;
    }
    return v;
}

} // namespace

int16_t slot_i16(const value_slot& slot) {
    return static_cast<int16_t>(static_cast<uint16_t>(slot[0] | slot[1] << 8));
}

int32_t slot_i32(const value_slot& slot) {
    uint32_t u = 0;
    for (std::size_t i = 4; i-- > 0;)
        u = u << 8 | slot[i];
    return static_cast<int32_t>(u);
}

double slot_double(const value_slot& slot) {
    uint64_t u = 0;
    for (std::size_t i = 8; i-- > 0;)
        u = u << 8 | slot[i];
    return std::bit_cast<double>(u);
}

void set_i16(value_slot& slot, int16_t v) {
    const auto u = static_cast<uint16_t>(v);
    slot[0] = static_cast<uint8_t>(u & 0xFF);
    slot[1] = static_cast<uint8_t>(u >> 8);
}

void set_i32(value_slot& slot, int32_t v) {
    const auto u = static_cast<uint32_t>(v);
    for (std::size_t i = 0; i < 4; ++i)
        slot[i] = static_cast<uint8_t>((u >> (8 * i)) & 0xFF);
}

void set_double(value_slot& slot, double v) {
    const auto u = std::bit_cast<uint64_t>(v);
    for (std::size_t i = 0; i < 8; ++i)
        slot[i] = static_cast<uint8_t>((u >> (8 * i)) & 0xFF);
}

number_scan numscan(const char* text) {
    number_scan n{nullptr, 0, -1, nullptr};
    if (text == nullptr) return n;
    const char* p = text;
    while (*p == ' ' || *p == '\t')
        ++p;
    if (!is_digit(*p) && *p != '+' && *p != '-' && *p != '.') return n;
    n.start = p;
    if (*p == '+' || *p == '-') ++p;
    for (; is_digit(*p); ++p) {
        if (n.int_digits < INT_MAX) ++n.int_digits;
    }
    if (*p == '.') {
        n.decimals = 0;
        for (++p; is_digit(*p); ++p) {
            if (n.decimals < INT_MAX) ++n.decimals;
        }
    }
    n.end = p;
    return n;
}

const char* cvtshort(const char* text, value_slot& slot) {
    const number_scan n = numscan(text);
    if (n.start == nullptr || n.int_digits > 4 || n.decimals != -1) return nullptr;
    set_i16(slot, static_cast<int16_t>(integer_part(n)));
    return n.end;
}

const char* cvtlong(const char* text, value_slot& slot) {
    const number_scan n = numscan(text);
    if (n.start == nullptr || n.int_digits > 9 || n.decimals != -1) return nullptr;
    set_i32(slot, integer_part(n));
    return n.end;
}

const char* cvtamt(const char* text, value_slot& slot) {
    const number_scan n = numscan(text);
    if (n.start == nullptr || n.int_digits > 7 || n.decimals > 2) return nullptr;
    const int32_t whole = integer_part(n);
    const bool negative = *n.start == '-';
    int32_t hundredths = whole < 0 ? -whole : whole;
    hundredths *= 100;
    if (n.decimals > 0) {
        const char* d = n.end - n.decimals;
        int32_t cents = (d[0] - '0') * 10;
        if (n.decimals == 2) cents += d[1] - '0';
        hundredths += cents;
    }
    set_i32(slot, negative ? -hundredths : hundredths);
    return n.end;
}

const char* cvtbigamt(const char* text, value_slot& slot) {
    const number_scan n = numscan(text);
    if (n.start == nullptr || n.int_digits > 11 || n.decimals > 2) return nullptr;
    set_double(slot, decimal_value(n));
    return n.end;
}

const char* cvtflt(const char* text, value_slot& slot) {
    const number_scan n = numscan(text);
    if (n.start == nullptr) return nullptr;
    set_double(slot, decimal_value(n));
    return n.end;
}

const char* cvttime(const char* text, value_slot& slot) {
    if (text == nullptr) return nullptr;
    const char* p = text;
    while (*p != '\0' && !is_digit(*p))
        ++p;
    if (*p == '\0') return nullptr;
    // Hours and minutes are compared with their bounds at their exact value; the sums stop
    // growing once they are out of bounds, so a long run of digits cannot wrap back in.
    int hours = 0;
    for (; is_digit(*p); ++p) {
        if (hours <= 23) hours = hours * 10 + (*p - '0');
    }
    if (hours > 23 || *p != ':') return nullptr;
    ++p;
    const char* end = p;
    while (is_digit(*end))
        ++end;

    const char* q = p;
    while (*q == ' ' || *q == '\t')
        ++q;
    const bool negative = *q == '-';
    if (*q == '+' || *q == '-') ++q;
    int minutes = 0;
    for (; is_digit(*q); ++q) {
        if (minutes <= 59) minutes = minutes * 10 + (*q - '0');
    }
    if (minutes > 59 || (negative && minutes > 0)) return nullptr;
    set_i16(slot, static_cast<int16_t>(hours * 100 + minutes));
    return end;
}

const char* cvtval(const char* text, value_slot& slot, int16_t type, char date_order) {
    switch (type) {
    case type_short: return cvtshort(text, slot);
    case type_long: return cvtlong(text, slot);
    case type_date: return cvtdate(text, slot, date_order);
    case type_amount: return cvtamt(text, slot);
    case type_big_amount: return cvtbigamt(text, slot);
    case type_time: return cvttime(text, slot);
    case type_float: return cvtflt(text, slot);
    default: return nullptr;
    }
}

bool add_offset(value_slot& slot, int16_t type, int32_t offset) {
    switch (type) {
    case type_short:
    case type_date:
        set_i16(slot, static_cast<int16_t>(slot_i16(slot) + static_cast<int16_t>(offset)));
        return true;
    case type_long:
    case type_amount:
        set_i32(slot, static_cast<int32_t>(static_cast<uint32_t>(slot_i32(slot)) +
                                           static_cast<uint32_t>(offset)));
        return true;
    case type_big_amount: set_double(slot, slot_double(slot) + offset / 100.0); return true;
    case type_float: set_double(slot, slot_double(slot) + offset); return true;
    case type_time: {
        const int64_t hhmm = slot_i16(slot);
        const int64_t m = hhmm / 100 * 60 + hhmm % 100 + offset;
        set_i16(slot, static_cast<int16_t>(m / 60 * 100 + m % 60));
        return true;
    }
    default: return false;
    }
}

void nullval(value_slot& slot, int16_t type) {
    if (type == type_date) {
        set_i16(slot, null_date);
        return;
    }
    slot.fill(0);
}
