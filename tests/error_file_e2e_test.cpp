// The error file: refused when it names a file of the run, removed after a clean compile only
// when it is still the plain file that was opened, and every failure to write it reported.
#include "testing/system.h"
#include "tests/compile_session.h"

#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <map>
#include <sys/stat.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <gtest/gtest.h>

namespace {

using e2e::compile_session;
namespace fs = std::filesystem;

using e2e::good_source;

// Everything under the directory: each entry's kind, and a file's size and the hash of its
// bytes, a link's target.
std::map<std::string, std::string> snapshot(const std::string& root) {
    std::map<std::string, std::string> entries;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it) {
        const std::string name = it->path().lexically_relative(root).string();
        // Links are tested first because is_directory and is_regular_file follow them. The
        // iterator does not descend through a link to a directory, so the files behind it are not
        // listed twice.
        if (it->is_symlink()) {
            entries[name] = "link to " + fs::read_symlink(it->path()).string();
        } else if (it->is_directory()) {
            entries[name] = "directory";
        } else if (it->is_regular_file()) {
            const std::string bytes = testing_util::read_file(it->path().string());
            entries[name] = "file of " + std::to_string(bytes.size()) + " bytes, hash " +
                            std::to_string(std::hash<std::string>{}(bytes));
        } else {
            // A FIFO or a device lands here unopened; reading a FIFO could block the test.
            entries[name] = "other";
        }
    }
    return entries;
}

// One error file name that must be refused. errfile goes to the program as written and is repeated
// that way in the message; an empty prepare means the sound dictionary and source are enough.
struct refusal_case {
    const char* what;
    std::string errfile;
    std::function<void(compile_session&)> prepare;
};

// A relative target is stored as written and resolved from the link's directory. The links made
// here lie at the scratch root, so "db/lkorva.afa" leads to that path below it.
void link_to(const compile_session& s, const std::string& target, const std::string& name) {
    fs::create_symlink(target, s.dir / name);
}

void expect_refused(const std::vector<refusal_case>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        compile_session s;
        s.write_dictionary();
        s.dir.write("src.atr", good_source);
        if (c.prepare) c.prepare(s);
        // Taken after prepare and just before the run, so that equality afterwards covers contents
        // as well as names: a source cut to nothing, a compiled file created early or a left-over
        // temporary file would each show.
        const auto before = snapshot(s.dir.path());
        auto r = s.attrcomp_run({"src.atr", c.errfile});
        EXPECT_EQ(r.status, 3);
        EXPECT_EQ(r.err, "Cannot open the " + c.errfile + " file for output\r\n");
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(snapshot(s.dir.path()), before);
    }
}

TEST(ErrorFile, NamingAFileOfTheRunIsRefusedWithEveryFileAsItWas) {
    // Neither the text of a path nor the identity of a file settles all these cases. A hard link
    // shares no text with the name it aliases, while a file that does not exist yet has no
    // identity to compare, so "./db/../db/lkorva.afa" has to be recognised by where it leads.
    expect_refused({
        {"the source", "src.atr", {}},
        {"the source by another path", "./db/../src.atr", {}},
        {"the source through a hard link", "alias",
         [](compile_session& s) { fs::create_hard_link(s.dir / "src.atr", s.dir / "alias"); }},
        {"the database file", "db/file.db", {}},
        {"the database file in the current directory, after the one in DBPATH", "file.db",
         [](compile_session& s) { s.dir.write("file.db", "another database"); }},
        {"the database file DBNAME names", "db/shop.db",
         [](compile_session& s) {
             s.dir.write("db/shop.db", s.dir.read("db/file.db"));
             s.env["DBNAME"] = "shop.db";
         }},
        {"the index", "db/field.idx", [](compile_session& s) { s.dir.write("db/field.idx", "x"); }},
        {"the user file", "db/upasswd", [](compile_session& s) { s.dir.write("db/upasswd", "x"); }},
        {"the error log", "db/errlog", [](compile_session& s) { s.dir.write("db/errlog", "x"); }},
        {"the error log in the current directory", "errlog",
         [](compile_session& s) { s.dir.write("errlog", "x"); }},
        {"the catalogue", "home/korva.msg",
         [](compile_session& s) {
             s.dir.mkdir("home");
             s.dir.write("home/korva.msg", "3 :three\n");
             // This variable names the directory of the catalogue, which makes home/korva.msg a
             // file of the run.
             s.env["KORVA"] = s.dir / "home";
         }},
        {"the compiled file", "db/lkorva.afa",
         [](compile_session& s) { s.dir.write("db/lkorva.afa", "EARLIER"); }},
        {"the compiled file through a hard link", "alias",
         [](compile_session& s) {
             s.dir.write("db/lkorva.afa", "EARLIER");
             fs::create_hard_link(s.dir / "db/lkorva.afa", s.dir / "alias");
         }},
        {"the compiled file before there is one", "db/lkorva.afa", {}},
        {"the compiled file before there is one, by another path", "./db/../db/lkorva.afa", {}},
        {"the compiled file in the current directory when DBPATH is empty", "lkorva.afa",
         [](compile_session& s) {
             s.dir.write("file.db", s.dir.read("db/file.db"));
             s.env["DBPATH"] = "";
         }},
        {"a source that does not exist yet", "src.atr",
         [](compile_session& s) { fs::remove(s.dir / "src.atr"); }},
    });
}

