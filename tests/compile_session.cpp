/*
 * Each compile runs on a scratch dictionary and source, and its output is then decoded with the
 * field types of that same dictionary, so dict must still describe the files on disk when the
 * result is read.
 */
#include "tests/compile_session.h"

#include <gtest/gtest.h>

namespace e2e {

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
    // Written only once, so a test can change dict before its first compile; after that it must
    // call write_dictionary itself.
    if (!dir.exists("db/file.db")) write_dictionary();
    dir.write("src.atr", source);
    std::vector<std::string> args{"src.atr"};
    if (!errfile.empty()) args.push_back(errfile);
    return attrcomp_run(args, std::move(options));
}

afa::file compile_session::compiled() const {
    // Field numbers start at 1, so index 0 is filled with a dummy type.
    std::vector<int16_t> types{0};
    for (const auto& f : dict.fields)
        types.push_back(f.type);
    afa::problem why{};
    auto f = afa::decode(dir.read("db/lkorva.afa"), types,
                         static_cast<int16_t>(dict.records.size()), &why);
    if (!f) ADD_FAILURE() << "compiled file does not decode: at " << why.offset << ": " << why.what;
    // An undecodable file becomes an empty one, in which record_of finds nothing.
    return f.value_or(afa::file{});
}

// The result points into f, which must outlive it.
const afa::record* compile_session::record_of(const afa::file& f, int16_t field) {
    for (const auto& r : f.records)
        if (r.field == field) return &r;
    return nullptr;
}

} // namespace e2e
