// The program redirx runs in its tests. It does the steps its environment variable TESTPROG
// names, separated by ';', and writes what it finds to standard output as bytes, untranslated:
//   args      "[arg]" for each argument after its name
//   name      "[name]" for its own name as given (argument zero)
//   self      the path of the file it was started from, and a newline
//   read      "got LINE\n" for the first line of standard input, or "eof\n"
//   put:TEXT  TEXT
//   to:N:TEXT TEXT to handle N, then "yes\n" when that could be written, else "no\n"
//   mark:NAME creates the empty file NAME
//   env:NAME  the value of NAME and a newline, or "(unset)\n"
//   exit:N    ends with status N (all 32 bits of it where the system has them)
// Without steps it ends with status 0 and writes nothing.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <climits>
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32
void ignore_invalid_parameter(const wchar_t*, const wchar_t*, const wchar_t*, unsigned, uintptr_t) {
}

bool put_to(int fd, std::string_view bytes) {
    return _write(fd, bytes.data(), static_cast<unsigned>(bytes.size())) ==
           static_cast<int>(bytes.size());
}

long read_from(int fd, char* buf, std::size_t n) {
    return _read(fd, buf, static_cast<unsigned>(n));
}

std::string own_file() {
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    return std::string(path, n);
}
#else
bool put_to(int fd, std::string_view bytes) {
    return ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

long read_from(int fd, char* buf, std::size_t n) {
    return static_cast<long>(::read(fd, buf, n));
}

std::string own_file() {
    char path[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", path, sizeof path);
    return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
}
#endif

void out(std::string_view bytes) {
    put_to(1, bytes);
}

void read_line() {
    std::string line;
    bool any = false;
    char c;
    while (read_from(0, &c, 1) == 1) {
        any = true;
        if (c == '\n') break;
        line += c;
    }
    out(any ? "got " + line + "\n" : "eof\n");
}

void step(std::string_view s, int argc, char** argv) {
    if (s == "args") {
        for (int i = 1; i < argc; ++i)
            out(std::string("[").append(argv[i]).append("]"));
    } else if (s == "name") {
        out(std::string("[").append(argv[0]).append("]"));
    } else if (s == "self") {
        out(own_file() + "\n");
    } else if (s == "read") {
        read_line();
    } else if (s.substr(0, 4) == "put:") {
        out(s.substr(4));
    } else if (s.substr(0, 3) == "to:") {
        std::size_t colon = s.find(':', 3);
        int fd = std::atoi(std::string(s.substr(3, colon - 3)).c_str());
        out(colon != std::string_view::npos && put_to(fd, s.substr(colon + 1)) ? "yes\n" : "no\n");
    } else if (s.substr(0, 5) == "mark:") {
        std::FILE* f = std::fopen(std::string(s.substr(5)).c_str(), "w");
        if (f) std::fclose(f);
    } else if (s.substr(0, 4) == "env:") {
        const char* v = std::getenv(std::string(s.substr(4)).c_str());
        out(v ? std::string(v) + "\n" : "(unset)\n");
    } else if (s.substr(0, 5) == "exit:") {
        std::exit(static_cast<int>(std::strtoul(std::string(s.substr(5)).c_str(), nullptr, 10)));
    }
}

} // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    // A closed handle is a failed write here, not the end of the program.
    _set_invalid_parameter_handler(ignore_invalid_parameter);
    for (int fd = 0; fd <= 2; ++fd)
        _setmode(fd, _O_BINARY);
#endif
    const char* steps = std::getenv("TESTPROG");
    std::string_view rest = steps ? steps : "";
    while (!rest.empty()) {
        std::size_t end = rest.find(';');
        step(rest.substr(0, end), argc, argv);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    }
    return 0;
}
