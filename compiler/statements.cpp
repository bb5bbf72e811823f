/*
 * Compiles a source one statement at a time: parse_source allocates the table, starts the scanner
 * and loops over statement, which reads a first word and picks the handler. cur_record and
 * cur_field carry the context between statements, so a field needs an earlier record type and a
 * message an earlier field. After a failure recover moves to the next line, so that one run can
 * report several errors.
 */
#include "compiler/statements.h"

#include "compiler/arena.h"
#include "compiler/clauses.h"
#include "compiler/diagnostics.h"
#include "compiler/message_statements.h"
#include "compiler/model.h"
#include "compiler/scanner.h"
#include "dictionary/dictionary.h"
#include "support/exit.h"
#include "support/files.h"

#include <cstring>
#include <new>

namespace {

[[nodiscard]] bool record_type_statement(scan_state& ss) {
    ss.delims = &delimiters::record_name;
    int delim = read_word(ss, next_sig(ss));
    if (delim == no_token) return syntax_error(ss);
    ss.cur_record = getrnum(ss.tok);
    if (ss.cur_record == 0)
        return compile_error(ss, {"The record-type, ", ss.tok, " is not in the data dictionary"});
    // A name ended by the newline has used up its line; otherwise only blanks may stand before the
    // newline. cur_record is already set, so fields after a rejected line still belong to this
    // record type.
    if (delim != '\n' && next_sig(ss) != '\n') return syntax_error(ss);
    ss.cur_field = 0;
    return true;
}

[[nodiscard]] bool field_statement(scan_state& ss) {
    if (ss.cur_record == 0)
        return compile_error(ss, {"No record statement found for <", ss.tok, "> field"});
    // Stored before it is checked: a negative number keeps a following message from attaching to
    // the previous field.
    ss.cur_field = getfnum(ss.tok, ss.cur_record);
    if (ss.cur_field < 0)
        return compile_error(
            ss, {"The field name, ", ss.tok, " is not a member of record number ", ss.cur_record});
    if (ss.attr_table[ss.cur_field])
        return compile_error(ss, {"Duplicate field statement for ", ss.tok, " field name"});
    void* block = compile_alloc(ss, sizeof(field_attr));
    if (!block) return false;
    // The slot is filled before the clauses are parsed, so a field whose clauses fail still counts
    // as seen and a second statement for it is a duplicate.
    ss.attr_table[ss.cur_field] = new (block) field_attr{};
    if (field_table()[ss.cur_field].type == type_string) return parse_string_clauses(ss);
    return parse_value_clauses(ss);
}

[[nodiscard]] bool message_statement(scan_state& ss) {
    // A field statement whose record could not be allocated leaves no record to attach to.
    if (ss.cur_field < 1 || !ss.attr_table[ss.cur_field])
        return compile_error(ss, "Message statement not preceeded by a field statement");
    return parse_message(ss);
}

enum class statement_end { next, end_of_source, failed };

// One statement.
statement_end statement(scan_state& ss) {
    auto ended = [](bool ok) { return ok ? statement_end::next : statement_end::failed; };
    int c = next_sig(ss);
    if (c == host::end_of_input) return statement_end::end_of_source;
    if (c == '\n') return statement_end::next;
    ss.delims = &delimiters::first_word;
    int delim = read_word(ss, c);
    // stored leaves out the first character, which read_word placed itself: x gives 0, xy gives 1.
    if (delim == no_token) {
        // A lone character before the end is ignored.
        if (ss.stored == 0) return statement_end::end_of_source;
        return ended(syntax_error(ss));
    }
    // Tested before the keyword, since "record-type" alone on a line would otherwise take its name
    // from the next line.
    if (delim == '\n') return ended(syntax_error(ss));
    if (std::strcmp(ss.tok, "record-type") == 0) return ended(record_type_statement(ss));
    int separator = delim;
    if (delim == ' ' || delim == '\t') separator = next_sig(ss);
    if (separator == ':') return ended(field_statement(ss));
    if (separator == '=') return ended(message_statement(ss));
    return ended(syntax_error(ss));
}

// After a diagnostic: go on at the start of the next line, or end the program when the
// source has nothing left to go on with.
void recover(scan_state& ss) {
    ss.compile_failed = 1;
    if (host::feof(ss.src)) pexit(1);
    ss.tok = ss.buffer;
    // A newline here means the faulty line is already used up, and skipping again would lose the
    // next one. Otherwise the rest is read as one token, so more than 255 characters of it, or the
    // end of input, ends the program.
    if (ss.last_delim != '\n') {
        ss.delims = &delimiters::line;
        if (get_token(ss) == no_token) pexit(1);
    }
}

} // namespace

int16_t parse_source(scan_state& ss, const char* name) {
    host::stream* src = xfopen(name, "r", OPN_TEXT);
    if (!src) {
        host::printf(ss.err_stream, "Cannot open %s file for input.\n", name);
        return 0;
    }
    // Before the loop, so there is no line to go on with.
    if (!create_attr_table(ss)) pexit(1);
    scan_begin(ss, src);
    while (!host::feof(ss.src)) {
        statement_end end = statement(ss);
        if (end == statement_end::end_of_source) break;
        if (end == statement_end::failed) recover(ss);
    }
    return ss.compile_failed ? 0 : 1;
}
