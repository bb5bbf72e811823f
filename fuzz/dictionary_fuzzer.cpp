// The three dictionary files from one input, loaded by opendb and then asked for a few names.
// Every input must either load and answer within the tables, or end through dbherr (99).
//
// Input: a flags byte (1: "field.idx" present, 2: "upasswd" present, 4: an errlog present),
// the lengths of the database file's and of "field.idx"'s bytes as 16-bit little-endian
// words, then the database file, "field.idx" and "upasswd" one after the other.
#include "dictionary/dictionary.h"
#include "fuzz/fuzz_env.h"
#include "support/files.h"
#include "support/messages.h"
#include "testing/exit_trap.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace {

struct fixture {
    std::string db;
    fixture() {
        db = fuzzing::scratch() + "/db";
        fuzzing::make_dir(db);
        for (const char* name : {"DBNAME", "KORVA", "DATETP"})
            fuzzing::set_env(name, nullptr);
        fuzzing::set_env("DBPATH", db.c_str());
    }
};

// Takes the next n bytes of the input (fewer at its end).
std::string_view take(std::string_view& in, std::size_t n) {
    std::string_view part = in.substr(0, n);
    in.remove_prefix(part.size());
    return part;
}

std::size_t word(std::string_view& in) {
    std::string_view w = take(in, 2);
    std::size_t v = w.size() > 0 ? static_cast<unsigned char>(w[0]) : 0;
    if (w.size() > 1) v |= static_cast<std::size_t>(static_cast<unsigned char>(w[1])) << 8;
    return v;
}

// Every answer of a run, so that a second run can be compared with the first.
std::string answers;

void lookups() {
    answers.clear();
    opendb("file.db", 0);
    locnames();
    const int16_t R = record_count(), F = field_count();
    FUZZ_CHECK(R >= 0 && F >= 0, std::to_string(R) + " " + std::to_string(F));
    const field_entry* table = field_table();
    const field_range* ranges = field_ranges();
    for (int32_t n = 1; n <= R; ++n) {
        const auto r = static_cast<int16_t>(n);
        FUZZ_CHECK(ranges[r].first >= 0 && ranges[r].first <= F && ranges[r].last <= F &&
                       (ranges[r].first == 0) == (ranges[r].last == 0) &&
                       ranges[r].first <= ranges[r].last,
                   std::to_string(r));
        FUZZ_CHECK(first_mark(r) == 0 || first_mark(r) == 1, std::to_string(r));
        FUZZ_CHECK(index_count(r) >= 0, std::to_string(r));
    }
    for (const char* rec : {"cust", "order", "empty", "x", ""}) {
        int16_t r = getrnum(rec);
        FUZZ_CHECK(r >= 0, rec);
        answers += std::to_string(r) + ' ';
    }
    for (int16_t r = 0; r <= R + 1 && r <= 6; ++r) {
        for (const char* name : {"name", "custno", "qty", "total", "x", ""}) {
            int16_t f = getfnum(name, r);
            answers += std::to_string(f) + ' ';
            FUZZ_CHECK(f == -1 || (f >= 1 && f <= F && table[f].rec == r && table[f].type != 100),
                       std::string(name) + " " + std::to_string(f));
        }
    }
    for (int32_t f : {0, 1, 2, F - 1, F + 0, F + 1}) {
        char buffer[45];
        std::memset(buffer, 'x', sizeof buffer);
        int16_t n = rlfname(static_cast<int16_t>(f), buffer);
        FUZZ_CHECK(n >= 0 && n <= 44 && buffer[n] == '\0', std::to_string(f));
        answers += std::string(buffer, static_cast<std::size_t>(n)) + ' ';
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static fixture fx;
    std::string_view in(reinterpret_cast<const char*>(data), size);
    const std::string_view flags = take(in, 1);
    const unsigned bits = flags.empty() ? 0 : static_cast<unsigned char>(flags[0]);
    const std::size_t db_size = word(in), index_size = word(in);
    fuzzing::put_file(fx.db + "/file.db", take(in, db_size));
    const std::string_view index = take(in, index_size);
    if (bits & 1)
        fuzzing::put_file(fx.db + "/field.idx", index);
    else
        fuzzing::drop_file(fx.db + "/field.idx");
    if (bits & 2)
        fuzzing::put_file(fx.db + "/upasswd", in);
    else
        fuzzing::drop_file(fx.db + "/upasswd");
    if (bits & 4)
        fuzzing::put_file(fx.db + "/errlog", "");
    else
        fuzzing::drop_file(fx.db + "/errlog");

    auto run = [] {
        int status = testing_util::exit_status_of(lookups);
        closedb();
        msgclose();
        xcloseall();
        return status;
    };
    int status = run();
    FUZZ_CHECK(status == -1 || status == 99, "status " + std::to_string(status));
    // The same files load the same way again: nothing of a run survives into the next.
    const std::string first = answers;
    if (bits & 4) fuzzing::put_file(fx.db + "/errlog", "");
    FUZZ_CHECK(run() == status && answers == first, first + "\n" + answers);
    return 0;
}
