/*
 * Parses the clauses of a field statement: an optional default in parentheses, an optional not,
 * and a list of values, ranges and bounds or of quoted texts. Both entry points fill the attribute
 * record of ss.cur_field, which must already exist, and succeed once the newline of the statement
 * has been consumed. Before a word is read, ss.delims must name the characters that may end it. On
 * false the statement is given up, with whatever was stored so far left in the record.
 */
#include "compiler/clauses.h"

#include "compiler/arena.h"
#include "compiler/defaults.h"
#include "compiler/diagnostics.h"
#include "compiler/model.h"
#include "compiler/scanner.h"
#include "support/white_space.h"
#include "dictionary/dictionary.h"

namespace {

bool begins_value(int c) {
    return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// A run of commas counts as one, and a newline is returned like other characters, so callers can
// stop at it.
int next_past_commas(scan_state& ss) {
    int c;
    do
        c = next_sig(ss);
    while (c == ',');
    return c;
}

// Moves the default by the offset in the field's own units.
[[nodiscard]] bool add_offset(scan_state& ss, value_slot& slot, int16_t type, int32_t offset) {
    if (!::add_offset(slot, type, offset))
        return compile_error(ss, "Invalid field type for default with offset");
    return true;
}

// "(default)" or "(default, offset)" of a field that is not a string, after its '('.
[[nodiscard]] bool value_default_clause(scan_state& ss, field_attr& attr, int16_t type) {
    ss.delims = &delimiters::value_default;
    int delim = read_word(ss, next_sig(ss));
    if (delim == no_token) return syntax_error(ss);
    if (!parse_default(ss, ss.tok)) return false;
    // Blanks may stand between the word and what follows, so the deciding character is then read
    // afresh. In (unique, 1000) it is the comma, which leads on to the offset.
    int c = delim == ' ' || delim == '\t' ? next_sig(ss) : delim;
    if (c == ')') return true;
    if (c != ',') return syntax_error(ss);
    ss.tok = ss.buffer;
    ss.delims = &delimiters::offset;
    if (get_token(ss) != ')') return syntax_error(ss);
    value_slot offset{};
    const char* end = cvtlong(ss.tok, offset);
    if (!end || (*end && !is_white_space(*end))) return syntax_error(ss);
    return add_offset(ss, attr.dflt_value, type, slot_i32(offset));
}

// The word at tok into slot as a value of the type; nothing but white space may follow it.
[[nodiscard]] bool convert(scan_state& ss, value_slot& slot, int16_t type) {
    const char* end = cvtval(ss.tok, slot, type, date_type()[0]);
    if (!end || (*end && !is_white_space(*end))) return syntax_error(ss);
    return true;
}

// One value item starting with c; delim receives the delimiter that ended its last word.
[[nodiscard]] bool value_item(scan_state& ss, field_attr& attr, int16_t type, int c, int& delim) {
    range_item* item = add_range_item(ss, attr);
    if (!item) return false;
    if (begins_value(c)) {
        item->kind = item_range;
        ss.delims = &delimiters::value_or_low;
        delim = read_word(ss, c);
        if (delim == no_token) return syntax_error(ss);
        // Without a '-' the word stands alone: in 1-5, 7 the first item gets low 1 and high 5, the
        // second only high 7.
        if (delim != '-') {
            item->kind = item_value;
            return convert(ss, item->high, type);
        }
        if (!convert(ss, item->low, type)) return false;
    } else if (c == '<' || c == '>') {
        item->kind = static_cast<uint8_t>(c);
    } else {
        return syntax_error(ss);
    }
    c = next_sig(ss);
    if (c == '=' && (item->kind == item_below || item->kind == item_above)) {
        // The kind of a bound is its character, so '<' (60) plus '=' (61) becomes 121 and '>' (62)
        // becomes 123, both within a uint8_t. After the '-' of a range an '=' is not taken here
        // and is refused below.
        item->kind = static_cast<uint8_t>(item->kind + '=');
        c = next_sig(ss);
    }
    if (!begins_value(c)) return syntax_error(ss);
    ss.delims = &delimiters::value;
    delim = read_word(ss, c);
    if (delim == no_token) return syntax_error(ss);
    return convert(ss, item->high, type);
}

// The n, the o and the t, each read and tested before the next.
[[nodiscard]] bool expect_not(scan_state& ss) {
    if (next_sig(ss) != 'o' || next_sig(ss) != 't') return syntax_error(ss);
    return true;
}

// The default clause of a string field, after its '('.
[[nodiscard]] bool string_default_clause(scan_state& ss, field_attr& attr) {
    int c = next_sig(ss);
    int delim;
    if (c == '\'') {
        ss.tok = ss.buffer;
        ss.delims = &delimiters::quoted;
        if ((delim = get_token(ss)) != '\'') return syntax_error(ss);
        const char* text = compile_copy(ss, ss.tok);
        if (!text) return false;
        attr.dflt_text = text;
        attr.dflt_kind = dflt_literal;
    } else {
        ss.delims = &delimiters::string_default;
        delim = read_word(ss, c);
        if (delim == no_token || delim == '\n') return syntax_error(ss);
        if (!parse_default(ss, ss.tok)) return false;
    }
    // A word may have been ended by the ')' itself, and reading on would then swallow the
    // character after it. A quoted text ends at its quote, so its ')' is still to come.
    if (delim != ')' && next_sig(ss) != ')') return syntax_error(ss);
    return true;
}

} // namespace

bool parse_value_clauses(scan_state& ss) {
    field_attr& attr = *ss.attr_table[ss.cur_field];
    const int16_t type = field_table()[ss.cur_field].type;
    int c = next_sig(ss);
    if (c == '(') {
        if (!value_default_clause(ss, attr, type)) return false;
        c = next_past_commas(ss);
    } else {
        // A statement with nothing after its colon gets the null value of its type here and ends
        // with no items.
        nullval(attr.dflt_value, type);
        if (c == ',' || c == ')') c = next_past_commas(ss);
    }
    if (c == 'n') {
        if (!expect_not(ss)) return false;
        attr.negated = 1;
        c = next_past_commas(ss);
    }
    while (c != '\n') {
        int delim = 0;
        if (!value_item(ss, attr, type, c, delim)) return false;
        // The newline that ended the last word has been consumed, so another read would run into
        // the next line.
        if (delim == '\n') return true;
        c = next_past_commas(ss);
    }
    return true;
}

bool parse_string_clauses(scan_state& ss) {
    field_attr& attr = *ss.attr_table[ss.cur_field];
    int c = next_sig(ss);
    if (c == '(') {
        if (!string_default_clause(ss, attr)) return false;
        c = next_sig(ss);
    }
    // Set after the default clause, which may have put other delimiters in place; the quoted texts
    // in the loop all need this set.
    ss.delims = &delimiters::quoted;
    for (;;) {
        switch (c) {
        case '\'': {
            ss.tok = ss.buffer;
            if (get_token(ss) != '\'') return syntax_error(ss);
            range_item* item = add_range_item(ss, attr);
            if (!item) return false;
            const char* text = compile_copy(ss, ss.tok);
            if (!text) return false;
            item->text = text;
            item->kind = item_text;
            break;
        }
        case ',': break;
        case 'n':
            if (!expect_not(ss)) return false;
            // Unlike in parse_value_clauses, not may stand anywhere among the texts, but only
            // once. It sets one flag for the whole field, so its place in the list makes no
            // difference.
            if (attr.negated) return syntax_error(ss);
            attr.negated = 1;
            break;
        case '\n': return true;
        default: return syntax_error(ss);
        }
        c = next_sig(ss);
    }
}
