// make_workloads DIR [scaling]: writes the four benchmark workloads (or, with "scaling", the
// scaling series) into DIR, each as a dictionary directory DIR/NAME, a source DIR/NAME.atr and
// the diagnostics attrcomp must give, DIR/NAME.diagnostics, and prints one line per workload:
// its name, the exit status attrcomp gives on it, its source's path and its diagnostics' path.
#include "bench/workloads.h"

#include <cstdio>
#include <cstring>
#include <exception>

int main(int argc, char** argv) {
    const bool scaling = argc == 3 && std::strcmp(argv[2], "scaling") == 0;
    if (argc != 2 && !scaling) {
        std::fprintf(stderr, "usage: %s DIR [scaling]\n", argv[0]);
        return 1;
    }
    try {
        for (const auto& w : scaling ? workloads::scaling() : workloads::all(argv[1])) {
            workloads::write(w, argv[1]);
            std::printf("%s %d %s/%s.atr %s/%s.diagnostics\n", w.name.c_str(), w.status, argv[1],
                        w.name.c_str(), argv[1], w.name.c_str());
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
        return 3;
    }
    return 0;
}
