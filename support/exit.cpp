#include "support/exit.h"

#include "support/files.h"
#include "support/host.h"

namespace {

int16_t open_errlog() {
    return phopen("$DBPATH:", "errlog", host::acc_rdwr, OPN_TEXT);
}

} // namespace

void pexit(int16_t status) {
    xcloseall();
    host::exit(status, open_errlog);
}
