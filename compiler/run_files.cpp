#include "compiler/run_files.h"

#include "compiler/output.h"
#include "support/exit.h"
#include "support/files.h"
#include "support/messages.h"

#include <cstdio>
#include <initializer_list>

namespace {

struct error_file {
    const char* name = nullptr;
    host::stream* stream = nullptr;
    host::file_identity opened; // what the name stood for when it was opened
    bool identified = false;
};
error_file errors;

// The compiled file's name as the driver builds it (its 'l' in front of afa_name), into out:
// false when it does not fit.
bool compiled_file_name(char (&out)[output_path_room]) {
    int n = std::snprintf(out, sizeof out, "%s/l%s", output_directory(), afa_name);
    return n > 0 && static_cast<std::size_t>(n) < sizeof out;
}

// Writes out and closes the error file: false, with the message, when anything written to it
// did not reach it.
bool close_error_file() {
    bool ok = !host::ferror(errors.stream);
    if (xfclose(errors.stream) != 0) ok = false;
    errors.stream = nullptr;
    if (!ok)
        host::printf(host::std_err(), "An output error occurred while writing %s\n", errors.name);
    return ok;
}

int16_t check_at_exit(int16_t status) {
    if (!errors.stream || status < 0 || status > 2) return status;
    return close_error_file() ? status : 3;
}

} // namespace

bool names_a_run_file(const char* name, const char* source) {
    char output[output_path_room];
    const bool has_output = compiled_file_name(output);
    if (host::same_place(name, source) || (has_output && host::same_place(name, output)))
        return true;
    host::file_identity err;
    if (!host::identify(name, err)) return false;
    auto is_it = [&](const char* path) {
        host::file_identity id;
        return *path && host::identify(path, id) && host::same_file(id, err);
    };
    if (is_it(source) || (has_output && is_it(output))) return true;
    const char* db = host::getenv("DBNAME");
    for (const char* file : {db && *db ? db : "file.db", "field.idx", "upasswd", "errlog"})
        for (const char* c = pathexp("$DBPATH:", file); c; c = pathexp(nullptr, file))
            if (is_it(c)) return true;
    char catalogue[path_buffer_size];
    return catalogue_location(catalogue) && is_it(catalogue);
}

host::stream* open_error_file(const char* name) {
    errors = error_file{name, xfopen(name, "w", OPN_TEXT), {}, false};
    if (!errors.stream) return nullptr;
    errors.identified = host::identify_handle(host::fileno(errors.stream), errors.opened);
    set_exit_check(check_at_exit);
    return errors.stream;
}

bool remove_error_file() {
    if (!errors.stream) return true;
    if (!close_error_file()) return false;
    // A device, a pipe or a terminal, or a name that now stands for another file, stays.
    host::file_identity now;
    if (errors.identified && errors.opened.regular && host::identify(errors.name, now) &&
        host::same_file(now, errors.opened))
        xremove(errors.name);
    return true;
}
