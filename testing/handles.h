// The run time's handle numbers for the tests: pipes, copies and plain opens made past the
// host layer, so that a test can set up handles as another program would leave them.
#pragma once

#include <fcntl.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace testing_util {

#ifdef _WIN32
inline bool make_pipe(int (&p)[2]) {
    return _pipe(p, 4096, _O_BINARY) == 0;
}
inline int open_file(const char* name) {
    return _open(name, _O_RDONLY | _O_BINARY);
}
inline int copy_of(int fd) {
    return _dup(fd);
}
inline void copy_handle(int from, int to) {
    _dup2(from, to);
}
inline void close_handle(int fd) {
    _close(fd);
}
inline int raw_write(int fd, const char* text, unsigned n) {
    return _write(fd, text, n);
}
#else
inline bool make_pipe(int (&p)[2]) {
    return ::pipe(p) == 0;
}
inline int open_file(const char* name) {
    return ::open(name, O_RDONLY);
}
inline int copy_of(int fd) {
    return ::dup(fd);
}
inline void copy_handle(int from, int to) {
    ::dup2(from, to);
}
inline void close_handle(int fd) {
    ::close(fd);
}
inline int raw_write(int fd, const char* text, unsigned n) {
    return static_cast<int>(::write(fd, text, n));
}
#endif

} // namespace testing_util
