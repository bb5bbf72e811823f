// mkdict: writes a scratch data dictionary (the database file, and "field.idx" and "upasswd"
// when described) from a plain-text description.
//
//     mkdict DESCRIPTION DIRECTORY [DBNAME]
//
// DBNAME is the database file's name, "file.db" unless given; DIRECTORY is created when it is
// missing. The description has one statement a line; words are separated by blanks and
// names hold no blanks. A word beginning with '#' starts a comment that runs to the end of
// the line; empty lines are skipped.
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
// keys, btmapp, tail and longs need an index line before them. A description that the
// readers would reject or misread is refused with its line: a field of a record type that is
// not described, an unknown type code, a length below 1, a name longer than its slot (44
// bytes for a field, 16 for a record type), and counts or name areas too large for their
// 16-bit words. SF and SR, the bytes of the field and of the record-type names with their
// NULs, must stay below 32768, which keeps the counts of fields and record types in theirs.
#include "support/host.h"
#include "tools/dictbuilder.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr const char* usage_text =
    "usage: mkdict DESCRIPTION DIRECTORY [DBNAME]\n"
    "Exit status: 0 written, 1 wrong arguments or the description cannot be read, 2 an error\n"
    "in the description, 3 a file or the directory cannot be written.";

constexpr long word_max = 32767;
constexpr std::size_t field_slot = 44;
constexpr std::size_t record_slot = 16;

// The description read so far; an error names the line it was found on.
struct reader {
    dictbuild::description d;
    int line = 0;                 // the line of the statement being read
    std::vector<int> field_lines; // field_lines[i] is the line of d.fields[i]
    long sf = 0;                  // bytes of the field names with their NULs
    long sr = 0;                  // bytes of the record-type names with their NULs
    std::string error;

    bool fail(std::string why) {
        error = std::move(why);
        return false;
    }
    bool statement(const std::vector<std::string>& w);

  private:
    bool count(std::size_t words, const std::vector<std::string>& w);
    bool name(const std::string& n, std::size_t slot, const char* what);
    template <typename T>
    bool numbers(std::vector<T>& to, const std::vector<std::string>& w);
};

template <typename T>
std::optional<T> number(const std::string& word) {
    T value{};
    auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (ec != std::errc() || end != word.data() + word.size()) return std::nullopt;
    return value;
}

std::string not_a_number(const std::string& word, int bits) {
    return "not a " + std::to_string(bits) + "-bit number: " + word;
}

std::vector<std::string> words_of(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w && w[0] != '#';)
        words.push_back(w);
    return words;
}

bool reader::count(std::size_t words, const std::vector<std::string>& w) {
    if (w.size() == words) return true;
    return fail(w[0] + " takes " + std::to_string(words - 1) + " word(s), not " +
                std::to_string(w.size() - 1));
}

bool reader::name(const std::string& n, std::size_t slot, const char* what) {
    if (n.find('\0') != std::string::npos) return fail(std::string(what) + " holds a NUL byte");
    if (n.size() <= slot) return true;
    return fail(std::string(what) + " " + n + " has " + std::to_string(n.size()) +
                " characters, more than its " + std::to_string(slot) + "-byte slot holds");
}

template <typename T>
bool reader::numbers(std::vector<T>& to, const std::vector<std::string>& w) {
    for (std::size_t i = 1; i < w.size(); ++i) {
        auto v = number<T>(w[i]);
        if (!v) return fail(not_a_number(w[i], 8 * sizeof(T)));
        if (static_cast<long>(to.size()) == word_max)
            return fail("more than " + std::to_string(word_max) + " " + w[0] +
                        " entries; the count in the header of field.idx is a 16-bit word");
        to.push_back(*v);
    }
    return true;
}

