// The error file and the files of the run it must keep clear of: it is opened only when it
// names none of them, and what was written to it must reach it.
#pragma once

#include "support/host.h"

// Whether the error file name names a file this run reads or writes: an existing file that is
// the source, a candidate of the database file, "field.idx", "upasswd" or "errlog", the
// catalogue or the compiled file; or the source's or the compiled file's name in their
// directory, whether they exist yet or not. Nothing is opened.
bool names_a_run_file(const char* name, const char* source);

// Opens the error file for writing, emptied; null when it cannot be created. From then on
// every end of the program with status 0, 1 or 2 first writes it out and closes it, and when
// anything written to it did not reach it, says so on standard error and ends with status 3.
host::stream* open_error_file(const char* name);

// After a clean compile: closes the error file and removes it, when its name still names the
// regular file that was opened. False, with the message on standard error and the file left
// in place, when it could not be written out or closed.
bool remove_error_file();
