// The portable part of the host layer: the streams with their DOS text translation, memory,
// the test seams and the end of the process. What it asks of the system is in host_posix.cpp
// or host_windows.cpp.
#include "support/host.h"

#include "support/host_common.h"

#include <bitset>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace host {

test_seams seams;

namespace {

// Every handle number this layer hands out: the larger ones are closed again.
constexpr int max_handles = INT16_MAX + 1;

// Whether each handle was opened for text; the standard handles are text.
std::bitset<max_handles> handle_is_text{0b111};

bool is_text(int fd) {
    return fd >= 0 && fd < max_handles && handle_is_text[static_cast<std::size_t>(fd)];
}

// Writes out what standard error holds.
void write_out_std_err();

} // namespace

void common::set_text(int fd, bool text) {
    if (fd >= 0 && fd < max_handles) handle_is_text[static_cast<std::size_t>(fd)] = text;
}

bool common::is_null_device(const char* path) {
    return (path[0] == 'N' || path[0] == 'n') && (path[1] == 'U' || path[1] == 'u') &&
           (path[2] == 'L' || path[2] == 'l') && path[3] == '\0';
}

// ---- handles -----------------------------------------------------------------------------------

int close(int16_t handle) {
    int result = common::system_close(handle);
    if (seams.fail_close_in > 0 && --seams.fail_close_in == 0) {
        errno = EIO;
        return -1;
    }
    return result;
}

long write(int16_t handle, const void* buf, std::size_t count) {
    write_out_std_err();
    if (seams.fail_write_in > 0 && --seams.fail_write_in == 0) {
        errno = EIO;
        return -1;
    }
    if (seams.short_write_in > 0 && --seams.short_write_in == 0 && count > 1) count /= 2;
    return common::system_write(handle, buf, count);
}

long read_full(int16_t handle, void* buf, long n) {
    long got = 0;
    while (got < n) {
        long k = read(handle, static_cast<char*>(buf) + got, static_cast<std::size_t>(n - got));
        if (k <= 0) break;
        got += k;
    }
    return got;
}

long read_full_at(int16_t handle, long offset, void* buf, long n) {
    long got = 0;
    while (got < n) {
        long k = read_at(handle, offset + got, static_cast<char*>(buf) + got,
                         static_cast<std::size_t>(n - got));
        if (k <= 0) break;
        got += k;
    }
    return got;
}

int error_number() {
    return errno;
}

bool same_file(const file_identity& a, const file_identity& b) {
    return a.device == b.device && a.inode == b.inode;
}

// ---- streams -----------------------------------------------------------------------------------

namespace {

stream* live_streams = nullptr;
char stdout_buffer[stream_buffer_size];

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
    // Every byte of it is written before it is read: it is not cleared, so that a page of it
    // costs nothing until the stream gets that far.
    s->buf = static_cast<char*>(allocate_uncleared(stream_buffer_size));
    if (!s->buf) return false;
    s->cap = stream_buffer_size;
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
    if (s->write_through) flush_pending(s);
    return done;
}

// Standard error's write-out sets pending to 0 before it writes, so its own writes come here
// with nothing to do.
void write_out_std_err() {
    flush_pending(&stderr_stream);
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

bool put_line(stream* s, const char* line, std::size_t n) {
    // A line that ends in its only '\n' and fits in the buffer as it stands is copied at once,
    // its line end as the stream writes it; anything else goes the way of fwrite.
    const std::size_t end = s->text ? 2 : 1;
    if (n > 0 && line[n - 1] == '\n' && s->buf && s->can_write && !s->failed && s->len == 0 &&
        !s->write_through && s->cap - s->pending >= n - 1 + end &&
        !std::memchr(line, '\n', n - 1)) {
        char* out = s->buf + s->pending;
        std::memcpy(out, line, n - 1);
        out += n - 1;
        if (s->text) *out++ = '\r';
        *out = '\n';
        s->pending += n - 1 + end;
        return true;
    }
    return put_bytes(s, line, n) == n;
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
    static char stderr_buffer[stream_buffer_size];
    if (!stderr_stream.buf) {
        stderr_stream.buf = stderr_buffer;
        stderr_stream.cap = sizeof stderr_buffer;
        stderr_stream.own_buffer = false;
        stderr_stream.write_through = is_terminal(2);
    }
    return &stderr_stream;
}

// ---- clock, memory ----------------------------------------------------------------------------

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

void* allocate_uncleared(std::size_t size) {
    return block_permitted(size) ? std::malloc(size ? size : 1) : nullptr;
}

void release(void* block) {
    std::free(block);
}

// ---- the end of the process --------------------------------------------------------------------

void exit(int status, int16_t (*reopen_stderr)()) {
    flush_pending(&stderr_stream);
    if (seams.exit) {
        flush_pending(&stdout_stream);
        seams.exit(status);
    }
    common::system_close(2);
    int16_t h = reopen_stderr ? reopen_stderr() : -1;
    if (h >= 0) seek(h, 0, 2);
    for (stream* s = live_streams; s; s = s->next)
        flush_pending(s);
    flush_pending(&stdout_stream);
    flush_pending(&stderr_stream);
    std::exit(status);
}

} // namespace host
