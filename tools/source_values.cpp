#include "tools/source_values.h"

#include "compiler/scan_state.h"
#include "support/dates.h"
#include "support/values.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace afasource {

namespace {

// A literal holds at most 4 digits for a short, 9 for a long, 7 and 2 decimals for an
// amount; an offset at most 9 digits.
constexpr int64_t short_limit = 9999;
constexpr int64_t long_limit = 999999999;
constexpr int64_t offset_limit = 999999999;
constexpr int big_amount_digits = 11;
// The scanner's longest word.
constexpr std::size_t word_room = token_room - 1;
// 1 January 1901; every day before it (but the null date) lies in 1900, which no date text
// gives: the years 00 and 1900 stand for 2078.
constexpr int16_t first_writable_day = -32461;
constexpr int16_t last_minute_of_day = 23 * 60 + 59;

written text(std::string t) {
    return {std::move(t), {}};
}
written none(std::string why) {
    return {std::nullopt, std::move(why)};
}

template <typename... Args>
std::string format(const char* fmt, Args... args) {
    char b[80];
    std::snprintf(b, sizeof b, fmt, args...);
    return b;
}

// The slot attrcomp makes of a literal, into a zero-filled slot as both the record and the
// item are; an item's literal must be the whole word.
std::optional<afa::slot> converted(const std::string& t, int16_t type, char order, bool item) {
    value_slot s{};
    const char* end = cvtval(t.c_str(), s, type, order);
    if (!end || (item && *end != '\0')) return std::nullopt;
    return s;
}

bool fits_offset(int64_t o) {
    return o >= -offset_limit && o <= offset_limit;
}

// "literal" or "literal, offset", when attrcomp reads it back as s.
written checked(const std::string& literal, int64_t offset, const afa::slot& s, int16_t type,
                char order, bool item) {
    // Without an offset nothing is added: -0.0 + 0 would be +0.0.
    auto back = converted(literal, type, order, item);
    if (back && offset != 0 && !add_offset(*back, type, static_cast<int32_t>(offset))) back.reset();
    if (!back || !fits_offset(offset) || *back != s)
        return none("does not read back from the literal " + literal +
                    (offset ? ", offset " + std::to_string(offset) : ""));
    return text(offset ? literal + ", " + std::to_string(offset) : literal);
}

std::string hundredths(int64_t v) {
    const int64_t a = v < 0 ? -v : v;
    return format("%s%lld.%02lld", v < 0 ? "-" : "", static_cast<long long>(a / 100),
                  static_cast<long long>(a % 100));
}

std::string hhmm(int v) {
    return format("%02d:%02d", v / 100, v % 100);
}

bool valid_hhmm(int16_t v) {
    return v >= 0 && v <= 2359 && v % 100 < 60;
}

// A day number in the date order with a four-digit year, or 00 for 2078; nothing for 1900.
std::optional<std::string> date_text(int16_t n, char order) {
    if (n == null_date) return "*";
    if (n < first_writable_day) return std::nullopt;
    int month = 0, day = 0, year = 0;
    daytodmy(n, month, day, year);
    const std::string y = year == 0 ? "00" : format("%04d", 1900 + year);
    if (order == 'E') return format("%02d/%02d/", day, month) + y;
    if (order == 'I') return y + format("/%02d/%02d", month, day);
    return format("%02d/%02d/", month, day) + y;
}

std::string chars(double v, std::chars_format form, int precision = -1) {
    char b[1100];
    const auto r = precision < 0 ? std::to_chars(b, b + sizeof b, v, form)
                                 : std::to_chars(b, b + sizeof b, v, form, precision);
    return std::string(b, r.ptr);
}

// The minutes m nearest to 0 that attrcomp stores as v: m / 60 * 100 + m % 60, cut to 16 bits.
int64_t minutes_of(int16_t v) {
    int64_t best = 0;
    bool found = false;
    for (int64_t k = -100; k <= 100; ++k) {
        const int64_t t = v + 65536 * k;
        const int64_t a = std::llabs(t);
        if (a % 100 >= 60) continue;
        const int64_t m = (a / 100 * 60 + a % 100) * (t < 0 ? -1 : 1);
        if (!found || std::llabs(m) < std::llabs(best)) best = m;
        found = true;
    }
    return best;
}

// A large amount as a written amount, with at most 11 digits before the point.
std::optional<std::string> two_decimals(double v) {
    if (!std::isfinite(v) || std::fabs(v) >= 1e11) return std::nullopt;
    return format("%.2f", v);
}

// A large amount with at most 13 significant digits, 11 before the point and 2 after it,
// and an exponent, which only a default's literal may carry. Precision -1: the shortest
// digits that give v back; otherwise rounded to that many places after the first digit.
std::optional<std::string> with_exponent(double v, int precision) {
    if (!std::isfinite(v)) return std::nullopt;
    const std::string sci = chars(v, std::chars_format::scientific, precision);
    const std::size_t e = sci.find('e');
    char digits[32];
    int n = 0;
    for (std::size_t i = 0; i < e && n < static_cast<int>(sizeof digits); ++i)
        if (sci[i] >= '0' && sci[i] <= '9') digits[n++] = sci[i];
    while (n > 1 && digits[n - 1] == '0')
        --n;
    if (n > big_amount_digits + 2) return std::nullopt;
    const char* sign = sci[0] == '-' ? "-" : "";
    const int exponent = std::atoi(sci.c_str() + e + 1);
    char out[64];
    int shift;
    if (n <= big_amount_digits) {
        std::snprintf(out, sizeof out, "%s%.*s", sign, n, digits);
        shift = exponent - (n - 1);
    } else {
        std::snprintf(out, sizeof out, "%s%.*s.%.*s", sign, big_amount_digits, digits,
                      n - big_amount_digits, digits + big_amount_digits);
        shift = exponent - (big_amount_digits - 1);
    }
    if (shift != 0) {
        const std::size_t used = std::strlen(out);
        std::snprintf(out + used, sizeof out - used, "e%d", shift);
    }
    return std::string(out);
}

// A large amount as a literal, or as a literal and an offset in hundredths: attrcomp adds
// offset / 100.0 to the literal's double, so a sum such as 0.10 plus 2 hundredths lands on a
// double that no literal of two decimals gives. Small offsets are tried first, then offsets
// near the whole value, each with the literal of two decimals (then of 13 digits) nearest the
// rest; last, literals of 13 digits near the whole value with offsets near the rest.
written big_amount_literal(const afa::slot& s, char order) {
    const double v = ::slot_double(s);
    if (std::isnan(v)) return none("is not a number, which no literal gives");
    if (std::isinf(v))
        return checked(v > 0 ? "1e999" : "-1e999", 0, s, type_big_amount, order, false);
    for (const auto& literal : {two_decimals(v), with_exponent(v, -1)})
        if (literal) {
            written w = checked(*literal, 0, s, type_big_amount, order, false);
            if (w.text) return w;
        }
    auto split = [&](const std::optional<std::string>& literal, int64_t offset) {
        if (!literal || offset == 0 || !fits_offset(offset)) return written{};
        return checked(*literal, offset, s, type_big_amount, order, false);
    };
    constexpr int window = 500;
    const double whole = std::round(v * 100);
    const auto near =
        static_cast<int64_t>(std::fmax(-offset_limit, std::fmin(offset_limit, whole)));
    using literal_form = std::optional<std::string> (*)(double);
    const literal_form forms[] = {two_decimals, [](double x) { return with_exponent(x, 12); }};
    for (literal_form form : forms)
        for (int64_t around : {int64_t{0}, near})
            for (int k = 0; k <= window; ++k)
                for (int64_t offset : {around + k, around - k}) {
                    written w = split(form(v - static_cast<double>(offset) / 100.0), offset);
                    if (w.text) return w;
                }
    const double unit = v == 0 ? 0 : std::pow(10.0, std::floor(std::log10(std::fabs(v))) - 12);
    for (int k = 0; k <= window; ++k)
        for (double near_v : {v + k * unit, v - k * unit}) {
            const auto literal = with_exponent(near_v, 12);
            const auto back =
                literal ? converted(*literal, type_big_amount, order, false) : std::nullopt;
            if (!back) continue;
            const double rest = (v - ::slot_double(*back)) * 100;
            if (!std::isfinite(rest) || std::fabs(rest) > offset_limit + 1) continue;
            const auto o = static_cast<int64_t>(std::llround(rest));
            for (int64_t offset : {o, o - 1, o + 1}) {
                written w = split(literal, offset);
                if (w.text) return w;
            }
        }
    return none("is " + chars(v, std::chars_format::general) +
                ", which no literal of 13 digits with an offset of 9 digits gives");
}

// A float written out in full: an item takes no exponent. A word holds at most 255
// characters, so a 0 before the point goes when it would be one too many.
written float_item(const afa::slot& s, char order) {
    const double v = ::slot_double(s);
    if (!std::isfinite(v))
        return none("is " + chars(v, std::chars_format::general) + ", which an item cannot write");
    std::string t = chars(v, std::chars_format::fixed);
    if (t.size() > word_room) {
        const std::size_t zero = t[0] == '-' ? 1 : 0;
        if (t.compare(zero, 2, "0.") == 0) t.erase(zero, 1);
    }
    if (t.size() > word_room)
        return none("is " + chars(v, std::chars_format::general) + ", which takes " +
                    std::to_string(t.size()) +
                    " characters written out in full; an item takes no exponent and a word at "
                    "most 255 characters");
    return checked(t, 0, s, type_float, order, true);
}

// A value of 16 or 32 bits: the nearest literal within the limit, the rest as the offset.
written nearest_literal(int64_t v, int64_t limit, const afa::slot& s, int16_t type, char order,
                        std::string (*literal_text)(int64_t)) {
    const int64_t literal = v > limit ? limit : v < -limit ? -limit : v;
    if (!fits_offset(v - literal))
        return none("is " + literal_text(v) +
                    ", beyond what a literal and an offset of at most 9 digits reach");
    return checked(literal_text(literal), v - literal, s, type, order, false);
}

// The slot's value for a message: the number, the double, or the eight bytes.
std::string shown(const afa::slot& s, int16_t type) {
    switch (type) {
    case type_short:
    case type_date:
    case type_time: return std::to_string(::slot_i16(s));
    case type_long:
    case type_amount: return std::to_string(::slot_i32(s));
    case type_big_amount:
    case type_float: return chars(::slot_double(s), std::chars_format::general);
    default: break;
    }
    std::string out = "0x";
    for (uint8_t b : s)
        out += format("%02x", b);
    return out;
}

// The slot of a default that is not a literal: the offset added to zero bytes.
std::optional<afa::slot> offset_alone(int16_t type, int64_t offset) {
    afa::slot s{};
    if (!add_offset(s, type, static_cast<int32_t>(offset))) return std::nullopt;
    return s;
}

std::string integer_text(int64_t v) {
    return std::to_string(v);
}

// A short or long item: one literal of at most the limit's digits.
written integer_item(int64_t v, int64_t limit, const char* kind, const afa::slot& s, int16_t type,
                     char order) {
    if (std::llabs(v) > limit)
        return none("holds " + std::to_string(v) + ", and a " + kind +
                    " numeric literal has at most " + std::to_string(std::to_string(limit).size()) +
                    " digits");
    return checked(std::to_string(v), 0, s, type, order, true);
}

} // namespace

