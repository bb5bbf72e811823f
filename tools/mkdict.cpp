// mkdict: writes a scratch data dictionary (the database file, and "field.idx" and "upasswd"
// when described) from a plain-text description.
//
//     mkdict DESCRIPTION DIRECTORY [DBNAME]
//
// DBNAME is the database file's name, "file.db" unless given. The description has one
// statement a line; words are separated by blanks and names hold no blanks. A word beginning
// with '#' starts a comment that runs to the end of the line; empty lines are skipped.
//
//     record NAME                  a record type; the first one is record 1
//     field NAME RECNO LEN TYPE    a field of record RECNO; the first one is field 1.
//                                  TYPE is 1..8, or 100 for a field never found by name
//     aux N                        entries of the auxiliary table (default 0)
//     index STATUS                 writes "field.idx" with this status word (0: no indexes)
//     keys WORD...                 appends words to the key list of "field.idx"
//     btmapp POS...                appends btmapp[1], btmapp[2], ...; -1 is an empty entry,
//                                  POS names the key-list word at index POS + 1
//     tail WORD...                 appends words to the tail list
//     longs VALUE...               appends 32-bit entries to the second block
//     upasswd FIELD FIRST SECOND   appends a "upasswd" record for field number FIELD;
//                                  FIRST and SECOND are 1 to mark the field, 0 not to
//
// keys, btmapp, tail and longs need an index line before them. Exit status: 0 written,
// 1 wrong arguments, 2 an error in the description (reported with its line number), 3 a file
// could not be written.
#include "support/host.h"
#include "tools/dictbuilder.h"

#include <charconv>
#include <fstream>
#include <iostream>
#include <sstream>

namespace {

struct bad_line {
    std::string why;
};

template <typename T>
T number(const std::string& word) {
    T value{};
    auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (ec != std::errc() || end != word.data() + word.size())
        throw bad_line{"not a number: " + word};
    return value;
}

std::vector<std::string> words_of(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w && w[0] != '#';)
        words.push_back(w);
    return words;
}

void expect_count(const std::vector<std::string>& w, std::size_t n) {
    if (w.size() != n)
        throw bad_line{w[0] + " takes " + std::to_string(n - 1) + " word(s), not " +
                       std::to_string(w.size() - 1)};
}

template <typename T>
void append_numbers(std::vector<T>& to, const std::vector<std::string>& w) {
    for (std::size_t i = 1; i < w.size(); ++i)
        to.push_back(number<T>(w[i]));
}

void statement(dictbuild::description& d, const std::vector<std::string>& w) {
    const std::string& what = w[0];
    if (what == "record") {
        expect_count(w, 2);
        d.records.push_back(w[1]);
    } else if (what == "field") {
        expect_count(w, 5);
        d.fields.push_back(
            {w[1], number<int16_t>(w[2]), number<int16_t>(w[3]), number<int16_t>(w[4])});
    } else if (what == "aux") {
        expect_count(w, 2);
        d.aux_count = number<int16_t>(w[1]);
    } else if (what == "index") {
        expect_count(w, 2);
        d.index.emplace();
        d.index->status = number<int16_t>(w[1]);
    } else if (what == "keys" || what == "btmapp" || what == "tail" || what == "longs") {
        if (!d.index) throw bad_line{what + " before any index line"};
        if (what == "keys") append_numbers(d.index->keys, w);
        if (what == "btmapp") append_numbers(d.index->btmapp, w);
        if (what == "tail") append_numbers(d.index->tail, w);
        if (what == "longs") append_numbers(d.index->longs, w);
    } else if (what == "upasswd") {
        expect_count(w, 4);
        if (!d.upasswd) d.upasswd.emplace();
        auto mark = [](const std::string& m) {
            if (m != "0" && m != "1") throw bad_line{"a mark is 0 or 1, not " + m};
            return m == "1";
        };
        d.upasswd->push_back(
            dictbuild::upasswd_record(number<int16_t>(w[1]), mark(w[2]), mark(w[3])));
    } else {
        throw bad_line{"unknown statement: " + what};
    }
}

} // namespace

int main(int argc, char** argv) {
    if (!host::open_standard_handles()) return 3;
    if (argc < 3 || argc > 4) {
        std::cerr << "usage: mkdict DESCRIPTION DIRECTORY [DBNAME]\n";
        return 1;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::cerr << "mkdict: cannot read " << argv[1] << "\n";
        return 1;
    }
    dictbuild::description d;
    int line_number = 0;
    for (std::string line; std::getline(in, line);) {
        ++line_number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        auto w = words_of(line);
        if (w.empty()) continue;
        try {
            statement(d, w);
        } catch (const bad_line& e) {
            std::cerr << "mkdict: " << argv[1] << ":" << line_number << ": " << e.why << "\n";
            return 2;
        }
    }
    try {
        dictbuild::write_files(d, argv[2], argc == 4 ? argv[3] : "file.db");
    } catch (const std::exception& e) {
        std::cerr << "mkdict: " << e.what() << "\n";
        return 3;
    }
    return 0;
}
