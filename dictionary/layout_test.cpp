/*
 * Checks the byte decoders and the offset arithmetic of the layout namespace against hand-built
 * byte strings and worked positions. No dictionary file is opened: each test builds its bytes in a
 * std::string and passes them through bytes(). Two parameterized suites run tables of cases, one
 * for the region positions and one for the number at the front of a upasswd record.
 */
#include "dictionary/layout.h"

#include <string>

#include <gtest/gtest.h>

namespace {

// The pointer is good as long as the string lives. A literal argument makes a temporary that lasts
// to the end of the full expression, so the result must be used there and not stored.
const unsigned char* bytes(const std::string& s) {
    return reinterpret_cast<const unsigned char*>(s.data());
}

TEST(Layout, WordsAndLongsAreLittleEndianAndSigned) {
    EXPECT_EQ(layout::word_at(bytes("\x34\x12")), 0x1234);
    EXPECT_EQ(layout::word_at(bytes("\xff\xff")), -1);
    // The length is given because a string built from a plain literal would stop at the leading
    // NUL.
    EXPECT_EQ(layout::word_at(bytes(std::string("\x00\x80", 2))), -32768);
    EXPECT_EQ(layout::word_at(bytes("\xff\x7f")), 32767);
    EXPECT_EQ(layout::long_at(bytes("\x78\x56\x34\x12")), 0x12345678);
    EXPECT_EQ(layout::long_at(bytes("\xff\xff\xff\xff")), -1);
    EXPECT_EQ(layout::long_at(bytes(std::string("\x00\x00\x00\x80", 4))), INT32_MIN);
}

struct region_case {
    int16_t R, F, A;
    int32_t tables, field_table, P, Q;
};

class Regions : public ::testing::TestWithParam<region_case> {};

TEST_P(Regions, FollowFromTheThreeCounts) {
    const region_case& c = GetParam();
    EXPECT_EQ(layout::tables_offset(c.R), c.tables);
    EXPECT_EQ(layout::tables_offset(c.R) + layout::record_arrays_size(c.R) +
                  layout::aux_table_size(c.A),
              c.field_table);
    // P is reached in two ways, from the counts directly and from the end of the field table, so a
    // size changed in one helper alone shows up here.
    int32_t P = layout::name_slots_header(c.R, c.F, c.A);
    EXPECT_EQ(P, c.P);
    EXPECT_EQ(P, c.field_table + layout::field_table_size(c.F));
    int32_t Q = layout::name_strings_header(P, c.R, c.F);
    EXPECT_EQ(Q, c.Q);
    // Field numbers start at 1, so without fields there is no last slot to measure from.
    if (c.F > 0) {
        // The record slots follow the last field's slot directly.
        EXPECT_EQ(layout::field_slot(P, c.F) + 44 + 16 * c.R, Q);
        EXPECT_EQ(layout::field_slot(P, 1), P + 4);
    }
}

// For R = 2, F = 3, A = 0: 376 + 2 * 66 = 508, plus 20 bytes of arrays and 12 of aux gives 540,
// plus 4 * 12 gives P = 588, and 4 + 3 * 44 + 2 * 16 more gives Q = 756.
INSTANTIATE_TEST_SUITE_P(
    Dictionary, Regions,
    ::testing::Values(
        // The worked example: record entries 376..507, tables 508..587, field 1 at 552.
        region_case{2, 3, 0, 508, 540, 588, 756},
        // No record types, no fields: a 376-byte header and 32 + 12 A bytes of tables.
        region_case{0, 0, 0, 376, 396, 408, 412}, region_case{0, 0, 2, 376, 420, 432, 436},
        region_case{1, 1, 1, 442, 480, 504, 568},
        // The largest counts still fit 32-bit positions.
        region_case{32767, 32767, 32767, 2162998, 2752824, 3146040, 5112064}));

TEST(Layout, WorkedExampleSlotsAndStrings) {
    int32_t P = layout::name_slots_header(2, 3, 0);
    EXPECT_EQ(layout::field_slot(P, 1), 592);
    EXPECT_EQ(layout::field_slot(P, 2), 636);
    EXPECT_EQ(layout::field_slot(P, 3), 680);
    int32_t Q = layout::name_strings_header(P, 2, 3);
    // The area starts past the 4 bytes at Q and the field strings: 756 + 4 + 17 = 777.
    EXPECT_EQ(layout::rn_area(Q, 0), 760);
    EXPECT_EQ(layout::rn_area(Q, 17), 777);
    // Entry 1 of the field table: tables at 508, arrays of 6 + 6 + 8 bytes, 12 of aux, 12 of
    // entry 0.
    EXPECT_EQ(layout::tables_offset(2) + layout::record_arrays_size(2) + layout::aux_table_size(0) +
                  layout::field_entry_size,
              552);
}

TEST(Layout, HeaderCountsSitAtBytes2To7) {
    // The filler is not zero, so a count read from beyond byte 7 would come out visibly wrong.
    std::string header(376, '\xEE');
    header.replace(0, 8, std::string("\x01\x02\x03\x00\xfd\xff\x05\x01", 8));
    layout::counts c = layout::decode_header(bytes(header));
    EXPECT_EQ(c.records, 3);
    EXPECT_EQ(c.fields, -3);
    EXPECT_EQ(c.aux, 0x105);
}

TEST(Layout, FieldEntryIsSixWords) {
    std::string e("\x02\x00\x11\x11\x1e\x00\x64\x00\x22\x22\x33\x33", 12);
    field_entry f = layout::decode_field_entry(bytes(e));
    EXPECT_EQ(f.rec, 2);
    EXPECT_EQ(f.word1, 0x1111);
    EXPECT_EQ(f.len, 30);
    EXPECT_EQ(f.type, 100);
    EXPECT_EQ(f.word4, 0x2222);
    EXPECT_EQ(f.word5, 0x3333);
}

TEST(Layout, IndexHeaderIsSixWords) {
    // The six words differ from one another, so two swapped members would fail.
    std::string h("\x01\x00\x03\x00\x02\x00\xff\xff\x04\x00\x09\x00", 12);
    layout::index_header x = layout::decode_index_header(bytes(h));
    EXPECT_EQ(x.status, 1);
    EXPECT_EQ(x.key_words, 3);
    EXPECT_EQ(x.btmap_count, 2);
    EXPECT_EQ(x.tail_words, -1);
    EXPECT_EQ(x.long_count, 4);
    EXPECT_EQ(x.unused, 9);
}

struct upasswd_case {
    std::string front; // the first bytes of the record; the rest is blanks
    int32_t field;
};

class UpasswdNumber : public ::testing::TestWithParam<upasswd_case> {};

TEST_P(UpasswdNumber, ReadFromByteZero) {
    std::string record(51, ' ');
    // As many bytes are replaced as are put in, so the record stays 51 bytes long.
    record.replace(0, GetParam().front.size(), GetParam().front);
    EXPECT_EQ(layout::decode_upasswd(bytes(record)).field, GetParam().field);
}

// The limit is tried on both sides, 32767 and 32768. Text without a leading digit, a minus sign
// included, gives -1, while "0" gives 0, which keeps a written zero apart from no number.
INSTANTIATE_TEST_SUITE_P(
    Dictionary, UpasswdNumber,
    ::testing::Values(upasswd_case{"7", 7}, upasswd_case{"  12", 12}, upasswd_case{"7x", 7},
                      upasswd_case{"32767", 32767}, upasswd_case{"32768", -1},
                      upasswd_case{"999999999999", -1}, upasswd_case{"abc", -1},
                      upasswd_case{"-3", -1}, upasswd_case{"", -1}, upasswd_case{"0", 0},
                      // Leading blanks are skipped even into the first mark column.
                      upasswd_case{"     9", 9}));

TEST(Layout, UpasswdMarksAreAnyByteButABlank) {
    std::string record(51, ' ');
    layout::upasswd_entry e = layout::decode_upasswd(bytes(record));
    EXPECT_FALSE(e.first_mark);
    EXPECT_FALSE(e.second_mark);
    // A NUL counts as a mark, since the decoder compares with a blank and nothing else.
    record[5] = '\0';
    record[28] = 'x';
    e = layout::decode_upasswd(bytes(record));
    EXPECT_TRUE(e.first_mark);
    EXPECT_TRUE(e.second_mark);
    record[5] = ' ';
    record[28] = ' ';
    // Bytes next to the mark columns are filled to show that the decoder looks at exactly 5 and
    // 28.
    record[4] = '*';
    record[29] = '*';
    e = layout::decode_upasswd(bytes(record));
    EXPECT_FALSE(e.first_mark);
    EXPECT_FALSE(e.second_mark);
}

} // namespace
