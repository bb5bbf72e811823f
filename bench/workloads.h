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
//
// and, to show how the time grows, the scaling series:
//
//   errors_xN     the errors source N times over: the same diagnostics N times
//   fields_N      one record type of N fields; a source naming its last 30
//   records_N     N record types of one field, with three-character names; a record-type
//                 and a field statement for each of the last 500
#pragma once

#include "tools/dictbuilder.h"

#include <string>
#include <vector>

namespace workloads {

struct workload {
    std::string name;
    dictbuild::description dict;
    std::string source;           // lines end in CR LF
    int status;                   // attrcomp's exit status on it
    std::string diagnostics = {}; // what it writes on the error stream, lines end in CR LF
};

// help_length: the length of the help texts, which sets the size of the compiled file.
workload typical(int help_length);
workload wide();
workload manyrec();
workload errors();

workload errors_repeated(int copies);
// fields: 1 to 16000 (the compiled file's table of fields + 1 entries must fit beside the 30
// records).
workload fields_of(int fields);
// records: 500 to 8191, as many three-character names as an RN area of 32767 bytes holds.
workload records_of(int records);

// Writes the dictionary files into dir/NAME, the source as dir/NAME.atr and the diagnostics
// as dir/NAME.diagnostics.
void write(const workload& w, const std::string& dir);

// The longest help texts with which the typical source still compiles into a file of at most
// 65535 bytes, found by compiling it in this process (dir is scratch space).
int typical_help_length(const std::string& dir);

// All four, the typical one just under the limit of the compiled file.
std::vector<workload> all(const std::string& scratch);
// The scaling series: errors 1, 10 and 100 times over, 1000 to 16000 fields in one record
// type, 1000 to 8191 record types.
std::vector<workload> scaling();

} // namespace workloads
