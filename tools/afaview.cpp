/*
 * Turns decoded attribute files and data dictionaries into readable text and JSON. Small helpers
 * make a string of one slot, item or default; the exported dump and dictionary functions walk
 * their lists and add those strings to one growing result. A slot does not say what it holds, so
 * the type comes from the dictionary by field number. Numbers outside the dictionary get a
 * placeholder, an empty entry or null, so a file that does not match its dictionary can still be
 * shown. The dictionary views start at entry 1 of both lists.
 */
#include "tools/afaview.h"

#include "support/dates.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace afaview {

namespace {

// Indexed by the kind of a default, so the order must follow the kind numbers: 4 is literal and 6
// is field.
constexpr const char* kind_names[] = {"none",    "today",  "name", "hour",
                                      "literal", "unique", "field"};

// The buffer holds 63 characters and a NUL, and snprintf cuts off what goes beyond. Names of
// unknown length are therefore joined on outside this call.
template <typename... Args>
std::string format(const char* fmt, Args... args) {
    char b[64];
    std::snprintf(b, sizeof b, fmt, args...);
    return b;
}

// Looks at bytes and not at a number: a double of -0.0 has its sign bit set and does not count as
// zero.
bool all_zero(const afa::slot& s) {
    for (uint8_t b : s)
        if (b != 0) return false;
    return true;
}

std::string hex_bytes(const afa::slot& s) {
    std::string out = "0x";
    for (uint8_t b : s)
        out += format("%02x", b);
    return out;
}

// The shortest form that reads back as the same double; plain digits unless very large or
// very small.
std::string shortest(double v) {
    char b[400];
    const double a = std::fabs(v);
    // The range is tested on the absolute value, so -2.5 gets plain digits too. 1e16 is just
    // outside and becomes 1e+16, and a NaN fails every comparison and takes the scientific form.
    const auto form = a == 0 || (a >= 1e-5 && a < 1e16) ? std::chars_format::fixed
                                                        : std::chars_format::scientific;
    const auto r = std::to_chars(b, b + sizeof b, v, form);
    // to_chars writes no NUL, so the end pointer has to bound the string.
    return std::string(b, r.ptr);
}

std::string date_text(int16_t n, char order) {
    if (n == null_date) return "*";
    int month = 0, day = 0, year = 0;
    daytodmy(n, month, day, year);
    // Year 0 stands for 1900 at the low end of the day numbers and for 2078 at the high end.
    const int full_year = year != 0 ? 1900 + year : n < 0 ? 1900 : 2078;
    // A nonzero year counts from 1900, so 105 is printed as 2005.
    if (order == 'E') return format("%02d/%02d/%04d", day, month, full_year);
    if (order == 'I') return format("%04d/%02d/%02d", full_year, month, day);
    return format("%02d/%02d/%04d", month, day, full_year);
}

// hhmm as h:mm with the sign in front; hours with two digits unless short.
std::string hhmm_text(int16_t v, bool two_digit_hours) {
    // Negating in int also works for -32768, which has no positive int16_t. The sign is written
    // apart from the digits so that -5 keeps it, as -0:05, when the hours are zero.
    const int a = v < 0 ? -v : v;
    return format(two_digit_hours ? "%s%02d:%02d" : "%s%d:%02d", v < 0 ? "-" : "", a / 100,
                  a % 100);
}

// Widens before negating, because the lowest int32_t has no positive partner. As with times, the
// sign stands apart: -5 gives -0.05 and 12345 gives 123.45.
std::string hundredths_text(int32_t v) {
    const long long a = v < 0 ? -static_cast<long long>(v) : v;
    return format("%s%lld.%02lld", v < 0 ? "-" : "", a / 100, a % 100);
}

// An empty text stays empty, so a missing offset does not turn into a lone plus sign.
std::string with_sign(const std::string& t) {
    return t.empty() || t[0] == '-' ? t : "+" + t;
}

// A negative field number, cast to size_t by the callers, becomes huge and fails the range check
// like any other unknown number. The fallback is static, so the returned reference outlives the
// call.
const field_info& info_of(const dictionary_info& d, std::size_t f) {
    static const field_info none{};
    return f < d.fields.size() ? d.fields[f] : none;
}

// The lower bound is tested first, so the cast never sees a negative number, and record type 0
// counts as unknown.
bool known_record(const dictionary_info& d, int16_t r) {
    return r >= 1 && static_cast<std::size_t>(r) < d.records.size();
}

std::string record_label(const dictionary_info& d, int16_t r) {
    return known_record(d, r) ? d.records[static_cast<std::size_t>(r)]
                              : "(record " + std::to_string(r) + ")";
}

// An unknown record type gives null here, where record_label writes a placeholder such as (record
// 3).
std::string json_record(const dictionary_info& d, int16_t r) {
    return known_record(d, r) ? json_string(d.records[static_cast<std::size_t>(r)]) : "null";
}

std::string json_text(const std::optional<std::string>& t) {
    return t ? json_string(*t) : "null";
}

std::string item_text(const afa::item& it, int16_t type, char order) {
    // Text items leave before any slot is read, since their content is in text and not in a value
    // of the field's type.
    if (it.kind == 's') return quoted(it.text.value_or(""));
    const std::string high = value_text(it.high, type, order);
    switch (it.kind) {
    case '=': return high;
    case '-': return value_text(it.low, type, order) + " - " + high;
    // The two-character comparisons are stored as the sum of their characters: '<' + '=' is 60 +
    // 61 = 0x79, and '>' + '=' is 62 + 61 = 0x7B. Other kinds print as the character itself.
    case 0x79: return "<= " + high;
    case 0x7B: return ">= " + high;
    default: return std::string(1, static_cast<char>(it.kind)) + " " + high;
    }
}

std::string item_json(const afa::item& it, int16_t type, char order) {
    if (it.kind == 's') return "{\"kind\": \"text\", \"text\": " + json_text(it.text) + "}";
    const std::string high = json_string(value_text(it.high, type, order));
    switch (it.kind) {
    case '=': return "{\"kind\": \"value\", \"value\": " + high + "}";
    case '-':
        return "{\"kind\": \"range\", \"low\": " + json_string(value_text(it.low, type, order)) +
               ", \"high\": " + high + "}";
    case 0x79: return "{\"kind\": \"<=\", \"value\": " + high + "}";
    case 0x7B: return "{\"kind\": \">=\", \"value\": " + high + "}";
    default:
        return "{\"kind\": \"" + std::string(1, static_cast<char>(it.kind)) +
               "\", \"value\": " + high + "}";
    }
}

// The referenced field of a field reference default, as record.field.
std::string reference_text(const dictionary_info& d, int16_t target) {
    const field_info& t = info_of(d, static_cast<std::size_t>(target));
    return record_label(d, t.rec) + "." + t.name;
}

// Kinds 0 and 4 and unknown kinds return at once, because the slot is then not shown as an offset.
// The others break out and get one added when it is not zero, as in "today, offset +7".
std::string default_text(const afa::record& rec, const dictionary_info& d) {
    const field_info& fi = info_of(d, static_cast<std::size_t>(rec.field));
    std::string t;
    switch (rec.dflt_kind) {
    case 0: return "none";
    case 1: t = "today"; break;
    case 2: t = "$" + rec.dflt_name.value_or(""); break;
    case 3: t = "hour"; break;
    case 4:
        // For a string field the default is in dflt_text; the slot is formatted just for the other
        // types.
        return fi.type == 5 ? quoted(rec.dflt_text.value_or(""))
                            : value_text(rec.dflt_value, fi.type, d.date_order);
    case 5: t = "unique"; break;
    case 6:
        t = reference_text(d, rec.dflt_field) + " (field " + std::to_string(rec.dflt_field) + ")";
        break;
    default: return "kind " + std::to_string(rec.dflt_kind);
    }
    const std::string offset = offset_text(rec.dflt_value, fi.type);
    return offset.empty() ? t : t + ", offset " + offset;
}

// Follows default_text but keeps the parts apart as members. An unknown kind is written as a bare
// number and, unlike in the text form, still gets its offset.
std::string default_json(const afa::record& rec, const dictionary_info& d) {
    const field_info& fi = info_of(d, static_cast<std::size_t>(rec.field));
    const uint8_t kind = rec.dflt_kind;
    std::string j = "{\"kind\": ";
    // The bound is the number of entries in kind_names, so the two have to change together.
    j += kind < 7 ? std::string("\"") + kind_names[kind] + "\"" : std::to_string(kind);
    if (kind == 0) return j + "}";
    if (kind == 4) {
        if (fi.type == 5) return j + ", \"text\": " + json_text(rec.dflt_text) + "}";
        return j +
               ", \"value\": " + json_string(value_text(rec.dflt_value, fi.type, d.date_order)) +
               "}";
    }
    if (kind == 2) j += ", \"name\": " + json_text(rec.dflt_name);
    if (kind == 6) {
        const field_info& t = info_of(d, static_cast<std::size_t>(rec.dflt_field));
        j += ", \"record\": " + json_record(d, t.rec) + ", \"field\": " + json_string(t.name) +
             ", \"number\": " + std::to_string(rec.dflt_field);
    }
    const std::string offset = offset_text(rec.dflt_value, fi.type);
    if (!offset.empty()) j += ", \"offset\": " + json_string(offset);
    return j + "}";
}

// Gives, for example, "cust.custno: field 2, long numeric, length 6".
std::string field_heading(const dictionary_info& d, std::size_t n) {
    const field_info& fi = info_of(d, n);
    return record_label(d, fi.rec) + "." + fi.name + ": field " + std::to_string(n) + ", " +
           type_name(fi.type) + ", length " + std::to_string(fi.len);
}

// Labels are padded to 8 characters, so texts start in the same column as long as no label is
// longer.
void line(std::string& out, const char* label, const std::string& text) {
    out += format("  %-8s ", label) + text + "\n";
}

// Indexes the list directly, so f must be a valid field number. The record number is asked for
// where the field is not nested under its record type.
std::string dictionary_field_json(const dictionary_info& d, std::size_t f, bool with_record) {
    const field_info& fi = d.fields[f];
    std::string j = "{\"number\": " + std::to_string(f);
    if (with_record) j += ", \"record\": " + std::to_string(fi.rec);
    return j + ", \"name\": " + json_string(fi.name) + ", \"type\": " + std::to_string(fi.type) +
           ", \"type_name\": " + json_string(type_name(fi.type)) +
           ", \"length\": " + std::to_string(fi.len) + "}";
}

} // namespace

