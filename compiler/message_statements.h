// HELP, FYI and ERROR statements: the current field's help, information and error texts.
#pragma once

#include "compiler/scanner.h"

// On entry the keyword is the word at tok and its '=' has been read; reads the rest of the
// statement, its newline included.
void parse_message(scan_state& ss);
