// mkdict as a user runs it: the files it writes are the builder's, and the dictionary module
// loads them.
#include "dictionary/dictionary.h"
#include "support/files.h"
#include "testing/env.h"
#include "testing/exit_trap.h"
#include "testing/process.h"
#include "testing/scratch.h"
#include "testing/system.h"
#include "tools/dictbuilder.h"

#include <string>

#include <gtest/gtest.h>

namespace {

// Runs the mkdict program in a scratch directory and checks its exit status, its exact standard
// error and the files left behind. Expected contents are computed by dictbuild from a description
// filled in by hand, so parsing is compared byte for byte. Two tests also load the result into
// this process through DBPATH, opendb and locnames, query it, and finish with closedb and
// xcloseall because the loaded dictionary is process-wide state. Two parameterized suites cover
// refused descriptions, status 2, and unwritable targets, status 3.
testing_util::run_result mkdict(const testing_util::scratch_dir& dir,
                                std::vector<std::string> args) {
    // The program path has to come first in the argument list. The vector is taken by value, so
    // callers can pass a braced list and it can be changed here.
    args.insert(args.begin(), testing_util::build_path(MKDICT_PATH));
    testing_util::run_options o;
    // Running inside the scratch directory lets tests name desc.txt without a path, and messages
    // then quote just that short name.
    o.cwd = dir.path();
    return testing_util::run(args, o);
}

TEST(Mkdict, WritesTheDescribedFiles) {
    testing_util::scratch_dir dir;
    dir.mkdir("db");
    // The text deliberately mixes a CRLF line, a whole-line comment, a comment after a statement
    // and a blank line, so all of these must be accepted without a word on standard error.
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

    // The same content as the text above, entered by hand. The marks 1 and 0 of a upasswd line
    // become true and false, and 100000 is a value that would not fit a 16-bit list.
    dictbuild::description d;
    d.records = {"cust", "order"};
    d.fields = {{"name", 1, 30, 5}, {"qty", 2, 4, 1}, {"hidden", 1, 4, 100}};
    d.aux_count = 2;
    d.index = dictbuild::index_file{1, {0, 1, -2}, {0, -1, 1}, {7, 8}, {100000}};
    d.upasswd = {dictbuild::upasswd_record(2, true, false),
                 dictbuild::upasswd_record(1, false, true)};
    // These comparisons cover parsing and writing. That the dictionary module can read the format
    // is checked separately by the loading below.
    EXPECT_EQ(dir.read("db/file.db"), dictbuild::database_bytes(d));
    EXPECT_EQ(dir.read("db/field.idx"), dictbuild::index_bytes(*d.index));
    EXPECT_EQ(dir.read("db/upasswd"), dictbuild::upasswd_bytes(*d.upasswd));

    testing_util::scoped_env env;
    testing_util::clear_program_env(env);
    // Set after the clearing, so that the clearing cannot take it away again.
    env.set("DBPATH", dir / "db");
    // The expected -1 stands for a load that ran to its end without exiting. It is an ASSERT
    // because the queries below need the loaded dictionary.
    ASSERT_EQ(testing_util::exit_status_of([] {
                  opendb("file.db", 0);
                  locnames();
              }),
              -1);
    EXPECT_EQ(getrnum("order"), 2);
    // qty is the first field of record 2 but the second of the description, so the answer 2 shows
    // that field numbers run across all record types.
    EXPECT_EQ(getfnum("qty", 2), 2);
    // The field is in the file, yet the lookup by name gives -1 for this field of type code 100.
    EXPECT_EQ(getfnum("hidden", 1), -1);
    EXPECT_EQ(index_count(1), 1);
    EXPECT_EQ(index_count(2), 1);
    // The second upasswd line, "1 0 1", names record 1, hence 1 here. The marks are looked up by
    // record type instead: first_mark(2) comes from "2 1 0" and second_mark(1) from "1 0 1".
    // Listing record 2 first keeps the two kinds of number apart.
    EXPECT_EQ(user_record(2), 1);
    EXPECT_EQ(first_mark(2), 1);
    EXPECT_EQ(second_mark(1), 1);
    closedb();
    xcloseall();
}

// A third argument replaces the default name file.db. Without index or upasswd statements the
// matching files must not appear at all, not even empty.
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

// One refused description. The name becomes part of the test's name, so it must be unique and made
// of letters, digits and underscores. The message starts at the line number, and the test adds the
// program and file name before it and the newline after it.
struct bad_case {
    const char* name;
    std::string description;
    std::string message; // the whole of standard error
};

class MkdictRefuses : public ::testing::TestWithParam<bad_case> {};

TEST_P(MkdictRefuses, ReportsTheLineAndWritesNothing) {
    testing_util::scratch_dir dir;
    dir.write("desc.txt", GetParam().description);
    auto r = mkdict(dir, {"desc.txt", dir.path()});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "mkdict: desc.txt:" + GetParam().message + "\n");
    EXPECT_FALSE(dir.exists("file.db"));
}

