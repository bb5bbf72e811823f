// The dictionary the end-to-end and whole-program tests compile against.
#pragma once

#include "tools/dictbuilder.h"

namespace e2e {

// Record types cust (1), order (2) and empty (3, without fields), with a field of every type.
dictbuild::description standard_dictionary();

} // namespace e2e
