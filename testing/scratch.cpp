#include "testing/scratch.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace testing_util {

namespace {

// Where run_word found its word: true in a process started by a test process.
bool run_inherited = false;

// A word naming this run of the tests, made by the first test process and inherited by the
// processes it starts.
const std::string& run_word() {
    static const std::string word = [] {
        const char* inherited = std::getenv("ATTRCOMP_TEST_RUN");
        if (inherited && *inherited) {
            run_inherited = true;
            return std::string(inherited);
        }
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

// The test the directories are numbered in, and how many it has made.
std::string numbered_test;
int made_in_test = 0;

// "attrcomp-test-RUN-TAG-N", TAG standing for the running test.
std::string next_scratch_name() {
    const std::string test = current_test_name ? current_test_name() : std::string();
    if (test != numbered_test) {
        numbered_test = test;
        made_in_test = 0;
    }
    // FNV-1a of the name: a short tag that the same test always gets.
    uint32_t h = 2166136261u;
    for (char c : test)
        h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    std::ostringstream name;
    name << "attrcomp-test-" << run_word() << "-" << std::hex << h << std::dec << "-"
         << ++made_in_test;
    return name.str();
}

} // namespace

std::string (*current_test_name)() = nullptr;

// In the system's temporary directory ($TMPDIR, else /tmp; on Windows %TMP% or %TEMP%), for
// the owner only. A directory of that name that is there already is one that the process
// which started this one made for the same test, or else a fault.
scratch_dir::scratch_dir() {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / next_scratch_name();
    std::error_code ec;
    const bool made = std::filesystem::create_directory(dir, ec);
    if (ec) throw std::runtime_error("cannot make " + dir.string() + ": " + ec.message());
    if (!made && !run_inherited) throw std::runtime_error(dir.string() + " is there already");
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace, ec);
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
