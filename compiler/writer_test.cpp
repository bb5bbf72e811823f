/*
 * Checks the bytes that size_attrs, write_attrs and the two encoders produce, using models built
 * by hand. A test that writes a file calls open first, because attr stores into the attr_table
 * created there, then fills in the model and takes the output apart with word and dword. Addresses
 * in the output are compared with compiled_address of the model's own blocks, so no test spells
 * one out. The last test makes the stream's writes fail one after another and reads the
 * diagnostics back.
 */
#include "compiler/arena.h"
#include "compiler/scan_state.h"
#include "compiler/writer.h"
#include "dictionary/dictionary.h"
#include "support/files.h"
#include "testing/env.h"
#include "testing/scratch.h"
#include "tools/dictbuilder.h"

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// A dictionary opened in-process, and a model built by hand on it.
class Writer : public ::testing::Test {
  protected:
    // The environment is cleared before opendb, which would otherwise take a DBNAME set outside
    // the test in place of "file.db". create_attr_table comes last because the dictionary it
    // serves has to be loaded by then.
    void open(std::vector<std::string> records, std::vector<dictbuild::field> fields) {
        dictbuild::description d;
        d.records = std::move(records);
        d.fields = std::move(fields);
        testing_util::clear_program_env(env);
        dictbuild::write_files(d, scratch.dir().path());
        opendb("file.db", 0);
        locnames();
        EXPECT_TRUE(create_attr_table(ss));
        ss.err_stream = xfopen("err", "w", OPN_TEXT);
    }
    // The value-initialised record starts with null pointers and zero kinds, so the walker finds
    // no items or texts until a test sets them. A second call for the same f replaces the first
    // record in the table.
    field_attr& attr(int16_t f) {
        return *(ss.attr_table[f] = new (compile_alloc(ss, sizeof(field_attr))) field_attr{});
    }
    const char* copy(const char* text) { return compile_copy(ss, text); }
    // size_attrs has to run first: write_attrs takes the header's sizes from its counters. The
    // stream is closed before the file is read, since the last bytes may still be in its buffer.
    std::string write() {
        size_attrs(ss);
        ss.afa_stream = xfopen("out.afa", "w", OPN_BINARY);
        EXPECT_TRUE(write_attrs(ss));
        xfclose(ss.afa_stream);
        return scratch.dir().read("out.afa");
    }
    // closedb closes a handle only if it is still registered, so it can follow xcloseall and is
    // left with the tables to free.
    void TearDown() override {
        xcloseall();
        closedb();
    }
    testing_util::in_scratch_dir scratch;
    testing_util::scoped_env env;
    scan_state ss;
};

// The casts keep a byte such as 0xFE from being sign-extended where char is signed.
unsigned word(const std::string& b, std::size_t at) {
    return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8;
}
uint32_t dword(const std::string& b, std::size_t at) {
    return word(b, at) | word(b, at + 2) << 16;
}

// The sizes add up as 34 + 22 = 56 bytes of records, 4 * (3 + 1) = 16 of table and 3 of text, 75
// after the 8-byte header. Fields 1 and 3 have no record, so their table slots stay 0.
TEST_F(Writer, ThreeFieldsOneRangeAndAHelpText) {
    open({"a", "b"}, {{"f1", 1, 4, 1}, {"f2", 1, 4, 1}, {"f3", 2, 4, 1}});
    field_attr& a = attr(2);
    range_item* r = add_range_item(ss, a);
    r->kind = item_range;
    r->low[0] = 1;
    r->high[0] = 9;
    a.help_msg = copy("hi");
    EXPECT_EQ(size_attrs(ss), 75u);
    std::string b = write();
    ASSERT_EQ(b.size(), 83u);
    EXPECT_EQ(word(b, 0), 75u);
    EXPECT_EQ(word(b, 2), 56u);
    EXPECT_EQ(word(b, 4), 3u);
    EXPECT_EQ(word(b, 6), 2u);
    // The record at 8, its item at 42.
    EXPECT_EQ(dword(b, 8 + 12), compiled_address(r));
    EXPECT_EQ(dword(b, 8 + 30), compiled_address(a.help_msg));
    EXPECT_EQ(b[42], '-');
    EXPECT_EQ(b[42 + 2], 1);
    EXPECT_EQ(b[42 + 10], 9);
    EXPECT_EQ(dword(b, 42 + 18), 0u);
    // The table at 64, the text at 80.
    EXPECT_EQ(dword(b, 64), 0u);
    EXPECT_EQ(dword(b, 68), 0u);
    EXPECT_EQ(dword(b, 72), compiled_address(&a));
    EXPECT_EQ(dword(b, 76), 0u);
    EXPECT_EQ(b.substr(80), std::string("hi\0", 3));
}