// n names of the given length, one statement a line after the first line.
std::string many(const std::string& statement, int n, std::size_t length,
                 const std::string& rest = "") {
    std::string out = "record r\n";
    for (int i = 0; i < n; ++i) {
        std::string name = std::to_string(i);
        // Padding on the left keeps names distinct: 7 at length 16 becomes fifteen n's and a 7.
        // The length must be at least the number of digits, or the unsigned subtraction wraps
        // around.
        name.insert(0, length - name.size(), 'n');
        out.append(statement).append(" ").append(name).append(rest).append("\n");
    }
    return out;
}

// The text must bring its own separator, as " 0" does for a list of keys.
std::string repeated(const std::string& text, int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += text;
    return out;
}

// Faulty statements often follow valid ones, so that the reported line is tested too; in
// record_not_described the blank line counts, which gives 4. The size cases go just past a limit,
// such as 32768 keys entries against 32767.
INSTANTIATE_TEST_SUITE_P(
    Mkdict, MkdictRefuses,
    ::testing::Values(
        bad_case{"unknown_statement", "record a\nrecrod b\n", "2: unknown statement: recrod"},
        bad_case{"not_a_number", "field a 1 x 5\n", "1: not a 16-bit number: x"},
        bad_case{"number_too_large", "record a\nfield a 1 4 40000\n",
                 "2: not a 16-bit number: 40000"},
        bad_case{"words_missing", "field a 1 5\n", "1: field takes 4 word(s), not 3"},
        bad_case{"list_before_index", "keys 1 2\n", "1: keys before any index line"},
        bad_case{"mark", "record a\nupasswd 1 2 0\n", "2: a mark is 0 or 1, not 2"},
        bad_case{"aux_count", "aux 40000\n", "1: aux takes a count from 0 to 32767, not 40000"},
        bad_case{"aux_negative", "aux -1\n", "1: aux takes a count from 0 to 32767, not -1"},
        bad_case{"record_not_described", "record a\nfield x 1 4 1\n\nfield y 2 4 1\n",
                 "4: field y belongs to record type 2, but the description has only 1"},
        bad_case{"record_zero", "record a\nfield x 0 4 1\n",
                 "2: record number 0 names no record type"},
        bad_case{"type_code_9", "record a\nfield x 1 4 9\n",
                 "2: unknown type code 9; the codes are 1 to 8, and 100"},
        bad_case{"type_code_0", "record a\nfield x 1 4 0\n",
                 "2: unknown type code 0; the codes are 1 to 8, and 100"},
        bad_case{"length_0", "record a\nfield x 1 0 1\n",
                 "2: the length of field x is 0, not 1 or more"},
        bad_case{"length_negative", "record a\nfield x 1 -4 5\n",
                 "2: the length of field x is -4, not 1 or more"},
        bad_case{"field_name_of_45", "record a\nfield " + std::string(45, 'f') + " 1 4 1\n",
                 "2: the field name " + std::string(45, 'f') +
                     " has 45 characters, more than its 44-byte slot holds"},
        bad_case{"record_name_of_17", "record " + std::string(17, 'r') + "\n",
                 "1: the record-type name " + std::string(17, 'r') +
                     " has 17 characters, more than its 16-byte slot holds"},
        // 728 names of 44 characters and their NULs take 32760 bytes, one more 32805.
        bad_case{"field_names_past_sf", many("field", 729, 44, " 1 4 1"),
                 "730: the field names take 32805 bytes with their NULs; the word SF holds at "
                 "most 32767"},
        // The first record type's 2 bytes and 1927 of 17 take 32761, one more 32778.
        bad_case{"record_names_past_sr", many("record", 1928, 16),
                 "1929: the record-type names take 32778 bytes with their NULs; the word SR "
                 "holds at most 32767"},
        bad_case{"key_list_past_its_word", "index 1\nkeys" + repeated(" 0", 32768) + "\n",
                 "2: more than 32767 keys entries; the count in the header of field.idx is a "
                 "16-bit word"}),
    [](const auto& p) { return p.param.name; });

