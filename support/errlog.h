// The database's shared error log and the fatal data dictionary error.
#pragma once

#include "support/host.h"

#include <cstdint>

// Appends one record to "errlog" when a log exists in the DBPATH directory or the current
// directory; without one nothing is written. The append searches "$DBPATH:" again and creates
// a missing file: when only the current directory holds a log and the DBPATH directory exists,
// the record goes into a new errlog there. A log that cannot be opened for appending gets
// nothing; write failures are ignored.
void logerr(const char* caller, const char* failing, int16_t status, int16_t error_number,
            const char* notes);

// Logs the notes, shows catalogue messages 3 and 5 on standard error, waits five seconds and
// ends the program with status 99.
[[noreturn]] void dbherr(const char* notes);

// A fatal data dictionary error as dbherr met it: its notes, the system error number when it
// was called, and the last logerr record made before it (caller "" when there was none).
struct dictionary_failure {
    const char* notes;
    int error_number;
    const char* log_caller;
    int16_t log_status;
    const char* log_notes;
};
// For a program that says in its own words why a dictionary cannot be used: dbherr then
// logs as before, calls the handler in place of the catalogue messages and the wait, and
// ends with status 99. Null gives the catalogue messages and the wait again.
void set_dictionary_failure_handler(void (*handler)(const dictionary_failure&));

// Waits until the seconds of the time of day have changed n times.
void waitsec(int16_t n);

// The date text of an errlog record, 24 characters and a NUL: "Mon Jun 02 14:05:09 1986".
void format_log_date(const host::clock_time& t, char (&out)[25]);
