#include "support/host.h"

#include "support/host_common.h"

#include <bitset>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace host {

test_seams seams;

namespace {

constexpr std::size_t own_buffer_size = 4096;
// Every handle number this layer hands out: the larger ones are closed again.
constexpr int max_handles = INT16_MAX + 1;

// Whether each handle was opened for text; the standard handles are text.
std::bitset<max_handles> handle_is_text{0b111};

bool is_text(int fd) {
    return fd >= 0 && fd < max_handles && handle_is_text[static_cast<std::size_t>(fd)];
}

} // namespace

void common::set_text(int fd, bool text) {
    if (fd >= 0 && fd < max_handles) handle_is_text[static_cast<std::size_t>(fd)] = text;
}

bool common::is_null_device(const char* path) {
    return (path[0] == 'N' || path[0] == 'n') && (path[1] == 'U' || path[1] == 'u') &&
           (path[2] == 'L' || path[2] == 'l') && path[3] == '\0';
}

int error_number() {
    return errno;
}

bool same_file(const file_identity& a, const file_identity& b) {
    return a.device == b.device && a.inode == b.inode;
}

#ifndef _WIN32

using common::is_null_device;
using common::set_text;

namespace {

constexpr std::size_t path_limit = 4096;

// The file create_beside made, while it has that name: what a terminating signal removes.
// Written only while those signals are blocked.
char temporary[path_limit];

class termination_signals_blocked {
  public:
    termination_signals_blocked() {
        sigset_t set;
        sigemptyset(&set);
        for (int sig : {SIGINT, SIGTERM, SIGHUP})
            sigaddset(&set, sig);
        sigprocmask(SIG_BLOCK, &set, &saved_);
    }
    ~termination_signals_blocked() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }
    termination_signals_blocked(const termination_signals_blocked&) = delete;
    termination_signals_blocked& operator=(const termination_signals_blocked&) = delete;

  private:
    sigset_t saved_;
};

extern "C" void end_by_signal(int sig) {
    if (temporary[0]) ::unlink(temporary);
    ::signal(sig, SIG_DFL);
    ::raise(sig); // delivered once this handler returns
}

// The host form of a DOS path: '\' becomes '/', NUL the null device. False when it is too
// long for the host.
bool host_path(const char* path, char (&out)[path_limit]) {
    if (is_null_device(path)) {
        std::strcpy(out, "/dev/null");
        return true;
    }
    std::size_t n = std::strlen(path);
    if (n >= path_limit) return false;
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
    int flags = O_CLOEXEC;
    switch (access & 0x3) {
    case acc_wronly: flags |= O_WRONLY; break;
    case acc_rdwr: flags |= O_RDWR; break;
    default: flags |= O_RDONLY; break;
    }
    if (access & acc_append) flags |= O_APPEND;
    if (access & acc_creat) flags |= O_CREAT;
    if (access & acc_trunc) flags |= O_TRUNC;
    mode_t mode = (perm & perm_write) ? 0666 : 0444;
    int fd = ::open(p, flags, mode);
    if (fd < 0) {
        if (errno == EISDIR) errno = ENOENT;
        return -1;
    }
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        errno = ENOENT; // a directory is no file
        return -1;
    }
    if (fd > INT16_MAX) {
        ::close(fd);
        errno = EMFILE;
        return -1;
    }
    set_text(fd, (access & acc_binary) == 0);
    return static_cast<int16_t>(fd);
}

int close(int16_t handle) {
    int result = ::close(handle) == 0 ? 0 : -1;
    if (seams.fail_close_in > 0 && --seams.fail_close_in == 0) {
        errno = EIO;
        return -1;
    }
    return result;
}

long read(int16_t handle, void* buf, std::size_t count) {
    for (;;) {
        ssize_t n = ::read(handle, buf, count);
        if (n >= 0 || errno != EINTR) return n;
    }
}

long write(int16_t handle, const void* buf, std::size_t count) {
    if (seams.fail_write_in > 0 && --seams.fail_write_in == 0) {
        errno = EIO;
        return -1;
    }
    if (seams.short_write_in > 0 && --seams.short_write_in == 0 && count > 1) count /= 2;
    for (;;) {
        ssize_t n = ::write(handle, buf, count);
        if (n >= 0 || errno != EINTR) return n;
    }
}

