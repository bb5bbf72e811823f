#include "testing/scratch.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace testing_util {

// In the system's temporary directory ($TMPDIR, else /tmp; on Windows %TMP% or %TEMP%).
scratch_dir::scratch_dir() {
    static std::mt19937_64 pick{std::random_device{}()};
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int tries = 0; tries < 100; ++tries) {
        std::string name = "attrcomp-test-";
        for (int i = 0; i < 8; ++i)
            name += "abcdefghijklmnopqrstuvwxyz0123456789"[pick() % 36];
        std::filesystem::path candidate = base / name;
        if (std::filesystem::create_directory(candidate)) {
            path_ = candidate.string();
            return;
        }
    }
    throw std::runtime_error("no fresh directory in " + base.string());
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
