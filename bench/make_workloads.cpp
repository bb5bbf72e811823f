// make_workloads DIR: writes the four benchmark workloads into DIR, each as a dictionary
// directory DIR/NAME and a source DIR/NAME.atr, and prints one line per workload: its name,
// the exit status attrcomp gives on it, and its source's path.
#include "bench/workloads.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 1;
    }
    try {
        for (const auto& w : workloads::all(argv[1])) {
            workloads::write(w, argv[1]);
            std::printf("%s %d %s/%s.atr\n", w.name.c_str(), w.status, argv[1], w.name.c_str());
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
        return 3;
    }
    return 0;
}