TEST_F(Writer, RecordAndItemLayouts) {
    field_attr a{};
    a.dflt_kind = dflt_field_value;
    a.dflt_value = {1, 2, 3, 4, 5, 6, 7, 8};
    a.negated = 1;
    a.dflt_field = -2;
    uint8_t out[field_attr_bytes];
    encode_field_attr(a, out);
    // The 16 bytes left out are zero: the null addresses of the four messages and names at 18, 22,
    // 26 and 30. The -2 is stored as 0xFFFE, low byte first.
    const uint8_t expected[field_attr_bytes] = {6, 0, 1, 2, 3, 4, 5, 6,    7,
                                                8, 1, 0, 0, 0, 0, 0, 0xFE, 0xFF};
    EXPECT_EQ(std::vector<uint8_t>(out, out + sizeof out),
              std::vector<uint8_t>(expected, expected + sizeof expected));

    range_item r{};
    r.kind = item_at_least;
    r.low = {9, 9, 9, 9, 9, 9, 9, 9};
    r.high = {1, 0, 0, 0, 0, 0, 0, 0};
    uint8_t item[range_item_bytes];
    // Both slots are copied whatever the kind, so low is written here too.
    encode_range_item(r, item);
    EXPECT_EQ(item[0], 0x7B);
    EXPECT_EQ(item[1], 0);
    EXPECT_EQ(item[2], 9);
    EXPECT_EQ(item[10], 1);
    EXPECT_EQ(item[18] | item[19] | item[20] | item[21], 0);
}

TEST_F(Writer, TextsComeInTheWalkersOrder) {
    open({"a"}, {{"s", 1, 8, 5}, {"n", 1, 4, 1}, {"d", 1, 4, 1}});
    field_attr& s = attr(1);
    for (const char* t : {"x", "y"}) {
        range_item* r = add_range_item(ss, s);
        r->kind = item_text;
        r->text = copy(t);
    }
    // The texts are set in another order than the file's, which is range texts, default, error,
    // fyi, help; the order of the copies must not matter.
    s.dflt_kind = dflt_literal;
    s.dflt_text = copy("dflt");
    s.help_msg = copy("help");
    s.fyi_msg = copy("fyi");
    s.error_msg = copy(""); // an empty text is present
    field_attr& n = attr(2);
    n.dflt_kind = dflt_dollar_name;
    n.dflt_name = copy("NAME");
    field_attr& d = attr(3);
    d.dflt_kind = dflt_literal; // a number field's literal has no text
    d.dflt_value[0] = 42;
    std::string b = write();
    const std::size_t texts = 8 + 34 * 3 + 22 * 2 + 4 * 4;
    // The explicit length 24 is needed because the literal contains NULs. The lone \0 after dflt
    // is the empty error_msg.
    EXPECT_EQ(b.substr(texts), std::string("x\0y\0dflt\0\0fyi\0help\0NAME\0", 24));
    EXPECT_EQ(word(b, 0), b.size() - 8);
    // The string default's address stands in the first four bytes of its slot.
    EXPECT_EQ(dword(b, 8 + 2), compiled_address(s.dflt_text));
    EXPECT_EQ(dword(b, 8 + 6), 0u);
}

