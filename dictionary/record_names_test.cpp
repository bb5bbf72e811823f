/*
 * Checks the two record-name lookups against each other's view of the RN area: getrnum turns a
 * name into its number, and rlrname copies the name for a number into a buffer. Tests describe a
 * small dictionary, turn it into bytes, sometimes patch the SR word or cut the end, and open it
 * before looking anything up. getrnum answers from the copy of the area held in memory, while
 * rlrname reads the file again on each call, so many tests ask both. Where the end of the file is
 * expected to stop a lookup, exit_status_of runs it and the dbherr text is compared.
 */
#include "dictionary/dictionary.h"
#include "dictionary/test_fixture.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using dicttest::Dictionary;
using dicttest::Lookups;
using testing_util::exit_status_of;

// Longer than the 255 characters getrnum can match, yet rlrname must still return its full length.
const std::string long_name(300, 'r');

// The RN area is 5 + 1 + 301 + 6 = 313 bytes, NULs included. The blank second name is a lone NUL
// and still takes a number, so "order" is 4.
dictbuild::description named_records() {
    dictbuild::description d;
    d.records = {"cust", "", long_name, "order"};
    d.fields = {{"name", 1, 30, 5}};
    return d;
}

struct rname_case {
    int16_t r;
    // Passed to rlrname as the buffer's size, terminator included; it must not exceed the 400
    // bytes of the test's array.
    int16_t size;
    // Counts the whole name even when the buffer holds less of it: "order" with size 3 gives 5 and
    // leaves "or".
    int16_t length;   // the result
    std::string text; // what the buffer holds
};

class RecordNameLookup : public Dictionary, public ::testing::WithParamInterface<rname_case> {};

TEST_P(RecordNameLookup, NameOfTheRthEntry) {
    const rname_case& c = GetParam();
    ASSERT_EQ(load(named_records()), -1) << dbherr_notes();
    char buf[400];
    // No byte is zero beforehand, so the terminator found below must have been written by rlrname,
    // also when it returns -1.
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(rlrname(c.r, buf, c.size), c.length);
    EXPECT_EQ(std::string(buf), c.text);
    // The next lookup starts afresh at the beginning of the area.
    EXPECT_EQ(rlrname(1, buf, 10), 4);
    EXPECT_STREQ(buf, "cust");
}

// Size 1 leaves room for the terminator alone. Number 5 runs off the end of the area after four
// names, while 0 and -1 are refused before the file is read; all three leave an empty string.
INSTANTIATE_TEST_SUITE_P(Dictionary, RecordNameLookup,
                         ::testing::Values(rname_case{1, 45, 4, "cust"}, rname_case{2, 45, 0, ""},
                                           rname_case{3, 400, 300, long_name},
                                           rname_case{3, 45, 300, long_name.substr(0, 44)},
                                           rname_case{4, 45, 5, "order"}, rname_case{4, 3, 5, "or"},
                                           rname_case{4, 1, 5, ""}, rname_case{5, 45, -1, ""},
                                           rname_case{0, 45, -1, ""}, rname_case{-1, 45, -1, ""}));

struct rnum_case {
    std::string name;
    int16_t expected;
};

class RecordNames : public Lookups, public ::testing::WithParamInterface<rnum_case> {};

