/*
 * Turns the bytes of a compiled attribute file into a file value, or stops at the first problem
 * and gives its offset. decode checks the header against the dictionary and the length, loads the
 * table, then moves two cursors: one through the records and items, one through the NUL-ended
 * texts behind the table. A checker judges a record or item before its bytes are copied out, and
 * both use one reader, whose fail fills in the caller's problem. The reader has no bounds checks,
 * so decode must prove that a piece lies inside the bytes before reading it.
 */
#include "tools/afadecode.h"

#include <bit>
#include <cstdio>
#include <cstring>

namespace afa {

namespace {

// Record layout: kind at 0, pad 1, value slot 2 to 9, "not" flag 10, pad 11, ranges 12, default
// field 16, then the ERROR, '$' name, FYI and HELP pointers at 18, 22, 26 and 30. Those pointers
// are not 4-byte aligned, so a plain struct laid over the bytes would not match.
constexpr std::size_t record_bytes = 34;
// Item layout: kind at 0, pad 1, low slot 2 to 9, high slot 10 to 17, link at 18.
constexpr std::size_t item_bytes = 22;

struct reader {
    std::string_view bytes;
    problem* why;
    bool failed = false;

    uint8_t u8(std::size_t at) const { return static_cast<uint8_t>(bytes[at]); }
    uint16_t u16(std::size_t at) const { return static_cast<uint16_t>(u8(at) | u8(at + 1) << 8); }
    uint32_t u32(std::size_t at) const {
        return static_cast<uint32_t>(u16(at)) | static_cast<uint32_t>(u16(at + 2)) << 16;
    }
    slot slot_at(std::size_t at) const {
        slot s;
        std::memcpy(s.data(), bytes.data() + at, s.size());
        return s;
    }
    // Returns false so that a check can report and give up in one return statement. With a null
    // why the details are dropped, but the caller still sees the failure.
    bool fail(std::size_t offset, std::string what) {
        if (why) *why = {offset, std::move(what)};
        failed = true;
        return false;
    }
};

std::string hex(uint32_t v, int digits = 8) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%0*x", digits, v);
    return b;
}

std::string byte_hex(uint8_t v) {
    char b[8];
    std::snprintf(b, sizeof b, "0x%02x", v);
    return b;
}

// How many leading bytes of a value slot the type's binary form fills; the rest stay zero.
std::size_t slot_width(int16_t type) {
    // Width 0 makes zero_from demand eight zero bytes; width 8 leaves it nothing to check. Type 5
    // also gets 0, but its text pointers go through text_slot instead.
    switch (type) {
    case 1:
    case 3:
    case 7: return 2;
    case 2:
    case 4: return 4;
    case 6:
    case 8: return 8;
    default: return 0;
    }
}

bool numeric_type(int16_t type) {
    return type >= 1 && type <= 8 && type != 5;
}

std::string field_label(std::size_t n) {
    return "field " + std::to_string(n);
}

const char* kind_word(uint8_t kind) {
    static const char* const words[] = {"none",    "today",  "'$' name",       "hour",
                                        "literal", "unique", "field reference"};
    return kind < 7 ? words[kind] : "unknown";
}

// The checks of one record and its items, each failing at the byte it is about.
struct checker {
    reader& r;
    const std::vector<int16_t>& types;

    // at is the start of the slot and from an index inside it. The reported offset is that of the
    // first non-zero byte, at + i.
    bool zero_from(std::size_t at, std::size_t from, const std::string& what) {
        for (std::size_t i = from; i < 8; ++i)
            if (r.u8(at + i) != 0)
                return r.fail(at + i, what + ": byte " + std::to_string(i) + " of the value is " +
                                          byte_hex(r.u8(at + i)) + "; expected 0");
        return true;
    }
    // A value slot holding a text pointer: non-zero in its first four bytes, then zeros.
    bool text_slot(std::size_t at, const std::string& what) {
        // The pointer is only compared with 0 and is not followed; decode finds the text by its
        // position.
        if (r.u32(at) == 0) return r.fail(at, what + ": the text pointer is 0; expected non-zero");
        return zero_from(at, 4, what);
    }
    bool pad(std::size_t at, const std::string& what) {
        if (r.u8(at) == 0) return true;
        return r.fail(at, "the pad byte " + what + " is " + byte_hex(r.u8(at)) + "; expected 0");
    }

