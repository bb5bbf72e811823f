// Writes the seed inputs of dictionary_fuzzer into a directory: dictionaries made with the
// dictionary builder, packed the way the fuzzer unpacks them.
#include "tools/dictbuilder.h"

#include <cstdio>
#include <fstream>
#include <string>

namespace {

// The flag bits follow what is present: shop has an index and upasswd records, which gives 3, or 7
// with the errlog.
std::string pack(const dictbuild::description& d, bool errlog) {
    std::string db = dictbuild::database_bytes(d);
    std::string index = d.index ? dictbuild::index_bytes(*d.index) : "";
    std::string users = d.upasswd ? dictbuild::upasswd_bytes(*d.upasswd) : "";
    unsigned flags = (d.index ? 1 : 0) | (d.upasswd ? 2 : 0) | (errlog ? 4 : 0);
    std::string out(1, static_cast<char>(flags));
    // Each length takes two bytes, low byte first, so 300 is written as 0x2C 0x01. A part must not
    // exceed 65535 bytes, or the fuzzer would split the input elsewhere.
    for (std::size_t n : {db.size(), index.size()}) {
        out += static_cast<char>(n & 0xFF);
        out += static_cast<char>(n >> 8);
    }
    // users has no length of its own: the fuzzer takes whatever follows the index as upasswd, so
    // it must come last.
    return out + db + index + users;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s directory\n", argv[0]);
        return 1;
    }
    dictbuild::description shop;
    shop.records = {"cust", "order"};
    shop.fields = {{"name", 1, 30, 5}, {"qty", 2, 4, 1}, {"custno", 1, 6, 2}, {"total", 2, 12, 6}};
    shop.aux_count = 1;
    shop.index = dictbuild::index_file{1, {0, 1, -3, 4}, {0, -1, 1, 2}, {9}, {123456, -1}};
    shop.upasswd = {dictbuild::upasswd_record(1, true, false),
                    dictbuild::upasswd_record(3, true, true)};

    // Types 1 to 8 and 100 each occur, custno is in two records, and record 3 has no fields.
    dictbuild::description every;
    every.records = {"cust", "order", "empty"};
    every.fields = {{"name", 1, 30, 5},    {"custno", 1, 6, 2}, {"since", 1, 8, 3},
                    {"balance", 1, 10, 4}, {"qty", 2, 4, 1},    {"total", 2, 12, 6},
                    {"at", 2, 5, 7},       {"rate", 2, 8, 8},   {"hidden", 1, 4, 100},
                    {"custno", 2, 6, 2}};

    dictbuild::description none;

    // The index is emptied but still present, so flag bit 1 stays set and the fuzzer writes a
    // field.idx.
    dictbuild::description no_index = shop;
    no_index.index = dictbuild::index_file{0, {}, {}, {}, {}};

    const std::pair<const char*, std::string> seeds[] = {
        {"shop", pack(shop, false)},
        {"shop_errlog", pack(shop, true)},
        {"every_type", pack(every, false)},
        {"empty_dictionary", pack(none, true)},
        {"index_status_0", pack(no_index, false)},
    };
    // The seed's name becomes its file name; the directory must already exist, since ofstream
    // creates none.
    for (const auto& [name, bytes] : seeds) {
        std::ofstream out(std::string(argv[1]) + "/" + name, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    return 0;
}
