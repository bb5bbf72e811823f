/*
 * Takes one compile from the command line to its exit status: 1 for wrong usage or no memory for
 * the output's name, 2 for a source that fails or an output that is too large, 3 for a file that
 * cannot be opened or written. The scan_state carries the error stream, the arena and the parsed
 * attributes from step to step. The size is checked before the output is opened, so a compile that
 * fails earlier never touches an existing compiled file.
 */
#include "compiler/driver.h"

#include "compiler/arena.h"
#include "compiler/diagnostics.h"
#include "compiler/output.h"
#include "compiler/run_files.h"
#include "compiler/scan_state.h"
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

// The path of the compiled file in the DBPATH directory; null when there is no memory for it.
const char* output_name(scan_state& ss) {
    const char* dir = output_directory();
    // The 2 is for the slash and the final NUL.
    std::size_t n = std::strlen(dir) + std::strlen(afa_name) + 2;
    auto* path = static_cast<char*>(compile_alloc(ss, n));
    if (!path) return nullptr;
    std::snprintf(path, n, "%s/%s", dir, afa_name);
    return l_prefixed(ss, path);
}

// Writes the compiled file in place of an earlier one: false after a failure, reported with
// both messages, the temporary removed.
[[nodiscard]] bool write_output(scan_state& ss, output_file& out) {
    ss.afa_stream = out.stream;
    // A failed write_attrs skips the commit. compile_error returns false, so a failed commit
    // leaves written false as well.
    bool written = write_attrs(ss) &&
                   (commit_output(out) ||
                    compile_error(ss, "An error occurred while writing the compiled output file"));
    ss.afa_stream = nullptr;
    if (written) return true;
    host::printf(ss.err_stream, "An output error occurred while writing %s\n", out.name);
    discard_output(out);
    return false;
}

} // namespace

char* l_prefixed(scan_state& ss, const char* path) {
    std::size_t n = std::strlen(path), cut = n;
    // Stops just after the last separator of any of the three kinds, or at 0 when there is none.
    // For "a\b" cut is 2 and the copy is "a\lb"; for "dir/" cut equals n and the copy is "dir/l".
    while (cut > 0 && std::strchr("/\\:", path[cut - 1]) == nullptr)
        --cut;
    auto* copy = static_cast<char*>(compile_alloc(ss, n + 2));
    if (!copy) return nullptr;
    std::memcpy(copy, path, cut);
    copy[cut] = 'l';
    // The extra byte is the path's NUL.
    std::memcpy(copy + cut + 1, path + cut, n - cut + 1);
    return copy;
}

void attrcomp_main(int argc, const char* const* argv) {
    scan_state ss;
    attrcomp_main(ss, argc, argv);
}

void attrcomp_main(scan_state& ss, int argc, const char* const* argv) {
    show_version(argc, argv);
    if (argc < 2 || argc > 3) {
        // argc may be 0, so argv[0] is looked at only after argc has been tested.
        const char* me = argc > 0 && argv[0] && *argv[0] ? argv[0] : "attrcomp";
        host::printf(host::std_err(), "Invalid usage, use: %s srcfile [errfile]\n", me);
        pexit(1);
    }
    ss.err_stream = host::std_err();
    const char* err_name = argc == 3 ? argv[2] : nullptr;
    if (err_name) {
        // The name is checked before the open, so an error file that clashes with a file of the
        // run is never opened for output. Both failures leave a null stream, and the message goes
        // to standard error instead.
        ss.err_stream = names_a_run_file(err_name, argv[1]) ? nullptr : open_error_file(err_name);
        if (!ss.err_stream) {
            host::printf(host::std_err(), "Cannot open the %s file for output\n", err_name);
            pexit(3);
        }
    }
    opendb("file.db", 0);
    locnames();
    if (!parse_source(ss, argv[1])) pexit(2);
    host::fflush(ss.err_stream);

    const char* name = output_name(ss);
    if (!name) pexit(1);
    uint32_t total = size_attrs(ss);
    if (total > largest_output) {
        host::printf(ss.err_stream,
                     "The compiled output would be %u bytes long; the limit is 65535\n",
                     static_cast<unsigned>(total));
        pexit(2);
    }
    output_file out;
    out.name = name;
    if (!open_output(out)) {
        host::printf(ss.err_stream, "Cannot open the %s file for output\n", name);
        pexit(3);
    }
    if (!write_output(ss, out)) pexit(3);
    // A clean compile left nothing in the error file.
    if (err_name && !remove_error_file()) pexit(3);
    pexit(0);
}

void attrcomp_reset() {
    set_exit_check(nullptr);
    closedb();
    msgclose();
    xcloseall();
}