    // Needs all 34 bytes at at inside the record section, and n of at least 1. Each check returns
    // at once, so when several things are wrong the order of the checks decides which offset is
    // reported.
    bool record(std::size_t at, std::size_t n) {
        const int16_t type = types[n];
        const std::string f = field_label(n);
        const uint8_t kind = r.u8(at);
        if (!pad(at + 1, "after the default kind of " + f)) return false;
        if (kind > 6)
            return r.fail(at,
                          f + " has default kind " + std::to_string(kind) + "; expected 0 to 6");
        // Kinds 0, 2 and 6 have no row: 0 and 2 are not tied to a type here, and 6 is compared
        // with its source field's type below.
        const struct {
            uint8_t kind;
            bool fits;
            const char* expected;
        } kind_rules[] = {{1, type == 3, "a date field"},
                          {3, type == 7, "a time field"},
                          {5, type == 2, "a long numeric field"},
                          {4, type >= 1 && type <= 8, "a field of type 1 to 8"}};
        for (const auto& rule : kind_rules)
            if (kind == rule.kind && !rule.fits)
                return r.fail(at, f + " of type " + std::to_string(type) + " has the " +
                                      kind_word(kind) + " default; expected only on " +
                                      rule.expected);
        const uint8_t negated = r.u8(at + 10);
        if (negated > 1)
            return r.fail(at + 10,
                          f + " has the \"not\" flag " + byte_hex(negated) + "; expected 0 or 1");
        if (!pad(at + 11, "after the \"not\" flag of " + f)) return false;
        // Signed, so 0xffff reads as -1 and fails the lower bound before it can index types.
        const int16_t target = static_cast<int16_t>(r.u16(at + 16));
        const std::size_t fields = types.size() - 1;
        if (kind == 6) {
            if (target < 1 || static_cast<std::size_t>(target) > fields)
                return r.fail(at + 16, f + " takes its default from field " +
                                           std::to_string(target) + "; expected 1 to " +
                                           std::to_string(fields));
            if (types[static_cast<std::size_t>(target)] != type)
                return r.fail(at + 16, f + " of type " + std::to_string(type) +
                                           " takes its default from field " +
                                           std::to_string(target) + " of type " +
                                           std::to_string(types[static_cast<std::size_t>(target)]) +
                                           "; expected the same type");
        } else if (target != 0) {
            return r.fail(at + 16, f + " without a field reference default names field " +
                                       std::to_string(target) + "; expected 0");
        }
        // Kind and pointer must agree both ways. A pointer beside another kind would stay in the
        // record while decode reads no text for it.
        if ((kind == 2) != (r.u32(at + 22) != 0))
            return r.fail(at + 22, f + " has the " + kind_word(kind) +
                                       " default and a '$' name pointer of " + hex(r.u32(at + 22)) +
                                       "; expected " + (kind == 2 ? "non-zero" : "0"));
        return default_value(at + 2, kind, type, f);
    }

    bool default_value(std::size_t at, uint8_t kind, int16_t type, const std::string& f) {
        const std::string what = "the default value of " + f;
        if (type == 5) return kind == 4 ? text_slot(at, what) : zero_from(at, 0, what);
        if (kind == 0 && numeric_type(type)) {
            // No default clause: the slot holds the zero value of the type.
            const bool date = type == 3;
            // The null date is stored as 00 80, which slot_i16 reads as -32768. An all-zero date
            // slot is therefore refused, while the other numeric types require one.
            if (date && (r.u8(at) != 0x00 || r.u8(at + 1) != 0x80))
                return r.fail(at, what + " without a default is " + hex(r.u16(at), 4) +
                                      "; expected the null date 0x8000");
            return zero_from(at, date ? 2 : 0, what + " without a default");
        }
        // Bytes within the type's width are not judged, just those beyond it. A type outside 1 to
        // 8 has width 0, so its whole slot must be zero.
        return zero_from(at, slot_width(type), what);
    }