// The largest input that must still pass. Fields take 728 * 45 + 7 = 32767 bytes, and record types
// 2 + 1927 * 17 + 6 = 32767.
TEST(Mkdict, NameAreasOfExactly32767BytesAreWritten) {
    testing_util::scratch_dir dir;
    // 728 field names of 44 characters and one of 6, with their NULs; the record-type names
    // likewise, after the first one's 2 bytes: 1927 of 16 characters and one of 5.
    std::string description = many("field", 728, 44, " 1 4 1") + "field six666 1 4 1\n";
    for (int i = 0; i < 1927; ++i)
        description +=
            "record " + std::string(16 - std::to_string(i).size(), 'r') + std::to_string(i) + "\n";
    description += "record five5\n";
    dir.write("desc.txt", description);
    auto r = mkdict(dir, {"desc.txt", dir.path()});
    ASSERT_EQ(r.status, 0) << r.err;

    testing_util::scoped_env env;
    testing_util::clear_program_env(env);
    env.set("DBPATH", dir.path());
    ASSERT_EQ(testing_util::exit_status_of([] {
                  opendb("file.db", 0);
                  locnames();
              }),
              -1);
    // 728 + 1 fields and 1 + 1927 + 1 record types. The two lookups ask for the last name of each
    // area, so they succeed only if the names are readable right to the end.
    EXPECT_EQ(field_count(), 729);
    EXPECT_EQ(record_count(), 1929);
    EXPECT_EQ(getrnum("five5"), 1929);
    EXPECT_EQ(getfnum("six666", 1), 729);
    closedb();
    xcloseall();
}

// Field x names record type 2 before the second record statement, so whether a record type exists
// can only be judged once the whole description is read.
TEST(Mkdict, AFieldMayComeBeforeItsRecordType) {
    testing_util::scratch_dir dir;
    dir.write("desc.txt", "record a\nfield x 2 4 1\nrecord b\n");
    EXPECT_EQ(mkdict(dir, {"desc.txt", dir.path()}).status, 0);
    EXPECT_TRUE(dir.exists("file.db"));
}

TEST(Mkdict, Usage) {
    testing_util::scratch_dir dir;
    // The accepted counts are two and three arguments, so one and four are tried. The first list
    // spells out its type because the element type is deduced from it.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"only-one"}, {"a", "b", "c", "d"}}) {
        auto r = mkdict(dir, args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "mkdict: wrong arguments\n"
                         "usage: mkdict DESCRIPTION DIRECTORY [DBNAME]\n"
                         "Exit status: 0 written, 1 wrong arguments or the description cannot be "
                         "read, 2 an error\n"
                         "in the description, 3 a file or the directory cannot be written.\n");
    }
    // An unreadable description shares status 1 with wrong arguments, but prints no usage text.
    auto r = mkdict(dir, {"missing.txt", dir.path()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "mkdict: cannot read missing.txt: No such file or directory\n");
}

// Neither new nor new/db exists beforehand, so both levels have to be created.
TEST(Mkdict, AMissingDirectoryIsCreated) {
    testing_util::scratch_dir dir;
    dir.write("desc.txt", "record a\n");
    auto r = mkdict(dir, {"desc.txt", dir / "new/db"});
    ASSERT_EQ(r.status, 0) << r.err;
    dictbuild::description d;
    d.records = {"a"};
    EXPECT_EQ(dir.read("new/db/file.db"), dictbuild::database_bytes(d));
}

// One target that cannot be written. An empty db_name means that the third argument is left out,
// and dir must not be empty because its first character is examined.
struct unwritable_case {
    const char* name;
    std::string dir, db_name; // relative to the scratch directory unless absolute
    std::string message;      // DIR stands for the scratch directory
};

class MkdictCannotWrite : public ::testing::TestWithParam<unwritable_case> {};

TEST_P(MkdictCannotWrite, SaysWhyWithStatus3) {
    const unwritable_case& c = GetParam();
    if (testing_util::on_windows && c.dir == "/dev")
        GTEST_SKIP() << "Windows has no device that is always full";
    testing_util::scratch_dir dir;
    dir.write("desc.txt", "record a\n");
    // These are the obstacles: a plain file where a parent directory is needed, and a directory
    // occupying the default database name.
    dir.write("plain", "");
    dir.mkdir("sub");
    dir.mkdir("sub/file.db");
    std::vector<std::string> args{"desc.txt", c.dir[0] == '/' ? c.dir : dir / c.dir};
    if (!c.db_name.empty()) args.push_back(c.db_name);
    auto r = mkdict(dir, args);
    EXPECT_EQ(r.status, 3);
    std::string expected = c.message;
    // The scratch path is known only at run time, so it is filled in here. Just the first DIR is
    // replaced, and the /dev/full message has none.
    if (auto at = expected.find("DIR"); at != std::string::npos)
        expected.replace(at, 3, dir.path());
    EXPECT_EQ(r.err, "mkdict: " + expected + "\n");
}

// /dev/full can be opened but refuses written data, so that case needs the write itself to be
// checked. The other two fail earlier, at opening the file and at creating the directory.
INSTANTIATE_TEST_SUITE_P(
    Mkdict, MkdictCannotWrite,
    ::testing::Values(unwritable_case{"full_device", "/dev", "full",
                                      "cannot write /dev/full: No space left on device"},
                      unwritable_case{"database_name_is_a_directory", "sub", "",
                                      "cannot write DIR/sub/file.db: Is a directory"},
                      unwritable_case{"directory_is_a_file", "plain/db", "",
                                      "cannot create the directory DIR/plain/db: Not a directory"}),
    [](const auto& p) { return p.param.name; });

} // namespace
