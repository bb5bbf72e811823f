/*
 * Builds small database files from descriptions, opens them and checks what the dictionary's
 * public functions answer: counts, tables, ranges, and lookups of field names and record names.
 * Most tests run the load in-process through a helper that turns a program exit into a status,
 * where -1 means that the calls returned, 99 that dbherr ended them and 1 that the slot stream
 * could not be opened. The module keeps one global state, so a test that opens a second dictionary
 * calls closedb first. Later tests change the environment, remove or close files behind the
 * module's back, or damage the bytes, and compare the resulting notes in full.
 */
#include "dictionary/dictionary.h"
#include "dictionary/test_fixture.h"
#include "support/files.h"
#include "testing/system.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using dicttest::Dictionary;
using dicttest::lookup_dictionary;
using dicttest::Lookups;
using dicttest::name44;
using testing_util::exit_status_of;

// Field numbers count from 1, while the description's vector starts at 0, hence f - 1.
TEST_F(Lookups, CountsTableAndRanges) {
    EXPECT_EQ(record_count(), 3);
    EXPECT_EQ(field_count(), 10);
    const auto d = lookup_dictionary();
    for (int f = 1; f <= 10; ++f) {
        EXPECT_EQ(field_table()[f].rec, d.fields[f - 1].rec) << f;
        EXPECT_EQ(field_table()[f].len, d.fields[f - 1].len) << f;
        EXPECT_EQ(field_table()[f].type, d.fields[f - 1].type) << f;
    }
    // A range gives the first and last field of a record type, not a solid block: record 1 spans
    // 1..10 and record 2 spans 2..8 within it. A lookup must therefore check each field's own
    // record type as well. Record 3 has no fields, shown as 0 and 0.
    EXPECT_EQ(field_ranges()[1].first, 1);
    EXPECT_EQ(field_ranges()[1].last, 10);
    EXPECT_EQ(field_ranges()[2].first, 2);
    EXPECT_EQ(field_ranges()[2].last, 8);
    EXPECT_EQ(field_ranges()[3].first, 0);
    EXPECT_EQ(field_ranges()[3].last, 0);
    EXPECT_EQ(date_type()[0], 'A');
    EXPECT_EQ(date_type()[1], 'M');
}

// The expected value is the field's number, or -1 when the name is not found in that record type.
struct fnum_case {
    std::string name;
    int16_t record;
    int16_t expected;
};

class FieldNames : public Lookups, public ::testing::WithParamInterface<fnum_case> {};

TEST_P(FieldNames, WithinTheRecordType) {
    EXPECT_EQ(getfnum(GetParam().name.c_str(), GetParam().record), GetParam().expected);
}

// name44 fills a whole slot; one letter more or its first letter less must not match. "ab" fails
// although field 10 starts with it, because that name is five bytes long, with a NUL inside.
// Records 0, 4 and -1 lie outside 1..3.
INSTANTIATE_TEST_SUITE_P(
    Dictionary, FieldNames,
    ::testing::Values(fnum_case{"name", 1, 1}, fnum_case{"custno", 1, 4},
                      // Field 4 (record 1) lies inside record 2's span and is passed over.
                      fnum_case{"custno", 2, 6}, fnum_case{"qty", 2, 2}, fnum_case{"total", 2, 5},
                      fnum_case{"name", 2, -1}, fnum_case{"qty", 1, -1},
                      // Type 100 is never matched, even by its own name.
                      fnum_case{"hidden", 1, -1}, fnum_case{"hidden", 2, 8},
                      fnum_case{"Name", 1, -1}, fnum_case{"nam", 1, -1}, fnum_case{"names", 1, -1},
                      fnum_case{name44, 1, 7}, fnum_case{name44 + "L", 1, -1},
                      fnum_case{name44.substr(1), 1, -1}, fnum_case{"ab", 1, -1},
                      fnum_case{"name", 3, -1}, fnum_case{"name", 0, -1}, fnum_case{"name", 4, -1},
                      fnum_case{"name", -1, -1}));

TEST_F(Lookups, RlfnameGivesTheTrimmedSlot) {
    // A slot holds 44 bytes, so the buffer needs one more for the terminator. Filling it with 'x'
    // makes a missing terminator visible, above all for field 7, whose name has no padding.
    char buf[45];
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(rlfname(1, buf), 4);
    EXPECT_STREQ(buf, "name");
    EXPECT_EQ(rlfname(7, buf), 44);
    EXPECT_EQ(std::string(buf), name44);
    // An entirely blank slot gives length 0 and an empty string, which must replace the 44 letters
    // left by the call before.
    EXPECT_EQ(rlfname(9, buf), 0);
    EXPECT_STREQ(buf, "");
    // The returned length counts the NUL inside the name, where strlen would stop at 2. Six bytes
    // are compared so that the terminator is covered too.
    EXPECT_EQ(rlfname(10, buf), 5);
    EXPECT_EQ(std::string(buf, 6), std::string("ab\0cd\0", 6));
}