long read_at(int16_t handle, long offset, void* buf, std::size_t count) {
    for (;;) {
        ssize_t n = ::pread(handle, buf, count, static_cast<off_t>(offset));
        if (n >= 0 || errno != EINTR) return n;
    }
}

long seek(int16_t handle, long offset, int whence) {
    int w = whence == 1 ? SEEK_CUR : whence == 2 ? SEEK_END : SEEK_SET;
    off_t pos = ::lseek(handle, offset, w);
    return pos < 0 ? -1 : static_cast<long>(pos);
}

int remove(const char* path) {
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
    if (std::strcmp(p, temporary) == 0) temporary[0] = '\0';
    return result;
}

// ---- which file a name or a handle stands for ------------------------------------------------

namespace {

file_identity identity_of(const struct stat& st) {
    return file_identity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
                         S_ISREG(st.st_mode)};
}

// The directory part of a host path ("." for none) and where its last name begins.
const char* split_path(const char* p, char (&dir)[path_limit]) {
    const char* slash = std::strrchr(p, '/');
    if (!slash) {
        std::strcpy(dir, ".");
        return p;
    }
    auto n = static_cast<std::size_t>(slash - p);
    if (n == 0) n = 1; // the root
    std::memcpy(dir, p, n);
    dir[n] = '\0';
    return slash + 1;
}

} // namespace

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

