// The compiled attribute file is written to a temporary file beside it and put in its place
// only once every byte is written, so that a failed write never leaves a broken file where
// an earlier one was.
#pragma once

#include "support/host.h"

#include <cstddef>
#include <cstdint>

inline constexpr std::size_t output_path_room = 4096;

// The compiled file's name before l_prefixed puts its 'l' in front, and the directory it is
// written to: DBPATH, or "." when that is unset or empty.
inline constexpr char afa_name[] = "korva.afa";
const char* output_directory();

// The variable's value, or null when it is unset or empty; exists tells whether it is set.
const char* env_get(const char* name, int16_t& exists);

struct output_file {
    const char* name;              // as composed, for messages
    char target[output_path_room]; // the file that will be replaced: name, links followed
    char temp[output_path_room];   // the temporary being written
    host::stream* stream;
};

// Opens the temporary for out.name: false when the file cannot be created (or an existing one
// is a directory or may not be written).
bool open_output(output_file& out);
// Writes out and closes the temporary and puts it in place with the permission bits of the
// file it replaces: false on any failure, the temporary then removed.
bool commit_output(output_file& out);
// Closes and removes the temporary.
void discard_output(output_file& out);
