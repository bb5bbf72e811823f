/*
 * Turns a decoded attribute file back into compiler source, or gives the first reason found why no
 * source can produce it. source_of hands the file and dictionary to a writer, which sorts the
 * records by their table entries and writes for each one a field statement and its messages, with
 * a record-type statement in front when the record type changes. Names are checked against lookups
 * built once from the dictionary, then names and texts go through spell, which adds the
 * backslashes. A refusal is stored with the current field, and false or an empty optional travels
 * back to run, which drops the text written so far.
 */
#include "tools/afasource.h"

#include "compiler/delimiter_sets.h"
#include "compiler/scan_state.h"
#include "support/white_space.h"
#include "support/pmatch.h"
#include "support/values.h"
#include "tools/source_values.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace afasource {

namespace {

using afaview::dictionary_info;
using afaview::field_info;

// The scanner's longest word or text.
constexpr std::size_t word_room = token_room - 1;
// Fields of this type are not entered in the field lookup, so a higher-numbered field of the same
// name and record type is found in their place.
constexpr int16_t never_matched = 100;

// How the scanner reads a word or a text: the characters that end it, and whether its first
// character comes from next_sig, which skips blanks and tabs and ends the word at a newline.
struct reading {
    const delimiter_set* delims;
    bool first_skips_blanks;
};

constexpr reading field_word{&delimiters::first_word, true};
constexpr reading record_word{&delimiters::record_name, true};
// The newline does not end a value field's default word.
constexpr reading value_default_word{&delimiters::value_default, true};
constexpr reading string_default_word{&delimiters::string_default, true};
// The text starts directly after the opening quote, so a leading blank belongs to it and needs no
// backslash on account of its position.
constexpr reading quoted_text{&delimiters::quoted, false};
constexpr reading help_text{&delimiters::line, true};

// A word or text as the source writes it, or why it cannot be written.
struct spelled {
    // Without a value when the word cannot be written. The reason in why is then a bare predicate,
    // such as "holds a newline", and the caller puts the subject in front.
    std::optional<std::string> text;
    std::string why;
};

// A backslash before each character that the scanner would take for a delimiter or an
// escape, and before a blank or tab that next_sig would skip in front of the word.
spelled spell(std::string_view t, reading how) {
    std::string out;
    for (std::size_t i = 0; i < t.size(); ++i) {
        const char c = t[i];
        const bool first = i == 0 && how.first_skips_blanks;
        if (c == '\0') return {std::nullopt, "holds a NUL byte"};
        if (c == '\x1a') return {std::nullopt, "holds byte 26 (Ctrl-Z), which ends a source"};
        if (c == '\n' && first) return {std::nullopt, "begins with a newline"};
        // A newline that would end the token is refused, not escaped. One that is no delimiter for
        // this reading is copied as it stands, which is why the test for a backslash leaves
        // newlines out.
        if (c == '\n' && how.delims->ends_token_as_read(c))
            return {std::nullopt, "holds a newline"};
        if (c == '\\' || (c != '\n' && how.delims->ends_token_as_read(c)) ||
            (first && (c == ' ' || c == '\t')))
            out += '\\';
        out += c;
    }
    return {out, {}};
}

std::string too_long(std::size_t n) {
    // The 255 is fixed text and has to be kept in step with word_room. Callers compare the length
    // before escaping, so the backslashes that spell adds do not count.
    return "is " + std::to_string(n) + " characters long, more than the 255 the scanner reads";
}

// A name for a message: control bytes, bytes from 0x7f and backslashes escaped.
std::string shown(std::string_view name) {
    std::string out;
    for (char c : name) {
        // Without the cast, a byte such as 0xe9 would be negative where char is signed and print
        // as \xffffffe9. As an unsigned value it prints as \xe9, and those four characters and the
        // NUL fit in b.
        const auto u = static_cast<unsigned char>(c);
        char b[8];
        if (c == '\\') {
            out += "\\\\";
        } else if (u < 0x20 || u >= 0x7f) {
            std::snprintf(b, sizeof b, "\\x%02x", u);
            out += b;
        } else {
            out += c;
        }
    }
    return out;
}

bool known_record(const dictionary_info& d, int16_t r) {
    // Slot 0 of the table stands for no record type: with a table of 4 slots, 1 to 3 are known,
    // while 0, 4 and negative numbers are not.
    return r >= 1 && static_cast<std::size_t>(r) < d.records.size();
}

std::string field_label(const dictionary_info& d, int16_t f) {
    // The field number must be a valid index. The record type is checked, because a label is also
    // needed for a field whose record type the dictionary lacks.
    const field_info& fi = d.fields[static_cast<std::size_t>(f)];
    const std::string record = known_record(d, fi.rec)
                                   ? shown(d.records[static_cast<std::size_t>(fi.rec)])
                                   : "(record " + std::to_string(fi.rec) + ")";
    return "field " + std::to_string(f) + " (" + record + "." + shown(fi.name) + ")";
}

// Indexes without a check, so the record type must already have passed known_record, as it has at
// each call here.
std::string record_label(const dictionary_info& d, int16_t r) {
    return "record type " + std::to_string(r) + " (" +
           shown(d.records[static_cast<std::size_t>(r)]) + ")";
}

// What the dictionary's lookups find: the first record type of each name, and in each record
// type the first field of each name, fields of type 100 passed over. Built once, so that the
// checks of every field cost no more than a look-up each.
class lookups {
  public:
    explicit lookups(const dictionary_info& d) : dict(d) {
        // Runs from the highest number down, so that a lower one overwrites it: if record types 2
        // and 5 share a name, 5 is entered first and 2 replaces it. The same holds for the fields
        // below.
        for (std::size_t r = d.records.size(); r-- > 1;)
            records_[d.records[r]] = static_cast<int16_t>(r);
        for (std::size_t f = d.fields.size(); f-- > 1;)
            if (d.fields[f].type != never_matched)
                fields_[{d.fields[f].rec, d.fields[f].name}] = static_cast<int16_t>(f);
    }
    // Held by reference, so the dictionary must outlive this object.
    const dictionary_info& dict;