bool reader::statement(const std::vector<std::string>& w) {
    const std::string& what = w[0];
    if (what == "record") {
        if (!count(2, w) || !name(w[1], record_slot, "the record-type name")) return false;
        sr += static_cast<long>(w[1].size()) + 1;
        if (sr > word_max)
            return fail("the record-type names take " + std::to_string(sr) +
                        " bytes with their NULs; the word SR holds at most " +
                        std::to_string(word_max));
        d.records.push_back(w[1]);
    } else if (what == "field") {
        if (!count(5, w) || !name(w[1], field_slot, "the field name")) return false;
        int16_t rec = 0, len = 0, type = 0;
        for (auto [word, to] : {std::pair{&w[2], &rec}, {&w[3], &len}, {&w[4], &type}}) {
            auto v = number<int16_t>(*word);
            if (!v) return fail(not_a_number(*word, 16));
            *to = *v;
        }
        if (rec < 1) return fail("record number " + w[2] + " names no record type");
        if (len < 1) return fail("the length of field " + w[1] + " is " + w[3] + ", not 1 or more");
        if ((type < 1 || type > 8) && type != 100)
            return fail("unknown type code " + w[4] + "; the codes are 1 to 8, and 100");
        sf += static_cast<long>(w[1].size()) + 1;
        if (sf > word_max)
            return fail("the field names take " + std::to_string(sf) +
                        " bytes with their NULs; the word SF holds at most " +
                        std::to_string(word_max));
        d.fields.push_back({w[1], rec, len, type});
        field_lines.push_back(line);
    } else if (what == "aux") {
        if (!count(2, w)) return false;
        auto n = number<int16_t>(w[1]);
        if (!n || *n < 0) return fail("aux takes a count from 0 to 32767, not " + w[1]);
        d.aux_count = *n;
    } else if (what == "index") {
        if (!count(2, w)) return false;
        auto status = number<int16_t>(w[1]);
        if (!status) return fail(not_a_number(w[1], 16));
        d.index.emplace();
        d.index->status = *status;
    } else if (what == "keys" || what == "btmapp" || what == "tail" || what == "longs") {
        if (!d.index) return fail(what + " before any index line");
        if (what == "keys") return numbers(d.index->keys, w);
        if (what == "btmapp") return numbers(d.index->btmapp, w);
        if (what == "tail") return numbers(d.index->tail, w);
        return numbers(d.index->longs, w);
    } else if (what == "upasswd") {
        if (!count(4, w)) return false;
        auto field = number<int16_t>(w[1]);
        if (!field) return fail(not_a_number(w[1], 16));
        for (std::size_t i = 2; i <= 3; ++i)
            if (w[i] != "0" && w[i] != "1") return fail("a mark is 0 or 1, not " + w[i]);
        if (!d.upasswd) d.upasswd.emplace();
        d.upasswd->push_back(dictbuild::upasswd_record(*field, w[2] == "1", w[3] == "1"));
    } else {
        return fail("unknown statement: " + what);
    }
    return true;
}

// Writes the bytes to path; the system's reason when that fails.
std::optional<std::string> write_file(const std::string& path, const std::string& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    // A system may refuse a directory with "permission denied", a reason that misleads.
    if (!f && host::kind_of(path.c_str()) == host::path_kind::directory)
        return std::strerror(EISDIR);
    if (!f) return std::strerror(errno);
    const bool written =
        std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size() && std::fflush(f) == 0;
    const int error_number = errno;
    if (std::fclose(f) != 0 && written) return std::strerror(errno);
    if (!written) return std::strerror(error_number);
    return std::nullopt;
}

int refuse(int status, const std::string& message) {
    std::fprintf(stderr, "mkdict: %s\n", message.c_str());
    return status;
}

} // namespace

int main(int argc, char** argv) {
    if (!host::open_standard_handles()) return 3;
    if (argc < 3 || argc > 4) return refuse(1, std::string("wrong arguments\n") + usage_text);
    const std::string source = argv[1], dir = argv[2], db_name = argc == 4 ? argv[3] : "file.db";
    std::ifstream in(source, std::ios::binary);
    if (!in) return refuse(1, "cannot read " + source + ": " + std::strerror(errno));

    reader r;
    for (std::string line; std::getline(in, line);) {
        ++r.line;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const auto w = words_of(line);
        if (!w.empty() && !r.statement(w))
            return refuse(2, source + ":" + std::to_string(r.line) + ": " + r.error);
    }
    if (in.bad()) return refuse(1, "cannot read " + source + ": " + std::strerror(errno));
    for (std::size_t i = 0; i < r.d.fields.size(); ++i) {
        const dictbuild::field& f = r.d.fields[i];
        if (f.rec > static_cast<long>(r.d.records.size()))
            return refuse(2, source + ":" + std::to_string(r.field_lines[i]) + ": field " + f.name +
                                 " belongs to record type " + std::to_string(f.rec) +
                                 ", but the description has only " +
                                 std::to_string(r.d.records.size()));
    }

    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) return refuse(3, "cannot create the directory " + dir + ": " + ec.message());
    for (const dictbuild::named_file& f : dictbuild::files_of(r.d, db_name)) {
        const std::string path = dir + "/" + f.name;
        if (auto why = write_file(path, f.bytes))
            return refuse(3, "cannot write " + path + ": " + *why);
    }
    return 0;
}
