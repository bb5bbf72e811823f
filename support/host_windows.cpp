// The host layer's calls into Windows. Paths are native ('\' and '/' both separate, NUL in any
// directory is the null device); handles are the C run time's, which hands out the lowest
// free number as DOS did, and at most 8192 of them, so that each fits in 16 bits.
#include "support/host.h"
#include "support/host_common.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <io.h>
#include <map>
#include <share.h>
#include <string>
#include <sys/stat.h>
#include <windows.h>

namespace host {

using common::is_null_device;
using common::set_text;

namespace {

// The host layer does its own CR LF and Ctrl-Z translation: the run time must not add its own
// on the standard handles.
const bool standard_handles_binary = [] {
    for (int fd = 0; fd <= 2; ++fd)
        _setmode(fd, _O_BINARY);
    return true;
}();

// A handle number that is not open is an error to report (EBADF), not a reason to end the
// process, as the run time's default handler of invalid parameters would.
void ignore_invalid_parameter(const wchar_t*, const wchar_t*, const wchar_t*, unsigned, uintptr_t) {
}
const bool invalid_parameters_reported = [] {
    _set_invalid_parameter_handler(ignore_invalid_parameter);
    return true;
}();

// The error number for the Windows error of the last failed call.
void set_errno_from_system() {
    switch (GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH: errno = ENOENT; break;
    case ERROR_FILENAME_EXCED_RANGE: errno = ENAMETOOLONG; break;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: errno = ENOMEM; break;
    case ERROR_INVALID_HANDLE: errno = EBADF; break;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: errno = EEXIST; break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: errno = ENOSPC; break;
    case ERROR_NOT_SAME_DEVICE: errno = EXDEV; break;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT: errno = EACCES; break;
    default: errno = EIO; break;
    }
}

// The system's handle behind a handle number: null when the number is not open.
HANDLE system_handle(int16_t handle) {
    intptr_t h = _get_osfhandle(handle);
    return h == -1 || h == -2 ? nullptr : reinterpret_cast<HANDLE>(h);
}

unsigned io_size(std::size_t count) {
    return count > INT_MAX ? INT_MAX : static_cast<unsigned>(count);
}

constexpr std::size_t path_limit = 4096;

// The file create_beside made, while it has that name: what a Ctrl-C, a Ctrl-Break or the
// closing of the console removes. Changed only under the lock, which the console's handler
// takes for good.
char temporary[path_limit];
CRITICAL_SECTION temporary_lock;
const bool temporary_lock_ready = [] {
    InitializeCriticalSection(&temporary_lock);
    return true;
}();

class temporary_locked {
  public:
    temporary_locked() { EnterCriticalSection(&temporary_lock); }
    ~temporary_locked() { LeaveCriticalSection(&temporary_lock); }
    temporary_locked(const temporary_locked&) = delete;
    temporary_locked& operator=(const temporary_locked&) = delete;
};

// Runs on a thread of its own while the program goes on. Ends the process as Windows does on
// Ctrl-C, with no exit code of the program's own; the lock, never given back, keeps the
// program from renaming or removing anything in the meantime.
BOOL WINAPI end_by_console_event(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT)
        return FALSE;
    EnterCriticalSection(&temporary_lock);
    if (temporary[0]) DeleteFileA(temporary);
    TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
    return TRUE;
}

// What an open handle stands for. A device or a pipe has no file index: each one asked about
// gets a number of its own, on a device no volume has (serial numbers are 32 bits), so that it
// is the same file as nothing else; the same name twice is what same_place is for.
file_identity identity_of(HANDLE file) {
    static std::atomic<uint64_t> last_without_index{0};
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &info))
        return file_identity{~uint64_t{0}, ++last_without_index, false};
    file_identity id;
    id.device = info.dwVolumeSerialNumber;
    id.inode = uint64_t{info.nFileIndexHigh} << 32 | info.nFileIndexLow;
    id.regular = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    return id;
}

