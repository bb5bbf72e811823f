// What the caller can do to the program as a process: leave it without standard handles,
// send it signals, give it more arguments than 16 bits count, or none at all.
#include "tests/compile_session.h"

#include <filesystem>

#include <gtest/gtest.h>

namespace {

using e2e::compile_session;
namespace fs = std::filesystem;

const std::string bad_source = "record-type cust\nbogus\nname:\nqty:\n";

// The diagnostics of a compile must not land in the dictionary, whichever standard handles
// the program was started without.
TEST(StandardHandles, AClosedStandardHandleIsNoPlaceForAFile) {
    struct closed_case {
        const char* what;
        bool in, out, err;
    };
    for (const auto& c : {closed_case{"standard error", false, false, true},
                          closed_case{"standard output and error", false, true, true},
                          closed_case{"all three", true, true, true},
                          closed_case{"standard input", true, false, false}}) {
        SCOPED_TRACE(c.what);
        compile_session s;
        s.write_dictionary();
        s.dir.write("db/errlog", "");
        const std::string dictionary = s.dir.read("db/file.db");
        testing_util::run_options o;
        o.close_stdin = c.in;
        o.close_stdout = c.out;
        o.close_stderr = c.err;
        auto r = s.compile(bad_source, "", o);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(s.dir.read("db/file.db"), dictionary);
        EXPECT_EQ(s.dir.read("db/errlog"), "");
        if (!c.err) {
            EXPECT_EQ(r.err, "line 2: A syntax error occurred near the string <bogus>.\r\n"
                             "line 4: The field name, qty is not a member of record number 1.\r\n");
        }
    }
}

TEST(StandardHandles, StartedByRedirxWithoutStandardError) {
    compile_session s;
    s.write_dictionary();
    s.dir.write("src.atr", bad_source);
    s.dir.write("in", "");
    s.dir.write("out", "");
    const std::string dictionary = s.dir.read("db/file.db");
    auto r = s.run(REDIRX_PATH, {"in", "out", "0", e2e::attrcomp, "src.atr"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(s.dir.read("db/file.db"), dictionary);
    EXPECT_EQ(s.dir.read("out"), "");
}

} // namespace
