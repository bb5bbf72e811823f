#include "compiler/driver.h"
#include "support/exit.h"
#include "support/host.h"

int main(int argc, char** argv) {
    // Without them the first files opened would take the numbers of the standard handles.
    if (!host::open_standard_handles()) pexit(3);
    host::ignore_write_signals();
    host::remove_temporary_on_signals();
    attrcomp_main(argc, argv);
}
