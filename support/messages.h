// The product's message catalogue, $KORVA/korva.msg: one numbered message per line.
#pragma once

#include <cstdint>

// The text of message number, or "Message number %d." filled with it when the catalogue or
// the message is missing. The text lives in one process-wide buffer that the next call
// overwrites.
const char* getmsg(int16_t number);

// Opens the catalogue at path and keeps it open: 1, or 0 when it did not open.
int msgopen(const char* path);

// Closes the catalogue if it is open; the next lookup opens it again. After an exit caught
// in-process, which closed every file, call it before anything else is opened.
void msgclose();
