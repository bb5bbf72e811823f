// What the portable part of the host layer and its system file share.
#pragma once

namespace host::common {

// Records whether handle fd was opened for text (its streams translate) or binary.
void set_text(int fd, bool text);
// Whether the path is the DOS null device: NUL in any case, as the whole name.
bool is_null_device(const char* path);

} // namespace host::common
