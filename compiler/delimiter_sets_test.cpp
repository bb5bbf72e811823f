#include "compiler/delimiter_sets.h"

#include <string>

#include <gtest/gtest.h>

namespace {

// More bytes that are not plain than a scan tests at once: such a set is scanned byte by byte.
constexpr delimiter_set many(" \t:=,;()");

// The length of the plain run at the start of text[0..n), byte by byte.
std::size_t plain_prefix(const delimiter_set& set, const std::string& text, std::size_t n) {
    std::size_t k = 0;
    while (k < n && set.plain(text[k]))
        ++k;
    return k;
}

TEST(DelimiterSet, CopyPlainStopsAtTheFirstByteThatIsNotPlain) {
    struct copy_case {
        const delimiter_set* set;
        std::string text;
        std::size_t n; // bytes given; npos for the whole text
    };
    const std::string word32(32, 'w');
    const copy_case cases[] = {
        {&delimiters::first_word, ":x", std::string::npos},
        {&delimiters::first_word, "record-type rec01", std::string::npos},
        {&delimiters::first_word, word32.substr(0, 15) + "=", std::string::npos},
        {&delimiters::first_word, word32.substr(0, 16) + "\t", std::string::npos},
        {&delimiters::first_word, word32.substr(0, 17) + "\n", std::string::npos},
        {&delimiters::record_name, word32.substr(0, 31) + "\r\n", std::string::npos},
        {&delimiters::record_name, word32 + "\\ x", std::string::npos},
        {&delimiters::record_name, word32 + word32, std::string::npos},
        {&delimiters::record_name, word32 + " ", 20},
        {&delimiters::value_default, word32.substr(0, 20) + ")", std::string::npos},
        {&delimiters::value_default, word32.substr(0, 20) + "\x1a", std::string::npos},
        {&delimiters::value_or_low, "1/1/1980-12/31/2077", std::string::npos},
        {&delimiters::quoted, std::string("\x80\xff\x01 text with NUL \0 and more", 28) + "'",
         std::string::npos},
        {&delimiters::line, std::string(40, 'h') + "\r\n", std::string::npos},
        {&delimiters::line, "", std::string::npos},
        {&many, word32 + ";", std::string::npos},
        {&many, word32 + "(", 10},
    };
    for (const copy_case& c : cases) {
        const std::size_t n = c.n == std::string::npos ? c.text.size() : c.n;
        std::string to(n, '?');
        const std::size_t k = c.set->copy_plain(c.text.data(), n, to.data());
        EXPECT_EQ(k, plain_prefix(*c.set, c.text, n)) << c.text;
        EXPECT_EQ(to.substr(0, k), c.text.substr(0, k)) << c.text;
    }
}

// A set may name CR or byte 26, which a text stream translates: they then end a token as getc
// returns them, not as they stand in the file.
TEST(DelimiterSet, TranslatedBytesEndATokenOnlyAsRead) {
    constexpr delimiter_set cr("\r");
    EXPECT_TRUE(cr.ends_token('\r'));
    EXPECT_FALSE(cr.ends_token_as_read('\r'));
    EXPECT_FALSE(cr.plain('\r'));
    EXPECT_TRUE(delimiters::line.ends_token_as_read('\n'));
    EXPECT_FALSE(delimiters::value_default.ends_token_as_read('\n'));
    EXPECT_FALSE(delimiters::value_default.ends_token('\n'));
}

} // namespace