// The result is indexed by field number, placeholder included, and is never empty: a dictionary
// without entries still gives one zero.
std::vector<int16_t> field_types(const dictionary_info& d) {
    std::vector<int16_t> types;
    for (const field_info& f : d.fields)
        types.push_back(f.type);
    if (types.empty()) types.push_back(0);
    return types;
}

std::string type_name(int16_t type) {
    static const char* const names[] = {"short numeric", "long numeric", "date", "amount",
                                        "string",        "large amount", "time", "float"};
    if (type >= 1 && type <= 8) return names[type - 1];
    if (type == 100) return "never matched";
    return "type " + std::to_string(type);
}

// The type decides how the slot is read: 1, 3 and 7 as 16 bits, 2 and 4 as 32 bits, 6 and 8 as a
// double. A string field has no number to show, so it and unknown types fall through to the raw
// bytes.
std::string value_text(const afa::slot& s, int16_t type, char date_order) {
    switch (type) {
    case 1: return std::to_string(afa::slot_i16(s));
    case 2: return std::to_string(afa::slot_i32(s));
    case 3: return date_text(afa::slot_i16(s), date_order);
    case 4: return hundredths_text(afa::slot_i32(s));
    case 6: return format("%.2f", afa::slot_double(s));
    case 7: return hhmm_text(afa::slot_i16(s), true);
    case 8: return shortest(afa::slot_double(s));
    default: return hex_bytes(s);
    }
}

