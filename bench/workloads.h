// The four workloads of the benchmarks, each a data dictionary and an attribute source:
//
//   typical  30 record types of 40 fields of mixed types; a source naming half of them with
//            defaults, ranges, bounds, string texts and messages
//   wide     one record type of 8000 fields and four small ones; 900 field statements
//            naming the last 900 fields of the big one
//   manyrec  3000 record types of 2 fields; a record-type and a field statement for each of
//            the last 1000 record types
//   errors   the typical dictionary and a 20000-line source in which every third line has
//            a diagnostic
#pragma once

#include "tools/dictbuilder.h"

#include <string>
#include <vector>

namespace workloads {

struct workload {
    std::string name;
    dictbuild::description dict;
    std::string source; // lines end in CR LF
    int status;         // attrcomp's exit status on it
};

// help_length: the length of the help texts, which sets the size of the compiled file.
workload typical(int help_length);
workload wide();
workload manyrec();
workload errors();

// Writes the dictionary files into dir/NAME and the source as dir/NAME.atr.
void write(const workload& w, const std::string& dir);

// The longest help texts with which the typical source still compiles into a file of at most
// 65535 bytes, found by compiling it in this process (dir is scratch space).
int typical_help_length(const std::string& dir);

// All four, the typical one just under the limit of the compiled file.
std::vector<workload> all(const std::string& scratch);

} // namespace workloads
