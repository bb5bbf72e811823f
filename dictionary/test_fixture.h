// What the dictionary tests share: a scratch database directory as DBPATH (with an empty
// errlog, so that every failure leaves its records), a scratch current directory, in-process
// opens of a described dictionary, and the records of the error log.
#pragma once

#include "dictionary/dictionary.h"
#include "support/files.h"
#include "support/messages.h"
#include "testing/env.h"
#include "testing/exit_trap.h"
#include "testing/scratch.h"
#include "tools/dictbuilder.h"

#include <cctype>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace dicttest {

struct log_record {
    std::string caller, failing, status, error_number, notes;
};

// The records of an error log, in order.
inline std::vector<log_record> parse_log(const std::string& log) {
    std::vector<log_record> records;
    auto value = [&](std::size_t& at, const std::string& label) {
        std::size_t start = log.find(label, at);
        if (start == std::string::npos) return std::string("<missing " + label + ">");
        start += label.size();
        std::size_t end = log.find("\r\n", start);
        at = end == std::string::npos ? log.size() : end;
        return log.substr(start, at - start);
    };
    for (std::size_t at = log.find("Calling function: "); at != std::string::npos;
         at = log.find("Calling function: ", at)) {
        log_record r;
        r.caller = value(at, "Calling function: ");
        r.failing = value(at, "Offending function: ");
        r.status = value(at, "  Status: ");
        r.error_number = value(at, "Errno: ");
        r.notes = value(at, "Notes: ");
        records.push_back(r);
    }
    return records;
}

// A test name made of a case's what text.
template <typename Case>
std::string case_name(const ::testing::TestParamInfo<Case>& p) {
    std::string n = p.param.what;
    for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return n;
}

class Dictionary : public ::testing::Test {
  protected:
    void SetUp() override {
        testing_util::clear_program_env(env);
        dir().mkdir("db");
        env.set("DBPATH", dir() / "db");
        dir().write("db/errlog", "");
    }
    void TearDown() override {
        closedb();
        msgclose();
        xcloseall();
    }
    const testing_util::scratch_dir& dir() const { return cwd.dir(); }
    std::string db() const { return dir() / "db"; }

    // Writes the files of d into the database directory.
    void write(const dictbuild::description& d) const { dictbuild::write_files(d, db()); }
    void write_db(const std::string& bytes) const { dir().write("db/file.db", bytes); }

    // opendb and locnames as the driver calls them: the exit status, or -1 when they returned.
    static int open_status() {
        return testing_util::exit_status_of([] {
            opendb("file.db", 0);
            locnames();
        });
    }
    int load(const dictbuild::description& d) {
        write(d);
        return open_status();
    }
    std::vector<log_record> log() const { return parse_log(dir().read("db/errlog")); }
    // The notes of the last dbherr record, or "" when there is none.
    std::string dbherr_notes() const {
        auto records = log();
        return records.empty() || records.back().caller != "dbherr" ? "" : records.back().notes;
    }

    testing_util::in_scratch_dir cwd;
    testing_util::scoped_env env;
};

inline const std::string name44(44, 'L');

// Records 1..3; record 2's fields are not consecutive and record 1's fields 3 and 4 lie
// inside its span; record 3 has none.
inline dictbuild::description lookup_dictionary() {
    dictbuild::description d;
    d.records = {"cust", "order", "empty"};
    d.fields = {
        {"name", 1, 30, 5},                  // 1
        {"qty", 2, 4, 1},                    // 2
        {"hidden", 1, 4, 100},               // 3 never matched by name
        {"custno", 1, 6, 2},                 // 4
        {"total", 2, 12, 6},                 // 5
        {"custno", 2, 6, 2},                 // 6 the same name in record 2
        {name44, 1, 8, 3},                   // 7 fills its slot
        {"hidden", 2, 4, 5},                 // 8 the name of field 3, not of type 100
        {"", 1, 4, 1},                       // 9 a blank slot
        {std::string("ab\0cd", 5), 1, 4, 1}, // 10 a NUL before the trailing blanks
    };
    return d;
}

class Lookups : public Dictionary {
  protected:
    void SetUp() override {
        Dictionary::SetUp();
        ASSERT_EQ(load(lookup_dictionary()), -1) << dbherr_notes();
    }
};

} // namespace dicttest
