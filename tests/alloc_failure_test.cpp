// Every allocation of a whole compile made to fail in turn. Each failure must give exactly
// the outcome documented for the stage it hit, and the stages must follow one another in
// the program's order: the error file, the dictionary, the source, the per-field table, the
// statements (each on its own line, the compile going on with the next line), the output
// name, the output file.
#include "compiler/scan_state.h"
#include "support/host.h"
#include "tests/whole_program.h"

#include <climits>
#include <cstdio>
#include <map>
#include <set>
#include <string>

namespace {

using whole::outcome;

enum stage {
    error_file,
    dictionary,
    source_open,
    field_table,
    statements,
    output_name,
    output_open,
};
const char* const stage_names[] = {"error file", "dictionary",  "source",     "field table",
                                   "statements", "output name", "output file"};

// What the program was doing when the allocation failed.
struct at_failure {
    bool seen = false;
    bool on_screen = false;    // diagnostics still went to standard error
    int32_t line = 0;          // the line a diagnostic would name
    int32_t line_no = 0;       // the scanner's count
    bool field_record = false; // a field statement was creating its record
};
at_failure failure;

void note_failure(std::size_t) {
    const scan_state& ss = *whole::running;
    failure.seen = true;
    failure.on_screen = ss.err_stream == host::std_err();
    failure.line_no = ss.line_no;
    failure.line = ss.last_delim == '\n' ? ss.line_no - 1 : ss.line_no;
    failure.field_record = ss.attr_table && ss.cur_field > 0 && ss.line_no > 0 &&
                           ss.attr_table[ss.cur_field] == nullptr;
}

std::string diagnostic(int line, const std::string& text) {
    return "line " + std::to_string(line) + ": " + text + ".\r\n";
}

const std::string no_memory = "Insufficient memory for successful compile";

class AllocationFailure : public whole::WholeProgram {
  protected:
    // The run with the N-th allocation failing.
    outcome run_failing(long n) {
        scratch.write("db/lkorva.afa", earlier);
        failure = {};
        host::seams.fail_allocation_in = n;
        host::seams.allocation_failed = note_failure;
        outcome o = compile();
        host::seams.fail_allocation_in = 0;
        host::seams.allocation_failed = nullptr;
        return o;
    }
    const std::string earlier = "an earlier compiled file";
};

TEST_F(AllocationFailure, EveryAllocationOfACompileGivesItsStagesOutcome) {
    // The clean compile, and how many allocations it makes.
    outcome clean = compile();
    ASSERT_EQ(clean.status, 0) << clean.errs << clean.screen;
    const std::string compiled = scratch.read("db/lkorva.afa");
    host::seams.fail_allocation_in = LONG_MAX;
    ASSERT_EQ(compile().status, 0);
    const long total = LONG_MAX - host::seams.fail_allocation_in;
    host::seams.fail_allocation_in = 0;
    ASSERT_GT(total, 50);

    const std::string src = source_path(), out = output();
    const int end_line = whole::last_line(whole::every_kind_source);
    std::map<stage, int> per_stage;
    std::set<int> lines_hit;
    stage last = error_file;
    int last_line = 0;
    for (long n = 1; n <= total; ++n) {
        outcome o = run_failing(n);
        SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(total) +
                     ": status " + std::to_string(o.status) + "\nerrs: " + o.errs +
                     "\nscreen: " + o.screen + "\nnotes: " + o.notes);
        ASSERT_TRUE(failure.seen);
        EXPECT_TRUE(temporaries().empty());
        const bool earlier_kept = scratch.read("db/lkorva.afa") == earlier;
        const bool parsing = failure.line_no > 0;
        stage s;
        if (o.status == 3 && failure.on_screen) {
            s = error_file;
            EXPECT_EQ(o.screen, "Cannot open the " + errs_path() + " file for output\r\n");
        } else if (o.status == 99 && !parsing) {
            s = dictionary;
            EXPECT_TRUE(o.notes == "Insufficient memory for data dictionary" ||
                        o.notes == "Unable to open data base file : file.db");
            EXPECT_EQ(o.screen, whole::dbherr_screen);
            EXPECT_EQ(o.errs, "");
        } else if (o.status == 0) {
            // The optional files, "upasswd" and "field.idx": a failed open of one of them
            // changes nothing that is written.
            s = dictionary;
            EXPECT_FALSE(parsing);
            EXPECT_EQ(scratch.read("db/lkorva.afa"), compiled);
            EXPECT_EQ(o.errs, "<none>");
        } else if (o.status == 2 && !parsing) {
            s = source_open;
            EXPECT_EQ(o.errs, "Cannot open " + src + " file for input.\r\n");
        } else if (o.status == 1 && !parsing) {
            s = field_table;
            EXPECT_EQ(o.errs, diagnostic(0, no_memory));
        } else if (o.status == 1 && o.errs == "" && parsing) {
            // The slot stream of the first field-name lookup.
            s = statements;
            EXPECT_EQ(o.screen, "rlfname - unable to open file.db\r\n");
            EXPECT_EQ(failure.line, 2);
        } else if (o.status == 99 && parsing) {
            // The stream of the first record-type lookup.
            s = statements;
            EXPECT_EQ(o.notes, "getrnum: unable to open data base file file.db");
            EXPECT_EQ(failure.line, 1);
        } else if (o.status == 2) {
            s = statements;
            std::string expected = diagnostic(failure.line, no_memory);
            if (failure.field_record) {
                for (int m : whole::message_lines_after(whole::every_kind_source, failure.line))
                    expected +=
                        diagnostic(m, "Message statement not preceeded by a field statement");
            }
            EXPECT_EQ(o.errs, expected);
            EXPECT_GE(failure.line, last_line);
            last_line = failure.line;
            lines_hit.insert(failure.line);
        } else if (o.status == 1) {
            s = output_name;
            EXPECT_EQ(o.errs, diagnostic(end_line, no_memory));
        } else {
            s = output_open;
            EXPECT_EQ(o.status, 3);
            EXPECT_EQ(o.errs, "Cannot open the " + out + " file for output\r\n");
        }
        if (o.status != 0) {
            EXPECT_TRUE(earlier_kept);
        }
        EXPECT_GE(s, last) << stage_names[s] << " after " << stage_names[last];
        last = s;
        ++per_stage[s];
    }
    std::string counts;
    for (auto [s, n] : per_stage)
        counts += std::string(stage_names[s]) + " " + std::to_string(n) + ", ";
    std::printf("allocation points: %ld (%s)\n", total, counts.c_str());
    // One failure past the last allocation changes nothing.
    EXPECT_EQ(run_failing(total + 1).status, 0);
    EXPECT_FALSE(failure.seen);

    // Every stage was reached, and the memory diagnostics name exactly the lines of the field
    // and message statements (a continued HELP by its last line): no statement line is
    // missed, none is named a line too late.
    for (stage s :
         {error_file, dictionary, source_open, field_table, statements, output_name, output_open})
        EXPECT_GT(per_stage[s], 0) << stage_names[s];
    const std::set<int> statement_lines{2,  3,  4,  5,  6,  7,  8,  9,  11, 12, 13, 15, 16,
                                        17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29};
    EXPECT_EQ(lines_hit, statement_lines);
}

} // namespace
