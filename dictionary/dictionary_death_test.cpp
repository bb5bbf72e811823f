// The fatal paths as real processes: the real exit, the real five-second wait of dbherr and
// the real standard error. Each run checks several things, as each one costs that wait.
#include "dictionary/dictionary.h"
#include "dictionary/test_fixture.h"
#include "testing/system.h"

#include <chrono>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

namespace {

using DictionaryDeathTest = dicttest::Dictionary;

// The pattern is anchored at both ends, so extra text on standard error fails the match.
const std::string catalogue_messages =
    testing_util::as_captured("^\r\n\rMessage number 3\\.\r\n\rMessage number 5\\.\r\n\r$");

TEST_F(DictionaryDeathTest, NoDatabaseFile) {
    // The clock runs in the parent. EXPECT_EXIT returns once the child has ended, so the
    // difference includes the child's wait; four seconds leaves a margin below the five.
    auto start = std::chrono::steady_clock::now();
    EXPECT_EXIT(opendb("file.db", 0), ::testing::ExitedWithCode(99), catalogue_messages);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
    auto records = log();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].caller, "dbherr");
    EXPECT_EQ(records[0].failing, "data dictionary function - see Notes");
    EXPECT_EQ(records[0].notes, "Unable to open data base file : file.db");
}

TEST_F(DictionaryDeathTest, InvalidIndexLeavesTwoRecords) {
    dictbuild::description d;
    d.records = {"r"};
    d.fields = {{"a", 1, 1, 1}, {"b", 1, 1, 1}};
    // B = 2: map entry 1 is empty, entry 2 names key word 1, which is 0.
    d.index = dictbuild::index_file{3, {5, 0}, {-1, 0}, {}, {}};
    write(d);
    EXPECT_EXIT(
        {
            opendb("file.db", 0);
            locnames();
        },
        ::testing::ExitedWithCode(99), catalogue_messages);
    auto records = log();
    ASSERT_EQ(records.size(), 2u);
    // recbtcnt logs the faulty map entry first, then dbherr adds its own record while ending the
    // program. The status column carries the header's status, 3, and the error number column
    // carries the map's count B, 2.
    EXPECT_EQ(records[0].caller, "recbtcnt");
    EXPECT_EQ(records[0].failing, "");
    EXPECT_EQ(records[0].status, "3");
    EXPECT_EQ(records[0].error_number, "2");
    EXPECT_EQ(records[0].notes, "btmpndx = 2, btmapp[btmpndx] = 0, fld = 0.");
    EXPECT_EQ(records[1].notes, "The (B-tree) indexed fields index, field.idx, is invalid.");
}

TEST_F(DictionaryDeathTest, SlotStreamThatCannotBeOpenedEndsWithStatus1) {
    if (testing_util::on_windows) GTEST_SKIP() << "Windows does not remove a file that is open";
    write(dictbuild::description{{"r"}, {{"a", 1, 1, 1}}, 0, std::nullopt, std::nullopt});
    // opendb already holds the file open, but the first name lookup opens it a second time and
    // finds it gone. That failure ends with status 1 and its own message instead of going through
    // dbherr, so the log stays empty.
    EXPECT_EXIT(
        {
            opendb("file.db", 0);
            locnames();
            std::remove((db() + "/file.db").c_str());
            getfnum("a", 1);
        },
        ::testing::ExitedWithCode(1), "^rlfname - unable to open file\\.db\r\n$");
    EXPECT_TRUE(log().empty());
}

} // namespace
