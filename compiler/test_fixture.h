// What the compiler's unit tests share: a compile state of their own over a source in a
// scratch file, its diagnostics in another, and the standard test dictionary opened
// in-process, so that a parser can be called on a line and its record looked at.
#pragma once

#include "compiler/arena.h"
#include "compiler/model.h"
#include "compiler/scan_state.h"
#include "compiler/scanner.h"
#include "dictionary/dictionary.h"
#include "support/files.h"
#include "support/messages.h"
#include "support/values.h"
#include "testing/env.h"
#include "testing/scratch.h"
#include "testing/slots.h"
#include "tests/standard_dictionary.h"
#include "tools/dictbuilder.h"

#include <memory>
#include <new>
#include <string>

#include <gtest/gtest.h>

namespace compiletest {

// Record and field numbers of the standard dictionary.
enum : int16_t { r_cust = 1, r_order, r_empty };
enum : int16_t {
    f_name = 1, // string, 30
    f_custno,   // long, 6
    f_since,    // date
    f_balance,  // amount
    f_qty,      // order: short, 4
    f_total,    // order: large amount
    f_at,       // order: time
    f_rate,     // order: float
    f_hidden,   // type 100
    f_order_custno,
    f_note,    // string, 20
    f_shortno, // long, 4
    f_odd,     // type 9
    f_today,   // a date field named like the keyword
};

using slots::dbl;
using slots::i16;
using slots::i32;

inline std::string line(int n, const std::string& text) {
    return "line " + std::to_string(n) + ": " + text + ".\r\n";
}
// The texts of syntax errors, and their lines.
inline std::string syntax_near(const std::string& word) {
    return "A syntax error occurred near the string <" + word + ">";
}
inline const std::string syntax_at_end = "A syntax error occurred at or near the end of the line";
inline std::string near(int n, const std::string& word) {
    return line(n, syntax_near(word));
}

class Compile : public ::testing::Test {
  protected:
    void SetUp() override {
        testing_util::clear_program_env(env);
        env.set("DBPATH", cwd.dir().path());
        dictbuild::write_files(e2e::standard_dictionary(), cwd.dir().path());
        opendb("file.db", 0);
        locnames();
    }
    void TearDown() override {
        end();
        closedb();
        msgclose();
        xcloseall();
    }

    // A new state whose diagnostics go to a file of their own, with source in the file "src".
    scan_state& fresh(const std::string& source) {
        end();
        cwd.dir().write("src", source);
        ss = std::make_unique<scan_state>();
        ss->err_stream = xfopen("err", "w", OPN_TEXT);
        return *ss;
    }
    // A new state with its attr_table and the scanner at the start of source.
    scan_state& begin(const std::string& source) {
        fresh(source);
        EXPECT_TRUE(create_attr_table(*ss));
        scan_begin(*ss, xfopen("src", "r", OPN_TEXT));
        return *ss;
    }
    // Field f of record type r made current with a new record, as a field statement leaves it.
    field_attr& field(int16_t r, int16_t f) {
        ss->cur_record = r;
        ss->cur_field = f;
        void* block = compile_alloc(*ss, sizeof(field_attr));
        EXPECT_NE(block, nullptr);
        return *(ss->attr_table[f] = new (block) field_attr{});
    }
    std::string diagnostics() const {
        if (ss->err_stream) host::fflush(ss->err_stream);
        return cwd.dir().read("err");
    }
    // After a statement that failed: the newline that ends its line read, either by the parser
    // (line_end_read, then the last delimiter) or by the recovery's next get_token on the
    // line's delimiters. Call it through ASSERT_NO_FATAL_FAILURE.
    void expect_line_end_read(bool line_end_read) {
        EXPECT_EQ(ss->last_delim == '\n', line_end_read);
        if (!line_end_read) {
            ss->delims = &delimiters::line;
            ASSERT_EQ(get_token(*ss), '\n');
        }
    }
    // What the scanner has not read of the source.
    std::string rest() const {
        std::string r;
        for (int c; (c = host::getc(ss->src)) != host::end_of_input;)
            r += static_cast<char>(c);
        return r;
    }
    // Closes the state's files, unless an exit closed every file already.
    void end() {
        if (!ss) return;
        for (host::stream* s : {ss->src, ss->err_stream})
            if (s) xfclose(s);
        ss.reset();
    }

    testing_util::in_scratch_dir cwd;
    testing_util::scoped_env env;
    std::unique_ptr<scan_state> ss;
};

} // namespace compiletest
