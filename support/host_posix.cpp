// The host layer's calls into a POSIX system. A DOS path becomes the system's: '\' is '/',
// and NUL is /dev/null.
#include "support/host.h"
#include "support/host_common.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <initializer_list>
#include <sys/stat.h>
#include <unistd.h>

namespace host {

using common::is_null_device;
using common::set_text;

namespace {

// Counts the terminator: host_path refuses a path of 4096 bytes or more, so the longest it accepts
// has 4095.
constexpr std::size_t path_limit = 4096;

// The file create_beside made, while it has that name: what a terminating signal removes.
// Written only while those signals are blocked.
char temporary[path_limit];

// Makes a change to the file system and the matching change to temporary one step for
// end_by_signal. A signal that comes in between stays pending until the destructor puts the mask
// back.
class termination_signals_blocked {
  public:
    termination_signals_blocked() {
        sigset_t set;
        sigemptyset(&set);
        for (int sig : {SIGINT, SIGTERM, SIGHUP})
            sigaddset(&set, sig);
        sigprocmask(SIG_BLOCK, &set, &saved_);
    }
    // Restores the saved mask instead of unblocking the three, so a signal the caller had already
    // blocked stays blocked.
    ~termination_signals_blocked() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }
    termination_signals_blocked(const termination_signals_blocked&) = delete;
    termination_signals_blocked& operator=(const termination_signals_blocked&) = delete;

  private:
    sigset_t saved_;
};

// Runs inside a signal handler, so it may call just async-signal-safe functions, as unlink, signal
// and raise are. Raising the signal again under its default action lets the parent see a process
// killed by that signal, not a normal exit.
extern "C" void end_by_signal(int sig) {
    if (temporary[0]) ::unlink(temporary);
    ::signal(sig, SIG_DFL);
    ::raise(sig); // delivered once this handler returns
}

// The host form of a DOS path: '\' becomes '/', NUL the null device. False when it is too
// long for the host.
bool host_path(const char* path, char (&out)[path_limit]) {
    // Compared before the separators change and as a whole name: "nul" is the device, while
    // "dir\NUL" becomes the plain path "dir/NUL".
    if (is_null_device(path)) {
        std::strcpy(out, "/dev/null");
        return true;
    }
    std::size_t n = std::strlen(path);
    if (n >= path_limit) return false;
    // Runs to n inclusive, so the terminator is copied too.
    for (std::size_t i = 0; i <= n; ++i)
        out[i] = path[i] == '\\' ? '/' : path[i];
    return true;
}

} // namespace

// ---- handles -----------------------------------------------------------------------------------

int16_t open(const char* path, uint16_t access, uint16_t perm) {
    char p[path_limit];
    if (!host_path(path, p)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    // A program started later by exec does not inherit the handle.
    int flags = O_CLOEXEC;
    // The low two bits pick the direction; a value that is neither acc_wronly nor acc_rdwr opens
    // for reading.
    switch (access & 0x3) {
    case acc_wronly: flags |= O_WRONLY; break;
    case acc_rdwr: flags |= O_RDWR; break;
    default: flags |= O_RDONLY; break;
    }
    if (access & acc_append) flags |= O_APPEND;
    if (access & acc_creat) flags |= O_CREAT;
    if (access & acc_trunc) flags |= O_TRUNC;
    // Matters only when the call creates the file; the umask then takes its bits away, so 0666
    // under a umask of 022 gives 0644.
    mode_t mode = (perm & perm_write) ? 0666 : 0444;
    int fd = ::open(p, flags, mode);
    if (fd < 0) {
        // Opening a directory for writing fails with EISDIR. The caller gets the same ENOENT as
        // for a directory opened for reading, which is caught below.
        if (errno == EISDIR) errno = ENOENT;
        return -1;
    }
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        errno = ENOENT; // a directory is no file
        return -1;
    }
    // Handles are 16 bits wide: descriptor 32768 would turn into -32768 and look like a failure.
    if (fd > INT16_MAX) {
        ::close(fd);
        errno = EMFILE;
        return -1;
    }
    set_text(fd, (access & acc_binary) == 0);
    return static_cast<int16_t>(fd);
}

// Not repeated after EINTR, unlike the reads and writes: on Linux the descriptor is free by then,
// and a second close could hit a file that has just taken its number.
int common::system_close(int16_t handle) {
    return ::close(handle) == 0 ? 0 : -1;
}

// Starts again only when a signal came before any byte was moved. A short count goes back to the
// caller as it is.
long read(int16_t handle, void* buf, std::size_t count) {
    for (;;) {
        ssize_t n = ::read(handle, buf, count);
        if (n >= 0 || errno != EINTR) return n;
    }
}