TEST(ErrorFile, NamingAFileOfTheRunThroughASymbolicLinkIsRefused) {
    if (testing_util::on_windows)
        GTEST_SKIP() << "on Windows links are not followed, and making one takes a privilege";
    // Links to a compiled file that is not there yet dangle, and opening one for writing would
    // create the file at its target. The name therefore has to be followed through the link, or
    // through the link to its directory, before the error file is opened.
    expect_refused({
        {"the source through a symbolic link", "alias",
         [](compile_session& s) { link_to(s, "src.atr", "alias"); }},
        {"the compiled file before there is one, through a link to it", "alias",
         [](compile_session& s) { link_to(s, "db/lkorva.afa", "alias"); }},
        {"the compiled file before there is one, through a link to its directory",
         "dblink/lkorva.afa", [](compile_session& s) { link_to(s, "db", "dblink"); }},
    });
}

TEST(ErrorFile, NamingAFileOfTheRunInAnotherCaseIsRefused) {
    if (!testing_util::on_windows) GTEST_SKIP() << "POSIX names tell upper from lower case";
    // Windows names ignore case and take either slash, so these are spelled unlike the files of
    // the run and still name them.
    expect_refused({
        {"the source", "SRC.ATR", {}},
        {"the database file", "DB\\File.Db", {}},
        {"the compiled file before there is one", "db/LKORVA.AFA", {}},
    });
}

TEST(ErrorFile, NamesBesideTheFilesOfTheRunAreTaken) {
    // These names contain the name of a file of the run, or are contained in one, without being
    // it: a comparison by prefix or suffix would refuse them wrongly.
    std::vector<std::string> names{"db/korva.afa", "db/lkorva.afa.old", "src.atr.err",
                                   "db/file.db.err"};
    // On Windows, as on DOS, this is the compiled file's name.
    if (!testing_util::on_windows) names.push_back("db/LKORVA.AFA");
    for (const std::string& errfile : names) {
        SCOPED_TRACE(errfile);
        compile_session s;
        auto r = s.compile(good_source, errfile);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_FALSE(s.dir.exists(errfile));
        EXPECT_TRUE(s.has_output());
    }
}

