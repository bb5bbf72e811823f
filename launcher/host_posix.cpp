// redirx on POSIX systems: exec replaces the process.
#include "launcher/host.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace redirx::host {

namespace {

constexpr char end_of_file = 26;

bool is_directory(int handle) {
    struct stat st;
    return ::fstat(handle, &st) == 0 && S_ISDIR(st.st_mode);
}

// A text-mode open for writing drops a final end-of-file byte, so what the program writes
// is not hidden behind it. The handle is write-only, so the byte is read through a second
// open; a file that cannot be read keeps it.
void cut_end_of_file(const std::string& path, int handle) {
    struct stat st;
    if (::fstat(handle, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) return;
    int reader = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (reader < 0) return;
    char last = 0;
    bool found = ::pread(reader, &last, 1, st.st_size - 1) == 1 && last == end_of_file;
    ::close(reader);
    if (found && ::ftruncate(handle, st.st_size - 1) != 0) {
        // The byte stays, and the program's output follows it.
    }
}

// The file-system name of a name as the command line gives it.
std::string fs_name(std::string_view name) {
    if (name.size() == 3 && (name[0] | 0x20) == 'n' && (name[1] | 0x20) == 'u' &&
        (name[2] | 0x20) == 'l')
        return "/dev/null";
    std::string path(name);
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}

} // namespace

bool separates_directories(char c) {
    return c == ';' || c == ':';
}

int open_input(const char* name) {
    int handle = ::open(fs_name(name).c_str(), O_RDONLY);
    if (handle >= 0 && is_directory(handle)) {
        ::close(handle);
        return -1;
    }
    return handle;
}

int open_output(const char* name) {
    std::string path = fs_name(name);
    // A directory fails here already: it cannot be opened for writing.
    int handle = ::open(path.c_str(), O_WRONLY);
    // A byte that cannot be cut does not stop the program: its output then follows the byte.
    if (handle >= 0) cut_end_of_file(path, handle);
    return handle;
}

int place(int handle, int target) {
    if (handle < 0) return -1;
    if (handle == target) return 0;
    int moved = ::dup2(handle, target);
    ::close(handle);
    return moved < 0 ? -1 : 0;
}

void copy(int handle, int target) {
    ::close(target);
    ::dup2(handle, target);
}

void close(int handle) {
    ::close(handle);
}

const char* path_value() {
    return std::getenv("PATH");
}

probe_result probe(const char* name) {
    // Non-blocking, so that a FIFO under the program's name does not stop the search.
    int handle = ::open(fs_name(name).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (handle < 0)
        return errno == ENOENT || errno == ENOTDIR ? probe_result::missing
                                                   : probe_result::unreadable;
    if (is_directory(handle)) {
        ::close(handle);
        return probe_result::directory;
    }
    char head[2];
    ssize_t got = ::read(handle, head, sizeof head);
    ::close(handle);
    return got < 0 ? probe_result::unreadable : probe_result::readable;
}

int exec(const char* file, char* const* argv) {
    ::execv(fs_name(file).c_str(), argv);
    return errno;
}

void write_out(std::string_view text) {
    while (!text.empty()) {
        ssize_t put = ::write(1, text.data(), text.size());
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return;
        text.remove_prefix(static_cast<std::size_t>(put));
    }
}

} // namespace redirx::host
