// What the programs do as they start: the standard handles, and the signals (on Windows the
// console's Ctrl-C). Each case runs in a child process, as a death test.
#include "support/host.h"
#include "testing/handles.h"
#include "testing/scratch.h"
#include "testing/system.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <gtest/gtest.h>

namespace {

using testing_util::close_handle;
using testing_util::copy_handle;
using testing_util::in_scratch_dir;
using testing_util::make_pipe;
using testing_util::open_file;

#ifdef _WIN32
void default_pipe_signal() {}
// A character device that is no console.
bool is_null_device(int fd) {
    intptr_t h = _get_osfhandle(fd);
    DWORD mode;
    return h != -1 && h != -2 && GetFileType(reinterpret_cast<HANDLE>(h)) == FILE_TYPE_CHAR &&
           !GetConsoleMode(reinterpret_cast<HANDLE>(h), &mode);
}
#else
void default_pipe_signal() {
    ::signal(SIGPIPE, SIG_DFL);
}
bool is_null_device(int fd) {
    struct stat a, b;
    return ::fstat(fd, &a) == 0 && ::stat("/dev/null", &b) == 0 && S_ISCHR(a.st_mode) &&
           a.st_rdev == b.st_rdev;
}
#endif

TEST(HostStart, EachClosedStandardHandleGetsTheNullDevice) {
    in_scratch_dir scratch;
    scratch.dir().write("f", "x");
    for (int closed : {0b001, 0b010, 0b100, 0b101, 0b111}) {
        // Bit 0: handle 0 is closed, 1: handle 1, 2: handle 2; the others are the file.
        EXPECT_EXIT(
            {
                int spare = open_file("f");
                for (int fd = 0; fd <= 2; ++fd)
                    if (closed & (1 << fd))
                        close_handle(fd);
                    else
                        copy_handle(spare, fd);
                close_handle(spare);
                if (!host::open_standard_handles()) std::_Exit(10);
                int bad = 0;
                for (int fd = 0; fd <= 2; ++fd)
                    if (is_null_device(fd) != ((closed & (1 << fd)) != 0)) bad |= 1 << fd;
                if (bad) std::_Exit(20 + bad);
                // The next file takes a number past them.
                std::_Exit(host::open("f", host::acc_rdonly, 0) > 2 ? 0 : 30);
            },
            ::testing::ExitedWithCode(0), "")
            << "closed " << closed;
    }
}

TEST(HostStart, AWriteToAPipeNobodyReadsFails) {
    EXPECT_EXIT(
        {
            default_pipe_signal();
            host::ignore_write_signals();
            int p[2];
            if (!make_pipe(p)) std::_Exit(10);
            close_handle(p[0]);
            std::_Exit(host::write(static_cast<int16_t>(p[1]), "x", 1) == -1 &&
                               host::error_number() == EPIPE
                           ? 0
                           : 11);
        },
        ::testing::ExitedWithCode(0), "");
}

struct interrupt_case {
    int sig;               // on Windows: the console event (0 Ctrl-C, 1 Ctrl-Break)
    bool ignored_at_start; // the signal, or Ctrl-C, ignored before the program starts
    bool renamed;          // the temporary was put in place before the signal came
};

// Makes the temporary of "out", writes to it, puts it in place when renamed, leaves its name
// in temp-name otherwise, and then has interrupt() end the process.
template <typename Interrupt>
[[noreturn]] void temporary_then(const interrupt_case& c, Interrupt interrupt) {
    host::remove_temporary_on_signals();
    char name[4096];
    int16_t h = host::create_beside("out", name, sizeof name);
    if (h < 0) std::_Exit(10);
    host::write(h, "partial", 7);
    host::close(h);
    if (c.renamed && host::rename(name, "out") != 0) std::_Exit(11);
    if (!c.renamed) testing_util::write_file("temp-name", name);
    interrupt();
    std::_Exit(0);
}

void expect_left(const testing_util::scratch_dir& dir, const interrupt_case& c) {
    if (c.renamed) {
        EXPECT_EQ(dir.read("out"), "partial");
    } else {
        const std::string name = dir.read("temp-name");
        EXPECT_EQ(testing_util::file_exists(name), c.ignored_at_start) << name;
        EXPECT_FALSE(dir.exists("out"));
    }
}

TEST(HostStart, ATerminatingSignalRemovesTheTemporaryAndEndsTheProcess) {
    if (testing_util::on_windows) GTEST_SKIP() << "Windows has no signals; the console's are below";
#ifndef _WIN32
    for (const auto& c :
         {interrupt_case{SIGINT, false, false}, interrupt_case{SIGTERM, false, false},
          interrupt_case{SIGHUP, false, false}, interrupt_case{SIGTERM, false, true},
          interrupt_case{SIGINT, true, false}, interrupt_case{SIGHUP, true, false}}) {
        SCOPED_TRACE("signal " + std::to_string(c.sig) + (c.ignored_at_start ? " ignored" : "") +
                     (c.renamed ? " renamed" : ""));
        in_scratch_dir scratch;
        auto run = [&] {
            ::signal(c.sig, c.ignored_at_start ? SIG_IGN : SIG_DFL);
            temporary_then(c, [&] { ::raise(c.sig); });
        };
        if (c.ignored_at_start)
            EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "");
        else
            EXPECT_EXIT(run(), ::testing::KilledBySignal(c.sig), "");
        expect_left(scratch.dir(), c);
    }
#endif
}

