#include "compiler/clauses.h"

#include "compiler/defaults.h"
#include "compiler/model.h"
#include "compiler/statements.h"
#include "dictionary/dictionary.h"

namespace {

bool begins_value(int c) {
    return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}
bool is_space(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

int next_past_commas(host::stream* src) {
    int c;
    do
        c = next_sig(src);
    while (c == ',');
    return c;
}

// Moves the default by the offset in the field's own units: days, minutes, hundredths, units.
// 16- and 32-bit values wrap.
void add_offset(value_slot& slot, int16_t type, int32_t offset) {
    switch (type) {
    case type_short:
    case type_date:
        set_i16(slot, static_cast<int16_t>(slot_i16(slot) + static_cast<int16_t>(offset)));
        break;
    case type_long:
    case type_amount:
        set_i32(slot, static_cast<int32_t>(static_cast<uint32_t>(slot_i32(slot)) +
                                           static_cast<uint32_t>(offset)));
        break;
    case type_big_amount: set_double(slot, slot_double(slot) + offset / 100.0); break;
    case type_float: set_double(slot, slot_double(slot) + offset); break;
    case type_time: {
        int64_t hhmm = slot_i16(slot);
        int64_t s = hhmm / 100 * 60 + hhmm % 100 + offset;
        set_i16(slot, static_cast<int16_t>(s / 60 * 100 + s % 60));
        break;
    }
    default: compile_error("Invalid field type for default with offset");
    }
}

// "(default)" or "(default, offset)" of a field that is not a string; returns the character
// that ended the clause: ')' or the offset's ','.
int value_default_clause(scan_state& ss, field_attr& attr, int16_t type) {
    ss.delims = " \t),";
    int delim = read_word(ss, next_sig(ss.src));
    if (delim == no_token) syntax_error(ss);
    parse_default(ss.tok);
    int c = delim == ' ' || delim == '\t' ? next_sig(ss.src) : delim;
    if (c == ')') return c;
    if (c != ',') syntax_error(ss);
    ss.tok = ss.buffer;
    ss.delims = ")\n";
    if (get_token(ss) != ')') syntax_error(ss);
    value_slot offset{};
    const char* end = cvtlong(ss.tok, offset);
    if (!end || (*end && !is_space(*end))) syntax_error(ss);
    add_offset(attr.dflt_value, type, slot_i32(offset));
    return c;
}

// The word at tok into slot as a value of the type; nothing but white space may follow it.
void convert(scan_state& ss, value_slot& slot, int16_t type) {
    const char* end = cvtval(ss.tok, slot, type, date_type()[0]);
    if (!end || (*end && !is_space(*end))) syntax_error(ss);
}

// One value item starting with c; returns the delimiter that ended its last word.
int value_item(scan_state& ss, field_attr& attr, int16_t type, int c) {
    range_item& item = *add_range_item(attr);
    if (begins_value(c)) {
        item.kind = item_range;
        ss.delims = "-,\n";
        int delim = read_word(ss, c);
        if (delim == no_token) syntax_error(ss);
        if (delim != '-') {
            item.kind = item_value;
            convert(ss, item.high, type);
            return delim;
        }
        convert(ss, item.low, type);
    } else if (c == '<' || c == '>') {
        item.kind = static_cast<uint8_t>(c);
    } else {
        syntax_error(ss);
    }
    c = next_sig(ss.src);
    if (c == '=' && (item.kind == item_below || item.kind == item_above)) {
        item.kind = static_cast<uint8_t>(item.kind + '=');
        c = next_sig(ss.src);
    }
    if (!begins_value(c)) syntax_error(ss);
    ss.delims = ",\n";
    int delim = read_word(ss, c);
    if (delim == no_token) syntax_error(ss);
    convert(ss, item.high, type);
    return delim;
}

// The n, the o and the t, each read and tested before the next.
void expect_not(scan_state& ss) {
    if (next_sig(ss.src) != 'o' || next_sig(ss.src) != 't') syntax_error(ss);
}

} // namespace

void parse_value_clauses(scan_state& ss) {
    field_attr& attr = *attr_table[cur_field];
    const int16_t type = field_table()[cur_field].type;
    int c = next_sig(ss.src);
    if (c == '(')
        c = value_default_clause(ss, attr, type);
    else
        nullval(attr.dflt_value, type);
    if (c == ',' || c == ')') c = next_past_commas(ss.src);
    if (c == 'n') {
        expect_not(ss);
        attr.negated = 1;
        c = next_past_commas(ss.src);
    }
    while (c != '\n') {
        if (value_item(ss, attr, type, c) == '\n') return;
        c = next_past_commas(ss.src);
    }
}

void parse_string_clauses(scan_state& ss) {
    field_attr& attr = *attr_table[cur_field];
    int c = next_sig(ss.src);
    if (c == '(') {
        c = next_sig(ss.src);
        int delim;
        if (c == '\'') {
            ss.tok = ss.buffer;
            ss.delims = "'\n";
            if ((delim = get_token(ss)) != '\'') syntax_error(ss);
            attr.dflt_text = compile_copy(ss.tok);
            attr.dflt_kind = dflt_literal;
        } else {
            ss.delims = " \t)\n";
            delim = read_word(ss, c);
            if (delim == no_token || delim == '\n') syntax_error(ss);
            parse_default(ss.tok);
        }
        if (delim != ')' && next_sig(ss.src) != ')') syntax_error(ss);
        c = next_sig(ss.src);
    }
    ss.delims = "'\n";
    for (;;) {
        switch (c) {
        case '\'': {
            ss.tok = ss.buffer;
            if (get_token(ss) != '\'') syntax_error(ss);
            range_item& item = *add_range_item(attr);
            item.text = compile_copy(ss.tok);
            item.kind = item_text;
            break;
        }
        case ',': break;
        case 'n':
            expect_not(ss);
            if (attr.negated) syntax_error(ss);
            attr.negated = 1;
            break;
        case '\n': return;
        default: syntax_error(ss);
        }
        c = next_sig(ss.src);
    }
}
