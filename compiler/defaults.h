// The default clause's word: today, hour, unique, a '$' name, a field reference
// ([record.]field) or a literal of the field's type.
#pragma once

#include "compiler/scanner.h"

// Records the default of the current field from word, which lies in the token buffer and may
// be cut at its first '.'.
void parse_default(char* word);
