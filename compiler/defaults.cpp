#include "compiler/defaults.h"

#include "compiler/model.h"
#include "compiler/statements.h"
#include "dictionary/dictionary.h"
#include "support/pmatch.h"

#include <cstring>

void parse_default(char* word) {
    field_attr& attr = *attr_table[cur_field];
    const field_entry& field = field_table()[cur_field];

    if (word[0] == '$') {
        attr.dflt_kind = dflt_dollar_name;
        attr.dflt_name = compile_copy(word + 1);
        return;
    }
    if (std::strcmp(word, "today") == 0) {
        if (field.type != type_date)
            compile_error("Only date field types are valid for the 'today' default");
        attr.dflt_kind = dflt_today;
        return;
    }
    if (std::strcmp(word, "hour") == 0) {
        if (field.type != type_time)
            compile_error("Only time field types are valid for the 'hour' default");
        attr.dflt_kind = dflt_hour;
        return;
    }
    if (std::strcmp(word, "unique") == 0) {
        if (field.type != type_long)
            compile_error(
                "Only numeric field types, length 5-9 are valid for the 'unique' default");
        attr.dflt_kind = dflt_unique;
        return;
    }

    // A reference to a field: record.field, or a field of the current record type. The
    // pattern can match through a byte that only stands for '.' by its low seven bits; such
    // a word has no record part.
    int16_t rec = cur_record;
    const char* field_part = word;
    const char* record_part = nullptr;
    char* dot = pmatch(word, "[A-Za-z]*.*") ? std::strchr(word, '.') : nullptr;
    if (dot) {
        *dot = '\0';
        record_part = word;
        field_part = dot + 1;
        rec = getrnum(record_part);
        if (rec == 0)
            compile_errorf("The record type %s, is not in the data dictionary", record_part);
    }
    int16_t f = *field_part ? getfnum(field_part, rec) : -1;
    if (f > 0) {
        const field_entry& other = field_table()[f];
        if (other.len > field.len || other.type != field.type)
            compile_error("The size or type of the default is invalid for this field");
        attr.dflt_kind = dflt_field_value;
        attr.dflt_field = f;
        return;
    }
    if (record_part) compile_errorf("<%s> is not a field of <%s> record", field_part, record_part);

    // Only the beginning of a literal has to be a value.
    if (!cvtval(word, attr.dflt_value, field.type, date_type()[0]))
        compile_error("An illegal literal was used for the default clause");
    attr.dflt_kind = dflt_literal;
}
