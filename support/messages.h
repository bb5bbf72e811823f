// The product's message catalogue, $KORVA/korva.msg: one numbered message per line.
#pragma once

#include "support/files.h"

#include <cstdint>

// The text of message number, or "Message number %d." filled with it when the catalogue or
// the message is missing. The text lives in one process-wide buffer that the next call
// overwrites.
const char* getmsg(int16_t number);

// Opens the catalogue at path and keeps it open: 1, or 0 when it did not open.
int msgopen(const char* path);

// Closes the catalogue if it is still open; the next lookup opens it again.
void msgclose();

// Where the catalogue is: $KORVA/korva.msg into path. False when KORVA is unset or the
// location does not fit.
bool catalogue_location(char (&path)[path_buffer_size]);