written item_value(const afa::slot& s, int16_t type, char date_order) {
    switch (type) {
    case type_short: return integer_item(::slot_i16(s), short_limit, "short", s, type, date_order);
    case type_long: return integer_item(::slot_i32(s), long_limit, "long", s, type, date_order);
    case type_date: {
        const int16_t v = ::slot_i16(s);
        if (v == null_date)
            return none("holds the null date, and an item begins with a digit, a sign or a "
                        "point, never with *");
        const auto t = date_text(v, date_order);
        if (!t)
            return none("holds a date of 1900 (day " + std::to_string(v) +
                        "), which no date text gives: the years 00 and 1900 stand for 2078");
        return checked(*t, 0, s, type, date_order, true);
    }
    case type_amount: {
        const int32_t v = ::slot_i32(s);
        if (std::llabs(v) > long_limit)
            return none("holds " + hundredths(v) +
                        ", and an amount literal has at most 7 digits before the point");
        return checked(hundredths(v), 0, s, type, date_order, true);
    }
    case type_big_amount: {
        const auto t = two_decimals(::slot_double(s));
        written w = t ? checked(*t, 0, s, type, date_order, true) : written{};
        if (!w.text)
            return none("holds " + chars(::slot_double(s), std::chars_format::general) +
                        ", which no literal of at most 11 digits before the point and 2 after "
                        "it gives");
        return w;
    }
    case type_time: {
        const int16_t v = ::slot_i16(s);
        if (!valid_hhmm(v))
            return none("holds the time " + std::to_string(v) +
                        ", which is no hh:mm from 00:00 to 23:59");
        return checked(hhmm(v), 0, s, type, date_order, true);
    }
    case type_float: {
        written w = float_item(s, date_order);
        if (!w.text) w.why = "holds a float that " + w.why;
        return w;
    }
    default:
        return none("belongs to a field of type " + std::to_string(type) + ", which has no values");
    }
}

