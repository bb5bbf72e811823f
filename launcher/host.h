// The only code of redirx that talks to the operating system: opening the files it hands on,
// moving handles into place, the environment, looking at a program file and handing the
// process over to the program.
//
// Names: '\' separates directories, and the device name NUL is the null device (here in any
// case, as the whole name; on Windows as the system has it, in any directory and with any
// extension). A directory is never a file to hand on.
#pragma once

#include <string>
#include <string_view>

namespace redirx::host {

// Whether c separates the directories of PATH.
bool separates_directories(char c);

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

// Hands the process over to the program in file, giving it argv (null-terminated), the
// environment and the standard handles: from then on the program runs in this process's place
// and this process's caller sees the program's exit status. Returns only when the program could
// not be started, with the error number.
int exec(const char* file, char* const* argv);

// The command line that gives the program argv back when its C run time splits it the Windows
// way: argv[0] in quotes when it holds a blank or tab; the other arguments as they are, or
// quoted with their quotes and the backslashes before them escaped.
std::string command_line(const char* const* argv);

// Writes text to standard output, as much as goes.
void write_out(std::string_view text);

} // namespace redirx::host
