#include "launcher/search.h"

#include "launcher/host.h"

#include <array>

namespace redirx {

namespace {

enum class outcome { missing, found, failed };

// Native programs carry no extension, so the bare name comes last.
constexpr std::array<std::string_view, 3> extensions{".com", ".exe", ""};
constexpr std::size_t extension_room = 4;

bool is_separator(char c) {
    return c == '/' || c == '\\';
}
bool used_exactly(std::string_view name) {
    std::size_t last = name.find_last_of("/\\");
    return name.find('.', last == std::string_view::npos ? 0 : last + 1) != std::string_view::npos;
}

bool searched_along_path(std::string_view name) {
    if (!name.empty() && is_separator(name[0])) return false;
    bool drive = name.size() >= 2 && name[1] == ':' &&
                 ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
    return !drive;
}

// A directory under a name with an extension is a program file that cannot be read; under
// the bare name, which only this host tries, it is simply no program.
outcome try_file(const std::string& file, bool bare, std::string& found) {
    switch (host::probe(file.c_str())) {
    case host::probe_result::missing: return outcome::missing;
    case host::probe_result::readable: found = file; return outcome::found;
    case host::probe_result::directory: return bare ? outcome::missing : outcome::failed;
    case host::probe_result::unreadable: return outcome::failed;
    }
    return outcome::failed;
}

// Tries base with the extension rules of name.
outcome try_base(const std::string& base, bool exact, std::string& found) {
    if (exact) return try_file(base, false, found);
    for (std::string_view extension : extensions) {
        outcome o = try_file(base + std::string(extension), extension.empty(), found);
        if (o != outcome::missing) return o;
    }
    return outcome::missing;
}

} // namespace

bool findprog(std::string_view name, const char* path_value, std::string& found) {
    bool exact = used_exactly(name);
    outcome o = try_base(std::string(name), exact, found);
    if (o != outcome::missing) return o == outcome::found;
    if (!path_value || !searched_along_path(name)) return false;

    std::string_view rest(path_value);
    std::size_t longest_extension = exact ? 0 : extension_room;
    while (!rest.empty()) {
        std::size_t end = 0;
        while (end < rest.size() && !host::separates_directories(rest[end]))
            ++end;
        std::string_view dir = rest.substr(0, end);
        rest.remove_prefix(end < rest.size() ? end + 1 : end);
        // Empty elements stand for the current directory, which was tried already.
        if (dir.empty()) continue;
        std::string base(dir);
        if (!is_separator(dir.back())) base += '/';
        base += name;
        if (base.size() + longest_extension + 1 > candidate_max) continue;
        o = try_base(base, exact, found);
        if (o != outcome::missing) return o == outcome::found;
    }
    return false;
}

} // namespace redirx