std::string offset_text(const afa::slot& s, int16_t type) {
    // A zero offset gives an empty text, which callers take as a sign to leave the offset out.
    if (all_zero(s)) return "";
    switch (type) {
    case 1:
    // An offset to a date is a plain number and not a date, so type 3 joins type 1 here instead of
    // going through date_text.
    case 3: return with_sign(std::to_string(afa::slot_i16(s)));
    case 2: return with_sign(std::to_string(afa::slot_i32(s)));
    case 4: return with_sign(hundredths_text(afa::slot_i32(s)));
    // The + flag makes printf write the sign itself, so with_sign is not needed.
    case 6: return format("%+.2f", afa::slot_double(s));
    case 7: return with_sign(hhmm_text(afa::slot_i16(s), false));
    case 8: return with_sign(shortest(afa::slot_double(s)));
    default: return hex_bytes(s);
    }
}

std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        // A plain char may be signed; without the cast, bytes from 0x80 up could compare as
        // negative and print with extra hex digits.
        const auto u = static_cast<unsigned char>(c);
        if (c == '\'' || c == '\\')
            out += std::string("\\") + c;
        else if (u < 0x20 || u >= 0x7f)
            out += format("\\x%02x", u);
        else
            out += c;
    }
    return out + "'";
}

std::string json_string(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (u < 0x20 || u >= 0x7f)
                out += format("\\u%04x", u);
            else
                out += c;
        }
    }
    return out + "\"";
}

