// What the portable part of the host layer (host.cpp) and its system file (host_posix.cpp or
// host_windows.cpp) give each other.
#pragma once

#include <cstddef>
#include <cstdint>

namespace host::common {

// The system's own close and write, behind host::close and host::write, which add the test
// seams: 0 or -1; the bytes written or -1.
int system_close(int16_t handle);
long system_write(int16_t handle, const void* buf, std::size_t count);

// Records whether handle fd was opened for text (its streams translate) or binary.
void set_text(int fd, bool text);
// Whether the path is the DOS null device: NUL in any case, as the whole name.
bool is_null_device(const char* path);

} // namespace host::common
