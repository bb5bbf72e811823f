#include "tests/compile_session.h"

#include <gtest/gtest.h>

namespace e2e {

dictbuild::description standard_dictionary() {
    dictbuild::description d;
    d.records = {"cust", "order", "empty"};
    d.fields = {
        {"name", 1, 30, 5},    // 1 string
        {"custno", 1, 6, 2},   // 2 long numeric
        {"since", 1, 8, 3},    // 3 date
        {"balance", 1, 10, 4}, // 4 amount
        {"qty", 2, 4, 1},      // 5 short numeric
        {"total", 2, 12, 6},   // 6 large amount
        {"at", 2, 5, 7},       // 7 time
        {"rate", 2, 8, 8},     // 8 float
        {"hidden", 1, 4, 100}, // 9 never matched by name
        {"custno", 2, 6, 2},   // 10 the same name in another record type
        {"note", 1, 20, 5},    // 11 string
        {"shortno", 1, 4, 2},  // 12 long numeric, shorter than custno
        {"odd", 1, 4, 9},      // 13 a type code without a meaning
        {"today", 1, 8, 3},    // 14 a field named like a keyword
    };
    return d;
}

compile_session::compile_session() {
    dir.mkdir("db");
    env["DBPATH"] = dir / "db";
}

void compile_session::write_dictionary() const {
    dictbuild::write_files(dict, dir / "db");
}

testing_util::run_result compile_session::compile(const std::string& source,
                                                  const std::string& errfile,
                                                  testing_util::run_options options) const {
    if (!dir.exists("db/file.db")) write_dictionary();
    dir.write("src.atr", source);
    std::vector<std::string> args{"src.atr"};
    if (!errfile.empty()) args.push_back(errfile);
    return attrcomp_run(args, std::move(options));
}

afa::file compile_session::compiled() const {
    std::vector<int16_t> types{0};
    for (const auto& f : dict.fields)
        types.push_back(f.type);
    afa::problem why{};
    auto f = afa::decode(dir.read("db/lkorva.afa"), types,
                         static_cast<int16_t>(dict.records.size()), &why);
    if (!f) ADD_FAILURE() << "compiled file does not decode: at " << why.offset << ": " << why.what;
    return f.value_or(afa::file{});
}

const afa::record* compile_session::record_of(const afa::file& f, int16_t field) {
    for (const auto& r : f.records)
        if (r.field == field) return &r;
    return nullptr;
}

} // namespace e2e