TEST_P(RecordNames, ExactMatchOnly) {
    EXPECT_EQ(getrnum(GetParam().name.c_str()), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Dictionary, RecordNames,
                         ::testing::Values(rnum_case{"cust", 1}, rnum_case{"order", 2},
                                           rnum_case{"empty", 3}, rnum_case{"cus", 0},
                                           rnum_case{"custs", 0}, rnum_case{"CUST", 0},
                                           rnum_case{"Order", 0}, rnum_case{"", 0},
                                           rnum_case{"name", 0}));

// The RN area's size, not the record count, says how many names there are: a name beyond the
// record count is found by both lookups.
TEST_F(Dictionary, RecordNamesBeyondTheRecordCountAreFound) {
    dictbuild::description d;
    d.records = {"a", "b"};
    d.fields = {{"f", 1, 1, 1}};
    auto l = dictbuild::layout_of(2, 1, 0);
    std::string bytes = dictbuild::database_bytes(d) + "extra" + '\0';
    // The word at Q + 2 is SR: 4 bytes for "a" and "b" with their NULs, plus 6 for "extra" with
    // its own. Without the larger SR the appended name would lie outside the area.
    write_db(dictbuild::with_word(bytes, static_cast<std::size_t>(l.Q + 2), int16_t{4 + 6}));
    ASSERT_EQ(open_status(), -1);
    // The index stops at the two counted records, so this answer comes from rn_scan_rest, which
    // goes on numbering at 3.
    EXPECT_EQ(getrnum("extra"), 3);
    EXPECT_EQ(getfnum("f", 3), -1);
    EXPECT_EQ(getrnum("b"), 2);
    char buf[45];
    EXPECT_EQ(rlrname(3, buf, sizeof buf), 5);
    EXPECT_STREQ(buf, "extra");
}

TEST_F(Dictionary, LongRnNamesNeverMatchAndTheScanGoesOn) {
    const std::string n255(255, 'r'), n256(256, 's'), n300(300, 't');
    dictbuild::description d;
    // The lengths lie on both sides of the limit: 255 is the longest that matches. Names that are
    // too long still use up a number, which keeps "after" at 4.
    d.records = {n300, n255, n256, "after"};
    ASSERT_EQ(load(d), -1);
    EXPECT_EQ(getrnum(n255.c_str()), 2);
    EXPECT_EQ(getrnum(n256.c_str()), 0);
    EXPECT_EQ(getrnum(n256.substr(0, 255).c_str()), 0);
    EXPECT_EQ(getrnum(n300.c_str()), 0);
    EXPECT_EQ(getrnum("after"), 4);
}

TEST_F(Dictionary, RecordNameAfterACutRnAreaEndsThroughDbherr) {
    const std::string bytes = dictbuild::database_bytes(named_records());
    // Cuts "er" and the NUL from "order". Name 1 is complete before the cut, so rlrname returns it
    // without meeting the end; name 4 runs into it.
    write_db(dictbuild::truncated(bytes, bytes.size() - 3));
    ASSERT_EQ(open_status(), -1);
    char buf[45];
    EXPECT_EQ(rlrname(1, buf, sizeof buf), 4);
    EXPECT_EQ(exit_status_of([&buf] { rlrname(4, buf, sizeof buf); }), 99);
    EXPECT_EQ(dbherr_notes(), "rlrname: unexpected EOF on RN file");
}

// An RN area of 32767 bytes, the most its 16-bit size allows, is held whole: names at its
// start and at its very end are found, also the two that lie beyond the record count.
TEST_F(Dictionary, RnAreaOfTheLargestSizeIsHeldWhole) {
    std::vector<std::string> names;
    for (int k = 0; k < 127; ++k) {
        std::string name(255, static_cast<char>('a' + k % 26));
        // The fill letter repeats after 26 names, so the leading digit k / 26 keeps all 127 names
        // distinct.
        name[0] = static_cast<char>('0' + k / 26);
        names.push_back(name);
    }
    // One character shorter than the others, to land on the limit exactly: 127 * 256 + 255 = 32767
    // bytes.
    names.push_back(std::string(254, 'z'));
    dictbuild::description d;
    d.records.assign(names.begin(), names.begin() + 126);
    d.fields = {{"f", 1, 4, 1}};
    // These two names are appended as raw bytes, each with its NUL, because listing them in
    // d.records would raise the record count.
    std::string beyond;
    for (std::size_t k = 126; k < names.size(); ++k)
        beyond += names[k] + '\0';
    const std::string bytes = dictbuild::database_bytes(d) + beyond;
    const auto q = static_cast<std::size_t>(dictbuild::layout_of(126, 1, 0).Q);
    ASSERT_EQ(bytes.size() - q - 4 - 2, 32767u); // SF covers the field string "f"
    write_db(dictbuild::with_word(bytes, q + 2, int16_t{32767}));
    ASSERT_EQ(open_status(), -1) << dbherr_notes();
    EXPECT_EQ(getrnum(names[0].c_str()), 1);
    EXPECT_EQ(getrnum(names[125].c_str()), 126);
    // The NUL of this name is the last byte of the area, so losing even one byte of it would lose
    // the match.
    EXPECT_EQ(getrnum(names[127].c_str()), 128);
    EXPECT_EQ(getrnum(names[126].c_str()), 127);
    EXPECT_EQ(getrnum(std::string(253, 'z').c_str()), 0);
}

// SF and SR are read by the first lookup, getrnum or rlrname: the file rewritten afterwards
// with sizes that a reading would refuse changes no answer.
struct sizes_case {
    const char* what;
    bool getrnum_first;
    std::size_t word; // from Q: 0 SF, 2 SR
};

class NameStringSizes : public Dictionary, public ::testing::WithParamInterface<sizes_case> {};

TEST_P(NameStringSizes, AreReadOnceByTheFirstLookup) {
    const sizes_case& c = GetParam();
    const std::string bytes = dictbuild::database_bytes(named_records());
    write_db(bytes);
    ASSERT_EQ(open_status(), -1);
    char buf[45];
    if (c.getrnum_first)
        ASSERT_EQ(getrnum("cust"), 1);
    else
        ASSERT_EQ(rlrname(1, buf, sizeof buf), 4);
    const auto q = static_cast<std::size_t>(dictbuild::layout_of(4, 1, 0).Q);
    // A size of -1 makes rn_start fail if it reads the header again; the names themselves are
    // unchanged.
    write_db(dictbuild::with_word(bytes, q + c.word, -1));
    EXPECT_EQ(exit_status_of([&buf] {
                  // When rlrname came first, this call still has to build the index, and does so
                  // with the sizes that rlrname read.
                  EXPECT_EQ(getrnum("order"), 4);
                  EXPECT_EQ(getrnum("none"), 0);
                  EXPECT_EQ(rlrname(4, buf, sizeof buf), 5);
                  EXPECT_STREQ(buf, "order");
              }),
              -1)
        << dbherr_notes();
}

INSTANTIATE_TEST_SUITE_P(Dictionary, NameStringSizes,
                         ::testing::Values(sizes_case{"SF_after_getrnum", true, 0},
                                           sizes_case{"SR_after_getrnum", true, 2},
                                           sizes_case{"SF_after_rlrname", false, 0},
                                           sizes_case{"SR_after_rlrname", false, 2}),
                         dicttest::case_name<sizes_case>);

} // namespace
