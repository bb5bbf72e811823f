// The value converters, the date scanner and the pattern matcher, called directly.
//
// Input: a type code byte, a date-order byte, then the text, a NUL and the pattern. The
// matcher sees at most the first 100 characters of the text, and patterns of a few stars:
// its backtracking grows with the length of the text to the power of the stars, by design.
#include "fuzz/fuzz_env.h"
#include "support/dates.h"
#include "support/pmatch.h"
#include "support/values.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr std::size_t max_text = 1500;
constexpr std::size_t max_pattern = 40;
constexpr std::size_t max_matched = 100;
constexpr long max_stars = 3;

std::string shown(const std::string& text, const std::string& pattern, int type, char order) {
    return "text <" + text + "> pattern <" + pattern + "> type " + std::to_string(type) +
           " order " + std::to_string(static_cast<unsigned char>(order));
}

// The end a conversion reported lies within the text, or there is none.
bool within(const char* end, const std::string& text) {
    return end == nullptr || (end >= text.c_str() && end <= text.c_str() + text.size());
}

// The number at the start of the scan with its exponent, if one follows: what the standard
// decimal conversion is given.
std::string decimal_text(const number_scan& n) {
    std::string t(n.start, n.end);
    const char* p = n.end;
    if (*p == 'e' || *p == 'E') {
        const char* q = p + 1;
        if (*q == '+' || *q == '-') ++q;
        if (*q >= '0' && *q <= '9') {
            while (*q >= '0' && *q <= '9')
                ++q;
            t.append(p, q);
        }
    }
    return t;
}

bool plain(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](char c) {
        return c >= 0x21 && c <= 0x7E && c != '*' && c != '?' && c != '[';
    });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const int16_t type = static_cast<int16_t>(data[0] % 12);
    const char order = static_cast<char>(data[1]);
    std::string rest(reinterpret_cast<const char*>(data + 2), size - 2);
    std::size_t nul = rest.find('\0');
    std::string text = rest.substr(0, nul);
    std::string pattern = nul == std::string::npos ? "" : rest.substr(nul + 1);
    pattern = pattern.substr(0, pattern.find('\0'));
    if (text.size() > max_text || pattern.size() > max_pattern ||
        std::count(pattern.begin(), pattern.end(), '*') > max_stars)
        return -1; // not added to the corpus
    const std::string what = shown(text, pattern, type, order);

    value_slot slot{};
    FUZZ_CHECK(within(cvtval(text.c_str(), slot, type, order), text), what);
    number_scan n = numscan(text.c_str());
    FUZZ_CHECK(n.start == nullptr || (within(n.start, text) && within(n.end, text) &&
                                      n.start <= n.end && n.int_digits >= 0 && n.decimals >= -1),
               what);
    for (auto convert : {cvtshort, cvtlong, cvtamt, cvtbigamt, cvtflt, cvttime}) {
        value_slot s{};
        FUZZ_CHECK(within(convert(text.c_str(), s), text), what);
    }
    // The converters against the standard library's conversions of the same number.
    value_slot v{};
    if (cvtlong(text.c_str(), v)) {
        FUZZ_CHECK(slot_i32(v) == std::strtol(std::string(n.start, n.end).c_str(), nullptr, 10),
                   what);
    }
    if (cvtflt(text.c_str(), v) && n.int_digits + (n.decimals > 0 ? n.decimals : 0) > 0) {
        const double expected = std::strtod(decimal_text(n).c_str(), nullptr);
        FUZZ_CHECK(std::memcmp(&expected, v.data(), sizeof expected) == 0 ||
                       (expected != expected && slot_double(v) != slot_double(v)),
                   what);
    }

    value_slot date{};
    const char* end = cvtdate(text.c_str(), date, order);
    FUZZ_CHECK(within(end, text), what);
    int16_t day = 0;
    int scanned = datescan(text.c_str(), day, order);
    FUZZ_CHECK(scanned == 0 || scanned == -1, what);
    if (scanned == 0 && day != null_date) {
        int m = 0, d = 0, y = 0;
        daytodmy(day, m, d, y);
        FUZZ_CHECK(m >= 1 && m <= 12 && d >= 1 && d <= 31, what);
        FUZZ_CHECK(dmytoday(m, d, y) == day, what + " day " + std::to_string(day));
    }

    const std::string subject = text.substr(0, max_matched);
    int matched = pmatch(subject.c_str(), pattern.c_str());
    FUZZ_CHECK(matched == 0 || matched == 1, what);
    int starred = pstar(subject.c_str(), pattern.c_str());
    FUZZ_CHECK(starred == 0 || starred == 1, what);
    // A match of the whole text is a match from its first position on.
    FUZZ_CHECK(!matched || starred || subject.empty(), what);
    FUZZ_CHECK(pmatch(subject.c_str(), "*") == 1, what);
    if (plain(subject)) FUZZ_CHECK(pmatch(subject.c_str(), subject.c_str()) == 1, what);
    return 0;
}