// Opens what path names, a directory too, for nothing but asking about it.
HANDLE open_to_ask(const char* path) {
    return CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// The directory part of a path ("." for none; a root or a drive as itself) and where its last
// name begins.
const char* split_path(const char* p, char (&dir)[path_limit]) {
    const char* last = nullptr;
    for (const char* c = p; *c; ++c)
        if (*c == '\\' || *c == '/' || (c == p + 1 && *c == ':')) last = c;
    if (!last) {
        std::strcpy(dir, ".");
        return p;
    }
    auto n = static_cast<std::size_t>(last - p);
    if (n == 0 || *last == ':' || (n == 2 && p[1] == ':'))
        ++n; // "\", "C:", "C:\" keep their separator
    std::memcpy(dir, p, n);
    dir[n] = '\0';
    return last + 1;
}

// Windows file names do not tell upper from lower case.
bool same_name(const char* a, const char* b) {
    wchar_t wa[path_limit], wb[path_limit];
    int na = MultiByteToWideChar(CP_ACP, 0, a, -1, wa, path_limit);
    int nb = MultiByteToWideChar(CP_ACP, 0, b, -1, wb, path_limit);
    return na > 0 && nb > 0 && CompareStringOrdinal(wa, -1, wb, -1, TRUE) == CSTR_EQUAL;
}

} // namespace

// ---- handles -----------------------------------------------------------------------------------

int16_t open(const char* path, uint16_t access, uint16_t perm) {
    int flags = _O_BINARY | _O_NOINHERIT;
    switch (access & 0x3) {
    case acc_wronly: flags |= _O_WRONLY; break;
    case acc_rdwr: flags |= _O_RDWR; break;
    default: flags |= _O_RDONLY; break;
    }
    if (access & acc_append) flags |= _O_APPEND;
    if (access & acc_creat) flags |= _O_CREAT;
    if (access & acc_trunc) flags |= _O_TRUNC;
    int mode = (perm & perm_write) ? _S_IREAD | _S_IWRITE : _S_IREAD;
    int fd = _sopen(path, flags, _SH_DENYNO, mode);
    if (fd < 0) {
        // Windows refuses to open a directory as a file with EACCES.
        if (errno == EACCES && kind_of(path) == path_kind::directory) errno = ENOENT;
        return -1;
    }
    set_text(fd, (access & acc_binary) == 0);
    return static_cast<int16_t>(fd);
}

int common::system_close(int16_t handle) {
    return _close(handle) == 0 ? 0 : -1;
}

long read(int16_t handle, void* buf, std::size_t count) {
    return _read(handle, buf, io_size(count));
}

long common::system_write(int16_t handle, const void* buf, std::size_t count) {
    int n = _write(handle, buf, io_size(count));
    // The run time calls a pipe that nobody reads an invalid argument.
    if (n < 0 && (GetLastError() == ERROR_NO_DATA || GetLastError() == ERROR_BROKEN_PIPE))
        errno = EPIPE;
    return n;
}

long read_at(int16_t handle, long offset, void* buf, std::size_t count) {
    HANDLE file = system_handle(handle);
    LARGE_INTEGER here{};
    if (!file || offset < 0 || !SetFilePointerEx(file, LARGE_INTEGER{}, &here, FILE_CURRENT)) {
        errno = EBADF;
        return -1;
    }
    // A read at an offset moves a synchronous handle's position: it is put back afterwards.
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    DWORD got = 0;
    bool ok = ReadFile(file, buf, io_size(count), &got, &at) || GetLastError() == ERROR_HANDLE_EOF;
    if (!ok) set_errno_from_system();
    SetFilePointerEx(file, here, nullptr, FILE_BEGIN);
    return ok ? static_cast<long>(got) : -1;
}

long seek(int16_t handle, long offset, int whence) {
    int w = whence == 1 ? SEEK_CUR : whence == 2 ? SEEK_END : SEEK_SET;
    __int64 pos = _lseeki64(handle, offset, w);
    if (pos > LONG_MAX) {
        errno = EOVERFLOW;
        return -1;
    }
    return pos < 0 ? -1 : static_cast<long>(pos);
}

int remove(const char* path) {
    if (is_null_device(path)) {
        errno = EACCES;
        return -1;
    }
    temporary_locked locked;
    int result = _unlink(path) == 0 ? 0 : -1;
    if (std::strcmp(path, temporary) == 0) temporary[0] = '\0';
    return result;
}

// A console; the null device and other character devices are not terminals.
bool is_terminal(int16_t handle) {
    HANDLE file = system_handle(handle);
    DWORD mode;
    return file && GetConsoleMode(file, &mode);
}

// ---- which file a name or a handle stands for ------------------------------------------------

// Files are the same by volume serial number and file index.
bool identify(const char* path, file_identity& id) {
    HANDLE file = open_to_ask(path);
    if (file == INVALID_HANDLE_VALUE) return false;
    id = identity_of(file);
    CloseHandle(file);
    return true;
}

