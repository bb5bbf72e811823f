// The only code of redirx that talks to the operating system: opening the files it hands on,
// moving handles into place, the environment, looking at a program file and the exec.
//
// Names: '\' counts as '/', and the device name NUL (any case, the whole name) is the null
// device. A directory is never a file to hand on.
#pragma once

#include <string>
#include <string_view>

namespace redirx::host {

// The file-system name of a name as the command line gives it.
std::string fs_name(std::string_view name);

// Opens an existing file read-only; its handle (the lowest free one), or -1.
int open_input(const char* name);
// Opens an existing file write-only, neither creating nor truncating it. A final end-of-file
// byte 26 is cut off first. Its handle (the lowest free one), or -1.
int open_output(const char* name);
// Moves handle onto target and closes handle: 0, or -1 when handle is -1 or the move failed.
int place(int handle, int target);
// Makes target a copy of handle; when handle is not open, target ends up closed.
void copy(int handle, int target);
void close(int handle);

// The value of PATH, or null.
const char* path_value();

enum class probe_result {
    missing,   // no such file
    readable,  // opened and its first bytes read (a file of under two bytes too)
    directory, // a directory, whose first bytes cannot be read
    unreadable // any other failure
};
probe_result probe(const char* name);

// Replaces the process with the program in file, giving it argv (null-terminated) and the
// environment. Returns only when that failed, with the error number.
int exec(const char* file, char* const* argv);

// Writes text to standard output, as much as goes.
void write_out(std::string_view text);

} // namespace redirx::host