    // Asked only for names of known record types, all of which the constructor entered, so at()
    // finds them.
    int16_t record(const std::string& name) const { return records_.at(name); }
    int16_t field(int16_t rec, const std::string& name) const { return fields_.at({rec, name}); }

  private:
    std::unordered_map<std::string, int16_t> records_;
    // Keyed by record type and name together, so equal names in different record types do not
    // clash. The standard library has no hash for a pair, hence the ordered map.
    std::map<std::pair<int16_t, std::string>, int16_t> fields_;
};

// Why a record-type statement cannot reach record type r, after "record type r (name) ";
// nothing when it can. The lookup gives the first record type of a name, and never one of
// 256 characters or more.
std::optional<std::string> record_problem(const lookups& look, int16_t r) {
    // The record type must have passed known_record, since it is used as an index here.
    const std::string& name = look.dict.records[static_cast<std::size_t>(r)];
    if (name.empty()) return "has an empty name";
    if (name.size() > word_room) return "has a name that " + too_long(name.size());
    if (const int16_t first = look.record(name); first != r)
        return "has the same name as record type " + std::to_string(first) +
               ", which the lookup finds first";
    return std::nullopt;
}

// Why no word reaches field f through the lookup in its own record type, after "field f";
// nothing when a word can.
std::optional<std::string> field_problem(const lookups& look, int16_t f) {
    const field_info& fi = look.dict.fields[static_cast<std::size_t>(f)];
    if (!known_record(look.dict, fi.rec))
        return "belongs to record type " + std::to_string(fi.rec) +
               ", which the dictionary does not have";
    if (fi.name.empty()) return "has an empty name";
    // If fields 3 and 7 of one record type share a name, field 3 passes and field 7 is refused:
    // any word with that name would reach field 3.
    if (const int16_t first = look.field(fi.rec, fi.name); first != f)
        return "has the same name as field " + std::to_string(first) +
               " of its record type, which the lookup finds first";
    return std::nullopt;
}

// What parse_default would take a bare word for instead of a field of the current record.
std::optional<std::string> bare_word_problem(const std::string& n, reading how) {
    if (n == "today" || n == "hour" || n == "unique") return "is the keyword " + n;
    if (n[0] == '$') return "begins with $ and reads as a '$' name";
    // Both tests have to hold, so a name without a '.' is not taken for a qualified one.
    if (pmatch(n.c_str(), "[A-Za-z]*.*") && std::strchr(n.c_str(), '.'))
        return "reads as record.field";
    // The address of the delimiter set tells which kind of default is read; a leading quote rules
    // out the bare word only in a string field's default.
    if (n[0] == '\'' && how.delims == &delimiters::string_default)
        return "begins with a quote and reads as a quoted default";
    return std::nullopt;
}

// The word of a field-reference default that finds field target from a field of record type
// rec: the bare name when the lookup in rec finds that very field and parse_default takes the
// word for no keyword, '$' name or record.field; otherwise the name qualified with the name
// of its record type.
spelled reference_word(const lookups& look, int16_t target, int16_t rec, reading how) {
    const dictionary_info& d = look.dict;
    if (auto p = field_problem(look, target)) return {std::nullopt, "it " + *p};
    const field_info& t = d.fields[static_cast<std::size_t>(target)];
    // Keeps the reason why the bare name fails, so that the final message can give it beside the
    // reason for the qualified one. A field named today in record type item fails here and is
    // written as item.today.
    std::string bare;
    if (t.rec != rec) {
        bare = "belongs to another record type";
    } else if (auto p = bare_word_problem(t.name, how)) {
        bare = "its name " + *p;
    } else {
        spelled s = spell(t.name, how);
        if (s.text) return s;
        // A failure here still leaves the qualified word: a name that begins with a newline cannot
        // stand bare, but behind "item." the newline is no longer first and passes in a value
        // field's default.
        bare = "its name " + s.why;
    }
    const std::string& record = d.records[static_cast<std::size_t>(t.rec)];
    const std::string word = record + "." + t.name;
    std::string qualified;
    if (auto p = record_problem(look, t.rec)) {
        qualified = "its " + record_label(d, t.rec) + " " + *p;
    } else if (record.find('.') != std::string::npos) {
        // The '.' separates record type from field, so a record type a.b with a field c would give
        // a.b.c, where the first '.' is not the separator.
        qualified = "the name of its record type holds a '.'";
    } else if (!pmatch(word.c_str(), "[A-Za-z]*.*")) {
        qualified = "the name of its record type does not begin with a letter";
    } else if (word.size() > word_room) {
        qualified = "the word " + too_long(word.size());
    } else {
        spelled s = spell(word, how);
        if (s.text) return s;
        qualified = "the word " + s.why;
    }
    return {std::nullopt, "it " + bare + ", and qualified, " + qualified};
}

std::string byte_name(char c) {
    // Called only for a character that is_white_space accepts, so the default case is left for the
    // carriage return.
    switch (c) {
    case ' ': return "a blank";
    case '\t': return "a tab";
    case '\n': return "a newline";
    case '\v': return "a vertical tab";
    case '\f': return "a form feed";
    default: return "a carriage return";
    }
}

// Writes the statements of one field at a time; the first field no source can write ends it.
class writer {
  public:
    writer(const afa::file& f, const dictionary_info& d) : file_(f), dict_(d), look_(d) {}

