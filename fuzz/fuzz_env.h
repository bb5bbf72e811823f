// What the fuzz targets share: a scratch directory (in memory when the machine has one), whole
// files written and read there, and the check that stops a run with a report when an outcome
// is not one the program may give. The current directory is left alone: libFuzzer reads its
// corpus through relative paths.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace fuzzing {

// The scratch directory's absolute path; made on first use, removed when the process ends.
const std::string& scratch();

void make_dir(const std::string& path);
void put_file(const std::string& path, std::string_view bytes);
void drop_file(const std::string& path);
bool has_file(const std::string& path);
std::string get_file(const std::string& path);
// The names in a directory that begin with prefix.
std::size_t count_entries(const std::string& dir, std::string_view prefix);

// Sets or unsets (value null) an environment variable of the program under test.
void set_env(const char* name, const char* value);

[[noreturn]] void fail(const char* what, const std::string& detail);

} // namespace fuzzing

#define FUZZ_CHECK(cond, detail)                                                                   \
    do {                                                                                           \
        if (!(cond)) ::fuzzing::fail(#cond, (detail));                                             \
    } while (0)
