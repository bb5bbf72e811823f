// io_floor [--stderr N] [--file PATH N] [--replace PATH N] INPUT...: the I/O of a run of
// attrcomp and nothing else. Reads each INPUT through to its end, then writes N bytes where
// the run writes its output: to standard error, into the file PATH (created or emptied, as an
// error file is), or into a new file beside PATH that then replaces it (as the compiled file
// is replaced). Writes go out 16 KiB at a time, the size of attrcomp's stream buffers, so
// that the system calls are the same; what the bytes are does not change what they cost.
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::size_t chunk = 16384;
char buffer[1 << 17];

struct output {
    enum kind { to_stderr, to_file, replacing } how;
    const char* path;
    long bytes;
};

bool write_bytes(std::FILE* f, long bytes) {
    static char zeros[chunk];
    for (long left = bytes; left > 0;) {
        const auto n = static_cast<std::size_t>(left < static_cast<long>(chunk) ? left : chunk);
        if (std::fwrite(zeros, 1, n, f) != n) return false;
        left -= static_cast<long>(n);
    }
    return std::fflush(f) == 0;
}

bool put(const output& o) {
    if (o.how == output::to_stderr) return write_bytes(stderr, o.bytes);
    char name[4096];
    if (std::snprintf(name, sizeof name, "%s%s", o.path,
                      o.how == output::replacing ? ".floor" : "") >= static_cast<int>(sizeof name))
        return false;
    std::FILE* f = std::fopen(name, "wb");
    if (!f) return false;
    std::setvbuf(f, nullptr, _IONBF, 0);
    const bool written = write_bytes(f, o.bytes);
    if (std::fclose(f) != 0 || !written) return false;
    return o.how != output::replacing || std::rename(name, o.path) == 0;
}

} // namespace

int main(int argc, char** argv) {
    output outputs[3];
    int n = 0;
    int i = 1;
    for (; i < argc && std::strncmp(argv[i], "--", 2) == 0; ++i) {
        const char* opt = argv[i];
        if (n < 3 && std::strcmp(opt, "--stderr") == 0 && i + 1 < argc) {
            outputs[n++] = {output::to_stderr, nullptr, std::atol(argv[++i])};
        } else if (n < 3 &&
                   (std::strcmp(opt, "--file") == 0 || std::strcmp(opt, "--replace") == 0) &&
                   i + 2 < argc) {
            outputs[n++] = {std::strcmp(opt, "--file") == 0 ? output::to_file : output::replacing,
                            argv[i + 1], std::atol(argv[i + 2])};
            i += 2;
        } else {
            std::fprintf(stderr,
                         "usage: %s [--stderr N] [--file PATH N] [--replace PATH N] "
                         "INPUT...\n",
                         argv[0]);
            return 1;
        }
    }
    std::setvbuf(stderr, nullptr, _IONBF, 0);
    for (; i < argc; ++i) {
        std::FILE* f = std::fopen(argv[i], "rb");
        if (!f) {
            std::perror(argv[i]);
            return 1;
        }
        while (std::fread(buffer, 1, sizeof buffer, f) == sizeof buffer) {}
        std::fclose(f);
    }
    for (int k = 0; k < n; ++k)
        if (!put(outputs[k])) {
            std::perror(outputs[k].path ? outputs[k].path : "standard error");
            return 1;
        }
    return 0;
}