bool same_place(const char* a, const char* b) {
    char ta[path_limit], tb[path_limit], da[path_limit], db[path_limit];
    if (!follow_links(a, ta, sizeof ta) || !follow_links(b, tb, sizeof tb)) return false;
    const char* na = split_path(ta, da);
    const char* nb = split_path(tb, db);
    struct stat sa, sb;
    return std::strcmp(na, nb) == 0 && ::stat(da, &sa) == 0 && ::stat(db, &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// ---- replacing a file as a whole ---------------------------------------------------------------

bool follow_links(const char* path, char* target, std::size_t cap) {
    char p[path_limit];
    if (!host_path(path, p)) return false;
    for (int hops = 0; hops < 40; ++hops) {
        char link[path_limit];
        ssize_t n = ::readlink(p, link, sizeof link - 1);
        if (n < 0) { // not a link (or nothing there): this is the final path
            if (std::strlen(p) >= cap) return false;
            std::strcpy(target, p);
            return true;
        }
        link[n] = '\0';
        char next[path_limit];
        const char* slash = std::strrchr(p, '/');
        if (link[0] == '/' || !slash) {
            std::strcpy(next, link);
        } else {
            auto dir = static_cast<std::size_t>(slash - p + 1);
            if (dir + static_cast<std::size_t>(n) >= sizeof next) return false;
            std::memcpy(next, p, dir);
            std::strcpy(next + dir, link);
        }
        std::strcpy(p, next);
    }
    return false;
}

path_kind kind_of(const char* path) {
    char p[path_limit];
    struct stat st;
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
    if (!host_path(path, p) || std::strlen(p) + sizeof suffix > cap) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::strcpy(name, p);
    std::strcat(name, suffix);
    termination_signals_blocked blocked;
    int fd = ::mkstemp(name);
    if (fd < 0) return -1;
    if (fd > INT16_MAX) {
        ::close(fd);
        ::unlink(name);
        errno = EMFILE;
        return -1;
    }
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
    if (std::strcmp(f, temporary) == 0) temporary[0] = '\0';
    return 0;
}

#endif

// ---- streams -----------------------------------------------------------------------------------

namespace {

stream* live_streams = nullptr;
char stdout_buffer[own_buffer_size];

stream stdout_stream{1, true, false, true};
stream stderr_stream{2, true, false, true};

void link(stream* s) {
    s->next = live_streams;
    live_streams = s;
}

void unlink_stream(stream* s) {
    for (stream** p = &live_streams; *p; p = &(*p)->next) {
        if (*p == s) {
            *p = s->next;
            return;
        }
    }
}

bool ensure_buffer(stream* s) {
    if (s->buf) return true;
    s->buf = static_cast<char*>(allocate(own_buffer_size));
    if (!s->buf) return false;
    s->cap = own_buffer_size;
    s->own_buffer = true;
    return true;
}

bool write_all(stream* s, const char* p, std::size_t n) {
    while (n > 0) {
        long w = write(s->fd, p, n);
        if (w <= 0) {
            s->failed = true;
            return false;
        }
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

int flush_pending(stream* s) {
    if (s->pending == 0) return 0;
    std::size_t n = s->pending;
    s->pending = 0;
    return write_all(s, s->buf, n) ? 0 : -1;
}

// Gives back bytes read ahead, so that the handle's position is the stream's.
void drop_read_ahead(stream* s) {
    if (s->len > s->pos) seek(s->fd, -static_cast<long>(s->len - s->pos), 1);
    s->pos = s->len = 0;
}

// Refills the read buffer; false at the end of the input or on failure.
bool refill(stream* s) {
    if (s->pending && flush_pending(s) != 0) return false;
    if (!ensure_buffer(s)) {
        s->failed = true;
        return false;
    }
    long n;
    if (s->file_at >= 0) {
        const long at = s->seek_to >= 0 ? s->seek_to : s->file_at;
        s->seek_to = -1;
        n = read_at(s->fd, at, s->buf, s->cap);
        s->file_at = at + (n > 0 ? n : 0);
    } else {
        n = read(s->fd, s->buf, s->cap);
    }
    s->pos = 0;
    s->len = n > 0 ? static_cast<std::size_t>(n) : 0;
    if (n < 0) s->failed = true;
    if (n <= 0) s->at_end = true;
    return n > 0;
}

int raw_getc(stream* s) {
    if (s->pos == s->len && !refill(s)) return end_of_input;
    return static_cast<unsigned char>(s->buf[s->pos++]);
}

bool put_byte(stream* s, char c) {
    if (s->pending == s->cap && flush_pending(s) != 0) return false;
    s->buf[s->pending++] = c;
    return true;
}

// Writes n bytes through the text translation; the count of source bytes taken.
std::size_t put_bytes(stream* s, const char* p, std::size_t n) {
    if (!s->can_write || s->failed) return 0;
    if (!ensure_buffer(s)) {
        s->failed = true;
        return 0;
    }
    if (s->len) drop_read_ahead(s);
    std::size_t done = 0;
    while (done < n) {
        if (s->pending == s->cap && flush_pending(s) != 0) break;
        std::size_t k = s->cap - s->pending < n - done ? s->cap - s->pending : n - done;
        if (s->text) // up to the next line end
            if (const void* nl = std::memchr(p + done, '\n', k))
                k = static_cast<std::size_t>(static_cast<const char*>(nl) - (p + done));
        std::memcpy(s->buf + s->pending, p + done, k);
        s->pending += k;
        done += k;
        if (done < n && s->text && p[done] == '\n') {
            if (!put_byte(s, '\r') || !put_byte(s, '\n')) break;
            ++done;
        }
    }
    if (s == &stderr_stream) flush_pending(s);
    return done;
}

} // namespace

stream* fdopen(int16_t handle, const char* mode) {
    if (mode[0] != 'r' && mode[0] != 'w' && mode[0] != 'a') return nullptr;
    void* block = allocate(sizeof(stream));
    if (!block) return nullptr;
    bool both = mode[1] == '+';
    stream* s =
        new (block) stream{handle, is_text(handle), mode[0] == 'r' || both, mode[0] != 'r' || both};
    if (!s->can_write) s->file_at = seek(handle, 0, 1);
    // The buffer comes with the stream: one that could not have it would fail only at its
    // first read or write, where an input would look empty and diagnostics would vanish.
    if (!ensure_buffer(s)) {
        s->~stream();
        release(block);
        return nullptr;
    }
    link(s);
    return s;
}

int fclose(stream* s) {
    int result = flush_pending(s);
    if (close(s->fd) != 0) result = -1;
    unlink_stream(s);
    if (s->own_buffer) release(s->buf);
    s->~stream();
    release(s);
    return result;
}

void discard(stream* s) {
    unlink_stream(s);
    if (s->own_buffer) release(s->buf);
    s->~stream();
    release(s);
}

void setbuf(stream* s, char* buf, std::size_t size) {
    if (s->own_buffer) release(s->buf);
    s->buf = buf;
    s->cap = size;
    s->own_buffer = false;
}

int getc_rest(stream* s) {
    if (!s->can_read || s->at_end) return end_of_input;
    int c = raw_getc(s);
    if (!s->text || c == end_of_input) return c;
    if (c == 26) { // Ctrl-Z ends a text input for good
        s->at_end = true;
        return end_of_input;
    }
    if (c == '\r') {
        if (s->pos == s->len && !refill(s)) {
            s->at_end = false; // the CR itself was read; the next read meets the end
            return '\r';
        }
        if (s->buf[s->pos] == '\n') {
            ++s->pos;
            return '\n';
        }
    }
    return c;
}

std::size_t fread(void* buf, std::size_t size, std::size_t count, stream* s) {
    if (size == 0 || count == 0) return 0;
    char* out = static_cast<char*>(buf);
    std::size_t want = size * count, got = 0;
    while (got < want) {
        // A binary read of a buffer's worth or more goes straight into the caller's memory.
        if (!s->text && s->buf && s->can_read && !s->at_end && s->pos == s->len &&
            s->pending == 0 && want - got >= s->cap) {
            long n;
            if (s->file_at >= 0) {
                const long at = s->seek_to >= 0 ? s->seek_to : s->file_at;
                s->seek_to = -1;
                n = read_at(s->fd, at, out + got, want - got);
                s->file_at = at; // what the buffer held no longer lies just before it
            } else {
                n = read(s->fd, out + got, want - got);
            }
            s->pos = s->len = 0;
            if (n <= 0) {
                if (n < 0) s->failed = true;
                s->at_end = true;
                break;
            }
            if (s->file_at >= 0) s->file_at += n;
            got += static_cast<std::size_t>(n);
            continue;
        }
        int c = getc(s);
        if (c == end_of_input) break;
        out[got++] = static_cast<char>(c);
        if (!s->text && s->pos < s->len) { // copy the rest of the buffer at once
            std::size_t n = s->len - s->pos;
            if (n > want - got) n = want - got;
            std::memcpy(out + got, s->buf + s->pos, n);
            s->pos += n;
            got += n;
        }
    }
    return got / size;
}

std::size_t fwrite(const void* buf, std::size_t size, std::size_t count, stream* s) {
    if (size == 0 || count == 0) return 0;
    return put_bytes(s, static_cast<const char*>(buf), size * count) / size;
}

int printf(stream* s, const char* format, ...) {
    char small[512];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (n < 0) return -1;
    const char* text = small;
    char* big = nullptr;
    if (static_cast<std::size_t>(n) >= sizeof small) {
        big = static_cast<char*>(allocate(static_cast<std::size_t>(n) + 1));
        if (!big) return -1;
        va_start(args, format);
        std::vsnprintf(big, static_cast<std::size_t>(n) + 1, format, args);
        va_end(args);
        text = big;
    }
    std::size_t done = put_bytes(s, text, static_cast<std::size_t>(n));
    release(big);
    return done == static_cast<std::size_t>(n) ? n : -1;
}

int puts(const char* text, stream* s) {
    std::size_t n = std::strlen(text);
    return put_bytes(s, text, n) == n ? 0 : -1;
}

int fseek(stream* s, long offset, int whence) {
    if (s->file_at >= 0 && whence != 2) {
        const long buffered_from = s->file_at - static_cast<long>(s->len);
        const long here = s->seek_to >= 0 ? s->seek_to : buffered_from + static_cast<long>(s->pos);
        const long target = whence == 1 ? here + offset : offset;
        if (target < 0) {
            errno = EINVAL;
            return -1;
        }
        s->at_end = false;
        if (target >= buffered_from && target <= s->file_at) {
            s->pos = static_cast<std::size_t>(target - buffered_from);
            s->seek_to = -1;
        } else {
            s->pos = s->len;
            s->seek_to = target;
        }
        return 0;
    }
    if (flush_pending(s) != 0) return -1;
    if (whence == 1) offset -= static_cast<long>(s->len - s->pos);
    s->pos = s->len = 0;
    s->seek_to = -1;
    s->at_end = false;
    long at = seek(s->fd, offset, whence);
    if (!s->can_write) s->file_at = at;
    return at < 0 ? -1 : 0;
}

int fflush(stream* s) {
    return flush_pending(s);
}
void forget_read_ahead(stream* s) {
    if (s->seek_to >= 0)
        s->file_at = s->seek_to;
    else if (s->file_at >= 0)
        s->file_at -= static_cast<long>(s->len - s->pos);
    else if (s->len > s->pos)
        seek(s->fd, -static_cast<long>(s->len - s->pos), 1);
    s->pos = s->len = 0;
    s->seek_to = -1;
}
bool feof(const stream* s) {
    return s->at_end;
}
bool ferror(const stream* s) {
    return s->failed;
}
int16_t fileno(const stream* s) {
    return s->fd;
}

stream* std_out() {
    if (!stdout_stream.buf) {
        stdout_stream.buf = stdout_buffer;
        stdout_stream.cap = sizeof stdout_buffer;
        stdout_stream.own_buffer = false;
    }
    return &stdout_stream;
}

stream* std_err() {
    static char stderr_buffer[own_buffer_size];
    if (!stderr_stream.buf) {
        stderr_stream.buf = stderr_buffer;
        stderr_stream.cap = sizeof stderr_buffer;
        stderr_stream.own_buffer = false;
    }
    return &stderr_stream;
}

// ---- environment, clock, memory ----------------------------------------------------------------

#ifndef _WIN32

const char* getenv(const char* name) {
    return std::getenv(name);
}

clock_time local_time() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    return clock_time{tm.tm_year + 1900, tm.tm_mon, tm.tm_mday, tm.tm_wday,
                      tm.tm_hour,        tm.tm_min, tm.tm_sec};
}

void sleep_ms(int milliseconds) {
    ::usleep(static_cast<useconds_t>(milliseconds) * 1000);
}

#endif

int clock_seconds() {
    if (seams.clock_seconds) return seams.clock_seconds();
    return local_time().second;
}

bool block_permitted(std::size_t size) {
    if (seams.fail_allocation_in > 0 && --seams.fail_allocation_in == 0) {
        if (seams.allocation_failed) seams.allocation_failed(size);
        return false;
    }
    return true;
}

void* allocate_piece(std::size_t size) {
    return std::calloc(1, size ? size : 1);
}

void* allocate(std::size_t size) {
    return block_permitted(size) ? allocate_piece(size) : nullptr;
}

void release(void* block) {
    std::free(block);
}

// ---- the start of the process ------------------------------------------------------------------

#ifndef _WIN32

bool open_standard_handles() {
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

void ignore_write_signals() {
    ::signal(SIGPIPE, SIG_IGN);
    ::signal(SIGXFSZ, SIG_IGN);
}

void remove_temporary_on_signals() {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction now {};
        if (::sigaction(sig, nullptr, &now) != 0 || now.sa_handler == SIG_IGN) continue;
        struct sigaction on {};
        on.sa_handler = end_by_signal;
        sigemptyset(&on.sa_mask);
        for (int other : {SIGINT, SIGTERM, SIGHUP})
            sigaddset(&on.sa_mask, other);
        ::sigaction(sig, &on, nullptr);
    }
}

#endif

// ---- the end of the process --------------------------------------------------------------------

void exit(int status, int16_t (*reopen_stderr)()) {
    flush_pending(&stderr_stream);
    if (seams.exit) {
        flush_pending(&stdout_stream);
        seams.exit(status);
    }
    close(2);
    int16_t h = reopen_stderr ? reopen_stderr() : -1;
    if (h >= 0) seek(h, 0, 2);
    for (stream* s = live_streams; s; s = s->next)
        flush_pending(s);
    flush_pending(&stdout_stream);
    flush_pending(&stderr_stream);
    std::exit(status);
}

} // namespace host
