#include "compiler/writer.h"

#include "compiler/scanner.h"
#include "dictionary/dictionary.h"

#include <cstring>

uint32_t fixed_bytes = 0;
uint32_t text_bytes = 0;
host::stream* afa_stream = nullptr;

namespace {

[[noreturn]] void write_failed() {
    compile_error("An error occurred while writing the compiled output file");
}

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

void emit(block_write write, const void* data, std::size_t size) {
    if (write(data, size, 1, afa_stream) != 1) write_failed();
}

void emit_text(block_write write, const char* text) {
    if (text) emit(write, text, std::strlen(text) + 1);
}

// Records, table and texts, from the counters of the sizing pass.
uint32_t bytes_after_header() {
    return fixed_bytes + 4 * (static_cast<uint32_t>(field_count()) + 1) + text_bytes;
}

std::size_t stream_write(const void* data, std::size_t size, std::size_t count, host::stream* s) {
    return host::fwrite(data, size, count, s);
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

void walk_attrs(block_write record, block_write text) {
    const field_entry* fields = field_table();
    for (int32_t n = 1; n <= field_count(); ++n) {
        const field_attr* a = attr_table[n];
        if (!a) continue;
        if (record) {
            uint8_t bytes[field_attr_bytes];
            encode_field_attr(*a, bytes);
            emit(record, bytes, sizeof bytes);
        }
        for (const range_item* r = a->ranges; r; r = r->next) {
            if (record) {
                uint8_t bytes[range_item_bytes];
                encode_range_item(*r, bytes);
                emit(record, bytes, sizeof bytes);
            }
            if (r->kind == item_text && text) emit_text(text, r->text);
        }
        if (!text) continue;
        if (a->dflt_kind == dflt_dollar_name) emit_text(text, a->dflt_name);
        if (fields[n].type == type_string && a->dflt_kind == dflt_literal)
            emit_text(text, a->dflt_text);
        emit_text(text, a->error_msg);
        emit_text(text, a->fyi_msg);
        emit_text(text, a->help_msg);
    }
}

std::size_t add_fixed(const void*, std::size_t size, std::size_t count, host::stream*) {
    fixed_bytes += static_cast<uint32_t>(size * count);
    return count;
}

std::size_t add_text(const void*, std::size_t size, std::size_t count, host::stream*) {
    text_bytes += static_cast<uint32_t>(size * count);
    return count;
}

uint32_t size_attrs() {
    fixed_bytes = text_bytes = 0;
    walk_attrs(add_fixed, add_text);
    return bytes_after_header();
}

void write_attrs() {
    uint32_t total = bytes_after_header();
    uint8_t header[8];
    put16(header, static_cast<uint16_t>(total));
    put16(header + 2, static_cast<uint16_t>(fixed_bytes));
    put16(header + 4, static_cast<uint16_t>(field_count()));
    put16(header + 6, static_cast<uint16_t>(record_count()));
    emit(stream_write, header, sizeof header);

    walk_attrs(stream_write, nullptr);

    for (int32_t n = 0; n <= field_count(); ++n) {
        uint8_t slot[4];
        put32(slot, n == 0 ? 0 : address_of(attr_table[n]));
        emit(stream_write, slot, sizeof slot);
    }

    walk_attrs(nullptr, stream_write);
}
