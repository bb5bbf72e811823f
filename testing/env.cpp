#include "testing/env.h"

#include <cstdlib>

namespace testing_util {

scoped_env::~scoped_env() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
        if (it->second)
            ::setenv(it->first.c_str(), it->second->c_str(), 1);
        else
            ::unsetenv(it->first.c_str());
    }
}

void scoped_env::remember(const std::string& name) {
    const char* old = std::getenv(name.c_str());
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
}

scoped_env& scoped_env::set(const std::string& name, const std::string& value) {
    remember(name);
    ::setenv(name.c_str(), value.c_str(), 1);
    return *this;
}

scoped_env& scoped_env::unset(const std::string& name) {
    remember(name);
    ::unsetenv(name.c_str());
    return *this;
}

void clear_program_env(scoped_env& env) {
    for (const char* name : {"DBPATH", "DBNAME", "DATETP", "KORVA"})
        env.unset(name);
}

} // namespace testing_util
