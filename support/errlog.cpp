/*
 * Appends error records to a shared log and ends the program on a fatal dictionary error. dbherr
 * logs through logerr, then either calls the installed handler or prints two messages and waits;
 * both paths end in pexit. The handler pointer and the last record are process-wide, and logerr
 * fills the record only while a handler is installed.
 */
#include "support/errlog.h"

#include "support/exit.h"
#include "support/files.h"
#include "support/messages.h"

#include <cstdio>
#include <cstring>

namespace {

void (*failure_handler)(const dictionary_failure&) = nullptr;

// The last logerr record, kept for the handler only.
struct {
    char caller[32];
    int16_t status;
    char notes[128];
} last_record;

} // namespace

void set_dictionary_failure_handler(void (*handler)(const dictionary_failure&)) {
    failure_handler = handler;
    // Starts the new handler with an empty record, so it is not given one made under an earlier
    // handler.
    last_record = {};
}

void format_log_date(const host::clock_time& t, char (&out)[25]) {
    static const char weekdays[] = "SunMonTueWedThuFriSat";
    static const char months[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
    // An index out of range falls back to 0 (Sun, Jan), which keeps the offsets inside the tables;
    // weekday 1 gives offset 3, "Mon".
    int wd = t.weekday >= 0 && t.weekday < 7 ? t.weekday : 0;
    int mo = t.month >= 0 && t.month < 12 ? t.month : 0;
    char text[64];
    std::snprintf(text, sizeof text, "%.3s %.3s %02d %02d:%02d:%02d %04d", weekdays + 3 * wd,
                  months + 3 * mo, t.day % 100, t.hour % 100, t.minute % 100, t.second % 100,
                  t.year % 10000);
    // With the fields in range the text has 24 characters: 3+1+3+1+2+1+8+1+4.
    std::memcpy(out, text, sizeof out - 1);
    out[sizeof out - 1] = '\0';
}

void logerr(const char* caller, const char* failing, int16_t status, int16_t error_number,
            const char* notes) {
    if (failure_handler) {
        std::snprintf(last_record.caller, sizeof last_record.caller, "%s", caller);
        last_record.status = status;
        std::snprintf(last_record.notes, sizeof last_record.notes, "%s", notes);
    }
    // The log is written to only when it exists; the append then searches the list anew.
    host::stream* probe = pfopen("$DBPATH:", "errlog", "r", OPN_TEXT | OPN_NORELEASE);
    if (!probe) return;
    xfclose(probe);
    host::stream* log = pfopen("$DBPATH:", "errlog", "a", OPN_TEXT | OPN_NORELEASE);
    if (!log) return;
    char date[25];
    format_log_date(host::local_time(), date);
    host::printf(log, "\n***\n\n");
    host::printf(log, "%s\n", date);
    host::printf(log, "\n");
    host::printf(log, "Program: %s\nCalling function: %s\nOffending function: %s\n  Status: %d\n",
                 "unknown       ", caller, failing, status);
    host::printf(log, "Errno: %d\nNotes: %s\n", error_number, notes);
    xfclose(log);
}

void dbherr(const char* notes) {
    // Read before logging, whose file calls may change it.
    const int error_number = host::error_number();
    // A copy, because the logerr call below overwrites last_record with dbherr's own record. The
    // handler's pointers refer to this copy, so they are good only during the call.
    const auto earlier = last_record;
    logerr("dbherr", "data dictionary function - see Notes", 0, static_cast<int16_t>(error_number),
           notes);
    if (failure_handler) {
        failure_handler({notes, error_number, earlier.caller, earlier.status, earlier.notes});
        pexit(99);
    }
    host::stream* err = host::std_err();
    host::puts("\n\r", err);
    host::puts(getmsg(3), err);
    host::puts("\n\r", err);
    host::puts(getmsg(5), err);
    host::puts("\n\r", err);
    host::fflush(err);
    waitsec(5);
    pexit(99);
}

void waitsec(int16_t n) {
    for (int16_t i = 0; i < n; ++i) {
        // The first second counted may be a partial one, since the wait starts anywhere within it.
        int start = host::clock_seconds();
        while (host::clock_seconds() == start)
            host::sleep_ms(20);
    }
}
