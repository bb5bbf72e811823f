// In-process runs of the whole program over a scratch database: a dictionary with a field of
// every type (with "field.idx", "upasswd" and an empty errlog beside it), a source that uses
// every statement and clause kind, and what each run left behind.
#pragma once

#include "testing/env.h"
#include "testing/scratch.h"
#include "tools/dictbuilder.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

struct scan_state;

namespace whole {

dictbuild::description every_type_dictionary();

// Record-type, field and message statements; every default kind with and without an offset;
// values, ranges, the four bounds, "not", string defaults and accepted texts; a continued line.
extern const std::string every_kind_source;

// The message statements that follow the statement on line `line` of source, up to the next
// statement of another kind: the line each one begins on.
std::vector<int> message_lines_after(const std::string& source, int line);
// The number of the last line of source.
int last_line(const std::string& source);

struct outcome {
    int status;
    std::string errs;                 // the error file, or "<none>" when there is none
    std::string screen;               // standard error, byte for byte
    std::string notes;                // the notes of the last dbherr record in errlog, or ""
    std::vector<std::string> callers; // the calling names of the errlog records, in order
};

// The state of the compile that WholeProgram::compile is running, for a seam's hook to look at;
// null between runs.
extern const scan_state* running;

// What catalogue messages 3 and 5 look like on standard error without a catalogue.
extern const std::string dbherr_screen;

class WholeProgram : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Compiles source.atr with the error file errs, in-process, and forgets the run.
    outcome compile();

    std::string path(const std::string& name) const { return scratch.path() + "/" + name; }
    std::string db_path(const std::string& name) const { return path("db/" + name); }
    std::string output() const { return db_path("lkorva.afa"); }
    std::string source_path() const { return path("source.atr"); }
    std::string errs_path() const { return path("errs"); }
    // Files in db/ whose names begin with "lkorva.afa.": temporaries left behind.
    std::vector<std::string> temporaries() const;

    dictbuild::description dict = every_type_dictionary();
    testing_util::scratch_dir scratch;
    testing_util::scoped_env env;
};

} // namespace whole
