// getfnum and getrnum on generated dictionaries: a name found at the start, in the middle, at
// the end of its record type (or of the RN area), and a name not found. The first lookup in a
// record type reads its slots; the steady state is what every later lookup costs, the
// "first" benchmarks what opening the dictionary and that first lookup cost together.
#include "dictionary/dictionary.h"
#include "support/files.h"
#include "testing/env.h"
#include "testing/exit_trap.h"
#include "testing/scratch.h"
#include "tools/dictbuilder.h"

#include <string>

#include <benchmark/benchmark.h>

namespace {

enum where { start, middle, end, missing };
const char* const where_names[] = {"start", "middle", "end", "missing"};

// Record 1 holds `fields` fields f1..fN; records 2 and 3 a few more, with names of record 1.
// Beyond about 5000 fields the field strings outgrow SF's 16 bits and the RN area is no
// longer where SF says; getfnum never reads it.
dictbuild::description fields_dictionary(int fields) {
    dictbuild::description d;
    d.records = {"wide", "other", "third"};
    for (int j = 1; j <= fields; ++j)
        d.fields.push_back(
            {std::string("f").append(std::to_string(j)), 1, 4, static_cast<int16_t>(j % 8 + 1)});
    for (int16_t r = 2; r <= 3; ++r)
        for (int j = 1; j <= 5; ++j)
            d.fields.push_back({std::string("f").append(std::to_string(j)), r, 4, 1});
    return d;
}

// `records` record types table1..tableN of one field each.
dictbuild::description records_dictionary(int records) {
    dictbuild::description d;
    for (int r = 1; r <= records; ++r) {
        d.records.push_back("table" + std::to_string(r));
        d.fields.push_back({"key", static_cast<int16_t>(r), 9, 2});
    }
    return d;
}

std::string wanted(const char* prefix, int count, int w) {
    switch (w) {
    case start: return prefix + std::to_string(1);
    case middle: return prefix + std::to_string(count / 2 + 1);
    case end: return prefix + std::to_string(count);
    default: return std::string(prefix) + "none";
    }
}

// A dictionary written to a scratch directory, opened for the life of the object.
class open_dictionary {
  public:
    explicit open_dictionary(const dictbuild::description& d) {
        testing_util::clear_program_env(env_);
        env_.set("DBPATH", dir_.path());
        dictbuild::write_files(d, dir_.path());
    }
    ~open_dictionary() { close(); }
    bool open() {
        return testing_util::exit_status_of([] {
                   opendb("file.db", 0);
                   locnames();
               }) == -1;
    }
    static void close() {
        closedb();
        xcloseall();
    }

  private:
    testing_util::scratch_dir dir_;
    testing_util::scoped_env env_;
};

void field_args(benchmark::internal::Benchmark* b) {
    for (int fields : {10, 100, 1000, 8000, 16000})
        for (int w = start; w <= missing; ++w)
            b->Args({fields, w});
}

void record_args(benchmark::internal::Benchmark* b) {
    for (int records : {10, 100, 1000, 3000})
        for (int w = start; w <= missing; ++w)
            b->Args({records, w});
}

void BM_getfnum(benchmark::State& state) {
    const int fields = static_cast<int>(state.range(0)), w = static_cast<int>(state.range(1));
    open_dictionary db(fields_dictionary(fields));
    if (!db.open()) return state.SkipWithError("the dictionary did not open");
    const std::string name = wanted("f", fields, w);
    const int16_t expected = w == missing ? -1 : static_cast<int16_t>(std::stoi(name.substr(1)));
    if (getfnum(name.c_str(), 1) != expected) return state.SkipWithError("wrong field number");
    for (auto _ : state)
        benchmark::DoNotOptimize(getfnum(name.c_str(), 1));
    state.SetLabel(where_names[w]);
}
BENCHMARK(BM_getfnum)->Apply(field_args)->ArgNames({"fields", "where"});

void BM_getfnum_first(benchmark::State& state) {
    const int fields = static_cast<int>(state.range(0)), w = static_cast<int>(state.range(1));
    open_dictionary db(fields_dictionary(fields));
    const std::string name = wanted("f", fields, w);
    for (auto _ : state) {
        if (!db.open()) return state.SkipWithError("the dictionary did not open");
        benchmark::DoNotOptimize(getfnum(name.c_str(), 1));
        open_dictionary::close();
    }
    state.SetLabel(where_names[w]);
}
BENCHMARK(BM_getfnum_first)->Apply(field_args)->ArgNames({"fields", "where"});

void BM_getrnum(benchmark::State& state) {
    const int records = static_cast<int>(state.range(0)), w = static_cast<int>(state.range(1));
    open_dictionary db(records_dictionary(records));
    if (!db.open()) return state.SkipWithError("the dictionary did not open");
    const std::string name = wanted("table", records, w);
    const int16_t expected = w == missing ? 0 : static_cast<int16_t>(std::stoi(name.substr(5)));
    if (getrnum(name.c_str()) != expected) return state.SkipWithError("wrong record number");
    for (auto _ : state)
        benchmark::DoNotOptimize(getrnum(name.c_str()));
    state.SetLabel(where_names[w]);
}
BENCHMARK(BM_getrnum)->Apply(record_args)->ArgNames({"records", "where"});

} // namespace

BENCHMARK_MAIN();
