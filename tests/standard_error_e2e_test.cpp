// Standard error, whatever it is (a pipe, a terminal, a file it shares with the error log),
// carries the same bytes in the same order among everything else the program writes.
#include "testing/system.h"
#include "tests/compile_session.h"

#include <string>

#include <gtest/gtest.h>

namespace {

using e2e::compile_session;

// More diagnostics than one buffer of the stream holds.
struct many_diagnostics {
    std::string source, expected;
    many_diagnostics() {
        for (int n = 1; n <= 1500; ++n) {
            source += "record-type none" + std::to_string(n) + "\n";
            expected += "line " + std::to_string(n) + ": The record-type, none" +
                        std::to_string(n) + " is not in the data dictionary.\r\n";
        }
        source += "record-type cust\n";
    }
};

struct stream_case {
    const char* what;
    bool terminal;
};

class StandardError : public ::testing::TestWithParam<stream_case> {};

TEST_P(StandardError, CarriesEveryDiagnosticInOrder) {
    if (testing_util::on_windows && GetParam().terminal)
        GTEST_SKIP() << "pseudo-terminals are POSIX's; wine without a display has no console";
    compile_session s;
    const many_diagnostics m;
    testing_util::run_options options;
    options.stderr_on_terminal = GetParam().terminal;
    auto r = s.compile(m.source, "", options);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, m.expected);
    EXPECT_EQ(r.out, "");
}

INSTANTIATE_TEST_SUITE_P(E2e, StandardError,
                         ::testing::Values(stream_case{"pipe", false},
                                           stream_case{"terminal", true}),
                         [](const auto& p) { return std::string(p.param.what); });

// Standard error appended to the error log itself: a diagnostic of the source comes before
// the log record of the dictionary failure that follows it, and the two catalogue messages
// after the record, as they were written.
TEST(StandardErrorInTheLog, KeepsItsPlaceBeforeTheRecord) {
    compile_session s;
    dictbuild::description d;
    d.records = {"a", "b"};
    d.fields = {{"f", 1, 4, 1}};
    // The last record name loses its NUL: a lookup that reads that far meets the end.
    const std::string bytes = dictbuild::database_bytes(d);
    s.dir.write("db/file.db", dictbuild::truncated(bytes, bytes.size() - 1));
    s.dir.write("db/errlog", "");
    testing_util::run_options options;
    options.extra_files[2] = s.dir / "db/errlog";
    auto r = s.compile("x: 1\nrecord-type b\n", "", options);
    EXPECT_EQ(r.status, 99);
    const std::string log = s.dir.read("db/errlog");
    const std::string before =
        "line 1: No record statement found for <x> field.\r\n\r\n***\r\n\r\n";
    const std::string after = "Notes: getrnum: unexpected EOF on RN file\r\n"
                              "\r\n\rMessage number 3.\r\n\rMessage number 5.\r\n\r";
    EXPECT_EQ(log.substr(0, before.size()), before) << log;
    ASSERT_GE(log.size(), after.size()) << log;
    EXPECT_EQ(log.substr(log.size() - after.size()), after) << log;
}

} // namespace
