#include "support/bytes.h"

#include <gtest/gtest.h>

namespace {

TEST(Trimlen, DropsTrailingBlanksAndNuls) {
    EXPECT_EQ(trimlen("ab  ", 4), 2);
    EXPECT_EQ(trimlen("    ", 4), 0);
    EXPECT_EQ(trimlen("a\0 \0", 4), 1);
    EXPECT_EQ(trimlen("a b", 3), 3);
    EXPECT_EQ(trimlen("abc", 0), 0);
}

TEST(Scomp, CountedComparisonGoesPastNul) {
    const char a[4] = {'a', 'b', '\0', 'x'};
    const char b[4] = {'a', 'b', '\0', 'y'};
    EXPECT_LT(scomp(a, b, 4), 0);
    EXPECT_EQ(scomp(a, b, 3), 0);
    EXPECT_EQ(scomp(a, b, 0), 0); // stops at the first NUL
    EXPECT_EQ(scomp(a, b, -1), 0);
}

TEST(Scomp, DifferenceOfSignedBytes) {
    EXPECT_EQ(scomp("b", "a", 0), 1);
    EXPECT_EQ(scomp("ab", "abc", 0), -'c');
    // 0xE0 is negative as a signed byte, so it sorts before 'a'.
    EXPECT_EQ(scomp("\xE0", "a", 1), -32 - 'a');
}

} // namespace
