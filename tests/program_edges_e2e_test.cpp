// What the caller can do to the program as a process: leave it without standard handles,
// send it signals, give it more arguments than 16 bits count, or none at all.
#include "testing/system.h"
#include "tests/compile_session.h"

#include <csignal>
#ifndef _WIN32
#include <sys/syscall.h>
#endif

#include <gtest/gtest.h>

namespace {

using e2e::compile_session;

using e2e::bad_source;
using e2e::good_source;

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
            EXPECT_EQ(r.err, e2e::bad_diagnostics);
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
    auto r =
        s.run(testing_util::build_path(REDIRX_PATH), {"in", "out", "0", e2e::attrcomp, "src.atr"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(s.dir.read("db/file.db"), dictionary);
    EXPECT_EQ(s.dir.read("out"), "");
}

// The compiled file is complete in its temporary when the temporary gets its permission
// bits: the signal comes then, at the latest moment before the temporary is put in place.
#ifndef _WIN32
#if defined(SYS_chmod)
constexpr long permission_call = SYS_chmod;
#else
constexpr long permission_call = SYS_fchmodat;
#endif
#endif

TEST(Signals, ATerminatingSignalRemovesTheTemporaryAndEndsByThatSignal) {
    if (testing_util::on_windows)
        GTEST_SKIP() << "Windows has no signals, and no tracing of system calls to time them";
#ifndef _WIN32
    struct signal_case {
        int sig;
        bool ignored_at_start;
    };
    for (const auto& c :
         {signal_case{SIGINT, false}, signal_case{SIGTERM, false}, signal_case{SIGHUP, false},
          signal_case{SIGINT, true}, signal_case{SIGTERM, true}, signal_case{SIGHUP, true}}) {
        SCOPED_TRACE("signal " + std::to_string(c.sig) + (c.ignored_at_start ? " ignored" : ""));
        compile_session s;
        s.dir.write("db/lkorva.afa", "EARLIER");
        testing_util::run_options o;
        o.signal_at = testing_util::signal_at_call{permission_call, c.sig};
        if (c.ignored_at_start) o.ignored_signals = {c.sig};
        auto r = s.compile(good_source, "", o);
        EXPECT_EQ(s.db_entries(), e2e::dictionary_and_output);
        if (c.ignored_at_start) {
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(s.compiled().records.size(), 1u);
        } else {
            EXPECT_EQ(r.status, 128 + c.sig);
            EXPECT_EQ(s.dir.read("db/lkorva.afa"), "EARLIER");
        }
    }
#endif
}

// The argument count is not cut to 16 bits: 65538 would pass for 2, 65539 for 3.
TEST(Arguments, AnyCountButTwoOrThreeIsTheUsageError) {
    if (testing_util::on_windows)
        GTEST_SKIP()
            << "a Windows command line of 32767 characters holds fewer than 16384 arguments";
    struct count_case {
        std::vector<std::string> first; // then "x" up to the count
        std::size_t count;              // arguments after the program's name
    };
    for (const auto& c : {count_case{{"src.atr"}, 65537}, count_case{{"src.atr", "errs"}, 65538},
                          count_case{{"-version"}, 65537}, count_case{{"src.atr"}, 32768}}) {
        SCOPED_TRACE(std::to_string(c.count) + " arguments after " + c.first[0]);
        compile_session s;
        s.write_dictionary();
        s.dir.write("src.atr", good_source);
        std::vector<std::string> args = c.first;
        args.resize(c.count, "x");
        auto r = s.attrcomp_run(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, e2e::usage_line());
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(s.has_output());
        EXPECT_FALSE(s.dir.exists("errs"));
    }
}

TEST(Arguments, WithoutEvenTheProgramsNameTheUsageNamesTheProgram) {
    if (testing_util::on_windows)
        GTEST_SKIP() << "the C run time gives a Windows program its file's name as argument zero";
    compile_session s;
    testing_util::run_options o;
    o.no_arguments = true;
    auto r = s.attrcomp_run({}, o);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Invalid usage, use: attrcomp srcfile [errfile]\r\n");
}

} // namespace