    bool item(std::size_t at, std::size_t n, std::size_t index) {
        const int16_t type = types[n];
        const std::string what = "item " + std::to_string(index) + " of " + field_label(n);
        const uint8_t kind = r.u8(at);
        if (!pad(at + 1, "after the kind of " + what)) return false;
        const bool value_kind = kind == '=' || kind == '-' || kind == '<' || kind == '>' ||
                                kind == 0x79 || kind == 0x7B;
        // These checks leave two combinations, 's' on a string or a value kind on a numeric field,
        // so testing for 's' further down amounts to testing for type 5.
        if (type == 5 && kind != 's')
            return r.fail(at, what + " has kind " + byte_hex(kind) +
                                  "; expected 's' (0x73), an accepted text of a string field");
        if (numeric_type(type) && !value_kind)
            return r.fail(at, what + " has kind " + byte_hex(kind) +
                                  "; expected one of = - < > <= >= (0x3d 0x2d 0x3c 0x3e 0x79 "
                                  "0x7b)");
        if (!numeric_type(type) && type != 5)
            return r.fail(at, what + ": a field of type " + std::to_string(type) +
                                  " has no accepted values");
        // Only a range uses the low slot. For '-' on a two-byte type, bytes 2 to 7 must be 0; for
        // the other kinds, 's' included, all eight must be.
        if (!zero_from(at + 2, kind == '-' ? slot_width(type) : 0, "the low value of " + what))
            return false;
        if (kind == 's') return text_slot(at + 10, "the text of " + what);
        return zero_from(at + 10, slot_width(type), "the value of " + what);
    }
};

} // namespace

// The cast restores the sign: fd ff is 0xfffd, which gives -3.
int16_t slot_i16(const slot& s) {
    return static_cast<int16_t>(s[0] | s[1] << 8);
}
uint32_t slot_u32(const slot& s) {
    return static_cast<uint32_t>(s[0]) | static_cast<uint32_t>(s[1]) << 8 |
           static_cast<uint32_t>(s[2]) << 16 | static_cast<uint32_t>(s[3]) << 24;
}
int32_t slot_i32(const slot& s) {
    return static_cast<int32_t>(slot_u32(s));
}
double slot_double(const slot& s) {
    uint64_t v = 0;
    // Byte 7 goes in first and is shifted highest; the finished bits are then reinterpreted, not
    // converted.
    for (int i = 7; i >= 0; --i)
        v = v << 8 | s[static_cast<std::size_t>(i)];
    return std::bit_cast<double>(v);
}

