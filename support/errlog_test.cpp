/*
 * Tests the error log, the date text, the wait and the fatal exit, using a scratch directory whose
 * db subdirectory is DBPATH. The log tests compare the file with a pattern built by
 * record_pattern, which leaves only the date open. The handler test passes its findings through
 * two globals that are reset for each case. The death tests at the end run dbherr and pexit in a
 * child process and check the exit status with the output or the file left behind.
 */
#include "support/errlog.h"
#include "support/exit.h"
#include "support/files.h"
#include "support/messages.h"
#include "testing/env.h"
#include "testing/exit_trap.h"
#include "testing/scratch.h"
#include "testing/system.h"

#include <cerrno>
#include <functional>
#include <regex>
#include <string>

#include <gtest/gtest.h>

namespace {

using testing_util::as_captured;
using testing_util::in_scratch_dir;
using testing_util::scoped_env;

class Errlog : public ::testing::Test {
  protected:
    // DBPATH names a subdirectory, so a log there can be told apart from one in the current
    // directory.
    void SetUp() override {
        testing_util::clear_program_env(env);
        dir().mkdir("db");
        env.set("DBPATH", dir() / "db");
    }
    void TearDown() override {
        msgclose();
        xcloseall();
    }
    const testing_util::scratch_dir& dir() { return scratch.dir(); }
    in_scratch_dir scratch;
    scoped_env env;
};

// One record as logerr writes it, the date left as a pattern.
std::string record_pattern(const std::string& caller, const std::string& failing, int status,
                           int error_number, const std::string& notes) {
    // Escapes the characters that have a meaning in a regular expression, so that "$" and "." in
    // the notes match only themselves.
    auto quote = [](const std::string& s) {
        return std::regex_replace(s, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
    };
    return "\r\n\\*\\*\\*\r\n\r\n"
           "(Sun|Mon|Tue|Wed|Thu|Fri|Sat) (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
           "[0-3][0-9] [0-2][0-9]:[0-5][0-9]:[0-6][0-9] [0-9]{4}\r\n\r\n"
           "Program: unknown       \r\n"
           "Calling function: " +
           quote(caller) + "\r\nOffending function: " + quote(failing) +
           "\r\n  Status: " + std::to_string(status) +
           "\r\nErrno: " + std::to_string(error_number) + "\r\nNotes: " + quote(notes) + "\r\n";
}

TEST_F(Errlog, RecordIsAppendedToTheLogInDbpath) {
    dir().write("db/errlog", "earlier\r\n");
    logerr("rifihdr", "fread", 7, 2, "file: $DBPATH/field.idx.");
    std::string log = dir().read("db/errlog");
    ASSERT_EQ(log.rfind("earlier\r\n", 0), 0u);
    // "earlier\r\n" is 9 characters long; what follows must be exactly one record.
    EXPECT_TRUE(std::regex_match(
        log.substr(9),
        std::regex(record_pattern("rifihdr", "fread", 7, 2, "file: $DBPATH/field.idx."))))
        << log;
}

// The read probe finds the log in the current directory, but the append starts again at DBPATH and
// creates a file there. The log that was found stays empty.
TEST_F(Errlog, LogOnlyInTheCurrentDirectoryGivesANewLogInDbpath) {
    dir().write("errlog", "");
    logerr("dbherr", "x", 0, 0, "n");
    EXPECT_EQ(dir().read("errlog"), "");
    ASSERT_TRUE(dir().exists("db/errlog"));
    EXPECT_TRUE(std::regex_match(dir().read("db/errlog"),
                                 std::regex(record_pattern("dbherr", "x", 0, 0, "n"))));
}

TEST_F(Errlog, NoLogNoRecord) {
    logerr("dbherr", "x", 0, 0, "n");
    EXPECT_FALSE(dir().exists("db/errlog"));
    EXPECT_FALSE(dir().exists("errlog"));
}

TEST(LogDate, TwentyFourCharactersWithATwoDigitDay) {
    char out[25];
    // Months and weekdays count from 0: month 5 is Jun and weekday 1 is Mon, while the 2 between
    // them is the day.
    format_log_date(host::clock_time{1986, 5, 2, 1, 14, 5, 9}, out);
    EXPECT_STREQ(out, "Mon Jun 02 14:05:09 1986");
}

TEST(Waitsec, CountsChangesOfTheSeconds) {
    static int readings;
    readings = 0;
    // Each value is returned three times. The first round takes readings 0 to 3 and ends when the
    // value turns 1; the second starts at reading 4 and ends at reading 6.
    host::seams.clock_seconds = [] { return readings++ / 3; };
    waitsec(2);
    host::seams.clock_seconds = nullptr;
    // 0,0,0 | 1,1,1 | 2: two changes take seven readings.
    EXPECT_EQ(readings, 7);
    // Zero and negative counts never enter the loop, so these calls return without reading the
    // clock.
    waitsec(0);
    waitsec(-1);
}

TEST_F(Errlog, DbherrLogsTheNotesAndEndsWith99) {
    dir().write("db/errlog", "");
    EXPECT_EQ(testing_util::exit_status_of([] { dbherr("Unable to open data base file : x"); }),
              99);
    std::string log = dir().read("db/errlog");
    EXPECT_NE(log.find("Calling function: dbherr\r\n"
                       "Offending function: data dictionary function - see Notes\r\n"
                       "  Status: 0\r\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Notes: Unable to open data base file : x\r\n"), std::string::npos);
}

// What an installed handler was given, as one text.
std::string handled;
// Counts the clock readings, which waitsec would make if dbherr still waited.
int clock_readings;

// Builds its own string at once, because the log texts in the failure point into a local copy in
// dbherr.
void record_failure(const dictionary_failure& f) {
    handled = std::string(f.notes) + "|" + std::to_string(f.error_number) + "|" + f.log_caller +
              "|" + std::to_string(f.log_status) + "|" + f.log_notes;
}

TEST_F(Errlog, AHandlerTakesThePlaceOfTheMessagesAndTheWait) {
    dir().write("db/errlog", "");
    struct cases {
        // A function rather than a direct call, so that the record is made after the handler is
        // installed; logerr keeps none before that.
        std::function<void()> before; // what the dictionary logged before it gave up
        std::string expected;
    };
    // The 2 in both texts is ENOENT, set just before dbherr. The second case logs status 41 and
    // error 5: the 41 reaches the handler, the 5 goes only to the log file.
    for (const auto& c : {
             cases{[] {}, "Unable to open data base file : x|2||0|"},
             cases{[] { logerr("ifimlrd", "fread", 41, 5, "file: $DBPATH/field.idx."); },
                   "Unable to open data base file : x|2|ifimlrd|41|file: $DBPATH/field.idx."},
         }) {
        handled.clear();
        clock_readings = 0;
        // Installing the handler in each round also clears the last record, so no case sees the
        // one before it.
        set_dictionary_failure_handler(record_failure);
        c.before();
        EXPECT_EQ(testing_util::exit_status_of([] {
                      // The clock moves on at every reading, so an unwanted wait would end quickly
                      // and show up in the count.
                      host::seams.clock_seconds = [] { return clock_readings++; };
                      errno = ENOENT;
                      dbherr("Unable to open data base file : x");
                  }),
                  99);
        EXPECT_EQ(handled, c.expected);
        EXPECT_EQ(clock_readings, 0) << "no wait";
    }
    set_dictionary_failure_handler(nullptr);
    // The log records are written as without a handler.
    const std::string log = dir().read("db/errlog");
    EXPECT_NE(log.find("Calling function: ifimlrd\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Notes: Unable to open data base file : x\r\n"), std::string::npos);
}

// The real exit, the real five-second wait and the real standard error.
using ErrlogDeathTest = Errlog;

TEST_F(ErrlogDeathTest, DbherrWithoutCatalogue) {
    // Each "\n\r" that dbherr writes appears as "\r\n\r" in the captured text.
    EXPECT_EXIT(dbherr("notes"), ::testing::ExitedWithCode(99),
                as_captured("^\r\n\rMessage number 3\\.\r\n\rMessage number 5\\.\r\n\r$"));
}

TEST_F(ErrlogDeathTest, DbherrWithCatalogueShowsTheTextsAsTheyStand) {
    // The texts hold %s and %d to show that dbherr prints them as plain strings, not as formats
    // that would need arguments.
    dir().write("korva.msg", "3 :Data dictionary %s error\n5 :Call your %d administrator\n");
    env.set("KORVA", dir().path());
    EXPECT_EXIT(
        dbherr("notes"), ::testing::ExitedWithCode(99),
        as_captured("^\r\n\rData dictionary %s error\r\n\rCall your %d administrator\r\n\r$"));
}

TEST_F(ErrlogDeathTest, AHandlerSaysWhatItWillAndNothingElse) {
    set_dictionary_failure_handler([](const dictionary_failure& f) {
        host::puts(f.notes, host::std_err());
        // dbherr flushes standard error only on the path without a handler, so the handler does it
        // here.
        host::fflush(host::std_err());
    });
    EXPECT_EXIT(dbherr("notes"), ::testing::ExitedWithCode(99), "^notes$");
    // The handler was installed in the parent process too, and would otherwise stay for later
    // tests.
    set_dictionary_failure_handler(nullptr);
}

TEST_F(ErrlogDeathTest, PexitWritesOutARegisteredFile) {
    EXPECT_EXIT(
        {
            host::stream* s = xfopen("out", "w", OPN_BINARY);
            host::puts("buffered", s);
            pexit(7);
        },
        ::testing::ExitedWithCode(7), "");
    EXPECT_EQ(dir().read("out"), "buffered");
}

} // namespace
