/*
 * Decides what one default word means by trying the forms in a fixed order: '$' name, keyword,
 * field reference, literal. A keyword therefore wins over a field of the same name, and a field
 * over a literal. The result goes into the current field's record as a kind plus the member that
 * belongs to it.
 */
#include "compiler/defaults.h"

#include "compiler/arena.h"
#include "compiler/diagnostics.h"
#include "compiler/model.h"
#include "compiler/scan_state.h"
#include "dictionary/dictionary.h"
#include "support/pmatch.h"

#include <cstring>

bool parse_default(scan_state& ss, char* word) {
    field_attr& attr = *ss.attr_table[ss.cur_field];
    const field_entry& field = field_table()[ss.cur_field];

    if (word[0] == '$') {
        attr.dflt_kind = dflt_dollar_name;
        // Copied because word lies in the token buffer, which later tokens reuse.
        attr.dflt_name = compile_copy(ss, word + 1);
        return attr.dflt_name != nullptr;
    }
    if (std::strcmp(word, "today") == 0) {
        if (field.type != type_date)
            return compile_error(ss, "Only date field types are valid for the 'today' default");
        attr.dflt_kind = dflt_today;
        return true;
    }
    if (std::strcmp(word, "hour") == 0) {
        if (field.type != type_time)
            return compile_error(ss, "Only time field types are valid for the 'hour' default");
        attr.dflt_kind = dflt_hour;
        return true;
    }
    if (std::strcmp(word, "unique") == 0) {
        if (field.type != type_long)
            return compile_error(
                ss, "Only numeric field types, length 5-9 are valid for the 'unique' default");
        attr.dflt_kind = dflt_unique;
        return true;
    }

    // A reference to a field: record.field, or a field of the current record type. The
    // pattern can match through a byte that only stands for '.' by its low seven bits; such
    // a word has no record part.
    int16_t rec = ss.cur_record;
    const char* field_part = word;
    const char* record_part = nullptr;
    // The pattern wants a letter first, so 1.5 stays whole for cvtval while order.custno is split.
    char* dot = pmatch(word, "[A-Za-z]*.*") ? std::strchr(word, '.') : nullptr;
    if (dot) {
        *dot = '\0';
        record_part = word;
        field_part = dot + 1;
        rec = getrnum(record_part);
        if (rec == 0)
            return compile_error(
                ss, {"The record type ", record_part, ", is not in the data dictionary"});
    }
    // An empty field part, as in "order.", skips the lookup and ends in the error below.
    int16_t f = *field_part ? getfnum(field_part, rec) : -1;
    if (f > 0) {
        const field_entry& other = field_table()[f];
        // A shorter field of the same type fits; a longer one could overrun this field.
        if (other.len > field.len || other.type != field.type)
            return compile_error(ss, "The size or type of the default is invalid for this field");
        attr.dflt_kind = dflt_field_value;
        attr.dflt_field = f;
        return true;
    }
    // With its '.' overwritten the word can no longer be read as a literal, so it ends here.
    if (record_part)
        return compile_error(ss,
                             {"<", field_part, "> is not a field of <", record_part, "> record"});

    // Only the beginning of a literal has to be a value.
    if (!cvtval(word, attr.dflt_value, field.type, date_type()[0]))
        return compile_error(ss, "An illegal literal was used for the default clause");
    attr.dflt_kind = dflt_literal;
    return true;
}
