#include "compiler/scanner.h"
#include "compiler/writer.h"
#include "dictionary/dictionary.h"
#include "support/files.h"
#include "testing/env.h"
#include "testing/scratch.h"
#include "tools/dictbuilder.h"

#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// A dictionary opened in-process, and a model built by hand on it.
class Writer : public ::testing::Test {
  protected:
    void open(std::vector<std::string> records, std::vector<dictbuild::field> fields) {
        dictbuild::description d;
        d.records = std::move(records);
        d.fields = std::move(fields);
        testing_util::clear_program_env(env);
        dictbuild::write_files(d, scratch.dir().path());
        opendb("file.db", 0);
        locnames();
        create_attr_table();
        err_stream = xfopen("err", "w", OPN_TEXT);
    }
    field_attr& attr(int16_t f) {
        return *(attr_table[f] = new (compile_alloc(sizeof(field_attr))) field_attr{});
    }
    std::string write() {
        size_attrs();
        afa_stream = xfopen("out.afa", "w", OPN_BINARY);
        write_attrs();
        xfclose(afa_stream);
        return scratch.dir().read("out.afa");
    }
    void TearDown() override {
        xcloseall();
        closedb();
        compile_release();
    }
    testing_util::in_scratch_dir scratch;
    testing_util::scoped_env env;
};

unsigned word(const std::string& b, std::size_t at) {
    return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8;
}
uint32_t dword(const std::string& b, std::size_t at) {
    return word(b, at) | word(b, at + 2) << 16;
}

TEST_F(Writer, ThreeFieldsOneRangeAndAHelpText) {
    open({"a", "b"}, {{"f1", 1, 4, 1}, {"f2", 1, 4, 1}, {"f3", 2, 4, 1}});
    field_attr& a = attr(2);
    range_item* r = add_range_item(a);
    r->kind = item_range;
    r->low[0] = 1;
    r->high[0] = 9;
    a.help_msg = compile_copy("hi");
    EXPECT_EQ(size_attrs(), 75u);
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
    const uint8_t expected[field_attr_bytes] = {6, 0, 1, 2, 3, 4, 5, 6,    7,
                                                8, 1, 0, 0, 0, 0, 0, 0xFE, 0xFF};
    EXPECT_EQ(std::vector<uint8_t>(out, out + sizeof out),
              std::vector<uint8_t>(expected, expected + sizeof expected));

    range_item r{};
    r.kind = item_at_least;
    r.low = {9, 9, 9, 9, 9, 9, 9, 9};
    r.high = {1, 0, 0, 0, 0, 0, 0, 0};
    uint8_t item[range_item_bytes];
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
        range_item* r = add_range_item(s);
        r->kind = item_text;
        r->text = compile_copy(t);
    }
    s.dflt_kind = dflt_literal;
    s.dflt_text = compile_copy("dflt");
    s.help_msg = compile_copy("help");
    s.fyi_msg = compile_copy("fyi");
    s.error_msg = compile_copy(""); // an empty text is present
    field_attr& n = attr(2);
    n.dflt_kind = dflt_dollar_name;
    n.dflt_name = compile_copy("NAME");
    field_attr& d = attr(3);
    d.dflt_kind = dflt_literal; // a number field's literal has no text
    d.dflt_value[0] = 42;
    std::string b = write();
    const std::size_t texts = 8 + 34 * 3 + 22 * 2 + 4 * 4;
    EXPECT_EQ(b.substr(texts), std::string("x\0y\0dflt\0\0fyi\0help\0NAME\0", 24));
    EXPECT_EQ(word(b, 0), b.size() - 8);
    // The string default's address stands in the first four bytes of its slot.
    EXPECT_EQ(dword(b, 8 + 2), compiled_address(s.dflt_text));
    EXPECT_EQ(dword(b, 8 + 6), 0u);
}

TEST_F(Writer, AFailedCallbackIsTheWriteDiagnostic) {
    open({"a"}, {{"f", 1, 4, 1}});
    attr(1);
    auto failing = [](const void*, std::size_t, std::size_t, host::stream*) -> std::size_t {
        return 0;
    };
    EXPECT_THROW(walk_attrs(failing, nullptr), compile_error_raised);
    host::fflush(err_stream);
    EXPECT_EQ(scratch.dir().read("err"),
              "line 0: An error occurred while writing the compiled output file.\r\n");
}

} // namespace