// A slot's name ends at its last byte that is neither a blank nor a NUL, wherever in the slot
// that byte stands; blanks and NULs before it belong to the name.
TEST_F(Dictionary, NameSlotsAreTrimmedAtTheirLastByte) {
    const std::string l(44, 'L');
    // The lengths fall on both sides of 16, where same_bytes changes its way of comparing, around
    // 32, and at the slot's end with 43 and 44. Names with a NUL inside pass their length
    // explicitly, as the constructor would otherwise stop there. The last one ends in a byte above
    // 127, which must not be taken for padding.
    const std::vector<std::string> names = {
        "x",
        l.substr(0, 15),
        l.substr(0, 16),
        l.substr(0, 17),
        l.substr(0, 27) + " " + l.substr(0, 4),
        l.substr(0, 31) + '\0' + "y",
        l.substr(0, 33),
        l.substr(0, 43),
        std::string("ab\0 \0 ", 6),
        "a" + std::string(30, ' ') + std::string(12, '\0') + "z",
        std::string(" \0\x80", 3),
    };
    dictbuild::description d;
    d.records = {"r"};
    for (const std::string& n : names)
        d.fields.push_back({n, 1, 4, 1});
    ASSERT_EQ(load(d), -1) << dbherr_notes();
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The expected name is worked out one byte at a time from the end: "ab" followed by NULs
        // and blanks comes down to its two letters.
        std::string trimmed = names[i];
        while (!trimmed.empty() && (trimmed.back() == ' ' || trimmed.back() == '\0'))
            trimmed.pop_back();
        const auto f = static_cast<int16_t>(i + 1);
        char buf[45];
        EXPECT_EQ(rlfname(f, buf), static_cast<int16_t>(trimmed.size())) << i;
        EXPECT_EQ(std::string(buf, trimmed.size()), trimmed) << i;
        // getfnum takes a NUL-terminated string, so a name with a NUL inside cannot be asked for
        // whole.
        if (trimmed.find('\0') == std::string::npos) {
            EXPECT_EQ(getfnum(trimmed.c_str(), 1), f) << i;
        }
    }
}

// With no records and no fields the load must still succeed. The two lookups report a miss
// differently: getrnum with 0, getfnum with -1.
TEST_F(Dictionary, EmptyDictionary) {
    ASSERT_EQ(load(dictbuild::description{}), -1);
    EXPECT_EQ(record_count(), 0);
    EXPECT_EQ(field_count(), 0);
    EXPECT_EQ(getrnum("x"), 0);
    EXPECT_EQ(getfnum("x", 1), -1);
}

// Four fields name record types outside 1..2. They still take up field numbers, which is why "ok"
// is field 5, but they belong to no range.
TEST_F(Dictionary, FieldsOfRecordsOutsideTheRangeAreNeverMatched) {
    dictbuild::description d;
    d.records = {"a", "b"};
    d.fields = {{"zero", 0, 1, 1},
                {"low", -1, 1, 1},
                {"high", 3, 1, 1},
                {"top", 32767, 1, 1},
                {"ok", 2, 1, 1}};
    ASSERT_EQ(load(d), -1);
    EXPECT_EQ(field_ranges()[1].first, 0);
    EXPECT_EQ(field_ranges()[2].first, 5);
    EXPECT_EQ(field_ranges()[2].last, 5);
    // The record numbers asked for include the invalid ones stored in the fields themselves, so an
    // equal number alone must not produce a match.
    for (const char* n : {"zero", "low", "high", "top"})
        for (int16_t r : std::initializer_list<int16_t>{-1, 0, 1, 2, 3, 32767})
            EXPECT_EQ(getfnum(n, r), -1) << n << " " << r;
    EXPECT_EQ(getfnum("ok", 2), 5);
}