long common::system_write(int16_t handle, const void* buf, std::size_t count) {
    for (;;) {
        ssize_t n = ::write(handle, buf, count);
        if (n >= 0 || errno != EINTR) return n;
    }
}

// pread takes its own offset and leaves the handle's position alone, so it can be mixed with read
// and seek.
long read_at(int16_t handle, long offset, void* buf, std::size_t count) {
    for (;;) {
        ssize_t n = ::pread(handle, buf, count, static_cast<off_t>(offset));
        if (n >= 0 || errno != EINTR) return n;
    }
}

long seek(int16_t handle, long offset, int whence) {
    // A whence other than 1 or 2 counts from the start of the file.
    int w = whence == 1 ? SEEK_CUR : whence == 2 ? SEEK_END : SEEK_SET;
    off_t pos = ::lseek(handle, offset, w);
    return pos < 0 ? -1 : static_cast<long>(pos);
}

int remove(const char* path) {
    // Tested before the path is translated; otherwise NUL would become /dev/null and be unlinked.
    if (is_null_device(path)) {
        errno = EACCES;
        return -1;
    }
    char p[path_limit];
    if (!host_path(path, p)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    termination_signals_blocked blocked;
    int result = ::unlink(p) == 0 ? 0 : -1;
    // Compares translated paths, since temporary holds the name as create_beside translated it.
    // Once it is cleared, a later signal cannot remove a new file of that name.
    if (std::strcmp(p, temporary) == 0) temporary[0] = '\0';
    return result;
}

bool is_terminal(int16_t handle) {
    return ::isatty(handle) == 1;
}

// ---- which file a name or a handle stands for ------------------------------------------------

namespace {

file_identity identity_of(const struct stat& st) {
    return file_identity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
                         S_ISREG(st.st_mode)};
}

// A host path split where its last name begins: the directory part ("." for none, "/" for
// the root) and the name. The path is cut there in place.
struct split_path {
    const char* dir;
    const char* name;
    // dir and name point into p, which must outlive this object. "db/new" gives "db" and "new",
    // "/f" gives "/" and "f", a bare "f" gives "." and "f".
    explicit split_path(char* p) {
        char* slash = std::strrchr(p, '/');
        if (!slash) {
            dir = ".";
            name = p;
        } else if (slash == p) {
            dir = "/";
            name = p + 1;
        } else {
            *slash = '\0';
            dir = p;
            name = slash + 1;
        }
    }
};

} // namespace

// stat follows links, so a link is identified as its target. On failure id is left as it was.
bool identify(const char* path, file_identity& id) {
    char p[path_limit];
    struct stat st;
    if (!host_path(path, p) || ::stat(p, &st) != 0) return false;
    id = identity_of(st);
    return true;
}

bool identify_handle(int16_t handle, file_identity& id) {
    struct stat st;
    if (::fstat(handle, &st) != 0) return false;
    id = identity_of(st);
    return true;
}

