// A fresh temporary directory for one test, removed with everything in it afterwards.
#pragma once

#include <string>
#include <string_view>

namespace testing_util {

// Scratch directories are numbered from 1 within each test, under a tag of the test's name,
// so that a test run again in a process of its own (a death test on Windows) makes the same
// directories as it did in the process that started it. test_scratch_names.cpp, linked into
// every test program, sets this to a function giving the running test's name (empty between
// tests); a program without it numbers its directories from 1 throughout.
extern std::string (*current_test_name)();

class scratch_dir {
  public:
    scratch_dir();
    ~scratch_dir();
    scratch_dir(const scratch_dir&) = delete;
    scratch_dir& operator=(const scratch_dir&) = delete;

    const std::string& path() const { return path_; }
    // The absolute path of name inside the directory.
    std::string operator/(std::string_view name) const;

    void write(std::string_view name, std::string_view bytes) const;
    std::string read(std::string_view name) const;
    bool exists(std::string_view name) const;
    void mkdir(std::string_view name) const;

  private:
    std::string path_;
};

// Whole-file helpers for absolute paths.
void write_file(const std::string& path, std::string_view bytes);
std::string read_file(const std::string& path);
bool file_exists(const std::string& path);

// Makes the process's current directory a fresh scratch directory for the life of the object.
class in_scratch_dir {
  public:
    in_scratch_dir();
    ~in_scratch_dir();
    const scratch_dir& dir() const { return dir_; }

  private:
    std::string previous_;
    scratch_dir dir_;
};

} // namespace testing_util
