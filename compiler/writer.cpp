#include "compiler/writer.h"

#include "compiler/arena.h"
#include "compiler/diagnostics.h"
#include "compiler/scan_state.h"
#include "dictionary/dictionary.h"
#include "support/host.h"

#include <cstring>

namespace {

// Little-endian words, each stored in one piece.
void put16(uint8_t* p, uint16_t v) {
    const uint8_t bytes[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
    std::memcpy(p, bytes, sizeof bytes);
}

void put32(uint8_t* p, uint32_t v) {
    const uint8_t bytes[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                              static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
    std::memcpy(p, bytes, sizeof bytes);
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

// Every record and text of the model in file order, handed to the sink: the records of each
// field (its field_attr, then its range_items) when Sink::records, its texts when Sink::texts.
// A sink's member returns false to end the walk, which then returns false.
template <typename Sink>
bool walk_attrs(const scan_state& ss, Sink& sink) {
    const field_entry* fields = field_table();
    field_attr* const* attrs = ss.attr_table;
    const int32_t count = field_count();
    for (int32_t n = 1; n <= count; ++n) {
        const field_attr* a = attrs[n];
        if (!a) continue;
        if constexpr (Sink::records) {
            if (!sink.record(*a)) return false;
            for (const range_item* r = a->ranges; r; r = r->next)
                if (!sink.record(*r)) return false;
        }
        if constexpr (Sink::texts) {
            // A text is a copy of compile_copy: its block holds it and its NUL.
            auto text = [&](const char* t) { return !t || sink.text(t, block_size(t)); };
            for (const range_item* r = a->ranges; r; r = r->next)
                if (r->kind == item_text && !text(r->text)) return false;
            if (a->dflt_kind == dflt_dollar_name && !text(a->dflt_name)) return false;
            if (fields[n].type == type_string && a->dflt_kind == dflt_literal &&
                !text(a->dflt_text))
                return false;
            if (!text(a->error_msg) || !text(a->fyi_msg) || !text(a->help_msg)) return false;
        }
    }
    return true;
}

// The sizing pass's sink, add_fixed and add_text in one: it counts the bytes of the records
// and of the texts.
struct size_sink {
    static constexpr bool records = true, texts = true;
    scan_state& ss;
    bool record(const field_attr&) {
        ss.fixed_bytes += field_attr_bytes;
        return true;
    }
    bool record(const range_item&) {
        ss.fixed_bytes += range_item_bytes;
        return true;
    }
    bool text(const char*, std::size_t n) {
        ss.text_bytes += static_cast<uint32_t>(n);
        return true;
    }
};

// Records, table and texts, from the counters of the sizing pass.
uint32_t bytes_after_header(const scan_state& ss) {
    return ss.fixed_bytes + 4 * (static_cast<uint32_t>(field_count()) + 1) + ss.text_bytes;
}

// Hands the gathered bytes to the stream: false when it does not take them all. Out of line,
// so that gathering stays small enough to be inlined.
[[gnu::noinline]] bool hand_over(scan_state& ss) {
    const std::size_t n = ss.afa_gathered;
    ss.afa_gathered = 0;
    return host::fwrite(ss.afa_bytes, 1, n, ss.afa_stream) == n;
}

// The place for the next n bytes (at most the size of afa_bytes) among those gathered for the
// stream, counted as gathered; null when the stream does not take what was gathered before.
uint8_t* gather_room(scan_state& ss, std::size_t n) {
    if (n > sizeof ss.afa_bytes - ss.afa_gathered && !hand_over(ss)) return nullptr;
    uint8_t* at = ss.afa_bytes + ss.afa_gathered;
    ss.afa_gathered += static_cast<uint32_t>(n);
    return at;
}

// Appends n bytes to those gathered for the stream: false when the stream does not take what
// was gathered before.
bool gather(scan_state& ss, const void* data, std::size_t n) {
    if (n > sizeof ss.afa_bytes) {
        return (ss.afa_gathered == 0 || hand_over(ss)) &&
               host::fwrite(data, 1, n, ss.afa_stream) == n;
    }
    uint8_t* at = gather_room(ss, n);
    if (at) std::memcpy(at, data, n);
    return at != nullptr;
}

// The writing passes' sinks: they encode the records, or copy the texts, into the bytes
// gathered for the stream.
struct record_sink {
    static constexpr bool records = true, texts = false;
    scan_state& ss;
    bool record(const field_attr& a) {
        uint8_t* at = gather_room(ss, field_attr_bytes);
        if (at) encode_field_attr(a, at);
        return at || write_failed(ss);
    }
    bool record(const range_item& r) {
        uint8_t* at = gather_room(ss, range_item_bytes);
        if (at) encode_range_item(r, at);
        return at || write_failed(ss);
    }
    bool text(const char*, std::size_t) { return true; }
};

struct text_sink {
    static constexpr bool records = false, texts = true;
    scan_state& ss;
    bool record(const field_attr&) { return true; }
    bool record(const range_item&) { return true; }
    bool text(const char* t, std::size_t n) { return gather(ss, t, n) || write_failed(ss); }
};

} // namespace

void encode_field_attr(const field_attr& a, uint8_t* out) {
    out[0] = a.dflt_kind;
    out[1] = 0;
    put_slot(out + 2, a.dflt_value, a.dflt_text);
    out[10] = a.negated;
    out[11] = 0;
    put32(out + 12, address_of(a.ranges));
    put16(out + 16, static_cast<uint16_t>(a.dflt_field));
    put32(out + 18, address_of(a.error_msg));
    put32(out + 22, address_of(a.dflt_name));
    put32(out + 26, address_of(a.fyi_msg));
    put32(out + 30, address_of(a.help_msg));
}

void encode_range_item(const range_item& r, uint8_t* out) {
    out[0] = r.kind;
    out[1] = 0;
    put_slot(out + 2, r.low, nullptr);
    put_slot(out + 10, r.high, r.text);
    put32(out + 18, address_of(r.next));
}

uint32_t size_attrs(scan_state& ss) {
    ss.fixed_bytes = ss.text_bytes = 0;
    size_sink sink{ss};
    static_cast<void>(walk_attrs(ss, sink)); // the counters never fail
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
    if (!gather(ss, header, sizeof header)) return write_failed(ss);

    record_sink records{ss};
    if (!walk_attrs(ss, records)) return false;

    for (int32_t n = 0, count = field_count(); n <= count; ++n) {
        uint8_t* slot = gather_room(ss, 4);
        if (!slot) return write_failed(ss);
        put32(slot, n == 0 ? 0 : address_of(ss.attr_table[n]));
    }

    text_sink texts{ss};
    return walk_attrs(ss, texts) && (hand_over(ss) || write_failed(ss));
}