std::string dump_text(const afa::file& f, const dictionary_info& d) {
    std::string out = "compiled against " + std::to_string(f.field_count) + " fields and " +
                      std::to_string(f.record_count) + " record types; " +
                      std::to_string(f.records.size()) + " fields have attributes\n";
    for (const afa::record& rec : f.records) {
        const auto n = static_cast<std::size_t>(rec.field);
        const int16_t type = info_of(d, n).type;
        out += '\n';
        out += field_heading(d, n);
        out += '\n';
        line(out, "default", default_text(rec, d));
        // Stands between the default and the items because it negates the whole list.
        if (rec.negated) out += "  not\n";
        for (const afa::item& it : rec.items)
            line(out, "item", item_text(it, type, d.date_order));
        // Tests whether a message is there, not whether it has text: an empty one prints as a pair
        // of quotes.
        if (rec.help_msg) line(out, "HELP", quoted(*rec.help_msg));
        if (rec.fyi_msg) line(out, "FYI", quoted(*rec.fyi_msg));
        if (rec.error_msg) line(out, "ERROR", quoted(*rec.error_msg));
    }
    return out;
}

std::string dump_json(const afa::file& f, const dictionary_info& d) {
    std::string out = "{\n  \"field_count\": " + std::to_string(f.field_count) +
                      ",\n  \"record_count\": " + std::to_string(f.record_count) +
                      ",\n  \"fields\": [";
    // The separator goes before an entry and gains its comma after the first, so no comma trails
    // the last one.
    const char* sep = "\n";
    for (const afa::record& rec : f.records) {
        const auto n = static_cast<std::size_t>(rec.field);
        const field_info& fi = info_of(d, n);
        out += sep;
        sep = ",\n";
        out += "    {\n      \"number\": " + std::to_string(n) +
               ",\n      \"record\": " + json_record(d, fi.rec) +
               ",\n      \"name\": " + json_string(fi.name) +
               ",\n      \"type\": " + std::to_string(fi.type) +
               ",\n      \"type_name\": " + json_string(type_name(fi.type)) +
               ",\n      \"length\": " + std::to_string(fi.len) +
               ",\n      \"default\": " + default_json(rec, d) +
               ",\n      \"not\": " + (rec.negated ? "true" : "false") + ",\n      \"items\": [";
        const char* isep = "\n";
        for (const afa::item& it : rec.items) {
            out += isep + std::string("        ") + item_json(it, fi.type, d.date_order);
            isep = ",\n";
        }
        // An empty list closes on the same line as its opening bracket.
        out += rec.items.empty() ? "]" : "\n      ]";
        out += ",\n      \"help\": " + json_text(rec.help_msg) +
               ",\n      \"fyi\": " + json_text(rec.fyi_msg) +
               ",\n      \"error\": " + json_text(rec.error_msg) + "\n    }";
    }
    out += f.records.empty() ? "]\n}\n" : "\n  ]\n}\n";
    return out;
}

