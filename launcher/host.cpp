#include "launcher/host.h"

namespace redirx::host {

namespace {

bool needs_quotes(std::string_view arg) {
    return arg.empty() || arg.find_first_of(" \t\n\v\"") != std::string_view::npos;
}

// An argument in the quoting that the C run time undoes: backslashes are literal except
// before a quote, where each pair stands for one backslash and a lone one escapes the quote.
void append_quoted(std::string& line, std::string_view arg) {
    if (!needs_quotes(arg)) {
        line += arg;
        return;
    }
    line += '"';
    std::size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') backslashes = 2 * backslashes + 1;
        line.append(backslashes, '\\');
        backslashes = 0;
        line += c;
    }
    line.append(2 * backslashes, '\\');
    line += '"';
}

} // namespace

std::string command_line(const char* const* argv) {
    std::string line;
    if (!*argv) return line;
    // The program's name is split with the rules of a path: quotes but no escapes.
    std::string_view name(*argv);
    bool quoted = name.empty() || name.find_first_of(" \t") != std::string_view::npos;
    if (quoted) line += '"';
    line += name;
    if (quoted) line += '"';
    for (++argv; *argv; ++argv) {
        line += ' ';
        append_quoted(line, *argv);
    }
    return line;
}

} // namespace redirx::host
