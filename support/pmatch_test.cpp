#include "support/pmatch.h"

#include <string>

#include <gtest/gtest.h>

namespace {

struct match_case {
    const char* text;
    const char* pattern;
    int expected;
};

void check_all(std::initializer_list<match_case> cases) {
    for (const match_case& m : cases) {
        SCOPED_TRACE(std::string("text \"") + m.text + "\" pattern \"" + m.pattern + "\"");
        EXPECT_EQ(pmatch(m.text, m.pattern), m.expected);
    }
}

TEST(Pmatch, FieldReferencePattern) {
    check_all({
        {"a.b", "[A-Za-z]*.*", 1},
        {"a.", "[A-Za-z]*.*", 1},
        {"Rec.field", "[A-Za-z]*.*", 1},
        {"1.5", "[A-Za-z]*.*", 0},
        {"abc", "[A-Za-z]*.*", 0},
        {".a", "[A-Za-z]*.*", 0},
        {"", "[A-Za-z]*.*", 0},
    });
}

TEST(Pmatch, StarsAndTrailingBlanks) {
    check_all({
        {"X.TXT", "*.[Tt][Xx][Tt]", 1},
        {"x.txt   ", "*.[Tt][Xx][Tt]", 1},
        {"x.txa", "*.[Tt][Xx][Tt]", 0},
        {"c:foo", "[a-z]:*", 1},
        {"c:", "[a-z]:*", 1},
        {"abc", "abc", 1},
        {"abc  ", "abc", 1},
        {"abc\t", "abc", 0},
        {"abc \t", "abc", 0},
        {"abcd", "abc", 0},
        {"ab", "abc", 0},
        {"abc", "abc ", 0},
        {"abc ", "abc ", 1},
        {"ab", "ab*", 1},
        {"ab", "ab**", 0},
        {"abc", "ab**", 1},
        {"abc", "ABC", 0},
        {"aXbXc", "a*c", 1},
        {"abcbd", "a*b?", 1},
        {"abcbdx", "a*b?", 0},
        {"ab  ", "ab?", 1}, // ? takes a blank of the tail
        {"a ", "a?*", 1},
        {"a", "a?*", 0},
    });
}

TEST(Pmatch, EmptyTextAndEmptyPattern) {
    check_all({
        {"", "*", 1},
        {"", "", 1},
        {"   ", "", 1},
        {"x", "", 0},
        {"", "?", 0},
        {"", "[a-z]", 0},
        {"", "[\xC0-z]", 0}, // a list whose range reaches below NUL still fails at the end
        {"", "**", 0},
        {"", "a", 0},
    });
}

TEST(Pmatch, BracketLists) {
    check_all({
        {"b", "[a-cx-z]", 1}, {"y", "[a-cx-z]", 1}, {"m", "[a-cx-z]", 0},  {"c", "[c-a]", 1},
        {"a", "[c-a]", 1},    {"b", "[c-a]", 0},    {"a", "[-a]", 1},      {"-", "[-a]", 0},
        {"+", "[+--]", 1},    {",", "[+--]", 1},    {"-", "[+--]", 1},     {"*", "[+--]", 0},
        {".", "[+--]", 0},    {"a", "[a-c-e]", 1},  {"d", "[a-c-e]", 1},   {"e", "[a-c-e]", 1},
        {"f", "[a-c-e]", 0},  {"]", "[]a]", 0},     {"a", "[]a]", 0},      {"x", "[]", 0},
        {"a", "[abc", 0},                        // the pattern ends inside the list
        {"b", "[a-", 0},                         // ... and after a range's '-'
        {"a", "[a-]", 1},                        // ']' closes the list; it is no upper end
        {"b", "[a-]", 0},     {"]", "[a-]]", 0}, // ... and never a member
        {"\\", "[\\]", 1},                       // no escape character
        {"ab", "[a][b]", 1},  {"ab", "[a]", 0},     {"ab  ", "[a][b]", 1},
    });
}

TEST(Pmatch, EightBitCharacters) {
    check_all({
        // At the start of a step the text character counts by its low seven bits.
        {"\xE9", "\xE9", 0},
        {"\xE9", "i", 1},
        {"\xC1x", "Ax", 1},
        {"\x80", "\x80", 0},
        {"\x80", "?", 1}, // 0x80 is a character, not the end of the text
        {"\x80", "", 0},
        {"\xA0", "", 1}, // ... low seven bits blank
        // Inside a run of ordinary characters all eight bits count.
        {"x\xE9", "x\xE9", 1},
        {"xi", "x\xE9", 0},
        {"x\x80y", "x\x80y", 1},
        {"\xE9", "[\xE9]", 0},
        {"i", "[\xE9i]", 1},
        {"\xE9", "*", 1},
        {"a\xE9", "a?", 1},
    });
}

TEST(Pstar, TriesEveryPositionButTheEnd) {
    EXPECT_EQ(pstar("", ""), 1);
    EXPECT_EQ(pstar("abc", ""), 1);
    EXPECT_EQ(pstar("abc", "c"), 1);
    EXPECT_EQ(pstar("abc", "bc"), 1);
    EXPECT_EQ(pstar("abc", "x"), 0);
    EXPECT_EQ(pstar("", "*"), 0);
    EXPECT_EQ(pstar("a", "*"), 1);
    EXPECT_EQ(pstar("abc  ", "c"), 1);
}

TEST(Pmatch, NullArgumentsDoNotMatch) {
    EXPECT_EQ(pmatch(nullptr, "*"), 0);
    EXPECT_EQ(pmatch("a", nullptr), 0);
    EXPECT_EQ(pstar(nullptr, "a"), 0);
}

TEST(Pmatch, ArgumentsAreUnchanged) {
    char text[] = "x.txt  ";
    char pattern[] = "*.[Tt][Xx][Tt]";
    EXPECT_EQ(pmatch(text, pattern), 1);
    EXPECT_STREQ(text, "x.txt  ");
    EXPECT_STREQ(pattern, "*.[Tt][Xx][Tt]");
}

} // namespace
