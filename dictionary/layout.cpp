/*
 * Turns raw bytes of the dictionary files into counts, table entries and password records, each
 * decoder reading fixed offsets through word_at, except decode_upasswd, which parses decimal text.
 */
#include "dictionary/layout.h"

namespace layout {

int16_t word_at(const unsigned char* p) {
    return static_cast<int16_t>(p[0] | p[1] << 8);
}

int32_t long_at(const unsigned char* p) {
    // Each byte is widened to unsigned first, since shifting a byte of 0x80 or more by 24 would
    // overflow a signed int.
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 |
                                static_cast<uint32_t>(p[3]) << 24);
}

counts decode_header(const unsigned char* header) {
    return counts{word_at(header + 2), word_at(header + 4), word_at(header + 6)};
}

field_entry decode_field_entry(const unsigned char* p) {
    return field_entry{word_at(p),     word_at(p + 2), word_at(p + 4),
                       word_at(p + 6), word_at(p + 8), word_at(p + 10)};
}

index_header decode_index_header(const unsigned char* p) {
    return index_header{word_at(p),     word_at(p + 2), word_at(p + 4),
                        word_at(p + 6), word_at(p + 8), word_at(p + 10)};
}

upasswd_entry decode_upasswd(const unsigned char* record) {
    int i = 0;
    while (i < upasswd_record_size && record[i] == ' ')
        ++i;
    int32_t field = -1;
    for (; i < upasswd_record_size && record[i] >= '0' && record[i] <= '9'; ++i) {
        if (field < 0) field = 0;
        field = field * 10 + (record[i] - '0');
        // Checking after each digit keeps the sum far below the int32_t limit: 3276 followed by 8
        // gives 32768, which is rejected at once.
        if (field > INT16_MAX) {
            field = -1;
            break;
        }
    }
    return upasswd_entry{field, record[5] != ' ', record[28] != ' '};
}

} // namespace layout
