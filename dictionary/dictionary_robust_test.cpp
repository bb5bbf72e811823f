// Damaged dictionary files, swept byte by byte: every outcome is a clean load or the end
// through dbherr (status 99), never a crash or a read outside the tables.
#include "dictionary/dictionary.h"
#include "dictionary/test_fixture.h"
#include "support/host.h"

#include <set>
#include <string>

#include <gtest/gtest.h>

namespace {

using dicttest::Dictionary;
using testing_util::exit_status_of;

dictbuild::description sample() {
    dictbuild::description d;
    d.records = {"cust", "order"};
    d.fields = {{"name", 1, 30, 5}, {"qty", 2, 4, 1}, {"custno", 1, 6, 2}, {"total", 2, 12, 6}};
    d.aux_count = 1;
    d.index = dictbuild::index_file{1, {0, 1, -3, 4}, {0, -1, 1, 2}, {9}, {123456, -1}};
    d.upasswd = {dictbuild::upasswd_record(1, true, false),
                 dictbuild::upasswd_record(3, true, true)};
    return d;
}

class Robustness : public Dictionary {
  protected:
    // opendb and every kind of lookup; the exit status, or -1 when all of them returned. The
    // answers of a clean run must stay within their ranges.
    int run_all() {
        int status = exit_status_of([] {
            opendb("file.db", 0);
            locnames();
            for (const char* r : {"cust", "order", "none"}) {
                int16_t n = getrnum(r);
                EXPECT_GE(n, 0);
                for (int rec = 0; rec <= record_count() + 1 && rec <= 4; ++rec)
                    for (const char* f : {"name", "qty", "custno", "total", "none"}) {
                        int16_t fn = getfnum(f, static_cast<int16_t>(rec));
                        EXPECT_TRUE(fn == -1 || (fn >= 1 && fn <= field_count())) << fn;
                    }
            }
            for (int r = 0; r <= record_count() + 1 && r <= 4; ++r) {
                auto rec = static_cast<int16_t>(r);
                EXPECT_GE(index_count(rec), 0);
                EXPECT_TRUE(first_mark(rec) == 0 || first_mark(rec) == 1) << first_mark(rec);
            }
        });
        closedb();
        xcloseall();
        return status;
    }
    // Runs every damaged version of one file; the number of runs that ended with 99.
    template <typename Versions>
    int sweep(const std::string& file, const Versions& versions) {
        int failed = 0;
        ::testing::internal::CaptureStderr();
        for (const auto& [label, bytes] : versions) {
            dir().write("db/" + file, bytes);
            int status = run_all();
            EXPECT_TRUE(status == -1 || status == 99) << label << ": status " << status;
            if (status == 99) ++failed;
        }
        std::string err = ::testing::internal::GetCapturedStderr();
        // Every run that ended through dbherr showed its two messages.
        std::size_t shown = 0;
        for (std::size_t at = err.find("Message number 5."); at != std::string::npos;
             at = err.find("Message number 5.", at + 1))
            ++shown;
        EXPECT_EQ(shown, static_cast<std::size_t>(failed));
        return failed;
    }
    void SetUp() override {
        Dictionary::SetUp();
        write(sample());
        std::remove((db() + "/errlog").c_str()); // thousands of records are of no use here
    }
};

using versions = std::vector<std::pair<std::string, std::string>>;

versions cuts(const std::string& bytes) {
    versions v;
    for (std::size_t n = 0; n <= bytes.size(); ++n)
        v.emplace_back("cut at " + std::to_string(n), dictbuild::truncated(bytes, n));
    return v;
}

versions words_set(const std::string& bytes, const std::vector<std::size_t>& offsets,
                   const std::vector<int16_t>& values) {
    versions v;
    for (std::size_t at : offsets)
        for (int16_t value : values)
            v.emplace_back("word at " + std::to_string(at) + " = " + std::to_string(value),
                           dictbuild::with_word(bytes, at, value));
    return v;
}

TEST_F(Robustness, SampleLoadsCleanly) {
    ASSERT_EQ(run_all(), -1);
    ASSERT_EQ(exit_status_of([] { opendb("file.db", 0); }), -1);
    EXPECT_EQ(getfnum("total", 2), 4);
    EXPECT_EQ(index_count(1), 2); // key words 1 and -3 name fields 1 and 3
    EXPECT_EQ(index_count(2), 1); // key word 4
    EXPECT_EQ(user_record(3), 2);
    EXPECT_EQ(second_mark(3), 1);
}

TEST_F(Robustness, DatabaseFileCutAtEveryOffset) {
    const std::string bytes = dictbuild::database_bytes(sample());
    // Every lookup together reads the whole file, the RN area at its end included, so every
    // cut ends the program and only the whole file loads.
    EXPECT_EQ(sweep("file.db", cuts(bytes)), static_cast<int>(bytes.size()));
}

TEST_F(Robustness, DatabaseCountWordsCorrupted) {
    const std::string bytes = dictbuild::database_bytes(sample());
    auto l = dictbuild::layout_of(2, 4, 1);
    const std::vector<int16_t> values{-32768, -1, 0, 1, 2, 3, 5, 100, 32767};
    auto v = words_set(
        bytes, {2, 4, 6, static_cast<std::size_t>(l.Q), static_cast<std::size_t>(l.Q + 2)}, values);
    int failed = sweep("file.db", v);
    EXPECT_GT(failed, 0);
    EXPECT_LT(failed, static_cast<int>(v.size()));
}

TEST_F(Robustness, FieldEntriesCorrupted) {
    const std::string bytes = dictbuild::database_bytes(sample());
    auto l = dictbuild::layout_of(2, 4, 1);
    std::vector<std::size_t> offsets;
    for (int f = 0; f <= 4; ++f)
        for (int w : {0, 3}) // rec and type
            offsets.push_back(static_cast<std::size_t>(l.field_table + 12 * f + 2 * w));
    // A field's rec or type never makes the load fail.
    EXPECT_EQ(sweep("file.db", words_set(bytes, offsets, {-32768, -1, 0, 3, 100, 32767})), 0);
}

TEST_F(Robustness, IndexFileCutAtEveryOffset) {
    const std::string bytes = dictbuild::index_bytes(*sample().index);
    // Status 1: the header and both blocks must be there whole.
    EXPECT_EQ(sweep("field.idx", cuts(bytes)), static_cast<int>(bytes.size()));
}

TEST_F(Robustness, IndexWordsCorrupted) {
    const std::string bytes = dictbuild::index_bytes(*sample().index);
    std::vector<std::size_t> offsets;
    for (std::size_t at = 0; at + 2 <= 12 + 2 * (4 + 4 + 1 + 1); at += 2)
        offsets.push_back(at);
    auto v = words_set(bytes, offsets, {-32768, -2, -1, 0, 1, 3, 4, 5, 32767});
    int failed = sweep("field.idx", v);
    EXPECT_GT(failed, 0);
    EXPECT_LT(failed, static_cast<int>(v.size()));
}

TEST_F(Robustness, UpasswdCutAtEveryOffset) {
    std::string bytes = dictbuild::upasswd_bytes(*sample().upasswd);
    EXPECT_EQ(sweep("upasswd", cuts(bytes)), 0);
}

TEST_F(Robustness, EveryAllocationFailing) {
    // Counts the allocations of a clean run, then makes each of them fail in turn.
    std::set<std::string> notes;
    bool reached_end = false;
    dir().write("db/errlog", "");
    for (long n = 1; n < 200 && !reached_end; ++n) {
        host::seams.fail_allocation_in = n;
        int status = run_all();
        reached_end = host::seams.fail_allocation_in > 0; // the failure never came
        host::seams.fail_allocation_in = 0;
        // Status 1: the slot stream could not be opened for want of memory.
        EXPECT_TRUE(status == -1 || status == 99 || status == 1) << n << ": status " << status;
        if (status == 99) notes.insert(dbherr_notes());
    }
    EXPECT_TRUE(reached_end);
    EXPECT_TRUE(notes.count("Insufficient memory for data dictionary")) << notes.size();
    // An open fails when its registry entry or its stream (with the stream's buffer) cannot
    // be allocated.
    for (const auto& n : notes)
        EXPECT_TRUE(n == "Insufficient memory for data dictionary" ||
                    n == "Unable to open data base file : file.db" ||
                    n == "getrnum: unable to open data base file file.db" || n.empty())
            << n;
}

} // namespace
