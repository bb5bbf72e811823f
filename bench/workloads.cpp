/*
 * Builds the benchmark inputs from loop counters: for each workload a dictionary description, an
 * attribute source to go with it, and the exit status and diagnostics expected from the compile.
 * Both sides use the same name helpers and the same index into the type table, so the clauses in a
 * statement suit the type of its field. The help length of the typical workload alone is searched
 * for, by writing candidates to disk and compiling them in this process.
 */
#include "bench/workloads.h"

#include "compiler/driver.h"
#include "testing/exit_trap.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace workloads {

namespace {

struct field_type {
    int16_t code;
    int16_t len;
    const char* clauses; // of a field statement for a field of this type
};

// Row i holds code i + 1, and dictionaries and sources both pick a row with j % type_count: field
// 10 gets row 2, so code 3 in the dictionary and the clauses of that row in the source.
const field_type types[] = {
    {1, 4, "(3) 1-5, 7, 9-12"},
    {2, 9, "(unique, 1000) >= 1000"},
    {3, 8, "(today) 1/1/1980-12/31/2077"},
    {4, 10, "(500.00) 0-99999.99"},
    {5, 30, "('open') 'open', 'closed', 'void'"},
    {6, 12, "(0) > 0, < 1000000"},
    {7, 5, "(hour) 8:00-18:00"},
    {8, 8, "(0.19) 0, 0.07, 0.19"},
};
constexpr int type_count = sizeof types / sizeof types[0];

const char* const words[] = {"custno", "name",   "city",   "since", "credit", "rating",
                             "invno",  "issued", "due",    "total", "vat",    "at",
                             "status", "clerk",  "street", "zip"};

std::string two_digits(int n) {
    std::string s = n < 10 ? "0" : "";
    return s.append(std::to_string(n));
}

// The number keeps names apart when the 16 words come round again: 1 gives name01 and 17 gives
// name17.
std::string field_name(int j) {
    return words[j % 16] + two_digits(j);
}

std::string record_name(int r) {
    return "rec" + two_digits(r);
}

// Three characters: the field strings of 8000 fields must fit SF, a count below 32768.
std::string short_name(int j) {
    // The letter counts blocks of 36 * 36 = 1296 and the rest is two base-36 digits: 8000 is 6 *
    // 1296 + 6 * 36 + 8, hence g68. Names stay distinct for j below 26 * 1296 = 33696.
    const char* digits = "0123456789abcdefghijklmnopqrstuvwxyz";
    return {static_cast<char>('a' + j / 1296 % 26), digits[j / 36 % 36], digits[j % 36]};
}

// n must lie in 0 to 9999: with five digits 4 - s.size() would wrap round to a huge unsigned
// count.
std::string four_digits(int n) {
    std::string s = std::to_string(n);
    return std::string(4 - s.size(), '0') + s;
}

void line(std::string& out, const std::string& text) {
    out += text;
    out += "\r\n";
}

dictbuild::description typical_dictionary() {
    dictbuild::description d;
    for (int r = 1; r <= 30; ++r)
        d.records.push_back(record_name(r));
    for (int r = 1; r <= 30; ++r)
        for (int j = 0; j < 40; ++j) {
            const field_type& t = types[j % type_count];
            d.fields.push_back({field_name(j), static_cast<int16_t>(r), t.len, t.code});
        }
    return d;
}

void write_text(const std::string& path, const std::string& bytes) {
    // Binary mode keeps the CR LF pairs as they are. A failed open leaves the stream in error, so
    // the test after the write catches it too.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

} // namespace

workload typical(int help_length) {
    workload w{"typical", typical_dictionary(), "", 0};
    for (int r = 1; r <= 30; ++r) {
        line(w.source, "record-type " + record_name(r));
        // Steps of two name 20 of the 40 fields, those of type rows 0, 2, 4 and 6. All 20 get a
        // HELP, 10 an FYI and 5 an ERROR.
        for (int j = 0; j < 40; j += 2) {
            line(w.source, field_name(j) + ": " + types[j % type_count].clauses);
            // The run of x makes the text at least help_length long, so the resize below only
            // cuts: a length of 10 leaves "Field 0 of".
            std::string text = "Field " + std::to_string(j) + " of record " + std::to_string(r) +
                               ": " + std::string(static_cast<std::size_t>(help_length), 'x');
            text.resize(static_cast<std::size_t>(help_length > 0 ? help_length : 1));
            line(w.source, "HELP=" + text);
            if (j % 4 == 0)
                line(w.source,
                     "FYI='" + text.substr(0, static_cast<std::size_t>(help_length / 2)) + "'");
            if (j % 8 == 0)
                line(w.source, "ERROR='Not a valid value for field " + std::to_string(j) + "'");
        }
    }
    return w;
}

workload wide() {
    workload w{"wide", {}, "", 0};
    w.dict.records = {"big", "small1", "small2", "small3", "small4"};
    for (int j = 1; j <= 8000; ++j) {
        const field_type& t = types[j % type_count];
        w.dict.fields.push_back({short_name(j), 1, t.len, t.code});
    }
    for (int16_t k = 2; k <= 5; ++k)
        for (int j = 0; j < 10; ++j)
            w.dict.fields.push_back({std::string("s").append(std::to_string(j)), k, 4, 1});
    line(w.source, "record-type big");
    for (int j = 7101; j <= 8000; ++j)
        line(w.source, short_name(j) + ":");
    return w;
}

workload manyrec() {
    workload w{"manyrec", {}, "", 0};
    for (int r = 1; r <= 3000; ++r)
        w.dict.records.push_back("table" + four_digits(r));
    for (int r = 1; r <= 3000; ++r) {
        w.dict.fields.push_back({"key", static_cast<int16_t>(r), 9, 2});
        w.dict.fields.push_back({"label", static_cast<int16_t>(r), 30, 5});
    }
    for (int r = 2001; r <= 3000; ++r) {
        line(w.source, "record-type table" + four_digits(r));
        line(w.source, "key: (unique)");
    }
    return w;
}

workload errors() {
    workload w = errors_repeated(1);
    w.name = "errors";
    return w;
}

workload errors_repeated(int copies) {
    workload w{"errors_x" + std::to_string(copies), typical_dictionary(), "", 2};
    long line_no = 0;
    for (int copy = 0; copy < copies; ++copy) {
        int lines = 0;
        auto add = [&](const std::string& text, const std::string& diagnostic = "") {
            if (lines == 20000) return;
            ++lines;
            ++line_no;
            line(w.source, text);
            if (!diagnostic.empty())
                w.diagnostics += "line " + std::to_string(line_no) + ": " + diagnostic + ".\r\n";
        };
        for (int g = 0; lines < 20000; ++g) {
            // Groups walk through the 1200 fields in dictionary order and then start again: g = 45
            // gives record 2 and field 5, as does g = 1245.
            const int r = g % 1200 / 40 + 1, j = g % 40;
            // The record type is named anew in every group, so the record number in the expected
            // text below is r whatever the group before did.
            add("record-type " + record_name(r));
            // Each field once; after that, and in every later copy, lines that are always right.
            add(g < 1200 && copy == 0 ? field_name(j) + ": " + types[j % type_count].clauses
                                      : "record-type " + record_name(r));
            const std::string n = std::to_string(g);
            switch (g % 3) { // the diagnostic of the group
            case 0:
                add("nosuch" + n + ": 1-5", "The field name, nosuch" + n +
                                                " is not a member of record number " +
                                                std::to_string(r));
                break;
            case 1:
                add("record-type norec" + n,
                    "The record-type, norec" + n + " is not in the data dictionary");
                break;
            default:
                add("stray" + n, "A syntax error occurred near the string <stray" + n + ">");
                break;
            }
        }
    }
    return w;
}

workload fields_of(int fields) {
    workload w{"fields_" + std::to_string(fields), {}, "", 0};
    w.dict.records = {"big"};
    for (int j = 1; j <= fields; ++j) {
        const field_type& t = types[j % type_count];
        w.dict.fields.push_back({short_name(j), 1, t.len, t.code});
    }
    // Nothing reads the field strings; empty, those of 16000 fields fit SF.
    w.dict.field_strings = std::vector<std::string>(static_cast<std::size_t>(fields));
    line(w.source, "record-type big");
    for (int j = fields - 29; j <= fields; ++j)
        line(w.source, short_name(j) + ":");
    return w;
}

workload records_of(int records) {
    workload w{"records_" + std::to_string(records), {}, "", 0};
    for (int r = 1; r <= records; ++r) {
        w.dict.records.push_back(short_name(r));
        w.dict.fields.push_back({"k", static_cast<int16_t>(r), 9, 2});
    }
    for (int r = records - 499; r <= records; ++r) {
        line(w.source, "record-type " + short_name(r));
        line(w.source, "k: (unique)");
    }
    return w;
}

void write(const workload& w, const std::string& dir) {
    std::filesystem::create_directories(dir + "/" + w.name);
    dictbuild::write_files(w.dict, dir + "/" + w.name);
    write_text(dir + "/" + w.name + ".atr", w.source);
    write_text(dir + "/" + w.name + ".diagnostics", w.diagnostics);
}

int typical_help_length(const std::string& dir) {
    const std::string db = dir + "/typical";
    const char* saved = std::getenv("DBPATH");
    // Copied, because the setenv that follows may invalidate the pointer getenv gave.
    const std::string previous = saved ? saved : "";
    ::setenv("DBPATH", db.c_str(), 1);
    const std::string source = db + ".atr", errs = db + "/errs";
    const char* argv[] = {"attrcomp", source.c_str(), errs.c_str()};
    // The search assumes that when one length compiles all shorter ones do too. Length 1 is taken
    // for granted and returned if no other compiles. The range of 400 needs at most nine compiles.
    int lo = 1, hi = 400;
    while (lo < hi) {
        // Rounding up is needed: with lo 5 and hi 6, rounding down would try 5 again and never
        // end.
        const int mid = (lo + hi + 1) / 2;
        write(typical(mid), dir);
        attrcomp_reset();
        if (testing_util::exit_status_of([&] { attrcomp_main(3, argv); }) == 0)
            lo = mid;
        else
            hi = mid - 1;
    }
    attrcomp_reset();
    if (saved)
        ::setenv("DBPATH", previous.c_str(), 1);
    else
        ::unsetenv("DBPATH");
    return lo;
}

std::vector<workload> all(const std::string& scratch) {
    // The search leaves the files of the last length it tried in scratch, which need not be the
    // length it returns.
    return {typical(typical_help_length(scratch)), wide(), manyrec(), errors()};
}

std::vector<workload> scaling() {
    std::vector<workload> series;
    for (int copies : {1, 10, 100})
        series.push_back(errors_repeated(copies));
    for (int fields : {1000, 2000, 4000, 8000, 16000})
        series.push_back(fields_of(fields));
    for (int records : {1000, 2000, 4000, 8191})
        series.push_back(records_of(records));
    return series;
}

} // namespace workloads
