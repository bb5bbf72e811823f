// Runs a program as a child process, the way a user's shell would, and captures what it did.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace testing_util {

// A signal sent to the child as it enters a system call for the first time. The call itself
// still runs; the signal arrives when it returns.
struct signal_at_call {
    long syscall; // a SYS_ number
    int signal;
};

struct run_options {
    std::string cwd;                        // empty: the test's current directory
    std::map<std::string, std::string> env; // the whole environment of the child
    std::string stdin_bytes;                // fed to standard input
    // RLIMIT_FSIZE; SIGXFSZ keeps its default action. POSIX only, as the signals below.
    std::optional<long> file_size_limit;
    bool close_stdin = false;        // start without handle 0
    bool close_stdout = false;       // start without handle 1
    bool close_stderr = false;       // start without handle 2
    bool stderr_on_terminal = false; // handle 2 on a pseudo-terminal in raw mode (POSIX)
    // Standard output is a pipe that nobody reads: every write to it fails (EPIPE), and raises
    // SIGPIPE, whose action is the default.
    bool stdout_unread = false;
    // Start with an empty argument list, not even the program's name (the system may then
    // give the program an empty name).
    bool no_arguments = false;
    std::vector<int> ignored_signals; // ignored when the program starts, as nohup does
    std::optional<signal_at_call> signal_at;
    // Handle number -> file opened write-only (appending) on it. On Windows the child's C run
    // time finds it at that number.
    std::map<int, std::string> extra_files;
};

struct run_result {
    // Exit status (on Windows all 32 bits of the exit code), or 128 + signal number.
    int status = -1;
    std::string out, err; // standard output and standard error, byte for byte
};

// Runs argv[0], a path (no PATH search), with the arguments.
run_result run(const std::vector<std::string>& argv, const run_options& options = {});

// A path of the build tree as the build gave it, usable from any current directory: on
// Windows, a path without a drive is on the drive of the running test program.
std::string build_path(const std::string& path);

} // namespace testing_util