written literal_default(const afa::slot& s, int16_t type, char date_order) {
    written w;
    switch (type) {
    case type_short:
        w = nearest_literal(::slot_i16(s), short_limit, s, type, date_order, integer_text);
        break;
    case type_long:
        w = nearest_literal(::slot_i32(s), long_limit, s, type, date_order, integer_text);
        break;
    case type_amount:
        w = nearest_literal(::slot_i32(s), long_limit, s, type, date_order, hundredths);
        break;
    case type_date: {
        const int16_t v = ::slot_i16(s);
        const auto t = date_text(v, date_order);
        w = t ? checked(*t, 0, s, type, date_order, false)
              : checked(*date_text(first_writable_day, date_order), v - first_writable_day, s, type,
                        date_order, false);
        break;
    }
    case type_big_amount: w = big_amount_literal(s, date_order); break;
    case type_time: {
        const int16_t v = ::slot_i16(s);
        if (valid_hhmm(v)) {
            w = checked(hhmm(v), 0, s, type, date_order, false);
            break;
        }
        const int64_t m = minutes_of(v);
        const int64_t literal = m < 0 ? 0 : last_minute_of_day;
        w = checked(hhmm(static_cast<int>(literal / 60 * 100 + literal % 60)), m - literal, s, type,
                    date_order, false);
        break;
    }
    case type_float: {
        const double v = ::slot_double(s);
        if (std::isnan(v))
            return none("holds a float that is not a number, which no literal gives");
        const std::string t =
            std::isinf(v) ? (v > 0 ? "1e999" : "-1e999") : chars(v, std::chars_format::general);
        w = checked(t, 0, s, type, date_order, false);
        break;
    }
    default:
        return none("belongs to a field of type " + std::to_string(type) +
                    ", which has no literals");
    }
    if (!w.text) w.why = "holds a value that " + w.why;
    return w;
}