TEST_F(Dictionary, ClosedbResetsEverythingForTheNextDictionary) {
    ASSERT_EQ(load(lookup_dictionary()), -1);
    // These two lookups make the module open its RN stream and its slot stream, so that closedb
    // has more to release than the database handle.
    ASSERT_EQ(getrnum("empty"), 3);
    ASSERT_EQ(getfnum("total", 2), 5);
    closedb();
    EXPECT_EQ(record_count(), 0);
    EXPECT_EQ(field_count(), 0);
    EXPECT_EQ(field_table(), nullptr);
    EXPECT_EQ(field_ranges(), nullptr);
    EXPECT_EQ(registered_name(3), nullptr);

    dictbuild::description d;
    d.records = {"one"};
    d.fields = {{"x", 1, 2, 1}, {"y", 1, 2, 1}};
    // Set between the two openings: the date type must come from the environment at this opdendb,
    // not remain from the first.
    env.set("DATETP", "E");
    write(d);
    // Without locnames: the lookups must work out P and Q anew for this dictionary.
    ASSERT_EQ(exit_status_of([] { opendb("file.db", 0); }), -1);
    EXPECT_EQ(getrnum("one"), 1);
    EXPECT_EQ(getfnum("y", 1), 2);
    EXPECT_EQ(date_type()[0], 'E');
}

// After a program exit caught in-process, which closed every file, the numbers of the
// dictionary's files go to other files: closedb must leave those alone, and a lookup must open
// its stream again instead of reading one that is gone.
TEST_F(Dictionary, FilesClosedByTheExitAreNeitherUsedNorClosedAgain) {
    // The load and the two lookups leave three files open: the database handle, the RN stream and
    // the slot stream.
    ASSERT_EQ(load(lookup_dictionary()), -1);
    ASSERT_EQ(getrnum("order"), 2);
    ASSERT_EQ(getfnum("total", 2), 5);
    // This closes the files through the registry without telling the module, whose state still
    // names them.
    xcloseall();
    dir().write("other", "x");
    std::vector<int16_t> others;
    // Three openings, as many as the dictionary had, to take over the numbers just freed.
    for (int i = 0; i < 3; ++i)
        others.push_back(xhopen("other", host::acc_rdonly, OPN_BINARY, 0));
    EXPECT_EQ(getfnum("qty", 2), 2);
    char name[45];
    EXPECT_EQ(rlfname(1, name), 4);
    EXPECT_STREQ(name, "name");
    // Checked once after the lookups and again after closedb, as either could wrongly close a
    // number that now belongs to another file.
    for (int16_t h : others)
        EXPECT_STREQ(registered_name(h), "other") << h;
    closedb();
    for (int16_t h : others)
        EXPECT_STREQ(registered_name(h), "other") << h;
}

struct datetp_case {
    const char* value; // null: unset
    char first, second;
};

class DateType : public Dictionary, public ::testing::WithParamInterface<datetp_case> {};

TEST_P(DateType, FirstTwoBytesOfDatetp) {
    if (GetParam().value) env.set("DATETP", GetParam().value);
    ASSERT_EQ(load(lookup_dictionary()), -1);
    EXPECT_EQ(date_type()[0], GetParam().first);
    EXPECT_EQ(date_type()[1], GetParam().second);
}

// An unset variable gives the default AM, but an empty one does not: its terminator is taken as
// the first byte and the second is NUL as well. "E" likewise has NUL as its second byte, and of
// "IXY" the third letter is ignored.
INSTANTIATE_TEST_SUITE_P(Dictionary, DateType,
                         ::testing::Values(datetp_case{nullptr, 'A', 'M'},
                                           datetp_case{"E", 'E', '\0'}, datetp_case{"", '\0', '\0'},
                                           datetp_case{"IXY", 'I', 'X'},
                                           datetp_case{"EU", 'E', 'U'}));

// Either file is set and the opening succeeds, or file is null and notes holds the reason for the
// refusal.
struct dbname_case {
    const char* value; // null: unset
    const char* file;  // the database file opened, or null when refused
    std::string notes; // the dbherr notes when refused
};

class DbName : public Dictionary, public ::testing::WithParamInterface<dbname_case> {};

TEST_P(DbName, ChoosesOrRefusesTheFile) {
    const dbname_case& c = GetParam();
    if (c.value) env.set("DBNAME", c.value);
    dictbuild::description other;
    other.records = {"r"};
    // file.db is present in all cases with three record types, while the other file has one. The
    // record count thus shows which of them was opened, and a missing DBNAME file must not fall
    // back to file.db.
    dictbuild::write_files(lookup_dictionary(), db());
    if (c.file && std::string(c.file) != "file.db") dictbuild::write_files(other, db(), c.file);
    int status = open_status();
    if (c.file) {
        ASSERT_EQ(status, -1) << dbherr_notes();
        EXPECT_EQ(record_count(), std::string(c.file) == "file.db" ? 3 : 1);
        EXPECT_EQ(getrnum(std::string(c.file) == "file.db" ? "order" : "r"),
                  std::string(c.file) == "file.db" ? 2 : 1);
    } else {
        EXPECT_EQ(status, 99);
        EXPECT_EQ(dbherr_notes(), c.notes);
    }
}

