// The optional files beside the database: "field.idx" and "upasswd".
#include "dictionary/dictionary.h"
#include "dictionary/test_fixture.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using dictbuild::index_bytes;
using dictbuild::index_file;
using dictbuild::truncated;
using dictbuild::with_word;
using dicttest::Dictionary;

// Fields 1..8; fields 2, 4 and 7 belong to record 2, the others to record 1.
dictbuild::description base() {
    // The names carry their field numbers, so a lookup such as getfnum("f7", 2) can be checked
    // against 7 directly.
    dictbuild::description d;
    d.records = {"r1", "r2"};
    for (int f = 1; f <= 8; ++f) {
        int16_t rec = f == 2 || f == 4 || f == 7 ? 2 : 1;
        d.fields.push_back({std::string("f").append(std::to_string(f)), rec, 2, 1});
    }
    return d;
}

// One log record as text, field by field, in the form in which log() returns it.
struct expected_record {
    std::string caller, failing, status, error_number; // error_number "": not checked
    std::string notes;
};

// One content of field.idx and its outcome. The records are listed in the order they are logged,
// and the two counts are compared only when status is -1.
struct index_case {
    const char* what;
    std::optional<std::string> bytes; // nullopt: no field.idx
    int status;                       // -1: loads
    std::vector<expected_record> records;
    int16_t count1 = 0, count2 = 0; // index_count of records 1 and 2 after a clean load
};

// These texts must match the private constants of dictionary_files.cpp letter for letter. The
// first stands for data that is not there whole or a negative count, the second for a map entry
// that recbtcnt refuses.
const std::string unreadable = "Unable to read field.idx: the (B-tree) indexed fields index.";
const std::string invalid = "The (B-tree) indexed fields index, field.idx, is invalid.";
const std::string idx_notes = "file: $DBPATH/field.idx.";

expected_record dbherr_record(const std::string& notes) {
    return {"dbherr", "data dictionary function - see Notes", "0", "", notes};
}
// The reader that failed logs first, dbherr second. The status is 0 for the header and otherwise
// the item count that ifimlrd was asked to read.
std::vector<expected_record> short_read(const std::string& caller, const std::string& status) {
    return {{caller, "fread", status, "", idx_notes}, dbherr_record(unreadable)};
}
// Here b is the map's count B, which recbtcnt logs in the error number column.
std::vector<expected_record> bad_entry(const std::string& status, const std::string& b,
                                       const std::string& notes) {
    return {{"recbtcnt", "", status, b, notes}, dbherr_record(invalid)};
}

// K = 4 key words and B = 4 map entries. Entry 2 holds 0 and so names the word at index 1, -7,
// whose sign is dropped: field 7 of record 2. Entries 3 and 4 lead to fields 2 and 1, which makes
// one indexed field for record 1 and two for record 2.
const std::string good = index_bytes(index_file{1, {0, -7, 2, 1}, {-1, 0, 1, 2}, {}, {5}});

// The negative counts are set one at a time, and their sums stay positive: K = -1 gives -1 + 4 + 0
// + 1 = 4, the status logged. Checking the sum alone would therefore miss them. A map entry
// outside the key list reports fld = 0 because no word is read for it, even where tail words
// follow. The key word -32768 is negated in 32 bits and so shows as 32768.
const index_case index_cases[] = {
    {"absent", std::nullopt, -1, {}},
    {"status 0 with garbage behind", std::string("\0\0\xff\x7f\x80\x80garbagegarbage", 20), -1, {}},
    {"status 0 alone", std::string(12, '\0'), -1, {}},
    {"empty", std::string(), 99, short_read("rifihdr", "0")},
    {"short header", std::string(11, '\x01'), 99, short_read("rifihdr", "0")},
    // K + B + X + 1 = 4 + 4 + 0 + 1 words, then L = 1 long.
    {"first block short", truncated(good, 12 + 17), 99, short_read("ifimlrd", "9")},
    {"second block short", truncated(good, good.size() - 1), 99, short_read("ifimlrd", "1")},
    {"negative K", with_word(good, 2, -1), 99, short_read("ifimlrd", "4")},
    {"negative B", with_word(good, 4, -4), 99, short_read("ifimlrd", "1")},
    {"negative X", with_word(good, 6, -1), 99, short_read("ifimlrd", "8")},
    {"negative L", with_word(good, 8, -3), 99, short_read("ifimlrd", "-3")},
    // btmapp[1] empty; entries 2, 3 and 4 name key words 1, 2 and 3: fields 7, 2 and 1.
    {"valid", good, -1, {}, 1, 2},
    {"any status but 0 means indexes", with_word(good, 0, -1), -1, {}, 1, 2},
    {"map entry names key word 0", index_bytes(index_file{1, {5, 0}, {-1, 0}, {}, {}}), 99,
     bad_entry("1", "2", "btmpndx = 2, btmapp[btmpndx] = 0, fld = 0.")},
    {"key word above F", index_bytes(index_file{4, {5, 9}, {0}, {1}, {}}), 99,
     bad_entry("4", "1", "btmpndx = 1, btmapp[btmpndx] = 0, fld = 9.")},
    {"negative key word above F", index_bytes(index_file{1, {1, 2, -9}, {0, 1}, {}, {}}), 99,
     bad_entry("1", "2", "btmpndx = 2, btmapp[btmpndx] = 1, fld = 9.")},
    {"key word -32768", index_bytes(index_file{1, {1, -32768}, {0}, {}, {}}), 99,
     bad_entry("1", "1", "btmpndx = 1, btmapp[btmpndx] = 0, fld = 32768.")},
    {"map entry past the key list", index_bytes(index_file{1, {1, 2}, {0, 1}, {8, 8}, {}}), 99,
     bad_entry("1", "2", "btmpndx = 2, btmapp[btmpndx] = 1, fld = 0.")},
    {"map entry before the key list", index_bytes(index_file{1, {1, 2}, {-2}, {}, {}}), 99,
     bad_entry("1", "1", "btmpndx = 1, btmapp[btmpndx] = -2, fld = 0.")},
    {"no key list", index_bytes(index_file{1, {}, {0}, {}, {}}), 99,
     bad_entry("1", "1", "btmpndx = 1, btmapp[btmpndx] = 0, fld = 0.")},
};

