/*
 * Compares the whole of argv[1], once argc shows it exists, then prints through the host layer and
 * leaves through pexit.
 */
#include "support/version.h"

#include "support/exit.h"
#include "support/host.h"

#include <cstring>

const char* edition_label = "MULTI-USR 01";

void show_version(int argc, const char* const* argv) {
    if (argc != 2 || std::strcmp(argv[1], "-version") != 0) return;
    host::printf(host::std_out(), "%s %s %s %s %s\n", "3.2-860623", "QUIBLCK", "", "",
                 edition_label);
    pexit(0);
}
