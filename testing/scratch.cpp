#include "testing/scratch.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace testing_util {

scratch_dir::scratch_dir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/attrcomp-test-XXXXXX";
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

scratch_dir::~scratch_dir() {
    std::error_code ec;
    // Tests may leave read-only directories behind; make them removable first.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_directory(ec) && !it->is_symlink(ec))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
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
