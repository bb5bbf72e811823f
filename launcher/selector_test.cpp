/*
 * Runs read_selector over a table of texts covering blanks, signs, missing digits and 16-bit
 * wrapping.
 */
#include "launcher/selector.h"

#include <gtest/gtest.h>

namespace {

struct selector_case {
    std::string_view text;
    int16_t value;
};

// A newline is not skipped, so "\n2" gives 0. "-65534" gives 2 because the negation is also taken
// modulo 65536.
TEST(ReadSelector, ReadsLikeADecimalConversionIn16Bits) {
    const selector_case cases[] = {
        {"2", 2},      {"-1", -1},    {"-2", -2},        {"5", 5},           {" +5", 5},
        {"\t \t7", 7}, {"-1x", -1},   {"12ab3", 12},     {"007", 7},         {"", 0},
        {"abc", 0},    {"+", 0},      {"-", 0},          {"--1", 0},         {"+-1", 0},
        {"- 1", 0},    {"\n2", 0},    {"32767", 32767},  {"32768", -32768},  {"65535", -1},
        {"65538", 2},  {"-65534", 2}, {"-32769", 32767}, {"100000", -31072},
    };
    for (const auto& c : cases)
        EXPECT_EQ(redirx::read_selector(c.text), c.value) << '"' << c.text << '"';
}

} // namespace
