/*
 * Runs the optional status check, closes every registered file, then exits, passing along an
 * opener for the error log.
 */
#include "support/exit.h"

#include "support/files.h"
#include "support/host.h"

namespace {

int16_t (*exit_check)(int16_t status) = nullptr;

int16_t open_errlog() {
    return phopen("$DBPATH:", "errlog", host::acc_rdwr, OPN_TEXT);
}

} // namespace

void set_exit_check(int16_t (*check)(int16_t status)) {
    exit_check = check;
}

void pexit(int16_t status) {
    if (auto check = exit_check) {
        // Cleared first, so that a pexit within the check does not repeat it.
        exit_check = nullptr;
        status = check(status);
    }
    xcloseall();
    host::exit(status, open_errlog);
}
