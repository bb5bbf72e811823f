// The host layer: the only code of attrcomp that talks to the operating system. It stands in
// for the DOS services the program was written against: file handles with DOS access bits,
// buffered streams with DOS text translation, the environment, the clock, memory and the
// process exit.
//
// Paths: '\' counts as a directory separator and becomes '/' when a path reaches the file
// system; the device name NUL is the null device (here in any case, as the whole name; on
// Windows as the system has it, in any directory and with any extension); a directory is
// never a file.
#pragma once

#include <cstddef>
#include <cstdint>

namespace host {

// DOS access bits of a handle open.
inline constexpr uint16_t acc_rdonly = 0x0000;
inline constexpr uint16_t acc_wronly = 0x0001;
inline constexpr uint16_t acc_rdwr = 0x0002;
inline constexpr uint16_t acc_append = 0x0008;
inline constexpr uint16_t acc_creat = 0x0100;
inline constexpr uint16_t acc_trunc = 0x0200;
inline constexpr uint16_t acc_text = 0x4000;
inline constexpr uint16_t acc_binary = 0x8000;
// DOS permission of a created file: writable. Created files get 0666 less the umask.
inline constexpr uint16_t perm_write = 0x0080;

inline constexpr int end_of_input = -1;

// The buffer of a stream that is not given one of its own.
inline constexpr std::size_t stream_buffer_size = 16384;

// ---- handles -------------------------------------------------------------------------------

// Opens a file; returns the lowest free handle number, or -1 with the error number set.
// A handle opened with acc_text gives text streams; anything else binary ones.
int16_t open(const char* path, uint16_t access, uint16_t perm);
// 0, or -1 on failure.
int close(int16_t handle);
// Bytes read (0 at the end of the file), or -1.
long read(int16_t handle, void* buf, std::size_t count);
// Bytes written, or -1.
long write(int16_t handle, const void* buf, std::size_t count);
// Bytes read from the offset on (0 at the end of the file), or -1; the handle's position
// does not move.
long read_at(int16_t handle, long offset, void* buf, std::size_t count);
// read and read_at until n bytes have arrived, the file ends or a read fails: the count that
// arrived (0 when n is not above 0).
long read_full(int16_t handle, void* buf, long n);
long read_full_at(int16_t handle, long offset, void* buf, long n);
// New position, or -1. whence is 0 (start), 1 (current) or 2 (end).
long seek(int16_t handle, long offset, int whence);
// Deletes a file by name: 0, or -1. The null device is never deleted.
int remove(const char* path);
// The system error number of the last failure.
int error_number();
// Whether the handle is open on a terminal.
bool is_terminal(int16_t handle);

// ---- which file a name or a handle stands for --------------------------------------------

struct file_identity {
    uint64_t device = 0;
    uint64_t inode = 0;
    bool regular = false; // a plain file: no device, pipe, terminal or directory
};
bool same_file(const file_identity& a, const file_identity& b);
// The file path names, links followed: false when there is none.
bool identify(const char* path, file_identity& id);
// The file an open handle stands for: false when the handle is not open.
bool identify_handle(int16_t handle, file_identity& id);
// Whether a and b, links followed, are the same name in the same directory, whether that file
// exists yet or not. False when the directory of either does not exist.
bool same_place(const char* a, const char* b);

// ---- replacing a file as a whole ----------------------------------------------------------

enum class path_kind { missing, file, directory };

// What path names once symbolic links are followed; the final path goes into target (cap
// bytes). False when it does not fit or the links go round in a loop.
bool follow_links(const char* path, char* target, std::size_t cap);
path_kind kind_of(const char* path);
// Whether an existing file may be opened for writing.
bool may_write(const char* path);
// Creates a new empty file beside path (same directory, a name of its own) and opens it
// write-only in binary; its handle, with its name in name (cap bytes), or -1. Until rename or
// remove takes it away, remove_temporary_on_signals removes it when the process is ended.
int16_t create_beside(const char* path, char* name, std::size_t cap);
// Gives the file to the permission bits of the file like, or 0666 less the umask when like
// does not exist: 0, or -1.
int copy_permissions(const char* like, const char* to);
// Puts from in the place of to in one step: 0, or -1.
int rename(const char* from, const char* to);

// ---- streams -------------------------------------------------------------------------------

// A buffered stream over a handle. Text streams drop a CR right before an LF and end the
// input at byte 26 when reading, and write every LF as CR LF. Its members belong to the host
// layer; they stand here only so that getc can take a plain byte without a call.
struct stream {
    int16_t fd;
    bool text;
    bool can_read, can_write;
    bool at_end = false; // a read met the end of the input
    bool failed = false; // a read or write failed
    bool own_buffer = true;
    bool write_through = false; // written out after every call
    char* buf = nullptr;
    std::size_t cap = 0;
    // Reading: buf[pos..len) holds bytes read ahead from the handle.
    std::size_t pos = 0, len = 0;
    // Writing: buf[0..pending) waits to be written.
    std::size_t pending = 0;
    // A read-only stream over a file that can seek: the file position that buf[len] stands
    // for. Reads then name their position, so a seek costs nothing until the next read, and
    // one within the bytes read ahead costs no system call at all. -1 otherwise.
    long file_at = -1;
    // A seek of such a stream outside the bytes read ahead: where the next read starts, pos
    // then standing at len so that getc asks; the bytes read ahead stay for a seek back into
    // them. -1 when the position follows from file_at.
    long seek_to = -1;
    stream* next = nullptr; // every live stream, for the write-out at exit
};

// Makes a stream over an open handle. The mode text must begin with 'r' (read), 'w' or 'a'
// (write); a '+' as its second character allows both. Null for any other mode or without
// memory. The stream owns the handle from then on.
stream* fdopen(int16_t handle, const char* mode);
// Writes out what is buffered, closes the handle and frees the stream: 0, or -1 when the
// write-out or the close failed.
int fclose(stream* s);
// Frees a stream whose handle was closed by other means, without writing or closing anything.
void discard(stream* s);
// Uses buf (size bytes, owned by the caller and outliving the stream) as the buffer. Only
// before the first read or write.
void setbuf(stream* s, char* buf, std::size_t size);

// getc for every byte that is not simply the next one read ahead.
int getc_rest(stream* s);
// The next byte 0..255, or end_of_input.
inline int getc(stream* s) {
    if (s->pos < s->len && !s->at_end) {
        const auto c = static_cast<unsigned char>(s->buf[s->pos]);
        // A CR may start a line end, and byte 26 ends a text input.
        if (c != '\r' && c != 26) {
            ++s->pos;
            return c;
        }
        // A text stream's CR LF, both read ahead, is one newline.
        if (c == '\r' && s->text && s->pos + 1 < s->len && s->buf[s->pos + 1] == '\n') {
            s->pos += 2;
            return '\n';
        }
    }
    return getc_rest(s);
}
// The bytes read ahead, which getc hands out one by one from here: a scanner may take a run of
// them at once with skip, as long as the run holds no CR and no byte 26, which getc
// translates in text streams. 0 when nothing is read ahead.
inline std::size_t ahead(const stream* s, const char** bytes) {
    if (s->at_end) return 0;
    *bytes = s->buf + s->pos;
    return s->len - s->pos;
}
inline void skip(stream* s, std::size_t n) {
    s->pos += n;
}
// Whole items read or written.
std::size_t fread(void* buf, std::size_t size, std::size_t count, stream* s);
std::size_t fwrite(const void* buf, std::size_t size, std::size_t count, stream* s);
// fwrite of n bytes that are mostly one line and its '\n', for a writer of many short lines:
// true when all of them were taken.
bool put_line(stream* s, const char* line, std::size_t n);
// Formatted output as printf formats it; the count of bytes given, or -1.
int printf(stream* s, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Writes the text without its NUL; 0, or -1.
int puts(const char* text, stream* s);
// 0, or -1. Clears the end-of-input indicator.
int fseek(stream* s, long offset, int whence);
// Writes out what is buffered: 0, or -1.
int fflush(stream* s);
// True once a read has met the end of the input; a stream positioned at its last byte but
// not read past it is not at its end.
bool feof(const stream* s);
bool ferror(const stream* s);
int16_t fileno(const stream* s);

// Standard output and standard error, text streams over handles 1 and 2. Standard error is
// written out after every call when it is a terminal. Otherwise it is buffered like the
// other streams, and what it holds is written out before any other handle is written to, so
// that its bytes keep their place among everything the program writes.
stream* std_out();
stream* std_err();

// ---- environment, clock, memory ------------------------------------------------------------

// The variable's value, or null when it is not set.
const char* getenv(const char* name);

struct clock_time {
    int year;    // four digits
    int month;   // 0..11
    int day;     // 1..31
    int weekday; // 0 = Sunday
    int hour, minute, second;
};
clock_time local_time();
// The seconds of the local time of day, 0..59.
int clock_seconds();
void sleep_ms(int milliseconds);

// A zero-filled block, or null when memory is exhausted.
void* allocate(std::size_t size);
// The same without the zero fill, for a buffer whose every byte is written before it is read.
void* allocate_uncleared(std::size_t size);
void release(void* block);
// For an arena that cuts its blocks from larger pieces: the piece comes from allocate_piece,
// and every block cut from it is counted with block_permitted, so that a block fails where a
// heap allocation of its own would (false: no memory for it).
void* allocate_piece(std::size_t size);
bool block_permitted(std::size_t size);

// ---- the start of the process --------------------------------------------------------------

// Opens the null device onto each of handles 0, 1 and 2 that is not open, so that no file the
// program opens later takes the number of a standard handle. They stay outside any registry.
// False when the null device cannot be opened.
bool open_standard_handles();
// A write to a pipe that nobody reads, or past the file size limit, then fails like any other
// write instead of ending the process.
void ignore_write_signals();
// SIGINT, SIGTERM and SIGHUP first remove the file that create_beside made and that is still
// there, then end the process by the same signal. A signal ignored at start stays ignored.
void remove_temporary_on_signals();

// ---- the end of the process ----------------------------------------------------------------

// Ends the process with the status. Handle 2 is closed first and reopen_stderr() is asked for
// a handle to take its place (the lowest free number, so 2); one it returns (not -1) is moved
// to its end. Then every stream still open is written out, as the run time does at exit.
[[noreturn]] void exit(int status, int16_t (*reopen_stderr)());

// Replacements for test and fuzz programs only; the shipped programs never set them.
struct test_seams {
    // Takes the place of ending the process (the handle-2 hand-over included); must not
    // return, for example by throwing.
    void (*exit)(int status) = nullptr;
    // Takes the place of the clock behind clock_seconds.
    int (*clock_seconds)() = nullptr;
    // When above 0: counts allocations down, and the one that brings it to 0 fails.
    long fail_allocation_in = 0;
    // Told the size of the allocation that fail_allocation_in makes fail, as it fails.
    void (*allocation_failed)(std::size_t size) = nullptr;
    // When above 0: counts handle writes down, and the one that brings it to 0 fails.
    long fail_write_in = 0;
    // When above 0: counts handle writes down, and the one that brings it to 0 writes only
    // the first half of its bytes (at least one) and returns that count.
    long short_write_in = 0;
    // When above 0: counts handle closes down, and the one that brings it to 0 reports a
    // failure; the handle is closed all the same, as after an I/O error on close.
    long fail_close_in = 0;
};
extern test_seams seams;

} // namespace host