written offset_clause(const afa::slot& s, int16_t type) {
    if (s == afa::slot{}) return text("");
    int64_t offset = 0;
    switch (type) {
    case type_short:
    case type_date: offset = ::slot_i16(s); break;
    case type_long:
    case type_amount: offset = ::slot_i32(s); break;
    case type_time: offset = minutes_of(::slot_i16(s)); break;
    case type_big_amount: {
        const double v = ::slot_double(s);
        offset = std::isfinite(v) && std::fabs(v) < 1e8 ? std::llround(v * 100) : 0;
        for (int64_t o : {offset, offset - 1, offset + 1})
            if (fits_offset(o) && offset_alone(type, o) == s) offset = o;
        break;
    }
    case type_float: {
        const double v = ::slot_double(s);
        offset = std::isfinite(v) && std::fabs(v) < 1e10 ? static_cast<int64_t>(v) : 0;
        break;
    }
    default:
        return none("holds " + shown(s, type) + ", and a field of type " + std::to_string(type) +
                    " takes no offset");
    }
    if (!fits_offset(offset) || offset == 0 || offset_alone(type, offset) != s)
        return none("holds " + shown(s, type) + ", which no offset of at most 9 digits gives");
    return text(", " + std::to_string(offset));
}

} // namespace afasource
