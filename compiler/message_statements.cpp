#include "compiler/message_statements.h"

#include "compiler/model.h"
#include "compiler/statements.h"

#include <cstring>

namespace {

bool is_trailing_space(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// HELP = the rest of the line, unquoted.
void help_statement(scan_state& ss, field_attr& attr) {
    int first = next_sig(ss.src);
    if (first == '\n') syntax_error(ss);
    ss.delims = "\n";
    if (read_word(ss, first) == no_token) syntax_error(ss);
    std::size_t n = std::strlen(ss.tok);
    while (n > 1 && is_trailing_space(ss.tok[n - 1]))
        --n;
    ss.tok[n] = '\0';
    if (attr.help_msg) compile_error("Duplicate HELP statement");
    attr.help_msg = compile_copy(ss.tok);
}

// FYI = 'text' and ERROR = 'text'.
void quoted_statement(scan_state& ss, const char*& member) {
    if (member) compile_errorf("Duplicate %s statment", ss.tok);
    if (next_sig(ss.src) != '\'') syntax_error(ss);
    ss.tok = ss.buffer;
    ss.delims = "'\n";
    if (get_token(ss) != '\'') syntax_error(ss);
    member = compile_copy(ss.tok);
    if (next_sig(ss.src) != '\n') syntax_error(ss);
}

} // namespace

void parse_message(scan_state& ss) {
    field_attr& attr = *attr_table[cur_field];
    if (std::strcmp(ss.tok, "HELP") == 0)
        help_statement(ss, attr);
    else if (std::strcmp(ss.tok, "FYI") == 0)
        quoted_statement(ss, attr.fyi_msg);
    else if (std::strcmp(ss.tok, "ERROR") == 0)
        quoted_statement(ss, attr.error_msg);
    else
        syntax_error(ss);
}