    outcome run() {
        std::vector<const afa::record*> order;
        for (const afa::record& r : file_.records)
            order.push_back(&r);
        // Statements follow the order of the table entries of their fields, not that of the
        // decoded records. Records with equal entries keep their decoded order.
        std::stable_sort(order.begin(), order.end(),
                         [&](const afa::record* a, const afa::record* b) {
                             return file_.table[static_cast<std::size_t>(a->field)] <
                                    file_.table[static_cast<std::size_t>(b->field)];
                         });
        std::string text;
        // Matches no known record type, so the first known one gets its statement. A field with
        // record type 0 skips that statement, but field_problem in field_statement then refuses
        // it.
        int16_t current = 0;
        for (const afa::record* r : order) {
            // Must be set before any statement is tried, because refuse() files its reason under
            // this field.
            field_ = r->field;
            const int16_t rec = info(field_).rec;
            // The order of the calls is the order in the source: the record type, the field, then
            // the messages that belong to the field. The first false stops the rest.
            if ((rec != current && !record_type_statement(rec, text)) ||
                !field_statement(*r, text) || !message_statements(*r, text))
                return {"", refused_};
            current = rec;
        }
        // Line ends are converted once, over the finished text, so the other methods write a plain
        // '\n'. A newline inside a quoted text gets its '\r' here too.
        std::string dos;
        for (char c : text) {
            if (c == '\n') dos += '\r';
            dos += c;
        }
        return {dos, std::nullopt};
    }

  private:
    const afa::file& file_;
    const dictionary_info& dict_;
    const lookups look_;
    int16_t field_ = 0;
    std::optional<refusal> refused_;

    const field_info& info(int16_t f) const { return dict_.fields[static_cast<std::size_t>(f)]; }

