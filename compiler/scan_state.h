// One compile's state. The driver makes one for a run and passes it by reference to every
// routine of the scanner, the parsers, the model and the writer; nothing of a compile lives
// anywhere else. What is program-wide by nature (the handle registry, the dictionary, the
// catalogue) stays with its own module.
#pragma once

#include "compiler/arena.h"
#include "compiler/delimiter_sets.h"
#include "support/host.h"

#include <cstdint>

struct field_attr;

inline constexpr int token_room = 256;

struct scan_state {
    // The scanner.
    host::stream* src = nullptr;
    char* tok = buffer; // where the current token starts; callers may place characters there
    const delimiter_set* delims = &delimiters::line; // what ends the next token
    int16_t stored = 0; // characters the last get_token stored behind tok; a NUL counts
    char buffer[token_room] = {};
    // Number of the source line being read; every newline read adds 1. Kept wider than 16 bits
    // so that diagnostics on very long sources do not wrap.
    int32_t line_no = 0;
    // The delimiter that ended the last get_token (0 when it returned no_token), or a newline
    // that next_sig returned.
    int last_delim = 0;

    // Diagnostics: where they go (the error file, or standard error), and whether the statement
    // loop reported any.
    host::stream* err_stream = nullptr;
    int16_t compile_failed = 0;

    // The statement loop: the record number of the last record-type statement (0 before the
    // first), and the field number of the last field statement (0 at the start and after a
    // record-type statement, negative after a field statement whose name the record type does
    // not have).
    int16_t cur_record = 0;
    int16_t cur_field = 0;

    // The compiled model: field_count + 1 slots, slot n holding field n's record once a field
    // statement named it; every block of it from the arena.
    field_attr** attr_table = nullptr;
    compile_arena arena;

    // The writer: the compiled file being written, the bytes gathered for it (handed to the
    // stream many records at a time), and the sizing pass's counters of record bytes and text
    // bytes (wider than the header's 16-bit words, so that a compile too large for them is seen
    // before anything is written).
    host::stream* afa_stream = nullptr;
    uint32_t afa_gathered = 0;
    uint8_t afa_bytes[4096];
    uint32_t fixed_bytes = 0;
    uint32_t text_bytes = 0;

    scan_state() = default;
    scan_state(const scan_state&) = delete;
    scan_state& operator=(const scan_state&) = delete;
};
