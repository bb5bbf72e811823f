/*
 * Runs a program in a child process and collects its output and status. run creates the pipes, and
 * a terminal if asked, then forks; the child arranges its handles, limits and signals and becomes
 * the program. The parent first follows it with ptrace when a signal is to be sent at a system
 * call, then feeds standard input and drains both outputs in one poll loop, and at last turns the
 * wait status into a number.
 */
#include "testing/process.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace testing_util {

namespace {

// Reads errno, so it has to follow the failed call with nothing in between that could change it.
void check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

// Moves fd onto target in the child.
void place(int fd, int target) {
    // When fd is already the target, closing it would lose the very handle wanted.
    if (fd != target) {
        ::dup2(fd, target);
        ::close(fd);
    }
}

// A child ended by SIGPIPE, signal 13, gives 141, as in a shell.
int status_of(int wstatus) {
    return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
}

// Follows the traced child from its exec to the first entry of the call, sends the signal
// there and lets the child go. The child's wait status when it ended before that, else
// nullopt.
std::optional<int> signal_at(pid_t pid, const signal_at_call& at) {
    // A traced child stops with a signal once its exec succeeds; this wait collects that stop.
    int wstatus = 0;
    check(::waitpid(pid, &wstatus, 0) == pid, "waitpid");
    if (!WIFSTOPPED(wstatus)) return wstatus; // the exec failed
    // TRACESYSGOOD sets bit 0x80 in the stop signal of system calls, which tells them from a real
    // SIGTRAP below. EXITKILL ends the child if the test process dies while tracing.
    check(::ptrace(PTRACE_SETOPTIONS, pid, nullptr,
                   reinterpret_cast<void*>(PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL)) == 0,
          "ptrace(SETOPTIONS)");
    int pass = 0; // a signal the child got while traced, handed on
    for (;;) {
        // Lets the child run to its next system call entry or exit, or to a signal, delivering the
        // one held in pass.
        check(::ptrace(PTRACE_SYSCALL, pid, nullptr, reinterpret_cast<void*>(long{pass})) == 0,
              "ptrace(SYSCALL)");
        pass = 0;
        check(::waitpid(pid, &wstatus, 0) == pid, "waitpid");
        if (WIFEXITED(wstatus) || WIFSIGNALED(wstatus)) return wstatus;
        if (WSTOPSIG(wstatus) != (SIGTRAP | 0x80)) {
            pass = WSTOPSIG(wstatus);
            continue;
        }
        __ptrace_syscall_info info{};
        check(::ptrace(PTRACE_GET_SYSCALL_INFO, pid, reinterpret_cast<void*>(sizeof info), &info) >
                  0,
              "ptrace(GET_SYSCALL_INFO)");
        // A system call stops the child on entry and again on exit; only the entry counts.
        if (info.op == PTRACE_SYSCALL_INFO_ENTRY &&
            info.entry.nr == static_cast<unsigned long>(at.syscall)) {
            // Sent while the child is still stopped, so the signal is pending before the detach
            // lets it run on.
            check(::kill(pid, at.signal) == 0, "kill");
            check(::ptrace(PTRACE_DETACH, pid, nullptr, nullptr) == 0, "ptrace(DETACH)");
            return std::nullopt;
        }
    }
}

} // namespace

