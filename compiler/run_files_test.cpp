/*
 * Opens an error file and checks that remove_error_file deletes it only while its name still
 * stands for the file that was opened.
 */
#include "compiler/run_files.h"
#include "support/exit.h"
#include "support/files.h"
#include "testing/scratch.h"
#include "testing/system.h"

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

namespace {

struct removal_case {
    const char* what;
    bool replaced; // another file took the name while the compile ran
    bool removed;
};

void expect_removal(const removal_case& c) {
    testing_util::in_scratch_dir scratch;
    host::stream* s = open_error_file("errs");
    ASSERT_NE(s, nullptr) << c.what;
    if (c.replaced) {
        scratch.dir().write("other", "someone else's");
        // The name now has a different identity while the stream stays on the opened file, so
        // remove_error_file closes the stream but leaves the name alone.
        ASSERT_EQ(std::rename("other", "errs"), 0);
    }
    EXPECT_TRUE(remove_error_file()) << c.what;
    EXPECT_EQ(scratch.dir().exists("errs"), !c.removed) << c.what;
    if (c.replaced) {
        EXPECT_EQ(scratch.dir().read("errs"), "someone else's");
    }
    // Takes back the check that open_error_file installed, so that it does not outlive this case.
    set_exit_check(nullptr);
    xcloseall();
}

TEST(ErrorFileRemoval, TheFileOpenedIsRemoved) {
    expect_removal({"the file opened", false, true});
}

TEST(ErrorFileRemoval, AnotherFileUnderItsNameIsNot) {
    if (testing_util::on_windows)
        GTEST_SKIP() << "on Windows no other file can take the name of a file that is open";
    expect_removal({"another file under its name", true, false});
}

} // namespace
