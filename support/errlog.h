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

// Waits until the seconds of the time of day have changed n times.
void waitsec(int16_t n);

// The date text of an errlog record, 24 characters and a NUL: "Mon Jun 02 14:05:09 1986".
void format_log_date(const host::clock_time& t, char (&out)[25]);
