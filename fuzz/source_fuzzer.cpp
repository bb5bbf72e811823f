// The attribute source, compiled by the whole program against a fixed dictionary that has a
// field of every type: scanner, statement and clause parsers, converters and the writer.
// Every input must end with status 0 and a compiled file that reads back, or with status 1
// or 2 and diagnostics in the error file; never leave a temporary file behind.
#include "fuzz/compile_env.h"
#include "fuzz/fuzz_env.h"
#include "tools/afadecode.h"
#include "tools/dictbuilder.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

using fuzzing::shown;

dictbuild::description dictionary() {
    dictbuild::description d;
    d.records = {"cust", "order", "empty"};
    d.fields = {
        {"name", 1, 30, 5},    {"custno", 1, 6, 2}, {"since", 1, 8, 3}, {"balance", 1, 10, 4},
        {"qty", 2, 4, 1},      {"total", 2, 12, 6}, {"at", 2, 5, 7},    {"rate", 2, 8, 8},
        {"hidden", 1, 4, 100}, {"custno", 2, 6, 2}, {"note", 1, 20, 5}, {"shortno", 1, 4, 2},
        {"odd", 1, 4, 9},      {"today", 1, 8, 3},
    };
    return d;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static const fuzzing::compile_env env(dictionary());
    const std::string source(reinterpret_cast<const char*>(data), size);
    // The date order changes with the input's length, so that every order meets every text.
    static const char* const orders[] = {"AM", "EU", "IS"};
    fuzzing::set_env("DATETP", orders[size % 3]);
    fuzzing::put_file(env.src, source);
    const int status = env.compile(env.src);
    const std::string errs = fuzzing::get_file(env.errs);
    const std::string afa = fuzzing::get_file(env.compiled());
    // The same source compiles the same way again: nothing of a run survives into the next.
    FUZZ_CHECK(env.compile(env.src) == status, shown(source, errs));
    FUZZ_CHECK(fuzzing::get_file(env.errs) == errs, shown(source, errs));
    FUZZ_CHECK(fuzzing::get_file(env.compiled()) == afa, shown(source, errs));

    FUZZ_CHECK(fuzzing::count_entries(env.db, "lkorva.afa.") == 0, shown(source, errs));
    if (status == 0) {
        FUZZ_CHECK(!fuzzing::has_file(env.errs), shown(source, errs));
        afa::problem why{};
        auto f = afa::decode(afa, env.types, env.records, &why);
        FUZZ_CHECK(f.has_value(),
                   shown(source, "at " + std::to_string(why.offset) + ": " + why.what));
        return 0;
    }
    FUZZ_CHECK(status == 1 || status == 2, shown(source, "status " + std::to_string(status)));
    FUZZ_CHECK(!fuzzing::has_file(env.compiled()), shown(source, errs));
    // Diagnostics carry their line; only the size limit's message has none.
    FUZZ_CHECK(errs.rfind("line ", 0) == 0 || errs.rfind("The compiled output would be ", 0) == 0,
               shown(source, errs));
    FUZZ_CHECK(errs.size() >= 2 && errs.compare(errs.size() - 2, 2, "\r\n") == 0,
               shown(source, errs));
    // The first diagnostic names a line of the source, or the one after its last newline
    // when the end of the input was met inside a word.
    if (errs.rfind("line ", 0) == 0) {
        const std::size_t end = std::min(source.find('\x1a'), source.size());
        const auto lines =
            std::count(source.begin(), source.begin() + static_cast<long>(end), '\n');
        const long named = std::strtol(errs.c_str() + 5, nullptr, 10);
        FUZZ_CHECK(named >= 1 && named <= lines + 1, shown(source, errs));
    }
    return 0;
}
