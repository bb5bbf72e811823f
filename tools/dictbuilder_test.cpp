/*
 * Checks the byte images that dictbuild makes from a described dictionary, and the files written
 * from them. The database tests share worked(), with two record types and three fields, and pin
 * offsets as plain numbers, so a change of layout shows up as a moved byte. The file tests take
 * the byte functions as given and check which files appear, under which names, and that their
 * contents match those functions.
 */
#include "testing/scratch.h"
#include "tools/dictbuilder.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Reads the 16-bit word at byte offset at, low byte first. The unsigned char casts keep a byte
// such as 0xf9 from being sign-extended before the two are joined; the int16_t cast then restores
// the sign, so f9 ff reads as -7.
int word(const std::string& b, int32_t at) {
    return static_cast<int16_t>(static_cast<unsigned char>(b[static_cast<std::size_t>(at)]) |
                                static_cast<unsigned char>(b[static_cast<std::size_t>(at) + 1])
                                    << 8);
}

// The third name has 44 characters and fills its slot exactly, which tests a slot without blank
// padding.
dictbuild::description worked() {
    dictbuild::description d;
    d.records = {"cust", "order"};
    d.fields = {{"name", 1, 30, 5}, {"qty", 2, 4, 1}, {std::string(44, 'L'), 1, 8, 3}};
    return d;
}

TEST(DictBuilder, LayoutOfTheWorkedExample) {
    auto l = dictbuild::layout_of(2, 3, 0);
    EXPECT_EQ(l.field_table, 540);
    EXPECT_EQ(l.P, 588);
    EXPECT_EQ(l.Q, 756);
    // Slots are 44 bytes wide and start 4 bytes after P: 588 + 4 = 592 for field 1, and 592 + 2 *
    // 44 = 680 for field 3.
    EXPECT_EQ(l.field_slot(1), 592);
    EXPECT_EQ(l.field_slot(3), 680);
    EXPECT_EQ(l.rn_area(0), 760);
    auto empty = dictbuild::layout_of(0, 0, 3);
    EXPECT_EQ(empty.P, 408 + 12 * 3);
    EXPECT_EQ(empty.Q, empty.P + 4);
}

TEST(DictBuilder, DatabaseBytesFollowTheLayout) {
    const auto d = worked();
    const std::string b = dictbuild::database_bytes(d);
    auto l = dictbuild::layout_of(2, 3, 0);
    EXPECT_EQ(word(b, 2), 2);
    EXPECT_EQ(word(b, 4), 3);
    EXPECT_EQ(word(b, 6), 0);
    // Field 1's entry at 552: rec, unused, len, type.
    EXPECT_EQ(word(b, 552), 1);
    EXPECT_EQ(word(b, 556), 30);
    EXPECT_EQ(word(b, 558), 5);
    EXPECT_EQ(word(b, l.field_table + 12 * 2), 2);
    // LF and LR: the non-blank slot values with a NUL each.
    EXPECT_EQ(word(b, l.P), 5 + 4 + 45);
    EXPECT_EQ(word(b, l.P + 2), 5 + 6);
    EXPECT_EQ(b.substr(592, 44), "name" + std::string(40, ' '));
    EXPECT_EQ(b.substr(636, 44), "qty" + std::string(41, ' '));
    EXPECT_EQ(b.substr(680, 44), std::string(44, 'L'));
    // The 16-byte record-type slots follow the three field slots: 592 + 3 * 44 = 724. Two of them
    // end at 756, which is Q.
    EXPECT_EQ(b.substr(724, 16), "cust" + std::string(12, ' '));
    EXPECT_EQ(b.substr(740, 16), "order" + std::string(11, ' '));
    const int sf = word(b, l.Q), sr = word(b, l.Q + 2);
    EXPECT_EQ(sf, 5 + 4 + 45);
    EXPECT_EQ(sr, 11);
    EXPECT_EQ(b.substr(static_cast<std::size_t>(l.rn_area(static_cast<int16_t>(sf)))),
              std::string("cust\0order\0", 11));
    // Nothing may follow the record-type names: 756 + 4 + 54 + 11 = 825 bytes.
    EXPECT_EQ(b.size(), static_cast<std::size_t>(l.rn_area(static_cast<int16_t>(sf)) + sr));
}