    // Returns false in every case, so that a method can record the reason and leave in one
    // statement.
    bool refuse(enum cause c, std::string why) {
        refused_ = refusal{field_, c, std::move(why)};
        return false;
    }

    bool record_type_statement(int16_t rec, std::string& out) {
        if (!known_record(dict_, rec))
            return refuse(cause::name, "it belongs to record type " + std::to_string(rec) +
                                           ", which the dictionary does not have");
        if (auto p = record_problem(look_, rec))
            return refuse(cause::name, "its " + record_label(dict_, rec) + " " + *p);
        spelled s = spell(dict_.records[static_cast<std::size_t>(rec)], record_word);
        if (!s.text)
            return refuse(cause::name, "the name of its " + record_label(dict_, rec) + " " + s.why);
        out += "record-type " + *s.text + "\n";
        return true;
    }

    bool field_statement(const afa::record& r, std::string& out) {
        const field_info& fi = info(r.field);
        if (auto p = field_problem(look_, r.field)) return refuse(cause::name, "it " + *p);
        if (fi.name == "record-type")
            return refuse(cause::name,
                          "it is named record-type, which always begins a record-type statement");
        spelled name = spell(fi.name, field_word);
        if (!name.text) return refuse(cause::name, "its name " + name.why);
        std::string line = *name.text + ":";
        // The field type decides the syntax: string fields take quoted texts, all others take
        // values, ranges and comparisons.
        const bool ok = fi.type == type_string ? string_clauses(r, line) : value_clauses(r, line);
        if (!ok) return false;
        out += line + "\n";
        return true;
    }

    // The word of a '$' name or field-reference default.
    std::optional<std::string> default_word(const afa::record& r, reading how) {
        if (r.dflt_kind == 2) {
            // The '$' is not part of the stored name but counts towards the length, so a name that
            // exactly fills word_room is one character too long.
            const std::string word = "$" + r.dflt_name.value_or("");
            spelled s = word.size() > word_room ? spelled{std::nullopt, too_long(word.size())}
                                                : spell(word, how);
            if (!s.text) refuse(cause::text, "its '$' default " + s.why);
            return s.text;
        }
        const field_info& fi = info(r.field);
        const field_info& target = info(r.dflt_field);
        // Equal lengths pass; a target of length 10 for a field of length 8 is refused, before any
        // attempt to find a word for it.
        if (target.len > fi.len) {
            refuse(cause::damage, "its default is " + field_label(dict_, r.dflt_field) +
                                      ", which is longer than the field itself (" +
                                      std::to_string(target.len) + " > " + std::to_string(fi.len) +
                                      ")");
            return std::nullopt;
        }
        spelled s = reference_word(look_, r.dflt_field, fi.rec, how);
        if (!s.text)
            refuse(cause::name, "its default, " + field_label(dict_, r.dflt_field) +
                                    ", cannot be named: " + s.why);
        return s.text;
    }

    bool value_clauses(const afa::record& r, std::string& line) {
        const int16_t type = info(r.field).type;
        if (r.dflt_kind != 0) {
            std::string inside;
            if (r.dflt_kind == 4) {
                written w = literal_default(r.dflt_value, type, dict_.date_order);
                if (!w.text) return refuse(cause::value, "its default " + w.why);
                inside = *w.text;
            } else {
                // Indexed by the default's kind. Only 1, 3 and 5 may get here; 0, 2, 4 and 6 are
                // handled by the branches around it.
                static const char* const keywords[] = {"", "today", "", "hour", "", "unique"};
                if (r.dflt_kind == 2 || r.dflt_kind == 6) {
                    auto word = default_word(r, value_default_word);
                    if (!word) return false;
                    inside = *word;
                } else {
                    inside = keywords[r.dflt_kind];
                }
                // For every kind but the literal one, dflt_value holds an offset to the default
                // and not the default itself.
                written o = offset_clause(r.dflt_value, type);
                if (!o.text) return refuse(cause::value, "the offset of its default " + o.why);
                inside += *o.text;
            }
            line += " (" + inside + ")";
        }
        if (r.negated) line += " not";
        // The first item follows a blank and later ones a comma. A negated field qty with the
        // default 1, the item 3 and the range 5 to 9 gives "qty: (1) not 3, 5 - 9".
        const char* sep = " ";
        for (std::size_t i = 0; i < r.items.size(); ++i) {
            const afa::item& it = r.items[i];
            auto value = [&](const afa::slot& s) {
                written w = item_value(s, type, dict_.date_order);
                if (!w.text) refuse(cause::value, "item " + std::to_string(i + 1) + " " + w.why);
                return w.text;
            };
            // Each kind of item uses the high slot, and only a range uses the low one as well. The
            // lambda has already recorded the refusal when it returns nothing.
            const auto high = value(it.high);
            if (!high) return false;
            std::string item;
            switch (it.kind) {
            case '=': item = *high; break;
            case '-': {
                const auto low = value(it.low);
                if (!low) return false;
                item = *low + " - " + *high;
                break;
            }
            // Two-character operators are stored as the sum of their character codes: 60 + 61 =
            // 121 for <= and 62 + 61 = 123 for >=. The remaining kinds are the operator character
            // itself.
            case '<' + '=': item = "<= " + *high; break;
            case '>' + '=': item = ">= " + *high; break;
            default: item = std::string(1, static_cast<char>(it.kind)) + " " + *high; break;
            }
            line += sep + item;
            sep = ", ";
        }
        return true;
    }

