// mkdict as a user runs it: the files it writes are the builder's, and the dictionary module
// loads them.
#include "dictionary/dictionary.h"
#include "support/files.h"
#include "testing/env.h"
#include "testing/exit_trap.h"
#include "testing/process.h"
#include "testing/scratch.h"
#include "tools/dictbuilder.h"

#include <string>

#include <gtest/gtest.h>

namespace {

testing_util::run_result mkdict(const testing_util::scratch_dir& dir,
                                std::vector<std::string> args) {
    args.insert(args.begin(), testing_util::build_path(MKDICT_PATH));
    testing_util::run_options o;
    o.cwd = dir.path();
    return testing_util::run(args, o);
}

TEST(Mkdict, WritesTheDescribedFiles) {
    testing_util::scratch_dir dir;
    dir.mkdir("db");
    dir.write("desc.txt", "# a small database\r\n"
                          "record cust\n"
                          "record order   # record 2\n"
                          "\n"
                          "field name 1 30 5\n"
                          "field qty 2 4 1\n"
                          "field hidden 1 4 100\n"
                          "aux 2\n"
                          "index 1\n"
                          "keys 0 1 -2\n"
                          "btmapp 0 -1 1\n"
                          "tail 7 8\n"
                          "longs 100000\n"
                          "upasswd 2 1 0\n"
                          "upasswd 1 0 1\n");
    auto r = mkdict(dir, {"desc.txt", "db"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");

    dictbuild::description d;
    d.records = {"cust", "order"};
    d.fields = {{"name", 1, 30, 5}, {"qty", 2, 4, 1}, {"hidden", 1, 4, 100}};
    d.aux_count = 2;
    d.index = dictbuild::index_file{1, {0, 1, -2}, {0, -1, 1}, {7, 8}, {100000}};
    d.upasswd = {dictbuild::upasswd_record(2, true, false),
                 dictbuild::upasswd_record(1, false, true)};
    EXPECT_EQ(dir.read("db/file.db"), dictbuild::database_bytes(d));
    EXPECT_EQ(dir.read("db/field.idx"), dictbuild::index_bytes(*d.index));
    EXPECT_EQ(dir.read("db/upasswd"), dictbuild::upasswd_bytes(*d.upasswd));

    testing_util::scoped_env env;
    testing_util::clear_program_env(env);
    env.set("DBPATH", dir / "db");
    ASSERT_EQ(testing_util::exit_status_of([] {
                  opendb("file.db", 0);
                  locnames();
              }),
              -1);
    EXPECT_EQ(getrnum("order"), 2);
    EXPECT_EQ(getfnum("qty", 2), 2);
    EXPECT_EQ(getfnum("hidden", 1), -1);
    EXPECT_EQ(index_count(1), 1);
    EXPECT_EQ(index_count(2), 1);
    EXPECT_EQ(user_record(2), 1);
    EXPECT_EQ(first_mark(2), 1);
    EXPECT_EQ(second_mark(1), 1);
    closedb();
    xcloseall();
}

TEST(Mkdict, DatabaseNameAndNoOptionalFiles) {
    testing_util::scratch_dir dir;
    dir.write("desc.txt", "record only\n");
    auto r = mkdict(dir, {"desc.txt", dir.path(), "my.db"});
    ASSERT_EQ(r.status, 0) << r.err;
    dictbuild::description d;
    d.records = {"only"};
    EXPECT_EQ(dir.read("my.db"), dictbuild::database_bytes(d));
    EXPECT_FALSE(dir.exists("file.db"));
    EXPECT_FALSE(dir.exists("field.idx"));
    EXPECT_FALSE(dir.exists("upasswd"));
}

struct bad_case {
    std::string description;
    std::string message; // what standard error must hold
};

class MkdictRefuses : public ::testing::TestWithParam<bad_case> {};

TEST_P(MkdictRefuses, ReportsTheLine) {
    testing_util::scratch_dir dir;
    dir.write("desc.txt", GetParam().description);
    auto r = mkdict(dir, {"desc.txt", dir.path()});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(GetParam().message), std::string::npos) << r.err;
    EXPECT_FALSE(dir.exists("file.db"));
}

INSTANTIATE_TEST_SUITE_P(
    Mkdict, MkdictRefuses,
    ::testing::Values(bad_case{"record a\nrecrod b\n", "desc.txt:2: unknown statement: recrod"},
                      bad_case{"field a 1 x 5\n", "desc.txt:1: not a number: x"},
                      bad_case{"field a 1 5\n", "desc.txt:1: field takes 4 word(s), not 3"},
                      bad_case{"keys 1 2\n", "desc.txt:1: keys before any index line"},
                      bad_case{"record a\nupasswd 1 2 0\n", "desc.txt:2: a mark is 0 or 1, not 2"},
                      bad_case{"aux 40000\n", "desc.txt:1: not a number: 40000"}));

TEST(Mkdict, UsageAndUnwritableDirectory) {
    testing_util::scratch_dir dir;
    auto r = mkdict(dir, {"only-one"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("usage: mkdict DESCRIPTION DIRECTORY [DBNAME]"), std::string::npos);
    r = mkdict(dir, {"missing.txt", dir.path()});
    EXPECT_EQ(r.status, 1);
    dir.write("desc.txt", "record a\n");
    r = mkdict(dir, {"desc.txt", dir / "no/such/dir"});
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find("cannot write"), std::string::npos) << r.err;
}

} // namespace
