// The dictionary the end-to-end and whole-program tests compile against.
#pragma once

#include "tools/dictbuilder.h"

namespace e2e {

// Record types cust (1), order (2) and empty (3, without fields), with a field of every type.
dictbuild::description standard_dictionary();

// A dictionary with exactly these counts, up to the largest a header holds, 32767: every name
// is empty (the name areas hold at most 32767 bytes), every field a short numeric of record 1.
dictbuild::description counted_dictionary(int16_t records, int16_t fields);

} // namespace e2e