run_result run(const std::vector<std::string>& argv, const run_options& options) {
    int in_pipe[2], out_pipe[2], err_pipe[2];
    // Close-on-exec keeps the original ends out of the program. An inherited write end would hold
    // its pipe open and put off the end of file.
    check(::pipe2(in_pipe, O_CLOEXEC) == 0 && ::pipe2(out_pipe, O_CLOEXEC) == 0 &&
              ::pipe2(err_pipe, O_CLOEXEC) == 0,
          "pipe");
    if (options.stdout_unread) {
        // Closed before the child exists, so that not even its copy of the read end is left.
        ::close(out_pipe[0]);
        out_pipe[0] = -1;
    }

    // A terminal for standard error: the child gets the slave side, we read the master.
    int terminal = -1, terminal_slave = -1;
    if (options.stderr_on_terminal) {
        terminal = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        check(terminal >= 0 && ::grantpt(terminal) == 0 && ::unlockpt(terminal) == 0,
              "posix_openpt");
        terminal_slave = ::open(::ptsname(terminal), O_RDWR | O_NOCTTY | O_CLOEXEC);
        check(terminal_slave >= 0, "open the terminal");
        termios t;
        check(::tcgetattr(terminal_slave, &t) == 0, "tcgetattr");
        ::cfmakeraw(&t); // the bytes as written, no line-end translation
        check(::tcsetattr(terminal_slave, TCSANOW, &t) == 0, "tcsetattr");
    }

    std::vector<std::string> env_strings;
    for (const auto& [k, v] : options.env)
        env_strings.push_back(k + "=" + v);
    // These point into env_strings and argv_copy, which must be complete first, since growing them
    // could move the strings.
    std::vector<char*> envp, args;
    for (auto& s : env_strings)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> argv_copy = argv;
    for (auto& s : argv_copy)
        args.push_back(s.data());
    args.push_back(nullptr);
    char* no_args[] = {nullptr};

    pid_t pid = ::fork();
    check(pid >= 0, "fork");
    if (pid == 0) {
        // An ignored signal stays ignored across exec, and this process ignores SIGPIPE after its
        // first run, so the defaults are set again here.
        for (int sig : {SIGPIPE, SIGXFSZ, SIGINT, SIGTERM, SIGHUP})
            ::signal(sig, SIG_DFL);
        for (int sig : options.ignored_signals)
            ::signal(sig, SIG_IGN);
        // Status 126 stands for a failed setup, 125 for a failed trace request and 127 for a
        // failed exec.
        if (!options.cwd.empty() && ::chdir(options.cwd.c_str()) != 0) ::_exit(126);
        // Spare copies above every handle the child will be given, so that placing one
        // never overwrites another.
        int in = ::fcntl(in_pipe[0], F_DUPFD, 100), out = ::fcntl(out_pipe[1], F_DUPFD, 100),
            err = ::fcntl(terminal_slave >= 0 ? terminal_slave : err_pipe[1], F_DUPFD, 100);
        place(in, 0);
        place(out, 1);
        place(err, 2);
        // Opened after the chdir, so relative paths start from the child's directory.
        for (const auto& [fd, path] : options.extra_files) {
            int f = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0666);
            if (f < 0) ::_exit(126);
            place(f, fd);
        }
        // Closed only after the extra files are open, as an open takes the lowest free number and
        // could land on 0, 1 or 2.
        if (options.close_stdin) ::close(0);
        if (options.close_stdout) ::close(1);
        if (options.close_stderr) ::close(2);
        if (options.file_size_limit) {
            rlimit lim{static_cast<rlim_t>(*options.file_size_limit),
                       static_cast<rlim_t>(*options.file_size_limit)};
            ::setrlimit(RLIMIT_FSIZE, &lim);
        }
        if (options.signal_at && ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(125);
        ::execve(args[0], options.no_arguments ? no_args : args.data(), envp.data());
        ::_exit(127);
    }
    ::close(in_pipe[0]);
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    int from_err = err_pipe[0];
    if (terminal >= 0) {
        ::close(terminal_slave);
        ::close(err_pipe[0]);
        from_err = terminal;
    }

    std::optional<int> ended;
    // Nothing is fed or read yet, so the child must reach the call, or end, without waiting for
    // input or filling a pipe.
    if (options.signal_at) ended = signal_at(pid, *options.signal_at);

    run_result result;
    std::size_t written = 0;
    int to_child = in_pipe[1];
    if (options.stdin_bytes.empty()) {
        ::close(to_child);
        to_child = -1;
    }
    int from_out = out_pipe[0];
    ::signal(SIGPIPE, SIG_IGN);
    // Ends when both outputs are at end of file, which the parent would not see had it kept its
    // own copies of the write ends.
    while (from_out >= 0 || from_err >= 0) {
        pollfd fds[3];
        int n = 0;
        if (from_out >= 0) fds[n++] = {from_out, POLLIN, 0};
        if (from_err >= 0) fds[n++] = {from_err, POLLIN, 0};
        if (to_child >= 0) fds[n++] = {to_child, POLLOUT, 0};
        if (::poll(fds, static_cast<nfds_t>(n), -1) < 0) {
            if (errno == EINTR) continue;
            check(false, "poll");
        }
        for (int i = 0; i < n; ++i) {
            if (!fds[i].revents) continue;
            int fd = fds[i].fd;
            if (fd == to_child) {
                ssize_t w = ::write(fd, options.stdin_bytes.data() + written,
                                    options.stdin_bytes.size() - written);
                if (w > 0) written += static_cast<std::size_t>(w);
                // A failed write means the child no longer reads; with SIGPIPE ignored this shows
                // as an error, and the rest of the input is dropped.
                if (w < 0 || written == options.stdin_bytes.size()) {
                    ::close(to_child);
                    to_child = -1;
                }
                continue;
            }
            char buf[4096];
            ssize_t r = ::read(fd, buf, sizeof buf);
            // Errors count as the end too: on Linux a terminal's master side reports EIO once the
            // last slave handle is closed.
            if (r > 0) {
                (fd == from_out ? result.out : result.err).append(buf, static_cast<size_t>(r));
            } else {
                ::close(fd);
                (fd == from_out ? from_out : from_err) = -1;
            }
        }
    }
    // Still open when the child closed its outputs before taking all its input.
    if (to_child >= 0) ::close(to_child);
    int wstatus = 0;
    // signal_at has already collected this child, and a second wait for it would fail.
    if (ended)
        wstatus = *ended;
    else
        while (::waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {}
    result.status = status_of(wstatus);
    return result;
}

std::string build_path(const std::string& path) {
    return path;
}

} // namespace testing_util
