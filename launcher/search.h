// Finding the file of the program to run.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace redirx {

// The room for one candidate made from a PATH directory (directory, separator, name,
// extension and the final NUL).
inline constexpr std::size_t candidate_max = 256;

// Looks for the program name: first as written, relative to the current directory unless it
// holds a path; then, when no file was found and the name begins neither with '/' or '\' nor
// with a drive letter and ':', in each directory of path_value (the value of PATH, however
// long; null for none) in turn. A name whose last part has a '.' is tried exactly; any other
// name with ".com", then ".exe", then bare. The search ends at the first file met: true, with its
// name in found, when its first bytes could be read. False when no file was found or the search met
// a failure other than a missing file.
bool findprog(std::string_view name, const char* path_value, std::string& found);

} // namespace redirx
