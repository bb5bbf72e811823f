#include "testing/env.h"

#include <cstdlib>
#ifdef _WIN32
#include <windows.h>
#endif

namespace testing_util {

namespace {

#ifdef _WIN32
// Windows keeps the environment itself (where a variable may be set and empty) and the C run
// time keeps a copy: both are told, the system last, since the run time's _putenv_s of an
// empty value removes the variable from both.
std::optional<std::string> get_variable(const std::string& name) {
    SetLastError(0);
    DWORD n = GetEnvironmentVariableA(name.c_str(), nullptr, 0);
    if (n == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    std::string value(n, '\0');
    n = n ? GetEnvironmentVariableA(name.c_str(), value.data(), n) : 0;
    value.resize(n);
    return value;
}
void set_variable(const std::string& name, const std::string& value) {
    _putenv_s(name.c_str(), value.c_str());
    SetEnvironmentVariableA(name.c_str(), value.c_str());
}
void unset_variable(const std::string& name) {
    _putenv_s(name.c_str(), "");
    SetEnvironmentVariableA(name.c_str(), nullptr);
}
#else
std::optional<std::string> get_variable(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    return value ? std::optional<std::string>(value) : std::nullopt;
}
void set_variable(const std::string& name, const std::string& value) {
    ::setenv(name.c_str(), value.c_str(), 1);
}
void unset_variable(const std::string& name) {
    ::unsetenv(name.c_str());
}
#endif

} // namespace

scoped_env::~scoped_env() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
        if (it->second)
            set_variable(it->first, *it->second);
        else
            unset_variable(it->first);
    }
}

void scoped_env::remember(const std::string& name) {
    saved_.emplace_back(name, get_variable(name));
}

scoped_env& scoped_env::set(const std::string& name, const std::string& value) {
    remember(name);
    set_variable(name, value);
    return *this;
}

scoped_env& scoped_env::unset(const std::string& name) {
    remember(name);
    unset_variable(name);
    return *this;
}

void clear_program_env(scoped_env& env) {
    for (const char* name : {"DBPATH", "DBNAME", "DATETP", "KORVA"})
        env.unset(name);
}

} // namespace testing_util
