// Runs a program as a child process, the way a user's shell would, and captures what it did.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace testing_util {

struct run_options {
    std::string cwd;                        // empty: the test's current directory
    std::map<std::string, std::string> env; // the whole environment of the child
    std::string stdin_bytes;                // fed to standard input
    std::optional<long> file_size_limit;    // RLIMIT_FSIZE, with SIGXFSZ ignored (POSIX only)
    bool close_stdin = false;               // start without handle 0
    bool close_stderr = false;              // start without handle 2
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
