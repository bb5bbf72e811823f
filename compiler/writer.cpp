#include "compiler/writer.h"

#include "compiler/arena.h"
#include "compiler/diagnostics.h"
#include "compiler/scan_state.h"
#include "dictionary/dictionary.h"
#include "support/host.h"

#include <cstring>

namespace {

void put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t address_of(const void* block) {
    return block ? compiled_address(block) : 0;
}

// A value slot as the file holds it: a text's address in the first four bytes, if it has one.
void put_slot(uint8_t* p, const value_slot& slot, const char* text) {
    std::memcpy(p, slot.data(), slot.size());
    if (text) {
        put32(p, compiled_address(text));
        std::memset(p + 4, 0, 4);
    }
}

[[nodiscard]] bool write_failed(scan_state& ss) {
    return compile_error(ss, "An error occurred while writing the compiled output file");
}

[[nodiscard]] inline bool emit(scan_state& ss, block_write write, const void* data,
                               std::size_t size) {
    if (write(data, size, 1, ss) == 1) [[likely]]
        return true;
    return write_failed(ss);
}

// A text with its NUL, when there is one.
[[nodiscard]] inline bool emit_text(scan_state& ss, block_write write, const char* text) {
    return !text || emit(ss, write, text, std::strlen(text) + 1);
}

// Records, table and texts, from the counters of the sizing pass.
uint32_t bytes_after_header(const scan_state& ss) {
    return ss.fixed_bytes + 4 * (static_cast<uint32_t>(field_count()) + 1) + ss.text_bytes;
}

// Hands the gathered bytes to the stream: false when it does not take them all.
bool hand_over(scan_state& ss) {
    const std::size_t n = ss.afa_gathered;
    ss.afa_gathered = 0;
    return host::fwrite(ss.afa_bytes, 1, n, ss.afa_stream) == n;
}

// Appends n bytes to those gathered for the stream: false when the stream does not take what
// was gathered before.
bool gather(scan_state& ss, const void* data, std::size_t n) {
    if (n > sizeof ss.afa_bytes - ss.afa_gathered && !hand_over(ss)) return false;
    if (n > sizeof ss.afa_bytes) return host::fwrite(data, 1, n, ss.afa_stream) == n;
    std::memcpy(ss.afa_bytes + ss.afa_gathered, data, n);
    ss.afa_gathered += static_cast<uint32_t>(n);
    return true;
}

std::size_t stream_write(const void* data, std::size_t size, std::size_t count, scan_state& ss) {
    return gather(ss, data, size * count) ? count : 0;
}

// The records of one field and its texts, as walk_attrs visits them.
[[nodiscard]] bool walk_field(scan_state& ss, const field_attr& a, int16_t type, block_write record,
                              block_write text) {
    if (record) {
        uint8_t bytes[field_attr_bytes];
        encode_field_attr(a, bytes);
        if (!emit(ss, record, bytes, sizeof bytes)) return false;
    }
    for (const range_item* r = a.ranges; r; r = r->next) {
        if (record) {
            uint8_t bytes[range_item_bytes];
            encode_range_item(*r, bytes);
            if (!emit(ss, record, bytes, sizeof bytes)) return false;
        }
        if (r->kind == item_text && text && !emit_text(ss, text, r->text)) return false;
    }
    if (!text) return true;
    if (a.dflt_kind == dflt_dollar_name && !emit_text(ss, text, a.dflt_name)) return false;
    if (type == type_string && a.dflt_kind == dflt_literal && !emit_text(ss, text, a.dflt_text))
        return false;
    return emit_text(ss, text, a.error_msg) && emit_text(ss, text, a.fyi_msg) &&
           emit_text(ss, text, a.help_msg);
}

} // namespace

void encode_field_attr(const field_attr& a, uint8_t (&out)[field_attr_bytes]) {
    std::memset(out, 0, sizeof out);
    out[0] = a.dflt_kind;
    put_slot(out + 2, a.dflt_value, a.dflt_text);
    out[10] = a.negated;
    put32(out + 12, address_of(a.ranges));
    put16(out + 16, static_cast<uint16_t>(a.dflt_field));
    put32(out + 18, address_of(a.error_msg));
    put32(out + 22, address_of(a.dflt_name));
    put32(out + 26, address_of(a.fyi_msg));
    put32(out + 30, address_of(a.help_msg));
}

void encode_range_item(const range_item& r, uint8_t (&out)[range_item_bytes]) {
    std::memset(out, 0, sizeof out);
    out[0] = r.kind;
    put_slot(out + 2, r.low, nullptr);
    put_slot(out + 10, r.high, r.text);
    put32(out + 18, address_of(r.next));
}

bool walk_attrs(scan_state& ss, block_write record, block_write text) {
    const field_entry* fields = field_table();
    field_attr* const* attrs = ss.attr_table;
    const int32_t count = field_count();
    for (int32_t n = 1; n <= count; ++n) {
        const field_attr* a = attrs[n];
        if (a && !walk_field(ss, *a, fields[n].type, record, text)) return false;
    }
    return true;
}

std::size_t add_fixed(const void*, std::size_t size, std::size_t count, scan_state& ss) {
    ss.fixed_bytes += static_cast<uint32_t>(size * count);
    return count;
}

std::size_t add_text(const void*, std::size_t size, std::size_t count, scan_state& ss) {
    ss.text_bytes += static_cast<uint32_t>(size * count);
    return count;
}

uint32_t size_attrs(scan_state& ss) {
    ss.fixed_bytes = ss.text_bytes = 0;
    static_cast<void>(walk_attrs(ss, add_fixed, add_text)); // the counters never fail
    return bytes_after_header(ss);
}

bool write_attrs(scan_state& ss) {
    ss.afa_gathered = 0;
    uint32_t total = bytes_after_header(ss);
    uint8_t header[8];
    put16(header, static_cast<uint16_t>(total));
    put16(header + 2, static_cast<uint16_t>(ss.fixed_bytes));
    put16(header + 4, static_cast<uint16_t>(field_count()));
    put16(header + 6, static_cast<uint16_t>(record_count()));
    if (!emit(ss, stream_write, header, sizeof header)) return false;

    if (!walk_attrs(ss, stream_write, nullptr)) return false;

    for (int32_t n = 0, count = field_count(); n <= count; ++n) {
        uint8_t slot[4];
        put32(slot, n == 0 ? 0 : address_of(ss.attr_table[n]));
        if (!gather(ss, slot, sizeof slot)) return write_failed(ss);
    }

    return walk_attrs(ss, nullptr, stream_write) && (hand_over(ss) || write_failed(ss));
}
