// The test seam of the fingerprints; the fingerprint itself is inline, in the header.
#include "dictionary/fingerprint.h"

uint32_t (*fingerprint_seam)(const char* name, std::size_t n) = nullptr;
