// Linked into every test program: each test's scratch directories are named for the test, in
// a death test's own process too.
#include "testing/scratch.h"

#include <gtest/gtest.h>

namespace {

std::string running_test() {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    return test ? std::string(test->test_suite_name()) + "." + test->name() : std::string();
}

const bool named = (testing_util::current_test_name = running_test, true);

} // namespace