TEST(ErrorFile, OnlyThePlainFileOpenedIsRemovedAfterACleanCompile) {
    if (testing_util::on_windows)
        GTEST_SKIP() << "FIFOs, links to devices and /dev/null exist on POSIX only";
#ifndef _WIN32
    struct kept_case {
        const char* what;
        std::string errfile;
        std::function<void(compile_session&)> prepare;
    };
    std::vector<kept_case> cases{
        {"a link to the null device", "null",
         [](compile_session& s) { fs::create_symlink("/dev/null", s.dir / "null"); }},
        {"a FIFO", "fifo", {}}, // made below, with a reader
        {"a link to a FIFO", "to_fifo",
         [](compile_session& s) { fs::create_symlink("fifo", s.dir / "to_fifo"); }},
    };
    // The null device itself would be deleted by a fault here when the tests run as root.
    if (::geteuid() != 0) cases.push_back({"the null device", "/dev/null", {}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        compile_session s;
        ASSERT_EQ(::mkfifo((s.dir / "fifo").c_str(), 0666), 0);
        // A reader, so that the compiler's open for writing does not wait for one.
        int reader = ::open((s.dir / "fifo").c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(reader, 0);
        s.write_dictionary();
        s.dir.write("src.atr", good_source);
        if (c.prepare) c.prepare(s);
        const auto before = snapshot(s.dir.path());
        auto r = s.attrcomp_run({"src.atr", c.errfile});
        ::close(reader);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(s.has_output());
        auto after = snapshot(s.dir.path());
        // The compiled file is the one entry a clean compile may add; with it gone the rest must
        // match, including the link or FIFO named as the error file.
        after.erase("db/lkorva.afa");
        EXPECT_EQ(after, before);
        EXPECT_TRUE(fs::exists("/dev/null"));
    }
#endif
}

TEST(ErrorFile, DiagnosticsThatCannotBeWrittenEndWithStatus3) {
    if (testing_util::on_windows) GTEST_SKIP() << "Windows has no device that is always full";
    struct full_case {
        const char* what;
        std::string source; // empty: no source at all
        int status_before;  // what the run would have ended with
    };
    // The same unknown line ends with status 2 when a newline follows it and with 1 when it is the
    // last line without one; the third case has no source file.
    for (const auto& c : {full_case{"diagnostics", "record-type cust\nbogus\n", 2},
                          full_case{"a diagnostic on the last line", "record-type cust\nbogus", 1},
                          full_case{"a source that cannot be opened", "", 2}}) {
        SCOPED_TRACE(c.what);
        compile_session s;
        s.dir.write("db/lkorva.afa", "EARLIER");
        s.write_dictionary();
        if (!c.source.empty()) s.dir.write("src.atr", c.source);
        // Opening /dev/full succeeds and a write to it fails for lack of space, so the failure
        // appears when the diagnostics are written out, not at the open.
        fs::create_symlink("/dev/full", s.dir / "full");
        auto r = s.attrcomp_run({"src.atr", "full"});
        // Status 3 takes the place of the 2 or 1 the diagnostics alone would give, and the message
        // goes to stderr because the error file cannot take it.
        EXPECT_EQ(r.status, 3);
        EXPECT_EQ(r.err, "An output error occurred while writing full\r\n");
        EXPECT_EQ(s.dir.read("db/lkorva.afa"), "EARLIER");
        // Where the diagnostics can be written, the same run ends as it always did.
        r = s.attrcomp_run({"src.atr", "errs"});
        EXPECT_EQ(r.status, c.status_before);
        EXPECT_NE(s.dir.read("errs"), "");
    }
}

// Devices are named through links in the scratch directory: a fault that removed the error
// file would remove only the link, also when the tests run as root.
TEST(ErrorFile, ACleanCompileWritesNothingIntoAFullErrorFile) {
    if (testing_util::on_windows) GTEST_SKIP() << "Windows has no device that is always full";
    compile_session s;
    fs::create_symlink("/dev/full", s.dir / "full");
    auto r = s.compile(good_source, "full");
    // A failed write would give status 3 here. A clean compile has nothing to report, so the full
    // device goes unnoticed, and the link stays because it does not lead to a plain file.
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(s.has_output());
    EXPECT_TRUE(fs::is_symlink(s.dir / "full"));
}

// A pipe whose reader has gone fails the write instead of ending the program by a signal.
TEST(ErrorFile, APipeNobodyReadsIsAFailedWrite) {
    if (testing_util::on_windows)
        GTEST_SKIP() << "/dev/stdout, which names a handle, is POSIX only";
    compile_session s;
    fs::create_symlink("/dev/stdout", s.dir / "stdout");
    testing_util::run_options o;
    // The link leads to the program's own standard output, here a pipe without a reader. SIGPIPE
    // would by default kill the process, so an ordinary exit with status 3 requires that signal to
    // be ignored, blocked or handled.
    o.stdout_unread = true;
    auto r = s.compile("record-type cust\nbogus\n", "stdout", o);
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, "An output error occurred while writing stdout\r\n");
}

} // namespace