    bool string_clauses(const afa::record& r, std::string& line) {
        if (r.dflt_kind == 4) {
            // A missing text counts as empty and is written as two quotes with nothing between
            // them.
            auto text = quoted(r.dflt_text.value_or(""), "its default text");
            if (!text) return false;
            line += " (" + *text + ")";
        } else if (r.dflt_kind != 0) {
            auto word = default_word(r, string_default_word);
            if (!word) return false;
            line += " (" + *word + ")";
        }
        if (r.negated) line += " not";
        const char* sep = " ";
        for (std::size_t i = 0; i < r.items.size(); ++i) {
            auto text =
                quoted(r.items[i].text.value_or(""), "the text of item " + std::to_string(i + 1));
            if (!text) return false;
            line += sep + *text;
            sep = ", ";
        }
        return true;
    }

    std::optional<std::string> quoted(const std::string& t, const std::string& what) {
        spelled s = t.size() > word_room ? spelled{std::nullopt, too_long(t.size())}
                                         : spell(t, quoted_text);
        if (!s.text) {
            refuse(cause::text, what + " " + s.why);
            return std::nullopt;
        }
        return "'" + *s.text + "'";
    }

    bool message_statements(const afa::record& r, std::string& out) {
        struct message {
            uint32_t address;
            const char* keyword;
            const std::optional<std::string>* text;
        };
        std::vector<message> messages;
        // A zero address means that the field has no such message; a message that is present but
        // empty is still written, except for HELP.
        if (r.error_ptr) messages.push_back({r.error_ptr, "ERROR", &r.error_msg});
        if (r.fyi_ptr) messages.push_back({r.fyi_ptr, "FYI", &r.fyi_msg});
        if (r.help_ptr) messages.push_back({r.help_ptr, "HELP", &r.help_msg});
        // The statements follow the addresses of the texts in the file. Equal addresses keep the
        // order ERROR, FYI, HELP.
        std::stable_sort(messages.begin(), messages.end(),
                         [](const message& a, const message& b) { return a.address < b.address; });
        for (const message& m : messages) {
            const std::string& t = m.text->value_or("");
            const std::string what = std::string("its ") + m.keyword + " text";
            if (std::strcmp(m.keyword, "HELP") != 0) {
                auto text = quoted(t, what);
                if (!text) return false;
                out += std::string(m.keyword) + " = " + *text + "\n";
                continue;
            }
            if (t.empty()) return refuse(cause::text, what + " is empty");
            // A text of a single character is let through: spell writes a lone blank or tab with a
            // backslash and refuses a lone newline.
            if (t.size() > 1 && is_white_space(t.back()))
                return refuse(cause::text, what + " ends in " + byte_name(t.back()) +
                                               ", which the HELP reader drops");
            if (t.size() > word_room) return refuse(cause::text, what + " " + too_long(t.size()));
            spelled s = spell(t, help_text);
            if (!s.text) return refuse(cause::text, what + " " + s.why);
            out += "HELP = " + *s.text + "\n";
        }
        return true;
    }
};

} // namespace

outcome source_of(const afa::file& f, const dictionary_info& d) {
    // The writer keeps references to both arguments, which is sound because it ends with this call
    // and the outcome holds its own strings.
    return writer(f, d).run();
}

std::string describe(const refusal& r, const dictionary_info& d) {
    return field_label(d, r.field) + ": " + r.reason;
}

} // namespace afasource
