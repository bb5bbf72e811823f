/*
 * Checks that -version as the lone argument prints the version line and succeeds, even when DBPATH
 * names a directory that does not exist.
 */
#include "tests/e2e.h"

#include <gtest/gtest.h>

namespace {

TEST(Version, PrintsTheVersionLineWithoutLookingAtAnythingElse) {
    e2e::session s;
    s.env["DBPATH"] = s.dir / "nowhere";
    auto r = s.attrcomp_run({"-version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "3.2-860623 QUIBLCK   MULTI-USR 01\r\n");
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(s.dir.exists("nowhere"));
}

TEST(Version, OnlyTheExactSingleArgumentIsTheRequest) {
    e2e::session s;
    for (const auto& args :
         std::vector<std::vector<std::string>>{{"-VERSION"}, {"-version", "x"}}) {
        auto r = s.attrcomp_run(args);
        // Just the output is compared; the status of these runs is left open.
        EXPECT_NE(r.out, "3.2-860623 QUIBLCK   MULTI-USR 01\r\n") << args[0];
    }
}

} // namespace