// A model whose file is many times what the writer gathers before it hands bytes to the stream
// comes out whole and in order: every record, the table and every text where the header and
// the walk put them.
TEST_F(Writer, ALargeModelIsWrittenWholeAndInOrder) {
    std::vector<dictbuild::field> fields;
    for (int f = 1; f <= 400; ++f)
        fields.push_back({"f" + std::to_string(f), 1, 8, 5});
    open({"a"}, fields);
    std::vector<std::string> helps;
    std::vector<int> items;
    for (int16_t f = 1; f <= 400; ++f) {
        field_attr& a = attr(f);
        items.push_back(f % 3);
        for (int i = 0; i < f % 3; ++i) {
            range_item* r = add_range_item(ss, a);
            r->kind = item_value;
            r->high[0] = static_cast<uint8_t>(f);
        }
        helps.push_back(
            std::string(static_cast<std::size_t>(f % 250), static_cast<char>('a' + f % 26)) +
            std::to_string(f));
        a.help_msg = copy(helps.back().c_str());
    }
    // This model takes 22400 + 1604 + 43942 = 67946 bytes after the header, more than a 16-bit
    // word holds. The length is therefore checked against the returned value and not against the
    // header's first word.
    const uint32_t after_header = size_attrs(ss);
    const std::string b = write();
    ASSERT_EQ(b.size(), 8 + after_header);
    ASSERT_GT(b.size(), 10u * sizeof ss.afa_bytes);
    std::size_t at = 8, text_at = 8 + word(b, 2) + 4 * 401;
    for (int16_t f = 1; f <= 400; ++f) {
        const field_attr& a = *ss.attr_table[f];
        ASSERT_EQ(dword(b, at + 30), compiled_address(a.help_msg)) << f;
        at += field_attr_bytes;
        // The item's high slot starts at byte 10 and its first byte holds f modulo 256, so field
        // 300 shows 44.
        for (int i = 0; i < items[static_cast<std::size_t>(f - 1)]; ++i, at += range_item_bytes)
            ASSERT_EQ(static_cast<uint8_t>(b[at + 10]), f % 256) << f;
        ASSERT_EQ(dword(b, 8 + word(b, 2) + 4 * static_cast<std::size_t>(f)), compiled_address(&a))
            << f;
        const std::string& help = helps[static_cast<std::size_t>(f - 1)];
        ASSERT_EQ(b.substr(text_at, help.size() + 1), help + '\0') << f;
        text_at += help.size() + 1;
    }
    EXPECT_EQ(at, 8u + word(b, 2));
    EXPECT_EQ(text_at, b.size());
}

// The n-th write to the compiled file's handle fails: write_attrs ends there, with the write
// diagnostic once. A model of several stream buffers, so that the stream writes its handle
// while the records, the table and the texts are gathered.
TEST_F(Writer, AFailedWriteEndsTheWritingWithTheWriteDiagnostic) {
    constexpr int16_t count = 560;
    std::vector<dictbuild::field> fields;
    for (int f = 1; f <= count; ++f)
        fields.push_back({"f" + std::to_string(f), 1, 8, 5});
    open({"a"}, fields);
    for (int16_t f = 1; f <= count; ++f) {
        field_attr& a = attr(f);
        add_range_item(ss, a)->kind = item_value;
        a.help_msg = copy(std::string(39, static_cast<char>('a' + f % 26)).c_str());
    }
    // One sizing pass serves every round below, as write_attrs leaves the counters alone and
    // starts by resetting afa_gathered, which drops what a failed round left behind.
    const uint32_t total = 8 + size_attrs(ss);
    ASSERT_LT(total, largest_output);
    // The stream writes a full buffer when more bytes come; the last stay for the close.
    const long writes = static_cast<long>((total - 1) / host::stream_buffer_size);
    // A total of exactly two buffers gives one write, and one byte more gives two.
    ASSERT_GE(writes, 3);
    for (long fail_at = 1; fail_at <= writes + 1; ++fail_at) {
        // The round's number becomes the line number, so the diagnostics show which round reported
        // each one.
        ss.line_no = static_cast<int32_t>(fail_at);
        ss.afa_stream = xfopen("out.afa", "w", OPN_BINARY);
        ASSERT_NE(ss.afa_stream, nullptr);
        host::seams.fail_write_in = fail_at;
        bool written = write_attrs(ss);
        const long left = host::seams.fail_write_in;
        // The countdown is cleared before the close, whose own write would otherwise fail in the
        // last round.
        host::seams.fail_write_in = 0;
        static_cast<void>(xfclose(ss.afa_stream));
        // In the round after the last write nothing fails: the countdown goes from writes + 1 down
        // to 1.
        EXPECT_EQ(written, fail_at > writes) << fail_at;
        EXPECT_EQ(fail_at - left, std::min(fail_at, writes)) << fail_at;
    }
    host::fflush(ss.err_stream);
    std::string expected;
    for (long n = 1; n <= writes; ++n)
        expected += "line " + std::to_string(n) +
                    ": An error occurred while writing the compiled output file.\r\n";
    EXPECT_EQ(scratch.dir().read("err"), expected);
}

} // namespace