// The longest accepted value has 13 characters. A longer one is refused with the name passed to
// opendb in the notes, whereas a value containing a slash or backslash is itself named there. An
// empty value counts as unset.
INSTANTIATE_TEST_SUITE_P(
    Dictionary, DbName,
    ::testing::Values(dbname_case{nullptr, "file.db", ""}, dbname_case{"", "file.db", ""},
                      dbname_case{"thirteen.char", "thirteen.char", ""},
                      dbname_case{"fourteen.chars", nullptr, "Invalid data base name : file.db"},
                      dbname_case{"a\\b.db", nullptr, "Invalid data base name : a\\b.db"},
                      dbname_case{"a/b.db", nullptr, "Invalid data base name : a/b.db"},
                      dbname_case{"missing.db", nullptr,
                                  "Unable to open data base file : missing.db"}));

// The two files differ in their number of record types, one against two, so the count tells which
// directory was used.
TEST_F(Dictionary, DatabaseInDbpathBeforeTheCurrentDirectory) {
    dictbuild::description in_db, in_cwd;
    in_db.records = {"db"};
    in_cwd.records = {"cwd1", "cwd2"};
    dictbuild::write_files(in_cwd, dir().path());
    write(in_db);
    ASSERT_EQ(open_status(), -1);
    EXPECT_EQ(record_count(), 1);
    EXPECT_EQ(getrnum("db"), 1);
    closedb();

    // With the file gone from DBPATH, the opening must fall back to the current directory; further
    // down, DBPATH is not set at all.
    std::remove((db() + "/file.db").c_str());
    ASSERT_EQ(open_status(), -1);
    EXPECT_EQ(record_count(), 2);
    EXPECT_EQ(getrnum("cwd2"), 2);
    closedb();

    env.unset("DBPATH");
    ASSERT_EQ(open_status(), -1);
    EXPECT_EQ(record_count(), 2);
}

TEST_F(Dictionary, RnStreamThatCannotBeOpened) {
    if (testing_util::on_windows) GTEST_SKIP() << "Windows does not remove a file that is open";
    ASSERT_EQ(load(lookup_dictionary()), -1);
    // The database handle stays open on the removed file; a new open finds nothing.
    std::remove((db() + "/file.db").c_str());
    // Loading does not open the RN stream; the first getrnum does, and here its failure goes
    // through dbherr with status 99.
    EXPECT_EQ(exit_status_of([] { getrnum("cust"); }), 99);
    EXPECT_EQ(dbherr_notes(), "getrnum: unable to open data base file file.db");
}

TEST_F(Dictionary, SlotStreamThatCannotBeOpened) {
    if (testing_util::on_windows) GTEST_SKIP() << "Windows does not remove a file that is open";
    ASSERT_EQ(load(lookup_dictionary()), -1);
    std::remove((db() + "/file.db").c_str());
    ::testing::internal::CaptureStderr();
    // Unlike the RN stream, a slot stream that fails to open ends with status 1 and a plain
    // message, without a log record.
    int status = exit_status_of([] { getfnum("name", 1); });
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 1);
    EXPECT_EQ(err, "rlfname - unable to open file.db\r\n");
    EXPECT_TRUE(log().empty());
}

// A field number outside the dictionary gives the empty name before any file is needed.
TEST_F(Dictionary, InvalidFieldNumbersNeedNoSlotStream) {
    ASSERT_EQ(load(lookup_dictionary()), -1);
    // With the file removed, an attempt to open the slot stream would end with status 1, so a
    // result of -1 shows that none was made.
    std::remove((db() + "/file.db").c_str());
    for (int16_t f : {int16_t{0}, int16_t{-1}, int16_t{11}, int16_t{32767}}) {
        // The old text and the -1 below make it visible that rlfname really wrote the empty name
        // and returned 0. The dictionary has 10 fields, so 11 is the first number past the end.
        char name[45] = "stale";
        int16_t n = -1;
        EXPECT_EQ(exit_status_of([&] { n = rlfname(f, name); }), -1) << f;
        EXPECT_EQ(n, 0) << f;
        EXPECT_STREQ(name, "") << f;
    }
}

