// A scratch database for end-to-end compiles: a dictionary in db/ (DBPATH), a source in the
// scratch directory, attrcomp run there, and the compiled file read back.
#pragma once

#include "tests/e2e.h"
#include "tests/standard_dictionary.h"
#include "tools/afadecode.h"
#include "tools/dictbuilder.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

// A source that compiles clean against the standard dictionary, one with two faults and what
// attrcomp says of those.
inline const std::string good_source = "record-type cust\nname:\nHELP=Name of the customer\n";
inline const std::string bad_source = "record-type cust\nbogus\nname:\nqty:\n";
inline const std::string bad_diagnostics =
    "line 2: A syntax error occurred near the string <bogus>.\r\n"
    "line 4: The field name, qty is not a member of record number 1.\r\n";

// What db/ holds after a compile that left nothing behind but the dictionary and its output
// (compile_session::db_entries).
inline const std::vector<std::string> dictionary_and_output{"file.db", "lkorva.afa"};

// What attrcomp prints when it is given too few or too many arguments.
inline std::string usage_line() {
    return "Invalid usage, use: " + attrcomp + " srcfile [errfile]\r\n";
}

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
    // The names in db/, sorted.
    std::vector<std::string> db_entries() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir / "db"))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // The compiled file, decoded against the dictionary; fails the test when it cannot be.
    afa::file compiled() const;
    // The record of field f in the compiled file, or null.
    static const afa::record* record_of(const afa::file& f, int16_t field);
};

} // namespace e2e
