#include "tools/afadecode.h"

#include <bit>
#include <cstdio>
#include <cstring>

namespace afa {

namespace {

constexpr std::size_t record_bytes = 34;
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
    bool fail(std::size_t offset, std::string what) {
        if (why) *why = {offset, std::move(what)};
        failed = true;
        return false;
    }
};

std::string hex(uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%08x", v);
    return b;
}

} // namespace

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
    for (int i = 7; i >= 0; --i)
        v = v << 8 | s[static_cast<std::size_t>(i)];
    return std::bit_cast<double>(v);
}

std::optional<file> decode(std::string_view bytes, const std::vector<int16_t>& field_types,
                           int16_t record_count, problem* why) {
    reader r{bytes, why};
    file f{};
    if (bytes.size() < 8) {
        r.fail(bytes.size(), "the file ends inside its 8-byte header");
        return std::nullopt;
    }
    f.total = r.u16(0);
    f.fixed = r.u16(2);
    f.field_count = r.u16(4);
    f.record_count = r.u16(6);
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
    if (bytes.size() - 8 != f.total) {
        r.fail(0, "the header gives " + std::to_string(f.total) + " bytes after it; the file has " +
                      std::to_string(bytes.size() - 8));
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

    std::size_t at = 8, text = text_at;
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
    for (std::size_t n = 1; n <= fields; ++n) {
        if (f.table[n] == 0) continue;
        if (at + record_bytes > table_at) {
            r.fail(at, "the record of field " + std::to_string(n) +
                           " does not fit the record section, which ends at " +
                           std::to_string(table_at));
            return std::nullopt;
        }
        record rec{};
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
        for (uint32_t link = rec.ranges; link != 0;) {
            if (at + item_bytes > table_at) {
                r.fail(at, "an item of field " + std::to_string(n) +
                               " does not fit the record section, which ends at " +
                               std::to_string(table_at));
                return std::nullopt;
            }
            item it{r.u8(at), r.slot_at(at + 2), r.slot_at(at + 10), r.u32(at + 18), {}};
            link = it.next;
            at += item_bytes;
            rec.items.push_back(it);
        }
        f.records.push_back(std::move(rec));
    }
    if (at != table_at) {
        r.fail(at, "the records end here, but the header gives a record section up to " +
                       std::to_string(table_at));
        return std::nullopt;
    }
    for (record& rec : f.records) {
        for (item& it : rec.items)
            if (it.kind == 's' && slot_u32(it.high) != 0 && !next_text(it.text, "accepted"))
                return std::nullopt;
        if (rec.dflt_kind == 2 && rec.name_ptr && !next_text(rec.dflt_name, "'$' name"))
            return std::nullopt;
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
