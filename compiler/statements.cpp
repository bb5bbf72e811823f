#include "compiler/statements.h"

#include "compiler/clauses.h"
#include "compiler/message_statements.h"
#include "compiler/model.h"
#include "compiler/scanner.h"
#include "dictionary/dictionary.h"
#include "support/exit.h"
#include "support/files.h"

#include <cstring>
#include <new>

int16_t cur_record = 0;
int16_t cur_field = 0;

namespace {

void record_type_statement(scan_state& ss) {
    ss.delims = " \t\n";
    int delim = read_word(ss, next_sig(ss.src));
    if (delim == no_token) syntax_error(ss);
    cur_record = getrnum(ss.tok);
    if (cur_record == 0)
        compile_errorf("The record-type, %s is not in the data dictionary", ss.tok);
    if (delim != '\n' && next_sig(ss.src) != '\n') syntax_error(ss);
    cur_field = 0;
}

void field_statement(scan_state& ss) {
    if (cur_record == 0) compile_errorf("No record statement found for <%s> field", ss.tok);
    cur_field = getfnum(ss.tok, cur_record);
    if (cur_field < 0)
        compile_errorf("The field name, %s is not a member of record number %d", ss.tok,
                       cur_record);
    if (attr_table[cur_field])
        compile_errorf("Duplicate field statement for %s field name", ss.tok);
    attr_table[cur_field] = new (compile_alloc(sizeof(field_attr))) field_attr{};
    if (field_table()[cur_field].type == type_string)
        parse_string_clauses(ss);
    else
        parse_value_clauses(ss);
}

void message_statement(scan_state& ss) {
    // A field statement whose record could not be allocated leaves no record to attach to.
    if (cur_field < 1 || !attr_table[cur_field])
        compile_error("Message statement not preceeded by a field statement");
    parse_message(ss);
}

// One statement. False at the end of the source.
bool statement(scan_state& ss) {
    int c = next_sig(ss.src);
    if (c == host::end_of_input) return false;
    if (c == '\n') return true;
    ss.delims = " \t:=\n";
    int delim = read_word(ss, c);
    if (delim == no_token) {
        if (ss.stored == 0) return false; // a lone character before the end is ignored
        syntax_error(ss);
    }
    if (delim == '\n') syntax_error(ss);
    if (std::strcmp(ss.tok, "record-type") == 0) {
        record_type_statement(ss);
        return true;
    }
    int separator = delim;
    if (delim == ' ' || delim == '\t') separator = next_sig(ss.src);
    if (separator == ':')
        field_statement(ss);
    else if (separator == '=')
        message_statement(ss);
    else
        syntax_error(ss);
    return true;
}

// After a diagnostic: go on at the start of the next line, or end the program when the
// source has nothing left to go on with.
void recover(scan_state& ss) {
    compile_failed = 1;
    if (host::feof(ss.src)) pexit(1);
    ss.tok = ss.buffer;
    if (last_delim != '\n') {
        ss.delims = "\n";
        if (get_token(ss) == no_token) pexit(1);
    }
}

} // namespace

int16_t parse_source(const char* name) {
    host::stream* src = xfopen(name, "r", OPN_TEXT);
    if (!src) {
        host::printf(err_stream, "Cannot open %s file for input.\n", name);
        return 0;
    }
    try {
        create_attr_table();
    } catch (const compile_error_raised&) {
        pexit(1); // before the recovery point exists
    }
    scan_state ss;
    scan_begin(ss, src);
    for (;;) {
        try {
            while (!host::feof(ss.src) && statement(ss)) {}
            break;
        } catch (const compile_error_raised&) {
            recover(ss);
        }
    }
    return compile_failed ? 0 : 1;
}
