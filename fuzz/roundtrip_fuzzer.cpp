// Random attribute sources through the whole program twice: once as they come, and once as
// afadump --source writes them back from the first compile's file. Whenever the first compile
// is clean, the source written back compiles into the very same bytes. The dictionary has the
// source fuzzer's record types and fields, and after them names that need escapes or their
// record type, and names no lookup reaches.
#include "fuzz/compile_env.h"
#include "fuzz/fuzz_env.h"
#include "tools/afadecode.h"
#include "tools/afasource.h"
#include "tools/dictbuilder.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

using fuzzing::shown;

dictbuild::description dictionary() {
    dictbuild::description d;
    d.records = {"cust", "order", "empty", "sp ace", "9lives", "a.b", "\xc9lan", "cust"};
    d.fields = {
        {"name", 1, 30, 5},    {"custno", 1, 6, 2},    {"since", 1, 8, 3}, {"balance", 1, 10, 4},
        {"qty", 2, 4, 1},      {"total", 2, 12, 6},    {"at", 2, 5, 7},    {"rate", 2, 8, 8},
        {"hidden", 1, 4, 100}, {"custno", 2, 6, 2},    {"note", 1, 20, 5}, {"shortno", 1, 4, 2},
        {"odd", 1, 4, 9},      {"today", 1, 8, 3},     {"a b", 1, 30, 5},  {"x:y", 1, 6, 2},
        {"hour", 2, 5, 7},     {"unique", 1, 6, 2},    {"$d", 2, 6, 2},    {"p.q", 2, 8, 8},
        {"'q", 1, 20, 5},      {"c,)", 2, 12, 6},      {"dup", 2, 4, 1},   {"dup", 2, 4, 1},
        {"f", 4, 6, 2},        {"n", 5, 6, 2},         {"m", 6, 6, 2},     {"e", 7, 8, 3},
        {"lost", 8, 6, 2},     {"new\nline", 1, 6, 2},
    };
    return d;
}

// What a file from a clean compile may still be refused for: a large amount that the writer's
// search finds no literal and offset for, and an empty HELP text, which a source gets only
// through a NUL byte as the text's first character.
bool may_be_refused(const afasource::refusal& r, const afa::file& f,
                    const afaview::dictionary_info& d) {
    if (r.cause == afasource::cause::text) return r.reason == "its HELP text is empty";
    if (r.cause != afasource::cause::value) return false;
    for (const afa::record& rec : f.records)
        if (rec.field == r.field)
            return d.fields[static_cast<std::size_t>(r.field)].type == 6 && rec.dflt_kind == 4 &&
                   r.reason.rfind("its default ", 0) == 0;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static const fuzzing::compile_env env(dictionary());
    static const std::string back = fuzzing::scratch() + "/back.atr";
    const std::string source(reinterpret_cast<const char*>(data), size);
    static const char* const orders[] = {"AM", "EU", "IS"};
    const char* order = orders[size % 3];
    fuzzing::set_env("DATETP", order);
    fuzzing::put_file(env.src, source);
    if (env.compile(env.src) != 0) return 0;
    const std::string first = fuzzing::get_file(env.compiled());

    afa::problem why{};
    const auto f = afa::decode(first, env.types, env.records, &why);
    FUZZ_CHECK(f.has_value(), shown(source, "at " + std::to_string(why.offset) + ": " + why.what));
    afaview::dictionary_info d = env.info;
    d.date_order = order[0];
    const afasource::outcome written = afasource::source_of(*f, d);
    if (written.refused) {
        FUZZ_CHECK(may_be_refused(*written.refused, *f, d),
                   shown(source, afasource::describe(*written.refused, d)));
        return 0;
    }
    fuzzing::put_file(back, written.source);
    const int status = env.compile(back);
    const std::string detail =
        shown(source, "written back: <" + written.source + ">\n" + fuzzing::get_file(env.errs));
    FUZZ_CHECK(status == 0, detail);
    FUZZ_CHECK(fuzzing::get_file(env.compiled()) == first, detail);
    return 0;
}
