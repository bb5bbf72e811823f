// What the programs do as they start: the standard handles, and the signals.
#include "support/host.h"
#include "testing/scratch.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using testing_util::in_scratch_dir;

// Runs fn in a child process; its wait status. fn ends the child with _exit.
int in_child(const std::function<void()>& fn) {
    std::fflush(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
        fn();
        ::_exit(0);
    }
    int wstatus = 0;
    ::waitpid(pid, &wstatus, 0);
    return wstatus;
}

bool is_null_device(int fd) {
    struct stat a, b;
    return ::fstat(fd, &a) == 0 && ::stat("/dev/null", &b) == 0 && S_ISCHR(a.st_mode) &&
           a.st_rdev == b.st_rdev;
}

TEST(HostStart, EachClosedStandardHandleGetsTheNullDevice) {
    in_scratch_dir scratch;
    scratch.dir().write("f", "x");
    for (int closed : {0b001, 0b010, 0b100, 0b101, 0b111}) {
        // Bit 0: handle 0 is still open, 1: handle 1, 2: handle 2 (not the null device).
        int wstatus = in_child([&] {
            int spare = ::open("f", O_RDONLY);
            for (int fd = 0; fd <= 2; ++fd)
                if (closed & (1 << fd))
                    ::close(fd);
                else
                    ::dup2(spare, fd);
            ::close(spare);
            if (!host::open_standard_handles()) ::_exit(10);
            int bad = 0;
            for (int fd = 0; fd <= 2; ++fd)
                if (is_null_device(fd) != ((closed & (1 << fd)) != 0)) bad |= 1 << fd;
            if (bad) ::_exit(20 + bad);
            // The next file takes a number past them.
            ::_exit(host::open("f", host::acc_rdonly, 0) > 2 ? 0 : 30);
        });
        ASSERT_TRUE(WIFEXITED(wstatus));
        EXPECT_EQ(WEXITSTATUS(wstatus), 0) << "closed " << closed;
    }
}

TEST(HostStart, AWriteToAPipeNobodyReadsFails) {
    int wstatus = in_child([] {
        ::signal(SIGPIPE, SIG_DFL);
        host::ignore_write_signals();
        int p[2];
        if (::pipe(p) != 0) ::_exit(10);
        ::close(p[0]);
        ::_exit(host::write(static_cast<int16_t>(p[1]), "x", 1) == -1 &&
                        host::error_number() == EPIPE
                    ? 0
                    : 11);
    });
    ASSERT_TRUE(WIFEXITED(wstatus)) << "ended by signal " << WTERMSIG(wstatus);
    EXPECT_EQ(WEXITSTATUS(wstatus), 0);
}

TEST(HostStart, ATerminatingSignalRemovesTheTemporaryAndEndsTheProcess) {
    struct signal_case {
        int sig;
        bool ignored_at_start;
        bool renamed; // the temporary was put in place before the signal came
    };
    for (const auto& c : {signal_case{SIGINT, false, false}, signal_case{SIGTERM, false, false},
                          signal_case{SIGHUP, false, false}, signal_case{SIGTERM, false, true},
                          signal_case{SIGINT, true, false}, signal_case{SIGHUP, true, false}}) {
        in_scratch_dir scratch;
        std::string temp;
        int wstatus = in_child([&] {
            ::signal(c.sig, c.ignored_at_start ? SIG_IGN : SIG_DFL);
            host::remove_temporary_on_signals();
            char name[4096];
            int16_t h = host::create_beside("out", name, sizeof name);
            if (h < 0) ::_exit(10);
            host::write(h, "partial", 7);
            host::close(h);
            if (c.renamed && host::rename(name, "out") != 0) ::_exit(11);
            // The name for the parent, as the file that may be left.
            if (!c.renamed) testing_util::write_file("temp-name", name);
            ::raise(c.sig);
            ::_exit(0);
        });
        SCOPED_TRACE("signal " + std::to_string(c.sig) + (c.ignored_at_start ? " ignored" : "") +
                     (c.renamed ? " renamed" : ""));
        if (c.ignored_at_start) {
            ASSERT_TRUE(WIFEXITED(wstatus));
            EXPECT_EQ(WEXITSTATUS(wstatus), 0);
        } else {
            ASSERT_TRUE(WIFSIGNALED(wstatus));
            EXPECT_EQ(WTERMSIG(wstatus), c.sig);
        }
        if (c.renamed) {
            EXPECT_EQ(scratch.dir().read("out"), "partial");
        } else {
            const std::string name = scratch.dir().read("temp-name");
            EXPECT_EQ(testing_util::file_exists(name), c.ignored_at_start) << name;
            EXPECT_FALSE(scratch.dir().exists("out"));
        }
    }
}

} // namespace
