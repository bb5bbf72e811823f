// Environment variables set or unset for the life of the object, then restored.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace testing_util {

class scoped_env {
  public:
    scoped_env() = default;
    ~scoped_env();
    scoped_env(const scoped_env&) = delete;
    scoped_env& operator=(const scoped_env&) = delete;

    scoped_env& set(const std::string& name, const std::string& value);
    scoped_env& unset(const std::string& name);

  private:
    void remember(const std::string& name);
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Unsets the variables the programs read, for tests that run in-process.
void clear_program_env(scoped_env& env);

} // namespace testing_util
