/*
 * Gives the fuzz targets one scratch directory per process and small file and environment helpers
 * to use in it. The directory's path is kept in a single string, empty until creation succeeds,
 * which later calls return and the exit handler reads. Failures to create or write end in fail,
 * while removing or reading a missing file is tolerated.
 */
#include "fuzz/fuzz_env.h"

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace fuzzing {

namespace {

std::string made;

void remove_scratch() {
    std::error_code ec;
    if (!made.empty()) std::filesystem::remove_all(made, ec);
}

} // namespace

const std::string& scratch() {
    if (!made.empty()) return made;
    struct stat st;
    const char* tmp = std::getenv("TMPDIR");
    // stat must succeed before st is read. An unset or empty TMPDIR falls through to /tmp.
    std::string base = ::stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) ? "/dev/shm"
                       : tmp && *tmp                                       ? tmp
                                                                           : "/tmp";
    // mkdtemp replaces the X characters in place, so it needs this writable buffer.
    std::string pattern = base + "/attrcomp-fuzz-XXXXXX";
    if (!::mkdtemp(pattern.data())) fail("mkdtemp", pattern);
    made = pattern;
    std::atexit(remove_scratch);
    return made;
}

void make_dir(const std::string& path) {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    if (ec) fail("mkdir", path);
}

void put_file(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) fail("write", path);
}

void drop_file(const std::string& path) {
    ::unlink(path.c_str());
}

bool has_file(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// A missing file reads as an empty string; has_file tells the two apart.
std::string get_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A directory that cannot be opened counts as 0.
std::size_t count_entries(const std::string& dir, std::string_view prefix) {
    std::size_t n = 0;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d))
            if (std::string_view(e->d_name).substr(0, prefix.size()) == prefix) ++n;
        ::closedir(d);
    }
    return n;
}

void set_env(const char* name, const char* value) {
    if (value)
        ::setenv(name, value, 1);
    else
        ::unsetenv(name);
}

// abort skips the atexit handlers, so the scratch directory remains after a failed check.
void fail(const char* what, const std::string& detail) {
    std::fprintf(stderr, "\nfuzz check failed: %s\n%s\n", what, detail.c_str());
    std::abort();
}

} // namespace fuzzing
