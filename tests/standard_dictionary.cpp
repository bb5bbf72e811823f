#include "tests/standard_dictionary.h"

namespace e2e {

dictbuild::description standard_dictionary() {
    dictbuild::description d;
    d.records = {"cust", "order", "empty"};
    d.fields = {
        {"name", 1, 30, 5},    // 1 string
        {"custno", 1, 6, 2},   // 2 long numeric
        {"since", 1, 8, 3},    // 3 date
        {"balance", 1, 10, 4}, // 4 amount
        {"qty", 2, 4, 1},      // 5 short numeric
        {"total", 2, 12, 6},   // 6 large amount
        {"at", 2, 5, 7},       // 7 time
        {"rate", 2, 8, 8},     // 8 float
        {"hidden", 1, 4, 100}, // 9 never matched by name
        {"custno", 2, 6, 2},   // 10 the same name in another record type
        {"note", 1, 20, 5},    // 11 string
        {"shortno", 1, 4, 2},  // 12 long numeric, shorter than custno
        {"odd", 1, 4, 9},      // 13 a type code without a meaning
        {"today", 1, 8, 3},    // 14 a field named like a keyword
    };
    return d;
}

dictbuild::description counted_dictionary(int16_t records, int16_t fields) {
    dictbuild::description d;
    d.records.assign(static_cast<std::size_t>(records), "");
    d.fields.assign(static_cast<std::size_t>(fields), dictbuild::field{"", 1, 4, 1});
    return d;
}

} // namespace e2e
