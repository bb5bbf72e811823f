// What the fuzz targets that run the whole compiler share: a dictionary written into the
// scratch directory, an environment that points attrcomp at it alone, and compiles run in
// this process.
#pragma once

#include "tools/afaview.h"
#include "tools/dictbuilder.h"

#include <cstdint>
#include <string>
#include <vector>

namespace fuzzing {

struct compile_env {
    std::string db, src, errs;     // the database directory, a source and its error file
    afaview::dictionary_info info; // the dictionary as afadump reads it back
    std::vector<int16_t> types;    // the field types, as afa::decode takes them
    int16_t records = 0;           // the number of record types

    // Writes the dictionary into the scratch directory; DBPATH names that directory alone.
    explicit compile_env(const dictbuild::description& d);

    // The exit status of attrcomp on the source, writing errs; the compiled file and the
    // error file of an earlier compile are removed first.
    int compile(const std::string& source_path) const;
    std::string compiled() const { return db + "/lkorva.afa"; }
};

// A failure's report: the input first, then what went wrong.
std::string shown(const std::string& source, const std::string& more);

} // namespace fuzzing