// One test each: on Windows a death test runs its test again in a new process, up to the
// death test, so nothing else of the test may run before it.
class CtrlC : public ::testing::TestWithParam<interrupt_case> {};

// The exit code of a child whose console event could not be made.
[[maybe_unused]] constexpr int not_made = 13;

TEST_P(CtrlC, RemovesTheTemporaryAndEndsTheProcess) {
    if (!testing_util::on_windows) GTEST_SKIP() << "a console's Ctrl-C exists on Windows only";
#ifdef _WIN32
    const interrupt_case& c = GetParam();
    in_scratch_dir scratch;
    auto run = [&] {
        // A console of its own, for this process alone.
        FreeConsole();
        if (!AllocConsole()) std::_Exit(12);
        if (c.ignored_at_start) SetConsoleCtrlHandler(nullptr, TRUE);
        temporary_then(c, [&] {
            if (!GenerateConsoleCtrlEvent(static_cast<DWORD>(c.sig), 0)) std::_Exit(not_made);
            Sleep(c.ignored_at_start ? 500 : 10000);
        });
    };
    // The exit code of a process ended by Ctrl-C.
    const int ended = static_cast<int>(0xC000013Au);
    const int expected = c.ignored_at_start ? 0 : ended;
    int status = -1;
    EXPECT_EXIT(
        run(),
        [&](int s) {
            status = s;
            return s == expected || (c.sig == CTRL_BREAK_EVENT && s == not_made);
        },
        "");
    if (c.sig == CTRL_BREAK_EVENT && status == not_made)
        GTEST_SKIP() << "this system cannot make a console's Ctrl-Break (wine refuses to)";
    expect_left(scratch.dir(), c);
#endif
}

// Ctrl-Break (event 1) cannot be ignored as Ctrl-C can.
INSTANTIATE_TEST_SUITE_P(HostStart, CtrlC,
                         ::testing::Values(interrupt_case{0, false, false},
                                           interrupt_case{0, false, true},
                                           interrupt_case{0, true, false},
                                           interrupt_case{1, false, false}),
                         [](const auto& p) {
                             return std::string(p.param.sig == 1 ? "break_" : "") +
                                    (p.param.ignored_at_start ? "ignored" : "taken") +
                                    (p.param.renamed ? "_after_rename" : "");
                         });

} // namespace