std::string dictionary_text(const dictionary_info& d) {
    // The placeholder is not counted. The test for an empty list keeps 0 - 1 from wrapping to a
    // huge size_t.
    const std::size_t records = d.records.empty() ? 0 : d.records.size() - 1;
    const std::size_t fields = d.fields.empty() ? 0 : d.fields.size() - 1;
    // No name is longer than the final width, so the padding computed in field_line cannot wrap
    // below zero.
    std::size_t width = 4;
    for (std::size_t f = 1; f <= fields; ++f)
        width = std::max(width, d.fields[f].name.size());
    auto field_line = [&](std::size_t f, const std::string& after) {
        const field_info& fi = d.fields[f];
        return format("  %5zu  ", f) + fi.name + std::string(width - fi.name.size(), ' ') +
               format("  %-14s %5d", type_name(fi.type).c_str(), fi.len) + after + "\n";
    };
    std::string out =
        std::to_string(records) + " record types, " + std::to_string(fields) + " fields\n";
    for (std::size_t r = 1; r <= records; ++r) {
        out += "\nrecord type " + std::to_string(r) + ": " + d.records[r] + "\n";
        for (std::size_t f = 1; f <= fields; ++f)
            if (static_cast<std::size_t>(d.fields[f].rec) == r) out += field_line(f, "");
    }
    // Together with the loop above this shows each field once: a field is either under a known
    // record type or here. The flag holds the heading back until there is something to put under
    // it.
    bool heading = false;
    for (std::size_t f = 1; f <= fields; ++f) {
        if (known_record(d, d.fields[f].rec)) continue;
        if (!heading) out += "\nfields of no record type\n";
        heading = true;
        out += field_line(f, "  (record " + std::to_string(d.fields[f].rec) + ")");
    }
    return out;
}

std::string dictionary_json(const dictionary_info& d) {
    const std::size_t records = d.records.empty() ? 0 : d.records.size() - 1;
    const std::size_t fields = d.fields.empty() ? 0 : d.fields.size() - 1;
    std::string out = "{\n  \"field_count\": " + std::to_string(fields) +
                      ",\n  \"record_count\": " + std::to_string(records) + ",\n  \"records\": [";
    for (std::size_t r = 1; r <= records; ++r) {
        out += r == 1 ? "\n" : ",\n";
        out += "    {\n      \"number\": " + std::to_string(r) +
               ",\n      \"name\": " + json_string(d.records[r]) + ",\n      \"fields\": [";
        bool any = false;
        for (std::size_t f = 1; f <= fields; ++f) {
            // A negative record number becomes huge in the cast and matches no r, which leaves the
            // field for other_fields.
            if (static_cast<std::size_t>(d.fields[f].rec) != r) continue;
            out += any ? ",\n" : "\n";
            out += "        " + dictionary_field_json(d, f, false);
            any = true;
        }
        out += any ? "\n      ]\n    }" : "]\n    }";
    }
    // With no record types the array is still open on its first line, so it closes there without a
    // line break.
    out += records == 0 ? "],\n  \"other_fields\": [" : "\n  ],\n  \"other_fields\": [";
    bool any = false;
    for (std::size_t f = 1; f <= fields; ++f) {
        if (known_record(d, d.fields[f].rec)) continue;
        out += any ? ",\n" : "\n";
        // These fields carry their record number, since no enclosing object gives it.
        out += "    " + dictionary_field_json(d, f, true);
        any = true;
    }
    out += any ? "\n  ]\n}\n" : "]\n}\n";
    return out;
}

} // namespace afaview