// Compares the last names byte by byte and the directories by device and inode, so the files need
// not exist but their directories must. "other/../db/new" and "db/new" are the same place; two
// paths in a missing directory are not, even when spelled alike.
bool same_place(const char* a, const char* b) {
    char ta[path_limit], tb[path_limit];
    if (!follow_links(a, ta, sizeof ta) || !follow_links(b, tb, sizeof tb)) return false;
    const split_path pa(ta), pb(tb);
    struct stat sa, sb;
    return std::strcmp(pa.name, pb.name) == 0 && ::stat(pa.dir, &sa) == 0 &&
           ::stat(pb.dir, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// ---- replacing a file as a whole ---------------------------------------------------------------

bool follow_links(const char* path, char* target, std::size_t cap) {
    char p[path_limit];
    if (!host_path(path, p)) return false;
    // Links that point at each other would go round for ever; after 40 the answer is false. Only a
    // link in the last name is read, as links among the directories are left to the system.
    for (int hops = 0; hops < 40; ++hops) {
        char link[path_limit];
        ssize_t n = ::readlink(p, link, sizeof link - 1);
        if (n < 0) { // not a link (or nothing there): this is the final path
            if (std::strlen(p) >= cap) return false;
            std::strcpy(target, p);
            return true;
        }
        link[n] = '\0';
        // A relative link replaces the last name of p, behind its directory part.
        const char* slash = std::strrchr(p, '/');
        if (link[0] == '/' || !slash) {
            std::strcpy(p, link);
        } else {
            // With p "dir/up" and the link "../soft", dir is 4 and p becomes "dir/../soft". The
            // extra byte copied is the terminator.
            auto dir = static_cast<std::size_t>(slash - p + 1);
            if (dir + static_cast<std::size_t>(n) >= sizeof p) return false;
            std::memcpy(p + dir, link, static_cast<std::size_t>(n) + 1);
        }
    }
    return false;
}

path_kind kind_of(const char* path) {
    char p[path_limit];
    struct stat st;
    // A path that is too long or cannot be looked up counts as missing too.
    if (!host_path(path, p) || ::stat(p, &st) != 0) return path_kind::missing;
    return S_ISDIR(st.st_mode) ? path_kind::directory : path_kind::file;
}

bool may_write(const char* path) {
    char p[path_limit];
    return host_path(path, p) && ::access(p, W_OK) == 0;
}

int16_t create_beside(const char* path, char* name, std::size_t cap) {
    char p[path_limit];
    static const char suffix[] = ".XXXXXX";
    // sizeof suffix is 8 with its terminator, so a path of 10 characters needs a cap of at least
    // 18.
    if (!host_path(path, p) || std::strlen(p) + sizeof suffix > cap) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::strcpy(name, p);
    std::strcat(name, suffix);
    // Blocked before mkstemp, so that no signal finds the new file on disk while temporary does
    // not yet name it. mkstemp writes the final letters into name and creates the file for its
    // owner alone; copy_permissions can widen that.
    termination_signals_blocked blocked;
    int fd = ::mkstemp(name);
    if (fd < 0) return -1;
    if (fd > INT16_MAX) {
        ::close(fd);
        ::unlink(name);
        errno = EMFILE;
        return -1;
    }
    // There is room for one name: a second temporary takes the place of the first, which a signal
    // then no longer removes.
    if (std::strlen(name) < sizeof temporary) std::strcpy(temporary, name);
    set_text(fd, false);
    return static_cast<int16_t>(fd);
}

int copy_permissions(const char* like, const char* to) {
    char l[path_limit], t[path_limit];
    if (!host_path(like, l) || !host_path(to, t)) return -1;
    struct stat st;
    mode_t mode;
    if (::stat(l, &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        // The umask can be read only by setting it, so it is put back at once. With no file to
        // copy from, the target gets the mode of a newly created one.
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    return ::chmod(t, mode) == 0 ? 0 : -1;
}

int rename(const char* from, const char* to) {
    char f[path_limit], t[path_limit];
    if (!host_path(from, f) || !host_path(to, t)) return -1;
    termination_signals_blocked blocked;
    if (::rename(f, t) != 0) return -1;
    // Cleared only after success: a temporary that could not be renamed is still removed by a
    // signal.
    if (std::strcmp(f, temporary) == 0) temporary[0] = '\0';
    return 0;
}

// ---- environment, clock, memory ----------------------------------------------------------------

const char* getenv(const char* name) {
    return std::getenv(name);
}

clock_time local_time() {
    std::time_t now = std::time(nullptr);
    // tm_mon counts from 0 and tm_wday from Sunday as 0, and both are passed on so; only the year
    // is adjusted.
    std::tm tm{};
    localtime_r(&now, &tm);
    return clock_time{tm.tm_year + 1900, tm.tm_mon, tm.tm_mday, tm.tm_wday,
                      tm.tm_hour,        tm.tm_min, tm.tm_sec};
}

void sleep_ms(int milliseconds) {
    ::usleep(static_cast<useconds_t>(milliseconds) * 1000);
}

// ---- the start of the process ------------------------------------------------------------------

bool open_standard_handles() {
    // open hands out the lowest free number, so going upwards fills the gaps in place: with 0 and
    // 2 closed, the first open gives 0 and the next gives 2. dup2 covers a number that comes out
    // different.
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        int null = ::open("/dev/null", O_RDWR);
        if (null < 0) return false;
        if (null != fd) {
            if (::dup2(null, fd) < 0) return false;
            ::close(null);
        }
    }
    return true;
}

// A write to a pipe without a reader, or past the file size limit, then returns -1 with EPIPE or
// EFBIG instead of killing the process.
void ignore_write_signals() {
    ::signal(SIGPIPE, SIG_IGN);
    ::signal(SIGXFSZ, SIG_IGN);
}

void remove_temporary_on_signals() {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction now {};
        // A signal ignored when the program started, as under nohup, stays ignored.
        if (::sigaction(sig, nullptr, &now) != 0 || now.sa_handler == SIG_IGN) continue;
        struct sigaction on {};
        on.sa_handler = end_by_signal;
        sigemptyset(&on.sa_mask);
        // Holds the other two back while the handler runs, so it is not interrupted halfway by one
        // of them.
        for (int other : {SIGINT, SIGTERM, SIGHUP})
            sigaddset(&on.sa_mask, other);
        ::sigaction(sig, &on, nullptr);
    }
}

} // namespace host
