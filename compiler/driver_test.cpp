/*
 * Tests the path and environment helpers by themselves and then the program as a whole, inside the
 * test process. exit_status_of turns the program's exit into a status the test can compare, and
 * attrcomp_reset must follow each run before the next one starts.
 */
#include "compiler/driver.h"
#include "compiler/scan_state.h"
#include "testing/env.h"
#include "testing/exit_trap.h"
#include "testing/scratch.h"
#include "tools/dictbuilder.h"

#include <string>

#include <gtest/gtest.h>

namespace {

TEST(LPrefixed, PutsLInFrontOfTheLastComponent) {
    struct prefix_case {
        const char* path;
        const char* prefixed;
    };
    // The last separator counts, whichever kind it is, as in the path that mixes both slashes. An
    // empty last component, as in "dir/" or "", becomes a lone l.
    for (auto [path, prefixed] :
         {prefix_case{"./korva.afa", "./lkorva.afa"},
          prefix_case{"C:\\DB\\/korva.afa", "C:\\DB\\/lkorva.afa"}, prefix_case{"a\\b", "a\\lb"},
          prefix_case{"c:x", "c:lx"}, prefix_case{"bare", "lbare"}, prefix_case{"dir/", "dir/l"},
          prefix_case{"", "l"}}) {
        scan_state ss;
        EXPECT_STREQ(l_prefixed(ss, path), prefixed) << path;
    }
}

TEST(EnvGet, UnsetAndEmptyAreAlikeButTheFlagTellsThemApart) {
    testing_util::scoped_env env;
    // -1 is neither answer, so a call that left the flag alone would be noticed.
    int16_t exists = -1;
    env.unset("ATTRCOMP_TEST_VAR");
    EXPECT_EQ(env_get("ATTRCOMP_TEST_VAR", exists), nullptr);
    EXPECT_EQ(exists, 0);
    env.set("ATTRCOMP_TEST_VAR", "");
    EXPECT_EQ(env_get("ATTRCOMP_TEST_VAR", exists), nullptr);
    EXPECT_EQ(exists, 1);
    env.set("ATTRCOMP_TEST_VAR", "x");
    EXPECT_STREQ(env_get("ATTRCOMP_TEST_VAR", exists), "x");
    EXPECT_EQ(exists, 1);
}

TEST(Usage, AMissingProgramNameIsShownAsTheProgramsName) {
    const char* none[] = {nullptr};
    const char* empty[] = {"", nullptr};
    const char* named[] = {"./ac", nullptr};
    struct name_case {
        int argc;
        const char** argv;
        std::string shown;
    };
    // Each argc is below 2, so the run stops at the usage check with status 1, before a dictionary
    // or source is opened. With argc 0 the name must come from the fallback.
    for (const auto& c : {name_case{0, none, "attrcomp"}, name_case{1, empty, "attrcomp"},
                          name_case{1, named, "./ac"}}) {
        ::testing::internal::CaptureStderr();
        int status = testing_util::exit_status_of([&] { attrcomp_main(c.argc, c.argv); });
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  "Invalid usage, use: " + c.shown + " srcfile [errfile]\r\n");
        EXPECT_EQ(status, 1);
        attrcomp_reset();
    }
}

// The whole program twice in one process: the second run must not see the first.
TEST(AttrcompInProcess, ResetLeavesNothingOfTheRunBefore) {
    testing_util::in_scratch_dir scratch;
    testing_util::scoped_env env;
    // Settings from the surrounding environment are cleared before DBPATH is set, so the run finds
    // its dictionary and puts its output in the scratch directory.
    testing_util::clear_program_env(env);
    env.set("DBPATH", scratch.dir().path());
    dictbuild::description d;
    d.records = {"r"};
    d.fields = {{"f", 1, 4, 1}, {"g", 1, 4, 1}};
    dictbuild::write_files(d, scratch.dir().path());
    scratch.dir().write("good", "record-type r\nf: 1-5\nHELP=h\n");
    scratch.dir().write("bad", "record-type r\nf: x\n");
    const char* good[] = {"attrcomp", "good", "errs"};
    const char* bad[] = {"attrcomp", "bad", "errs"};
    auto run = [](const char** argv) {
        int status = testing_util::exit_status_of([&] { attrcomp_main(3, argv); });
        attrcomp_reset();
        return status;
    };
    // The failing run stands between two good ones, so a leftover from either kind of run could
    // show. The last output must equal the first byte for byte.
    EXPECT_EQ(run(good), 0);
    std::string first = scratch.dir().read("lkorva.afa");
    EXPECT_EQ(run(bad), 2);
    EXPECT_EQ(scratch.dir().read("errs"),
              "line 2: A syntax error occurred near the string <f>.\r\n");
    EXPECT_EQ(run(good), 0);
    EXPECT_EQ(scratch.dir().read("lkorva.afa"), first);
    // The failing run left this file behind; the good run after it reopened it, wrote no
    // diagnostic and removed it.
    EXPECT_FALSE(scratch.dir().exists("errs"));
}

} // namespace
