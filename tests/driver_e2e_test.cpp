// The command line, the error file, the output file and the exit statuses.
#include "testing/system.h"
#include "tests/compile_session.h"

#include <cctype>
#include <filesystem>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

namespace {

using e2e::compile_session;
namespace fs = std::filesystem;

using e2e::bad_diagnostics;
using e2e::bad_source;
using e2e::dictionary_and_output;
using e2e::good_source;

// One or two arguments are accepted; none and three are the nearest counts outside that range. No
// dictionary is written here, so status 1 instead of 99 also shows that the count is judged before
// a dictionary is needed.
TEST(Driver, WrongArgumentCountShowsTheUsage) {
    compile_session s;
    for (const auto& args : std::vector<std::vector<std::string>>{{}, {"a", "b", "c"}}) {
        auto r = s.attrcomp_run(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, e2e::usage_line());
        EXPECT_EQ(r.out, "");
    }
}

TEST(Driver, CleanCompileWritesTheFileAndRemovesTheErrorFile) {
    compile_session s;
    auto r = s.compile(good_source, "errs");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(s.dir.exists("errs"));
    auto f = s.compiled();
    ASSERT_EQ(f.records.size(), 1u);
    EXPECT_EQ(f.records[0].help_msg, "Name of the customer");
}

TEST(Driver, FailedCompileKeepsTheErrorFileAndAnEarlierOutput) {
    compile_session s;
    s.dir.write("db/lkorva.afa", "EARLIER");
    auto r = s.compile(bad_source, "errs");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(s.dir.read("errs"), bad_diagnostics);
    EXPECT_EQ(s.dir.read("db/lkorva.afa"), "EARLIER");
    // No error file this time: the diagnostics that went into "errs", leaving stderr empty, must
    // now reach stderr with the same bytes and the same status.
    r = s.compile(bad_source);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, bad_diagnostics);
}

