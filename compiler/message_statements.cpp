/*
 * Reads the text of a HELP, FYI or ERROR statement into the current field's record. parse_message
 * chooses by the keyword at tok; the helpers set the delimiters, read, and keep an arena copy. A
 * null pointer means no text yet, so an empty text still counts as a duplicate.
 */
#include "compiler/message_statements.h"

#include "compiler/arena.h"
#include "compiler/diagnostics.h"
#include "compiler/model.h"
#include "compiler/scanner.h"
#include "support/white_space.h"

#include <cstring>

namespace {

// HELP = the rest of the line, unquoted.
[[nodiscard]] bool help_statement(scan_state& ss, field_attr& attr) {
    int first = next_sig(ss);
    if (first == '\n') return syntax_error(ss);
    ss.delims = &delimiters::line;
    if (read_word(ss, first) == no_token) return syntax_error(ss);
    std::size_t n = std::strlen(ss.tok);
    // Stops at 1 because the text starts with a character that is not blank.
    while (n > 1 && is_white_space(ss.tok[n - 1]))
        --n;
    ss.tok[n] = '\0';
    if (attr.help_msg) return compile_error(ss, "Duplicate HELP statement");
    attr.help_msg = compile_copy(ss, ss.tok);
    return attr.help_msg != nullptr;
}

// FYI = 'text' and ERROR = 'text'.
[[nodiscard]] bool quoted_statement(scan_state& ss, const char*& member) {
    // Tested before reading, while tok still holds the keyword for the message.
    if (member) return compile_error(ss, "Duplicate ", ss.tok, " statment");
    if (next_sig(ss) != '\'') return syntax_error(ss);
    ss.tok = ss.buffer;
    ss.delims = &delimiters::quoted;
    if (get_token(ss) != '\'') return syntax_error(ss);
    member = compile_copy(ss, ss.tok);
    if (!member) return false;
    // The text is already stored, so it stays even when something follows it.
    if (next_sig(ss) != '\n') return syntax_error(ss);
    return true;
}

} // namespace

bool parse_message(scan_state& ss) {
    field_attr& attr = *ss.attr_table[ss.cur_field];
    if (is_keyword(ss.tok, "HELP")) return help_statement(ss, attr);
    if (is_keyword(ss.tok, "FYI")) return quoted_statement(ss, attr.fyi_msg);
    if (is_keyword(ss.tok, "ERROR")) return quoted_statement(ss, attr.error_msg);
    return syntax_error(ss);
}
