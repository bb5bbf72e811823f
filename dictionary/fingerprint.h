// The fingerprints by which getrnum and getfnum pick their candidates before they compare a
// stored name with the wanted one byte for byte. Equal names have equal fingerprints; unequal
// names may share one, which costs a comparison and never changes an answer.
#pragma once

#include <cstddef>
#include <cstdint>

// The 32-bit FNV-1a hash of n bytes.
uint32_t name_fingerprint(const char* name, std::size_t n);
// name_fingerprint of a NUL-terminated name, whose length goes to length, in one pass.
uint32_t text_fingerprint(const char* name, std::size_t& length);

// For tests: while set, the lookups take their fingerprints from it instead, so that a test
// can make names collide. Set it before opendb and clear it after closedb.
extern uint32_t (*fingerprint_seam)(const char* name, std::size_t n);