bool identify_handle(int16_t handle, file_identity& id) {
    HANDLE file = system_handle(handle);
    if (!file) return false;
    id = identity_of(file);
    return true;
}

bool same_place(const char* a, const char* b) {
    char da[path_limit], db[path_limit];
    if (std::strlen(a) >= path_limit || std::strlen(b) >= path_limit) return false;
    const char* na = split_path(a, da);
    const char* nb = split_path(b, db);
    file_identity ia, ib;
    return same_name(na, nb) && identify(da, ia) && identify(db, ib) && same_file(ia, ib);
}

// ---- replacing a file as a whole ---------------------------------------------------------------

// Links are not followed: the file replaces whatever stands under the name.
bool follow_links(const char* path, char* target, std::size_t cap) {
    if (std::strlen(path) >= cap) return false;
    std::strcpy(target, path);
    return true;
}

path_kind kind_of(const char* path) {
    DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) return path_kind::missing;
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? path_kind::directory : path_kind::file;
}

bool may_write(const char* path) {
    return _access(path, 2) == 0;
}

int16_t create_beside(const char* path, char* name, std::size_t cap) {
    static const char suffix[] = ".XXXXXX";
    if (std::strlen(path) + sizeof suffix > cap) {
        errno = ENAMETOOLONG;
        return -1;
    }
    // _mktemp_s picks a name nobody has at that moment; the exclusive create makes sure.
    for (;;) {
        std::strcpy(name, path);
        std::strcat(name, suffix);
        if (_mktemp_s(name, std::strlen(name) + 1) != 0) {
            errno = EEXIST;
            return -1;
        }
        // Shared for deletion, so that the console's handler can remove it while it is open.
        temporary_locked locked;
        HANDLE file =
            CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                        nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            if (GetLastError() == ERROR_FILE_EXISTS) continue;
            set_errno_from_system();
            return -1;
        }
        int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY | _O_BINARY);
        if (fd < 0) {
            CloseHandle(file);
            DeleteFileA(name);
            errno = EMFILE;
            return -1;
        }
        if (std::strlen(name) < sizeof temporary) std::strcpy(temporary, name);
        set_text(fd, false);
        return static_cast<int16_t>(fd);
    }
}

// Windows has only the read-only attribute to give.
int copy_permissions(const char* like, const char* to) {
    struct _stat st;
    int mode;
    if (_stat(like, &st) == 0) {
        mode = (st.st_mode & _S_IWRITE) ? _S_IREAD | _S_IWRITE : _S_IREAD;
    } else {
        int mask = _umask(0);
        _umask(mask);
        mode = (_S_IREAD | _S_IWRITE) & ~mask;
    }
    return _chmod(to, mode) == 0 ? 0 : -1;
}

int rename(const char* from, const char* to) {
    temporary_locked locked;
    if (!MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING)) {
        set_errno_from_system();
        return -1;
    }
    if (std::strcmp(from, temporary) == 0) temporary[0] = '\0';
    return 0;
}

// ---- environment, clock ------------------------------------------------------------------------

// The environment as Windows keeps it, where a variable may be set and empty; the value stays
// until the variable is asked for again.
const char* getenv(const char* name) {
    static std::map<std::string, std::string> values;
    SetLastError(0);
    DWORD n = GetEnvironmentVariableA(name, nullptr, 0);
    if (n == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return nullptr;
    std::string& value = values[name];
    value.assign(n, '\0');
    n = n ? GetEnvironmentVariableA(name, value.data(), n) : 0;
    value.resize(n);
    return value.c_str();
}

clock_time local_time() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_s(&tm, &now);
    return clock_time{tm.tm_year + 1900, tm.tm_mon, tm.tm_mday, tm.tm_wday,
                      tm.tm_hour,        tm.tm_min, tm.tm_sec};
}

void sleep_ms(int milliseconds) {
    Sleep(static_cast<DWORD>(milliseconds));
}

// ---- the start of the process ------------------------------------------------------------------

bool open_standard_handles() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (system_handle(static_cast<int16_t>(fd))) continue;
        int null = _sopen("NUL", _O_RDWR | _O_BINARY, _SH_DENYNO);
        if (null < 0) return false;
        if (null != fd) {
            if (_dup2(null, fd) < 0) return false;
            _close(null);
        }
    }
    return true;
}

// Windows has no signals for writes: a write to a pipe nobody reads fails as it is.
void ignore_write_signals() {}

void remove_temporary_on_signals() {
    SetConsoleCtrlHandler(end_by_console_event, TRUE);
}

} // namespace host
