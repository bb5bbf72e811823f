#include "compiler/driver.h"

#include "compiler/output.h"
#include "compiler/run_files.h"
#include "compiler/scanner.h"
#include "compiler/statements.h"
#include "compiler/writer.h"
#include "dictionary/dictionary.h"
#include "support/exit.h"
#include "support/files.h"
#include "support/messages.h"
#include "support/version.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr char afa_name[] = "korva.afa";

// The path of the compiled file in the DBPATH directory.
const char* output_name() {
    int16_t exists;
    const char* dir = env_get("DBPATH", exists);
    if (!dir) dir = ".";
    std::size_t n = std::strlen(dir) + std::strlen(afa_name) + 2;
    auto* path = static_cast<char*>(compile_alloc(n));
    std::snprintf(path, n, "%s/%s", dir, afa_name);
    return l_prefixed(path);
}

// Writes the compiled file; a failure ends the program with status 3.
void write_output(const char* name) {
    static output_file out;
    out.name = name;
    if (!open_output(out)) {
        host::printf(err_stream, "Cannot open the %s file for output\n", name);
        pexit(3);
    }
    try {
        afa_stream = out.stream;
        write_attrs();
        if (!commit_output(out))
            compile_error("An error occurred while writing the compiled output file");
    } catch (const compile_error_raised&) {
        host::printf(err_stream, "An output error occurred while writing %s\n", name);
        discard_output(out);
        pexit(3);
    }
    afa_stream = nullptr;
}

} // namespace

const char* env_get(const char* name, int16_t& exists) {
    const char* value = host::getenv(name);
    exists = value ? 1 : 0;
    return value && *value ? value : nullptr;
}

char* l_prefixed(const char* path) {
    std::size_t n = std::strlen(path), cut = n;
    while (cut > 0 && std::strchr("/\\:", path[cut - 1]) == nullptr)
        --cut;
    auto* copy = static_cast<char*>(compile_alloc(n + 2));
    std::memcpy(copy, path, cut);
    copy[cut] = 'l';
    std::memcpy(copy + cut + 1, path + cut, n - cut + 1);
    return copy;
}

void attrcomp_main(int argc, const char* const* argv) {
    show_version(argc, argv);
    if (argc < 2 || argc > 3) {
        const char* me = argc > 0 && argv[0] && *argv[0] ? argv[0] : "attrcomp";
        host::printf(host::std_err(), "Invalid usage, use: %s srcfile [errfile]\n", me);
        pexit(1);
    }
    err_stream = host::std_err();
    const char* err_name = argc == 3 ? argv[2] : nullptr;
    if (err_name) {
        err_stream = names_a_run_file(err_name, argv[1]) ? nullptr : open_error_file(err_name);
        if (!err_stream) {
            host::printf(host::std_err(), "Cannot open the %s file for output\n", err_name);
            pexit(3);
        }
    }
    opendb("file.db", 0);
    locnames();
    if (!parse_source(argv[1])) pexit(2);
    host::fflush(err_stream);

    const char* name = nullptr;
    try {
        name = output_name();
    } catch (const compile_error_raised&) {
        pexit(1);
    }
    uint32_t total = size_attrs();
    if (total > largest_output) {
        host::printf(err_stream, "The compiled output would be %u bytes long; the limit is 65535\n",
                     static_cast<unsigned>(total));
        pexit(2);
    }
    write_output(name);
    // A clean compile left nothing in the error file.
    if (err_name && !remove_error_file()) pexit(3);
    pexit(0);
}

void attrcomp_reset() {
    set_exit_check(nullptr);
    closedb();
    msgclose();
    xcloseall();
    compile_release();
    attr_table = nullptr;
    cur_record = 0;
    cur_field = 0;
    fixed_bytes = text_bytes = 0;
    err_stream = nullptr;
    afa_stream = nullptr;
}