class IndexFile : public Dictionary, public ::testing::WithParamInterface<index_case> {};

// A case without bytes writes no file at all, which differs from the empty file: the first loads,
// the second ends with 99.
TEST_P(IndexFile, LoadsOrEndsWithItsRecords) {
    const index_case& c = GetParam();
    write(base());
    if (c.bytes) dir().write("db/field.idx", *c.bytes);
    ASSERT_EQ(open_status(), c.status);
    auto records = log();
    // The sizes must agree before the loop, which uses one index for both lists.
    ASSERT_EQ(records.size(), c.records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(records[i].caller, c.records[i].caller);
        EXPECT_EQ(records[i].failing, c.records[i].failing);
        EXPECT_EQ(records[i].status, c.records[i].status);
        if (!c.records[i].error_number.empty()) {
            EXPECT_EQ(records[i].error_number, c.records[i].error_number);
        }
        EXPECT_EQ(records[i].notes, c.records[i].notes);
    }
    if (c.status == -1) {
        EXPECT_EQ(index_count(1), c.count1);
        EXPECT_EQ(index_count(2), c.count2);
        // Records 0 and 3 lie outside 1..2. In the cases without an index the count table is never
        // allocated, and the answer must still be 0.
        EXPECT_EQ(index_count(0), 0);
        EXPECT_EQ(index_count(3), 0);
        // The dictionary itself is whole after any clean index.
        EXPECT_EQ(getfnum("f7", 2), 7);
    }
}

INSTANTIATE_TEST_SUITE_P(Dictionary, IndexFile, ::testing::ValuesIn(index_cases),
                         dicttest::case_name<index_case>);

// The vectors start at field 1, so field f stands at position f - 1.
struct upasswd_case {
    const char* what;
    std::optional<std::string> bytes;
    std::vector<int16_t> user_record; // fields 1..8
    std::vector<int16_t> second_mark; // fields 1..8
    int16_t first1, first2;           // first marks of records 1 and 2
};

// Builds one record of 51 bytes, the size that the 102 and 101 byte cases rest on.
std::string rec(int16_t f, bool first, bool second) {
    return dictbuild::upasswd_record(f, first, second);
}

// This has to stand above the table that copies it, since the globals of one file are initialised
// from top to bottom.
const std::vector<int16_t> none(8, 0);

// user_record holds the number of the last record with a first mark, counted from 1 with skipped
// records included: four unusable records before field 8 give it 5. A first mark also marks the
// field's record type, so field 2 sets first2. Field 5 is marked in records 1 and 3 and ends with
// 3; record 4, without marks, leaves that alone. With 101 bytes the second record is one byte
// short and ends the reading.
const upasswd_case upasswd_cases[] = {
    {"absent", std::nullopt, none, none, 0, 0},
    {"empty", std::string(), none, none, 0, 0},
    {"102 bytes are two records",
     rec(2, true, false) + rec(3, false, true),
     {0, 1, 0, 0, 0, 0, 0, 0},
     {0, 0, 1, 0, 0, 0, 0, 0},
     0,
     1},
    {"101 bytes are one record",
     truncated(rec(2, true, false) + rec(3, false, true), 101),
     {0, 1, 0, 0, 0, 0, 0, 0},
     none,
     0,
     1},
    {"the last first mark stays and nothing is cleared",
     rec(5, true, true) + rec(1, false, false) + rec(5, true, false) + rec(5, false, false),
     {0, 0, 0, 0, 3, 0, 0, 0},
     {0, 0, 0, 0, 1, 0, 0, 0},
     1,
     0},
    {"field numbers outside 1..8 are skipped",
     rec(0, true, true) + rec(9, true, true) + rec(32767, true, true) + std::string(51, '*') +
         rec(8, true, false),
     {0, 0, 0, 0, 0, 0, 0, 5},
     none,
     1,
     0},
};

class Upasswd : public Dictionary, public ::testing::WithParamInterface<upasswd_case> {};

TEST_P(Upasswd, Marks) {
    const upasswd_case& c = GetParam();
    write(base());
    if (c.bytes) dir().write("db/upasswd", *c.bytes);
    // No content of this file ends the program: read_upasswd skips a record with an unusable field
    // number and stops quietly at a partial one.
    ASSERT_EQ(open_status(), -1);
    for (int16_t f = 1; f <= 8; ++f) {
        EXPECT_EQ(user_record(f), c.user_record[static_cast<std::size_t>(f - 1)]) << f;
        EXPECT_EQ(second_mark(f), c.second_mark[static_cast<std::size_t>(f - 1)]) << f;
    }
    EXPECT_EQ(first_mark(1), c.first1);
    EXPECT_EQ(first_mark(2), c.first2);
    // Fields 0 and 9 are just outside the range and must answer 0.
    EXPECT_EQ(user_record(0), 0);
    EXPECT_EQ(user_record(9), 0);
    EXPECT_TRUE(log().empty());
}

INSTANTIATE_TEST_SUITE_P(Dictionary, Upasswd, ::testing::ValuesIn(upasswd_cases),
                         dicttest::case_name<upasswd_case>);

} // namespace
