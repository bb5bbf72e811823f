// redirx on Windows, which cannot replace a process with another: the program is started with
// the three standard handles redirx arranged, and redirx waits for it and ends with its exit
// code. Handles are the C run time's, which hands out the lowest free number as DOS did.
#include "launcher/host.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <vector>
#include <windows.h>

namespace redirx::host {

namespace {

constexpr char end_of_file = 26;

// A handle number that is not open is an error to report, not a reason to end the process.
void ignore_invalid_parameter(const wchar_t*, const wchar_t*, const wchar_t*, unsigned, uintptr_t) {
}
const bool invalid_parameters_reported = [] {
    _set_invalid_parameter_handler(ignore_invalid_parameter);
    return true;
}();

bool is_directory(const char* name) {
    DWORD attributes = GetFileAttributesA(name);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

HANDLE system_handle(int handle) {
    intptr_t h = _get_osfhandle(handle);
    return h == -1 || h == -2 ? nullptr : reinterpret_cast<HANDLE>(h);
}

// A text-mode open for writing drops a final end-of-file byte, so what the program writes is
// not hidden behind it. The handle is write-only, so the byte is read through a second open; a
// file that cannot be read keeps it.
void cut_end_of_file(const char* name, int handle) {
    HANDLE file = system_handle(handle);
    LARGE_INTEGER size{};
    if (!file || GetFileType(file) != FILE_TYPE_DISK || !GetFileSizeEx(file, &size) ||
        size.QuadPart == 0)
        return;
    int reader = _sopen(name, _O_RDONLY | _O_BINARY | _O_NOINHERIT, _SH_DENYNO);
    if (reader < 0) return;
    char last = 0;
    bool found = _lseeki64(reader, size.QuadPart - 1, SEEK_SET) == size.QuadPart - 1 &&
                 _read(reader, &last, 1) == 1 && last == end_of_file;
    _close(reader);
    if (found) _chsize_s(handle, size.QuadPart - 1);
}

// Keeps redirx waiting while the program decides what a Ctrl-C or Ctrl-Break means to it.
BOOL WINAPI outlast_interrupts(DWORD event) {
    return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
}

// The C run time's handle table for the program (what its own spawn functions pass on in
// lpReserved2): every handle redirx has, at its own number, so that the program finds the
// handles redirx inherited where DOS would have left them.
std::vector<unsigned char> handle_table() {
    constexpr unsigned char open = 0x01, pipe = 0x08, device = 0x40, text = 0x80;
    constexpr int most = 256;
    int count = 0;
    for (int fd = 0; fd < most; ++fd)
        if (system_handle(fd)) count = fd + 1;
    std::vector<unsigned char> table(sizeof(int) +
                                     static_cast<std::size_t>(count) * (1 + sizeof(HANDLE)));
    std::memcpy(table.data(), &count, sizeof count);
    for (int fd = 0; fd < count; ++fd) {
        HANDLE h = system_handle(fd);
        unsigned char flags = 0;
        if (h) {
            DWORD type = GetFileType(h);
            flags = open | text;
            if (type == FILE_TYPE_PIPE) flags |= pipe;
            if (type == FILE_TYPE_CHAR) flags |= device;
        } else {
            h = INVALID_HANDLE_VALUE;
        }
        table[sizeof(int) + static_cast<std::size_t>(fd)] = flags;
        std::memcpy(table.data() + sizeof(int) + static_cast<std::size_t>(count) +
                        static_cast<std::size_t>(fd) * sizeof(HANDLE),
                    &h, sizeof h);
    }
    return table;
}

int errno_of_start_failure(DWORD error) {
    switch (error) {
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return ENOMEM;
    case ERROR_BAD_ENVIRONMENT: return E2BIG;
    default: return ENOEXEC;
    }
}

} // namespace

bool separates_directories(char c) {
    return c == ';';
}

int open_input(const char* name) {
    int handle = _sopen(name, _O_RDONLY | _O_BINARY, _SH_DENYNO);
    // A directory fails here already: Windows does not open one as a file.
    return handle;
}

int open_output(const char* name) {
    int handle = _sopen(name, _O_WRONLY | _O_BINARY, _SH_DENYNO);
    // A byte that cannot be cut does not stop the program: its output then follows the byte.
    if (handle >= 0) cut_end_of_file(name, handle);
    return handle;
}

int place(int handle, int target) {
    if (handle < 0) return -1;
    if (handle == target) return 0;
    int moved = _dup2(handle, target);
    _close(handle);
    return moved < 0 ? -1 : 0;
}

void copy(int handle, int target) {
    _close(target);
    _dup2(handle, target);
}

void close(int handle) {
    _close(handle);
}

const char* path_value() {
    return std::getenv("PATH");
}

probe_result probe(const char* name) {
    int handle = _sopen(name, _O_RDONLY | _O_BINARY | _O_NOINHERIT, _SH_DENYNO);
    if (handle < 0) {
        if (errno == ENOENT) return probe_result::missing;
        return errno == EACCES && is_directory(name) ? probe_result::directory
                                                     : probe_result::unreadable;
    }
    char head[2];
    int got = _read(handle, head, sizeof head);
    _close(handle);
    return got < 0 ? probe_result::unreadable : probe_result::readable;
}

int exec(const char* file, char* const* argv) {
    std::string line = command_line(argv);
    std::vector<unsigned char> table = handle_table();
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = system_handle(0);
    startup.hStdOutput = system_handle(1);
    startup.hStdError = system_handle(2);
    startup.cbReserved2 = static_cast<WORD>(table.size());
    startup.lpReserved2 = table.data();
    PROCESS_INFORMATION child{};
    SetConsoleCtrlHandler(outlast_interrupts, TRUE);
    if (!CreateProcessA(file, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &child)) {
        int err = errno_of_start_failure(GetLastError());
        SetConsoleCtrlHandler(outlast_interrupts, FALSE);
        return err;
    }
    CloseHandle(child.hThread);
    DWORD status = 255;
    if (WaitForSingleObject(child.hProcess, INFINITE) != WAIT_OBJECT_0 ||
        !GetExitCodeProcess(child.hProcess, &status))
        status = 255;
    ExitProcess(status);
}

void write_out(std::string_view text) {
    while (!text.empty()) {
        int put = _write(1, text.data(),
                         static_cast<unsigned>(text.size() > INT_MAX ? INT_MAX : text.size()));
        if (put <= 0) return;
        text.remove_prefix(static_cast<std::size_t>(put));
    }
}

} // namespace redirx::host