// Damage to a valid dictionary and the dbherr notes it must give.
struct damage_case {
    // The damage function receives the bytes of the whole valid file and returns the damaged ones.
    // The lookup is null where opendb and locnames already reach the damage; otherwise it is the
    // call that first reads the damaged part.
    const char* what;
    std::string (*damage)(const std::string& bytes);
    void (*lookup)();
    std::string notes;
};

// The lookup dictionary: R = 3, F = 10, A = 0; P = 376 + 198 + 26 + 12 + 132 = 744, Q = 1236.
std::string cut_at(const std::string& b, std::size_t n) {
    return dictbuild::truncated(b, n);
}

// The tables begin at 376 + 198 = 574 and take 26 + 12 + 132 = 170 bytes, so a cut at 700 leaves
// 126 of them. The slot of field 2 begins at 744 + 4 + 44 = 792. With 32767 record types at 66
// bytes each the tables move to 376 + 2162622 = 2162998, far beyond 16 bits. The cut RN area is
// searched for a name that does not exist, so that the search runs to its missing last byte.
const damage_case damage_cases[] = {
    {"empty file", [](const std::string& b) { return cut_at(b, 0); }, nullptr,
     "file.db: header at byte 0 ends after 0 of 376 bytes."},
    {"short header", [](const std::string& b) { return cut_at(b, 120); }, nullptr,
     "file.db: header at byte 0 ends after 120 of 376 bytes."},
    {"negative record count", [](const std::string& b) { return dictbuild::with_word(b, 2, -1); },
     nullptr,
     "file.db: negative count in header: record_count = -1, field_count = 10, "
     "aux_count = 0."},
    {"negative field count",
     [](const std::string& b) { return dictbuild::with_word(b, 4, -32768); }, nullptr,
     "file.db: negative count in header: record_count = 3, field_count = -32768, "
     "aux_count = 0."},
    {"negative aux count", [](const std::string& b) { return dictbuild::with_word(b, 6, -2); },
     nullptr,
     "file.db: negative count in header: record_count = 3, field_count = 10, "
     "aux_count = -2."},
    {"header only", [](const std::string& b) { return cut_at(b, 376); }, nullptr,
     "file.db: binary tables at byte 574 end after 0 of 170 bytes."},
    {"tables cut in the field table", [](const std::string& b) { return cut_at(b, 700); }, nullptr,
     "file.db: binary tables at byte 574 end after 126 of 170 bytes."},
    {"huge record count", [](const std::string& b) { return dictbuild::with_word(b, 2, 32767); },
     nullptr, "file.db: binary tables at byte 2162998 end after 0 of 196754 bytes."},
    {"name slot cut", [](const std::string& b) { return cut_at(b, 744 + 4 + 44 + 10); },
     [] { getfnum("qty", 2); },
     "file.db: name slot of field 2 at byte 792 ends after 10 of 44 bytes."},
    {"name-string header cut", [](const std::string& b) { return cut_at(b, 1236 + 3); },
     [] { getrnum("cust"); }, "file.db: name-string header at byte 1236 ends after 3 of 4 bytes."},
    {"negative SF", [](const std::string& b) { return dictbuild::with_word(b, 1236, -5); },
     [] { getrnum("cust"); }, "file.db: negative name-string size at byte 1236: SF = -5, SR = 17."},
    {"negative SR", [](const std::string& b) { return dictbuild::with_word(b, 1238, -1); },
     [] { getrnum("cust"); }, "file.db: negative name-string size at byte 1236: SF = 95, SR = -1."},
    {"RN area cut", [](const std::string& b) { return cut_at(b, b.size() - 1); },
     [] { getrnum("none"); }, "getrnum: unexpected EOF on RN file"},
};

class Damage : public Dictionary, public ::testing::WithParamInterface<damage_case> {};

TEST_P(Damage, EndsThroughDbherrSayingWhatAndWhere) {
    const damage_case& c = GetParam();
    write_db(c.damage(dictbuild::database_bytes(lookup_dictionary())));
    // All steps share one call, since the exit may come from any of them; the notes then tell
    // which part of the file was at fault.
    int status = exit_status_of([&c] {
        opendb("file.db", 0);
        locnames();
        if (c.lookup) c.lookup();
    });
    EXPECT_EQ(status, 99);
    EXPECT_EQ(dbherr_notes(), c.notes);
}

INSTANTIATE_TEST_SUITE_P(Dictionary, Damage, ::testing::ValuesIn(damage_cases),
                         dicttest::case_name<damage_case>);

} // namespace
