/*
 * Runs the compiler inside the fuzzing process: the constructor writes the dictionary and sets the
 * environment once, then each compile clears old outputs, traps the exit status and resets the
 * compiler.
 */
#include "fuzz/compile_env.h"

#include "compiler/driver.h"
#include "fuzz/fuzz_env.h"
#include "testing/exit_trap.h"

namespace fuzzing {

namespace {

afaview::dictionary_info info_of(const dictbuild::description& d) {
    afaview::dictionary_info info;
    // A blank slot 0 lets record numbers, which count from 1, index the vector directly.
    info.records.push_back("");
    for (const auto& r : d.records)
        info.records.push_back(r);
    info.fields.push_back({});
    for (const auto& f : d.fields)
        info.fields.push_back({f.rec, f.len, f.type, f.name});
    return info;
}

} // namespace

// types and records are computed from info, so info must stay declared before them; three record
// names give 4 slots and records 3.
compile_env::compile_env(const dictbuild::description& d)
    : db(scratch() + "/db"), src(scratch() + "/src.atr"), errs(scratch() + "/errs"),
      info(info_of(d)), types(afaview::field_types(info)),
      records(static_cast<int16_t>(info.records.size() - 1)) {
    make_dir(db);
    dictbuild::write_files(d, db);
    for (const char* name : {"DBNAME", "KORVA"})
        set_env(name, nullptr);
    set_env("DBPATH", db.c_str());
}

int compile_env::compile(const std::string& source_path) const {
    // Removed first, so a file found afterwards comes from this compile.
    drop_file(errs);
    drop_file(compiled());
    const char* argv[] = {"attrcomp", source_path.c_str(), errs.c_str()};
    const int status = testing_util::exit_status_of([&] { attrcomp_main(3, argv); });
    attrcomp_reset();
    return status;
}

std::string shown(const std::string& source, const std::string& more) {
    return "source: <" + source + ">\n" + more;
}

} // namespace fuzzing
