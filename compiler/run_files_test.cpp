#include "compiler/run_files.h"
#include "support/exit.h"
#include "support/files.h"
#include "testing/scratch.h"

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

namespace {

TEST(ErrorFileRemoval, OnlyTheFileThatWasOpenedIsRemoved) {
    struct removal_case {
        const char* what;
        bool replaced; // another file took the name while the compile ran
        bool removed;
    };
    for (const auto& c : {removal_case{"the file opened", false, true},
                          removal_case{"another file under its name", true, false}}) {
        testing_util::in_scratch_dir scratch;
        host::stream* s = open_error_file("errs");
        ASSERT_NE(s, nullptr) << c.what;
        if (c.replaced) {
            scratch.dir().write("other", "someone else's");
            ASSERT_EQ(std::rename("other", "errs"), 0);
        }
        EXPECT_TRUE(remove_error_file()) << c.what;
        EXPECT_EQ(scratch.dir().exists("errs"), !c.removed) << c.what;
        if (c.replaced) {
            EXPECT_EQ(scratch.dir().read("errs"), "someone else's");
        }
        set_exit_check(nullptr);
        xcloseall();
    }
}

} // namespace
