/*
 * Runs the compiler inside the test process, on a scratch directory with a dictionary, an empty
 * error log and a source full of different clauses. SetUp writes these and points DBPATH at them;
 * compile() then calls attrcomp_main, turns its exit into a status and gathers standard error, the
 * error file and the log into one outcome. It clears the error file and the log first, so a test
 * can compile repeatedly. The line helpers find the message statements that belong to a statement
 * in the source.
 */
#include "tests/whole_program.h"

#include "compiler/driver.h"
#include "compiler/scan_state.h"
#include "dictionary/test_fixture.h"
#include "testing/exit_trap.h"
#include "tests/standard_dictionary.h"

#include <filesystem>

namespace whole {

dictbuild::description every_type_dictionary() {
    dictbuild::description d = e2e::standard_dictionary();
    // Appended after the 14 standard fields, so those keep their numbers and these become 15 to
    // 21.
    d.fields.insert(d.fields.end(), {
                                        {"closes", 2, 5, 7},    // time
                                        {"discount", 2, 10, 4}, // amount
                                        {"count", 2, 4, 1},     // short numeric
                                        {"due", 2, 8, 3},       // date
                                        {"clerk", 2, 12, 5},    // string
                                        {"ratio", 2, 8, 8},     // float
                                        {"big", 2, 12, 6},      // large amount
                                    });
    d.aux_count = 2;
    d.index = dictbuild::index_file{1, {0, 1, -3, 5}, {0, -1, 1, 2}, {9}, {123456, -1}};
    d.upasswd = {dictbuild::upasswd_record(1, true, false),
                 dictbuild::upasswd_record(5, true, true)};
    return d;
}

const std::string every_kind_source = "record-type cust\n"
                                      "name: ('Smith') 'Smith', 'Jones' not 'Nobody'\n"
                                      "HELP=Name of the customer\n"
                                      "FYI='Shown on invoices'\n"
                                      "ERROR='A name is needed'\n"
                                      "custno: (unique) >= 1000, < 99999\n"
                                      "since: (today) 1/1/1980-12/31/2077, > 1/1/90\n"
                                      "today: (today, -1)\n"
                                      "balance: ($CREDIT) not 0, 1-99999.99\n"
                                      "HELP=Balance in the ledger \\\n"
                                      "carried over\n"
                                      "shortno: (unique, 5) 1, 2, 3\n"
                                      "note: ($USER) 'a' 'b\\'c'\n"
                                      "record-type order\n"
                                      "qty: (5) 1-3, 5, >= 7, <= 100\n"
                                      "total: (0, 150) > 0, < 1000000\n"
                                      "at: (hour) 8:00-18:00\n"
                                      "closes: (hour, 30) <= 20:00\n"
                                      "rate: (0.19) 0, 0.07, 0.19\n"
                                      "ratio: (1.5, 2) not > 100\n"
                                      "discount: (1.50, 25) 0-99.99\n"
                                      "custno: (cust.custno) > 0\n"
                                      "count: (qty) not 0\n"
                                      "due: (cust.since, 30)\n"
                                      "big: ($MAX, 100) 0-1000\n"
                                      "clerk: ('me')\n"
                                      "ERROR='Unknown clerk'\n"
                                      "FYI=''\n"
                                      "HELP=Who sold it\n"
                                      "record-type empty\n";

namespace {

// A newline ends a line and does not start another: "a\nb\n" and "a\nb" both give two lines, and
// an empty source gives none.
std::vector<std::string> lines_of(const std::string& source) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < source.size()) {
        std::size_t end = source.find('\n', at);
        if (end == std::string::npos) end = source.size();
        lines.push_back(source.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

bool is_message(const std::string& line) {
    for (const char* keyword : {"HELP=", "FYI=", "ERROR="})
        if (line.rfind(keyword, 0) == 0) return true;
    return false;
}

} // namespace

std::vector<int> message_lines_after(const std::string& source, int line) {
    auto lines = lines_of(source);
    std::vector<int> found;
    auto continued = [&](std::size_t i) { return !lines[i].empty() && lines[i].back() == '\\'; };
    std::size_t i = static_cast<std::size_t>(line) - 1;
    while (i < lines.size() && continued(i))
        ++i;
    for (++i; i < lines.size() && is_message(lines[i]); ++i) {
        found.push_back(static_cast<int>(i) + 1);
        // Stops on the message's last continued line, so the loop's own step lands on the next
        // statement.
        while (i < lines.size() && continued(i))
            ++i;
    }
    return found;
}

int last_line(const std::string& source) {
    return static_cast<int>(lines_of(source).size());
}

// Set only while compile() is inside attrcomp_main. It points to a local there, so it must not be
// kept after the call.
const scan_state* running = nullptr;

const std::string dbherr_screen = "\r\n\rMessage number 3.\r\n\rMessage number 5.\r\n\r";

void WholeProgram::SetUp() {
    testing_util::clear_program_env(env);
    // The dictionary files and the log are written into this directory, so it comes first.
    scratch.mkdir("db");
    env.set("DBPATH", scratch / "db");
    env.set("CREDIT", "500");
    dictbuild::write_files(dict, scratch / "db");
    scratch.write("db/errlog", "");
    scratch.write("source.atr", every_kind_source);
}

void WholeProgram::TearDown() {
    // compile() resets too, but not if an exception leaves it early.
    attrcomp_reset();
}

outcome WholeProgram::compile() {
    // Without this, an error file from an earlier run would pass for this one's.
    std::filesystem::remove(errs_path());
    scratch.write("db/errlog", "");
    const std::string src = source_path(), errs = errs_path();
    const char* argv[] = {"attrcomp", src.c_str(), errs.c_str()};
    ::testing::internal::CaptureStderr();
    int status;
    {
        // Each run gets a new scan_state, and the block ends its life before the captured text is
        // fetched and the compiler reset.
        scan_state ss;
        running = &ss;
        status = testing_util::exit_status_of([&] { attrcomp_main(ss, 3, argv); });
        running = nullptr;
    }
    outcome o{status, "", ::testing::internal::GetCapturedStderr(), "", {}};
    attrcomp_reset();
    // Tells a file that was not made from an empty one.
    o.errs = scratch.exists("errs") ? scratch.read("errs") : "<none>";
    auto records = dicttest::parse_log(scratch.read("db/errlog"));
    // Notes are taken only when the last log record comes from dbherr; otherwise they stay empty.
    if (!records.empty() && records.back().caller == "dbherr") o.notes = records.back().notes;
    for (const auto& r : records)
        o.callers.push_back(r.caller);
    return o;
}

std::vector<std::string> WholeProgram::temporaries() const {
    std::vector<std::string> found;
    for (const auto& e : std::filesystem::directory_iterator(scratch / "db")) {
        std::string name = e.path().filename().string();
        // The dot at the end of the prefix keeps the finished lkorva.afa out of the list.
        if (name.rfind("lkorva.afa.", 0) == 0) found.push_back(name);
    }
    return found;
}

} // namespace whole
