// The whole compile in one process, attrcomp_main from the command line to the compiled file
// (or to the diagnostics), on each of the four workloads. The scratch directory is made under
// TMPDIR; on ext4, replacing the compiled file of the run before starts a write-back that
// costs as much as the rest of a typical compile.
#include "bench/workloads.h"
#include "compiler/driver.h"
#include "testing/env.h"
#include "testing/exit_trap.h"
#include "testing/scratch.h"

#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

namespace {

void BM_compile(benchmark::State& state, workloads::workload (*make)()) {
    testing_util::scratch_dir dir;
    testing_util::scoped_env env;
    testing_util::clear_program_env(env);
    const workloads::workload w = make();
    workloads::write(w, dir.path());
    const std::string db = dir / w.name, source = db + ".atr", errs = db + "/errs";
    env.set("DBPATH", db);
    const char* argv[] = {"attrcomp", source.c_str(), errs.c_str()};
    for (auto _ : state) {
        attrcomp_reset();
        int status = testing_util::exit_status_of([&] { attrcomp_main(3, argv); });
        if (status != w.status) {
            attrcomp_reset();
            return state.SkipWithError(("exit status " + std::to_string(status)).c_str());
        }
    }
    attrcomp_reset();
    const auto input =
        std::filesystem::file_size(source) + std::filesystem::file_size(db + "/file.db");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input));
}

workloads::workload typical() {
    testing_util::scratch_dir scratch;
    return workloads::typical(workloads::typical_help_length(scratch.path()));
}

BENCHMARK_CAPTURE(BM_compile, typical, typical)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_compile, wide, workloads::wide)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_compile, manyrec, workloads::manyrec)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_compile, errors, workloads::errors)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