TEST(DictBuilder, FieldStringsOtherThanTheNames) {
    auto d = worked();
    d.field_strings = std::vector<std::string>{"", "q", ""};
    const std::string b = dictbuild::database_bytes(d);
    auto l = dictbuild::layout_of(2, 3, 0);
    EXPECT_EQ(b.substr(636, 44), "qty" + std::string(41, ' ')); // the slots keep the names
    EXPECT_EQ(word(b, l.Q), 4);
    // The strings "", "q" and "" take 1 + 2 + 1 = 4 bytes with their NULs, and the record-type
    // names 11 more. The explicit length 15 is needed because the literal holds NULs.
    EXPECT_EQ(b.substr(static_cast<std::size_t>(l.Q + 4)), std::string("\0q\0\0cust\0order\0", 15));
}

TEST(DictBuilder, IndexBytes) {
    dictbuild::index_file x{7, {1, -7}, {-1, 0}, {9}, {0x01020304}};
    const std::string b = dictbuild::index_bytes(x);
    // The map takes three words for its two entries, as btmapp[0] is stored but not counted in the
    // header: 12 + 12 + 4 = 28 bytes.
    ASSERT_EQ(b.size(), 12u + 2 * (2 + 3 + 1) + 4);
    const int header[] = {7, 2, 2, 1, 1, 0};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(word(b, 2 * i), header[i]) << i;
    EXPECT_EQ(word(b, 12), 1);
    EXPECT_EQ(word(b, 14), -7);
    EXPECT_EQ(word(b, 18), -1); // btmapp[1], after btmapp[0]
    EXPECT_EQ(word(b, 20), 0);
    EXPECT_EQ(word(b, 22), 9);
    EXPECT_EQ(b.substr(24), "\x04\x03\x02\x01");
}

TEST(DictBuilder, UpasswdRecords) {
    std::string r = dictbuild::upasswd_record(12, true, false);
    ASSERT_EQ(r.size(), 51u);
    EXPECT_EQ(r.substr(0, 5), "12   ");
    EXPECT_NE(r[5], ' ');
    EXPECT_EQ(r[28], ' ');
    r = dictbuild::upasswd_record(3, false, true);
    EXPECT_EQ(r[5], ' ');
    EXPECT_NE(r[28], ' ');
    EXPECT_EQ(dictbuild::upasswd_bytes({r, r}).size(), 102u);
}

TEST(DictBuilder, DamageHelpers) {
    EXPECT_EQ(dictbuild::truncated("abcdef", 2), "ab");
    EXPECT_EQ(dictbuild::truncated("abc", 9), "abc");
    // The literal is split because a hex escape takes in all hex digits that follow, and 'd' is
    // one.
    EXPECT_EQ(dictbuild::with_word("abcd", 1, -2), "a\xfe\xff"
                                                   "d");
    // A word at offset 2 would need bytes 2 and 3, and the string ends after byte 2.
    EXPECT_THROW(dictbuild::with_word("abc", 2, 0), std::out_of_range);
}

TEST(DictBuilder, WriteFilesWritesWhatIsDescribed) {
    testing_util::scratch_dir dir;
    auto d = worked();
    dictbuild::write_files(d, dir.path());
    EXPECT_EQ(dir.read("file.db"), dictbuild::database_bytes(d));
    EXPECT_FALSE(dir.exists("field.idx"));
    EXPECT_FALSE(dir.exists("upasswd"));
    // An index without entries still gives a field.idx: what counts is that index is set, not what
    // it holds.
    d.index = dictbuild::index_file{};
    d.upasswd = {dictbuild::upasswd_record(1, true, true)};
    dictbuild::write_files(d, dir.path(), "other.db");
    EXPECT_EQ(dir.read("other.db"), dictbuild::database_bytes(d));
    EXPECT_EQ(dir.read("field.idx"), dictbuild::index_bytes(*d.index));
    EXPECT_EQ(dir.read("upasswd"), dictbuild::upasswd_record(1, true, true));
}

TEST(DictBuilder, FilesOfNamesWhatIsDescribed) {
    auto d = worked();
    auto names = [](const std::vector<dictbuild::named_file>& files) {
        std::vector<std::string> n;
        for (const auto& f : files)
            n.push_back(f.name);
        return n;
    };
    EXPECT_EQ(names(dictbuild::files_of(d)), std::vector<std::string>{"file.db"});
    d.index = dictbuild::index_file{};
    d.upasswd = {dictbuild::upasswd_record(1, true, true)};
    const auto files = dictbuild::files_of(d, "other.db");
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(names(files), (std::vector<std::string>{"other.db", "field.idx", "upasswd"}));
    EXPECT_EQ(files[0].bytes, dictbuild::database_bytes(d));
    EXPECT_EQ(files[1].bytes, dictbuild::index_bytes(*d.index));
    EXPECT_EQ(files[2].bytes, dictbuild::upasswd_bytes(*d.upasswd));
}

} // namespace
