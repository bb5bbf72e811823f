#include "testing/scratch.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace testing_util {

namespace {

// A word naming this run of the tests, made by the first test process and inherited by the
// processes it starts. On Windows a death test runs the test again in a new process: with the
// word and the count below it makes the same directories, and so finds those of the test it
// belongs to.
const std::string& run_word() {
    static const std::string word = [] {
        const char* inherited = std::getenv("ATTRCOMP_TEST_RUN");
        if (inherited && *inherited) return std::string(inherited);
        std::mt19937_64 pick{std::random_device{}()};
        std::string w;
        for (int i = 0; i < 10; ++i)
            w += "abcdefghijklmnopqrstuvwxyz0123456789"[pick() % 36];
#ifdef _WIN32
        _putenv_s("ATTRCOMP_TEST_RUN", w.c_str());
#else
        ::setenv("ATTRCOMP_TEST_RUN", w.c_str(), 1);
#endif
        return w;
    }();
    return word;
}

} // namespace

// In the system's temporary directory ($TMPDIR, else /tmp; on Windows %TMP% or %TEMP%).
scratch_dir::scratch_dir() {
    static int made = 0;
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() /
        ("attrcomp-test-" + run_word() + "-" + std::to_string(++made));
    std::error_code ec;
    std::filesystem::create_directory(dir, ec);
    if (ec) throw std::runtime_error("cannot make " + dir.string() + ": " + ec.message());
    path_ = dir.string();
}

scratch_dir::~scratch_dir() {
    std::error_code ec;
    // Tests may leave read-only directories and files behind; make them removable first.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_symlink(ec)) continue;
        std::filesystem::permissions(it->path(),
                                     it->is_directory(ec) ? std::filesystem::perms::owner_all
                                                          : std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::add, ec);
    }
    std::filesystem::remove_all(path_, ec);
}

std::string scratch_dir::operator/(std::string_view name) const {
    return path_ + "/" + std::string(name);
}

void scratch_dir::write(std::string_view name, std::string_view bytes) const {
    write_file(*this / name, bytes);
}

std::string scratch_dir::read(std::string_view name) const {
    return read_file(*this / name);
}

bool scratch_dir::exists(std::string_view name) const {
    return file_exists(*this / name);
}

void scratch_dir::mkdir(std::string_view name) const {
    std::filesystem::create_directories(*this / name);
}

void write_file(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + path);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool file_exists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::symlink_status(path, ec).type() !=
           std::filesystem::file_type::not_found;
}

in_scratch_dir::in_scratch_dir() {
    previous_ = std::filesystem::current_path().string();
    std::filesystem::current_path(dir_.path());
}

in_scratch_dir::~in_scratch_dir() {
    std::error_code ec;
    std::filesystem::current_path(previous_, ec);
}

} // namespace testing_util
