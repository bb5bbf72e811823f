// A scratch database for end-to-end compiles: a dictionary in db/ (DBPATH), a source in the
// scratch directory, attrcomp run there, and the compiled file read back.
#pragma once

#include "tests/e2e.h"
#include "tests/standard_dictionary.h"
#include "tools/afadecode.h"
#include "tools/dictbuilder.h"

#include <optional>
#include <string>
#include <vector>

namespace e2e {

struct compile_session : session {
    dictbuild::description dict = standard_dictionary();

    compile_session();
    // Writes the dictionary files into db/.
    void write_dictionary() const;
    // Writes the source as src.atr and compiles it (with the error file, when given).
    testing_util::run_result compile(const std::string& source, const std::string& errfile = "",
                                     testing_util::run_options options = {}) const;
    std::string afa_path() const { return dir / "db/lkorva.afa"; }
    bool has_output() const { return dir.exists("db/lkorva.afa"); }
    // The compiled file, decoded against the dictionary; fails the test when it cannot be.
    afa::file compiled() const;
    // The record of field f in the compiled file, or null.
    static const afa::record* record_of(const afa::file& f, int16_t field);
};

} // namespace e2e