TEST(Driver, VersionWordWithASecondArgumentIsASourceName) {
    compile_session s;
    s.write_dictionary();
    s.dir.write("-version", good_source);
    auto r = s.attrcomp_run({"-version", "errs"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(s.has_output());
}

TEST(Driver, SourceThatCannotBeOpened) {
    compile_session s;
    s.write_dictionary();
    auto r = s.attrcomp_run({"missing.atr"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "Cannot open missing.atr file for input.\r\n");
    // A directory under the source's name must fail like a missing file, and with an error file
    // named the message goes there instead of to stderr.
    s.dir.mkdir("adir");
    r = s.attrcomp_run({"adir", "errs"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(s.dir.read("errs"), "Cannot open adir file for input.\r\n");
    EXPECT_FALSE(s.has_output());
}

TEST(Driver, ErrorFileThatCannotBeCreated) {
    compile_session s;
    s.dir.mkdir("adir");
    auto r = s.compile(good_source, "adir");
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, "Cannot open the adir file for output\r\n");
    EXPECT_FALSE(s.has_output());
}

// The diagnostics go to the null device: a file named NUL would stay after a failed compile.
TEST(Driver, ErrorFileNulIsTheNullDevice) {
    for (const char* name : {"NUL", "nul"}) {
        SCOPED_TRACE(name);
        compile_session s;
        auto r = s.compile(bad_source, name);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out + r.err, "");
        for (const auto& entry : fs::directory_iterator(s.dir.path())) {
            std::string entry_name = entry.path().filename().string();
            // Folding the name in place catches a left-over file called NUL in upper, lower or
            // mixed case. The cast matters because tolower is undefined for most negative values
            // of char.
            for (char& c : entry_name)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            EXPECT_NE(entry_name, "nul");
        }
    }
#ifndef _WIN32
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
#endif
}

TEST(Driver, OutputDirectoryFromDbpath) {
    struct dbpath_case {
        const char* name;
        std::optional<std::string> dbpath; // relative to the scratch directory; nullopt: unset
        std::string output;                // where lkorva.afa must appear
    };
    // With DBPATH unset or empty, the output belongs in the current directory. A trailing
    // backslash must count as a separator on POSIX as well: "db\" gives db/lkorva.afa, not a file
    // whose name contains the backslash.
    for (const auto& c : std::vector<dbpath_case>{{"unset", std::nullopt, "lkorva.afa"},
                                                  {"empty", "", "lkorva.afa"},
                                                  {"backslash", "db\\", "db/lkorva.afa"}}) {
        compile_session s;
        s.write_dictionary();
        // A copy in the current directory, because without a DBPATH the dictionary has to be found
        // there too.
        s.dir.write("file.db", s.dir.read("db/file.db"));
        if (c.dbpath)
            s.env["DBPATH"] = *c.dbpath;
        else
            s.env.erase("DBPATH");
        s.dir.write("src.atr", good_source);
        auto r = s.attrcomp_run({"src.atr"});
        EXPECT_EQ(r.status, 0) << c.name << r.err;
        EXPECT_TRUE(s.dir.exists(c.output)) << c.name;
    }
}

TEST(Driver, OutputThatCannotBeCreated) {
    compile_session s;
    // A directory of that name cannot be written as a plain file, which forces the failure without
    // relying on permissions, so the test works for root too.
    s.dir.mkdir("db/lkorva.afa");
    auto r = s.compile(good_source);
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, "Cannot open the " + (s.dir / "db") + "/lkorva.afa file for output\r\n");
    EXPECT_TRUE(fs::is_empty(s.dir / "db/lkorva.afa"));
    EXPECT_EQ(s.db_entries(), dictionary_and_output) << "nothing but file.db and the directory";
}

TEST(Driver, OutputIntoAMissingDirectory) {
    compile_session s;
    s.write_dictionary();
    // DBPATH will name a directory that does not exist, so the dictionary has to be found in the
    // current directory. Without this copy the run would end with 99 before it came to the output.
    s.dir.write("file.db", s.dir.read("db/file.db"));
    s.env["DBPATH"] = s.dir / "nosuch";
    s.dir.write("src.atr", good_source);
    auto r = s.attrcomp_run({"src.atr", "errs"});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(s.dir.read("errs"),
              "Cannot open the " + (s.dir / "nosuch") + "/lkorva.afa file for output\r\n");
}

TEST(Driver, TwoRunsGiveTheSameBytes) {
    compile_session s;
    const std::string source = "record-type cust\nname:\nHELP=h\nFYI='f'\nERROR='e'\n"
                               "record-type order\nqty:\nHELP=q\n";
    ASSERT_EQ(s.compile(source).status, 0);
    std::string first = s.dir.read("db/lkorva.afa");
    ASSERT_EQ(s.compile(source).status, 0);
    EXPECT_EQ(s.dir.read("db/lkorva.afa"), first);
}

TEST(Driver, SymbolicLinkStaysALinkAndPermissionsAreKept) {
    if (testing_util::on_windows)
        GTEST_SKIP() << "on Windows links are not followed and files have no permission bits";
    compile_session s;
    s.dir.write("db/real.afa", "OLD");
    // 0640 is owner read and write (0600) plus group read (0040). Under a umask of 022 a newly
    // created file would get 0644, so a lost mode shows up there.
    fs::permissions(s.dir / "db/real.afa", fs::perms(0640));
    fs::create_symlink("real.afa", s.dir / "db/lkorva.afa");
    ASSERT_EQ(s.compile(good_source).status, 0);
    EXPECT_TRUE(fs::is_symlink(s.dir / "db/lkorva.afa"));
    EXPECT_NE(s.dir.read("db/real.afa"), "OLD");
    EXPECT_EQ(fs::status(s.dir / "db/real.afa").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST(Driver, NewOutputGetsTheUsualPermissions) {
    if (testing_util::on_windows) GTEST_SKIP() << "Windows has no permission bits and no umask";
#ifndef _WIN32
    compile_session s;
    ASSERT_EQ(s.compile(good_source).status, 0);
    // The umask can be read only by setting it, so it is set to 0 and put back at once. The
    // compiler inherited the same mask; with 022 the expected mode is 0666 & ~022 = 0644.
    mode_t mask = ::umask(0);
    ::umask(mask);
    auto perms = fs::status(s.afa_path()).permissions() & fs::perms::all;
    EXPECT_EQ(static_cast<mode_t>(perms), 0666 & ~mask);
#endif
}

TEST(Driver, AReadOnlyOutputIsNotReplaced) {
#ifndef _WIN32
    if (::geteuid() == 0) GTEST_SKIP() << "root may write any file, read-only or not";
#endif
    compile_session s;
    s.dir.write("db/lkorva.afa", "EARLIER");
    // Removing write for all three classes leaves the read bits alone. On POSIX, renaming another
    // file over this one needs write permission on the directory only, so a replacement could
    // succeed in spite of these bits; the test requires status 3 instead.
    fs::permissions(s.afa_path(),
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    auto r = s.compile(good_source);
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, "Cannot open the " + (s.dir / "db") + "/lkorva.afa file for output\r\n");
    EXPECT_EQ(s.dir.read("db/lkorva.afa"), "EARLIER");
    EXPECT_EQ(s.db_entries(), dictionary_and_output);
}

TEST(Driver, AReplacedOutputStaysWritable) {
    if (!testing_util::on_windows)
        GTEST_SKIP() << "POSIX permission bits: SymbolicLinkStaysALinkAndPermissionsAreKept";
    compile_session s;
    s.dir.write("db/lkorva.afa", "EARLIER");
    ASSERT_EQ(s.compile(good_source).status, 0);
    EXPECT_NE(s.dir.read("db/lkorva.afa"), "EARLIER");
    EXPECT_NE(fs::status(s.afa_path()).permissions() & fs::perms::owner_write, fs::perms::none);
}

TEST(Driver, CompileWithoutFieldStatementsWritesHeaderAndTable) {
    compile_session s;
    ASSERT_EQ(s.compile("record-type cust\n").status, 0);
    std::string bytes = s.dir.read("db/lkorva.afa");
    // One slot more than there are fields, 4 bytes each, after an 8-byte header: 3 fields would
    // give 4 slots, 16 bytes of table and a file of 24.
    const std::size_t slots = s.dict.fields.size() + 1;
    ASSERT_EQ(bytes.size(), 8 + 4 * slots);
    // The first word holds the size without the header, low byte first. The casts to uint8_t keep
    // a byte above 127 from being sign-extended.
    EXPECT_EQ(static_cast<uint8_t>(bytes[0]) | static_cast<uint8_t>(bytes[1]) << 8, 4 * slots);
    // The explicit length 6 is needed because the literal begins with a zero byte, where the
    // constructor without a length would stop. The bytes are the little-endian words 0, 14 and 3.
    EXPECT_EQ(bytes.substr(2, 6), std::string("\0\0\x0e\0\x03\0", 6));
    EXPECT_EQ(bytes.substr(8), std::string(4 * slots, '\0'));
}

TEST(Driver, TooLargeAnOutputIsRefusedBeforeAnythingIsCreated) {
    compile_session s;
    s.dir.write("db/lkorva.afa", "EARLIER");
    // Twelve fields with three texts of 200 bytes each are 7650 bytes; repeat over record types.
    s.dict.records.clear();
    s.dict.fields.clear();
    std::string source;
    const std::string text(199, 't');
    for (int r = 1; r <= 40; ++r) {
        const std::string rec = std::string("r").append(std::to_string(r));
        s.dict.records.push_back(rec);
        source.append("record-type ").append(rec).append("\n");
        for (int f = 1; f <= 3; ++f) {
            const std::string name = std::string("f").append(std::to_string(f));
            s.dict.fields.push_back({name, static_cast<int16_t>(r), 8, 5});
            source.append(name).append(":\nHELP=").append(text).append("\nFYI='").append(text);
            source.append("'\nERROR='").append(text).append("'\n");
        }
    }
    auto r = s.compile(source, "errs");
    // 120 records of 34 bytes, 121 slots of 4, 360 texts of 200.
    EXPECT_EQ(r.status, 2);
    // 4080 + 484 + 72000 = 76564; the 8-byte header is not counted. The refusal is a diagnostic
    // with status 2, not an output failure with status 3.
    EXPECT_EQ(s.dir.read("errs"),
              "The compiled output would be 76564 bytes long; the limit is 65535\r\n");
    EXPECT_EQ(s.dir.read("db/lkorva.afa"), "EARLIER");
    EXPECT_EQ(s.db_entries(), dictionary_and_output);
}

// Every write of the output fails in turn: the file may grow to n bytes only.
TEST(Driver, WriteFailureAtEveryOffsetLeavesTheEarlierFile) {
    if (testing_util::on_windows)
        GTEST_SKIP() << "Windows has no limit on the size of the files a process writes";
    compile_session s;
    const std::string source = "record-type cust\nname:\nHELP=help\nFYI='fyi'\nERROR='err'\n"
                               "since:\nHELP=when\n";
    ASSERT_EQ(s.compile(source).status, 0);
    const std::size_t size = s.dir.read("db/lkorva.afa").size();
    s.dir.write("db/lkorva.afa", "EARLIER");
    const std::string name = s.dir / "db" + "/lkorva.afa";
    // The last limit tried is size - 1, which cuts off just the final byte; a limit of size would
    // let the compile succeed.
    for (std::size_t limit = 0; limit < size; ++limit) {
        testing_util::run_options o;
        o.file_size_limit = static_cast<long>(limit);
        // No error file is named, since the limit would apply to that file as well.
        auto r = s.compile(source, "", o);
        EXPECT_EQ(r.status, 3) << limit;
        EXPECT_EQ(r.err, "line 7: An error occurred while writing the compiled output file.\r\n"
                         "An output error occurred while writing " +
                             name + "\r\n")
            << limit;
        EXPECT_EQ(s.dir.read("db/lkorva.afa"), "EARLIER") << limit;
        EXPECT_EQ(s.db_entries(), dictionary_and_output) << "no temporary file left at " << limit;
    }
}

// The field count is a 16-bit number: a walk over the fields must end at 32767 too.
TEST(Driver, EveryFieldOfADictionaryOf32767IsWalked) {
    // A 16-bit counter compared with <= 32767 never gets past it: the increment wraps to -32768
    // and the loop runs on. 32766 is the last count without that trap.
    for (int16_t fields : {int16_t{32766}, int16_t{32767}}) {
        compile_session s;
        s.dict = e2e::counted_dictionary(3, fields);
        auto r = s.compile("");
        EXPECT_EQ(r.status, 2) << fields;
        // The sums are 4 * 32767 = 131068 and 4 * 32768 = 131072; fields is promoted to int, so
        // adding 1 to 32767 does not overflow.
        EXPECT_EQ(r.err, "The compiled output would be " + std::to_string(4 * (fields + 1)) +
                             " bytes long; the limit is 65535\r\n")
            << fields;
    }
}

TEST(Driver, MissingDictionaryEndsWith99) {
    compile_session s;
    // A valid source is present, so the missing dictionary is the single cause of the failure, and
    // 99 keeps it apart from a source that cannot be opened, which gives 2.
    s.dir.write("src.atr", good_source);
    auto r = s.attrcomp_run({"src.atr"});
    EXPECT_EQ(r.status, 99);
    EXPECT_EQ(r.err, "\r\n\rMessage number 3.\r\n\rMessage number 5.\r\n\r");
}

} // namespace
