// afadump: shows what a compiled attribute file holds, field by field, against the data
// dictionary it was compiled with; or, with --dictionary, lists the dictionary itself.
//
//     afadump [--json] [FILE]          FILE defaults to $DBPATH/lkorva.afa
//     afadump --source [FILE]          an attribute source that compiles to FILE
//     afadump [--json] --dictionary
//
// The dictionary is found as attrcomp finds it (DBPATH, DBNAME); when it cannot be used, the
// message says why. The exit statuses are those of the usage text.
#include "dictionary/dictionary.h"
#include "support/exit.h"
#include "support/host.h"
#include "tools/afadecode.h"
#include "tools/afasource.h"
#include "tools/afaview.h"
#include "tools/dictionary_problem.h"

#include <cstring>
#include <string>
#include <string_view>

namespace {

constexpr int16_t status_usage = 1;
constexpr int16_t status_unreadable = 2;
constexpr int16_t status_damaged = 3;
constexpr int16_t status_output = 4;

// The 8-byte header counts at most 65535 bytes after it.
constexpr std::size_t largest_file = 8 + 65535;

constexpr const char* usage_text =
    "Usage: afadump [--json] [FILE]\n"
    "       afadump --source [FILE]\n"
    "       afadump [--json] --dictionary\n"
    "Exit status: 0 shown; 1 wrong arguments, or the database file cannot be opened again\n"
    "to read a field name; 2 FILE cannot be read; 3 FILE does not decode against the\n"
    "dictionary, or no source compiles to it; 4 the output cannot be written; 99 the\n"
    "dictionary cannot be used.\n";

struct options {
    bool json = false;
    bool dictionary = false;
    bool source = false;
    const char* file = nullptr;
};

bool put(int16_t handle, std::string_view text) {
    while (!text.empty()) {
        long n = host::write(handle, text.data(), text.size());
        if (n <= 0) return false;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

[[noreturn]] void fail(int16_t status, const std::string& message) {
    put(2, "afadump: " + message + "\n");
    pexit(status);
}

// In place of the catalogue messages and the wait; the program then ends with status 99.
void say_why_the_dictionary_fails(const dictionary_failure& f) {
    put(2, "afadump: the data dictionary cannot be used: " + dictionary_problem(f) + "\n");
}

options parse_arguments(int argc, char** argv) {
    options o;
    bool only_files = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (!only_files && (a == "--help" || a == "-h")) {
            put(1, usage_text);
            pexit(0);
        }
        if (!only_files && a == "--json") {
            o.json = true;
        } else if (!only_files && a == "--dictionary") {
            o.dictionary = true;
        } else if (!only_files && a == "--source") {
            o.source = true;
        } else if (!only_files && a == "--") {
            only_files = true;
        } else if (!only_files && a.size() > 1 && a[0] == '-') {
            put(2, "afadump: unknown option " + std::string(a) + "\n" + usage_text);
            pexit(status_usage);
        } else if (o.file) {
            put(2, std::string("afadump: more than one file\n") + usage_text);
            pexit(status_usage);
        } else {
            o.file = argv[i];
        }
    }
    if (o.dictionary && o.file) {
        put(2, std::string("afadump: --dictionary takes no file\n") + usage_text);
        pexit(status_usage);
    }
    if (o.source && (o.json || o.dictionary)) {
        put(2, std::string("afadump: --source goes with neither --json nor --dictionary\n") +
                   usage_text);
        pexit(status_usage);
    }
    return o;
}

// The compiled file's default place: lkorva.afa in the DBPATH directory, "." when DBPATH is
// unset or empty.
std::string default_file() {
    const char* dir = host::getenv("DBPATH");
    return std::string(dir && *dir ? dir : ".") + "/lkorva.afa";
}

// The whole file, or as much of it as shows that it is too long for a compiled file.
std::string read_compiled(const std::string& path) {
    int16_t handle = host::open(path.c_str(), host::acc_rdonly | host::acc_binary, 0);
    if (handle < 0)
        fail(status_unreadable, "cannot open " + path + ": " + std::strerror(host::error_number()));
    std::string bytes;
    char buf[4096];
    while (bytes.size() <= largest_file) {
        long n = host::read(handle, buf, sizeof buf);
        if (n < 0)
            fail(status_unreadable,
                 "cannot read " + path + ": " + std::strerror(host::error_number()));
        if (n == 0) break;
        bytes.append(buf, static_cast<std::size_t>(n));
    }
    host::close(handle);
    return bytes;
}

std::string record_name(int16_t r) {
    char buf[256];
    int16_t n = rlrname(r, buf, sizeof buf);
    if (n < static_cast<int16_t>(sizeof buf)) return buf;
    std::string name(static_cast<std::size_t>(n) + 1, '\0');
    rlrname(r, name.data(), static_cast<int16_t>(name.size()));
    name.pop_back();
    return name;
}

afaview::dictionary_info load_dictionary() {
    opendb("file.db", 0);
    locnames();
    afaview::dictionary_info d;
    d.date_order = date_type()[0];
    d.records.resize(static_cast<std::size_t>(record_count()) + 1);
    for (int32_t r = 1; r <= record_count(); ++r)
        d.records[static_cast<std::size_t>(r)] = record_name(static_cast<int16_t>(r));
    d.fields.resize(static_cast<std::size_t>(field_count()) + 1);
    const field_entry* table = field_table();
    for (int32_t f = 1; f <= field_count(); ++f) {
        char name[45];
        // A NUL inside the slot stays part of the name.
        const int16_t n = rlfname(static_cast<int16_t>(f), name);
        d.fields[static_cast<std::size_t>(f)] = {table[f].rec, table[f].len, table[f].type,
                                                 std::string(name, static_cast<std::size_t>(n))};
    }
    return d;
}

} // namespace

int main(int argc, char** argv) {
    if (!host::open_standard_handles()) pexit(status_output);
    host::ignore_write_signals();
    set_dictionary_failure_handler(say_why_the_dictionary_fails);
    const options o = parse_arguments(argc, argv);
    std::string output;
    if (o.dictionary) {
        const afaview::dictionary_info d = load_dictionary();
        output = o.json ? afaview::dictionary_json(d) : afaview::dictionary_text(d);
    } else {
        const std::string path = o.file ? o.file : default_file();
        const std::string bytes = read_compiled(path);
        if (bytes.size() > largest_file)
            fail(status_damaged, path + ": at offset " + std::to_string(largest_file) +
                                     ": the file goes on past " + std::to_string(largest_file) +
                                     " bytes, the most a compiled file holds");
        const afaview::dictionary_info d = load_dictionary();
        afa::problem why{};
        const auto f = afa::decode(bytes, afaview::field_types(d),
                                   static_cast<int16_t>(d.records.size() - 1), &why);
        if (!f)
            fail(status_damaged,
                 path + ": at offset " + std::to_string(why.offset) + ": " + why.what);
        if (o.source) {
            const afasource::outcome s = afasource::source_of(*f, d);
            if (s.refused)
                fail(status_damaged, path + ": no source compiles to this file: " +
                                         afasource::describe(*s.refused, d));
            output = s.source;
        } else {
            output = o.json ? afaview::dump_json(*f, d) : afaview::dump_text(*f, d);
        }
    }
    if (!put(1, output)) pexit(status_output);
    pexit(0);
}