std::optional<file> decode(std::string_view bytes, const std::vector<int16_t>& field_types,
                           int16_t record_count, problem* why) {
    reader r{bytes, why};
    file f{};
    // Has to precede the header reads, which would run past a shorter input.
    if (bytes.size() < 8) {
        r.fail(bytes.size(), "the file ends inside its 8-byte header");
        return std::nullopt;
    }
    f.total = r.u16(0);
    f.fixed = r.u16(2);
    f.field_count = r.u16(4);
    f.record_count = r.u16(6);
    // Entry 0 is not a field. The empty case is split off because size() - 1 would wrap around.
    const std::size_t fields = field_types.empty() ? 0 : field_types.size() - 1;
    if (f.field_count != fields) {
        r.fail(4, "compiled against " + std::to_string(f.field_count) +
                      " fields; the dictionary has " + std::to_string(fields));
        return std::nullopt;
    }
    if (f.record_count != static_cast<uint16_t>(record_count)) {
        r.fail(6, "compiled against " + std::to_string(f.record_count) +
                      " record types; the dictionary has " + std::to_string(record_count));
        return std::nullopt;
    }
    // total leaves out the header: 190 there means a file of 198 bytes.
    const std::size_t size = 8 + std::size_t{f.total};
    if (bytes.size() < size) {
        r.fail(bytes.size(), "the file ends here; its header gives " + std::to_string(f.total) +
                                 " bytes after the 8-byte header, " + std::to_string(size) +
                                 " in all");
        return std::nullopt;
    }
    if (bytes.size() > size) {
        r.fail(size, std::to_string(bytes.size() - size) + " bytes follow the " +
                         std::to_string(size) + " bytes that the header gives");
        return std::nullopt;
    }
    const std::size_t table_at = 8 + std::size_t{f.fixed};
    const std::size_t text_at = table_at + 4 * (fields + 1);
    if (text_at > bytes.size()) {
        r.fail(2, "the record section of " + std::to_string(f.fixed) + " bytes and the table of " +
                      std::to_string(4 * (fields + 1)) + " bytes do not fit the file");
        return std::nullopt;
    }
    for (std::size_t n = 0; n <= fields; ++n)
        f.table.push_back(r.u32(table_at + 4 * n));
    if (f.table[0] != 0) {
        r.fail(table_at, "table slot 0 is " + hex(f.table[0]) + "; expected 0");
        return std::nullopt;
    }
    // Done before the records, so a field of type 100 is reported at its table slot and its record
    // is not looked at.
    for (std::size_t n = 1; n <= fields; ++n)
        if (f.table[n] != 0 && field_types[n] == 100) {
            r.fail(table_at + 4 * n, "table slot " + std::to_string(n) + " is " + hex(f.table[n]) +
                                         "; expected 0, a field of type 100 is never named");
            return std::nullopt;
        }

    checker check{r, field_types};
    // Both cursors only move forward, and each must end exactly at the end of its section.
    std::size_t at = 8, text = text_at;
    // Takes the bytes up to the next NUL and steps past it. An empty text sets out to an empty
    // string, which differs from leaving it unset. With no bytes left, find gives npos as well, so
    // an absent text is reported like an unended one.
    auto next_text = [&](std::optional<std::string>& out, const char* what) {
        std::size_t end = bytes.find('\0', text);
        if (end == std::string_view::npos) {
            r.fail(text,
                   std::string("the ") + what + " text has no NUL before the end of the file");
            return false;
        }
        out = std::string(bytes.substr(text, end - text));
        text = end + 1;
        return true;
    };
    // A record carries no field number: a non-zero slot n says that the next record in the section
    // is field n's.
    for (std::size_t n = 1; n <= fields; ++n) {
        if (f.table[n] == 0) continue;
        if (at + record_bytes > table_at) {
            r.fail(at, "the record of field " + std::to_string(n) +
                           " does not fit the record section, which ends at " +
                           std::to_string(table_at));
            return std::nullopt;
        }
        record rec{};
        if (!check.record(at, n)) return std::nullopt;
        rec.field = static_cast<int16_t>(n);
        rec.dflt_kind = r.u8(at);
        rec.dflt_value = r.slot_at(at + 2);
        rec.negated = r.u8(at + 10);
        rec.ranges = r.u32(at + 12);
        rec.dflt_field = static_cast<int16_t>(r.u16(at + 16));
        rec.error_ptr = r.u32(at + 18);
        rec.name_ptr = r.u32(at + 22);
        rec.fyi_ptr = r.u32(at + 26);
        rec.help_ptr = r.u32(at + 30);
        at += record_bytes;
        // A non-zero link says that another item follows directly; its value is not followed. A
        // chain without a 0 link still ends, because at grows by 22 each round until an item no
        // longer fits.
        for (uint32_t link = rec.ranges; link != 0;) {
            if (at + item_bytes > table_at) {
                r.fail(at, "item " + std::to_string(rec.items.size() + 1) + " of field " +
                               std::to_string(n) +
                               " does not fit the record section, which ends at " +
                               std::to_string(table_at));
                return std::nullopt;
            }
            if (!check.item(at, n, rec.items.size() + 1)) return std::nullopt;
            item it{r.u8(at), r.slot_at(at + 2), r.slot_at(at + 10), r.u32(at + 18), {}};
            link = it.next;
            at += item_bytes;
            rec.items.push_back(it);
        }
        f.records.push_back(std::move(rec));
    }
    // With an all-zero table, at is still 8 here, so fixed must be 0.
    if (at != table_at) {
        r.fail(at, "the records end here, but the header gives a record section up to " +
                       std::to_string(table_at));
        return std::nullopt;
    }
    // The order of these calls is part of the format: for each record the accepted texts, '$'
    // name, default, ERROR, FYI, HELP. Swapping two would still decode, but put the texts in the
    // wrong members.
    for (record& rec : f.records) {
        for (item& it : rec.items)
            if (it.kind == 's' && slot_u32(it.high) != 0 && !next_text(it.text, "accepted"))
                return std::nullopt;
        if (rec.dflt_kind == 2 && rec.name_ptr && !next_text(rec.dflt_name, "'$' name"))
            return std::nullopt;
        // A literal default of a numeric field sits in the slot itself and has no text, hence the
        // test for type 5.
        if (field_types[static_cast<std::size_t>(rec.field)] == 5 && rec.dflt_kind == 4 &&
            slot_u32(rec.dflt_value) && !next_text(rec.dflt_text, "default"))
            return std::nullopt;
        if (rec.error_ptr && !next_text(rec.error_msg, "ERROR")) return std::nullopt;
        if (rec.fyi_ptr && !next_text(rec.fyi_msg, "FYI")) return std::nullopt;
        if (rec.help_ptr && !next_text(rec.help_msg, "HELP")) return std::nullopt;
    }
    if (text != bytes.size()) {
        r.fail(text, std::to_string(bytes.size() - text) + " bytes follow the last text");
        return std::nullopt;
    }
    return f;
}

} // namespace afa
