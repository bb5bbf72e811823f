/*
 * Builds compiled files byte by byte and checks what decode makes of them, sound or damaged. The
 * helpers nest: u16 and u32 make slots, slots go into record and item, and compiled adds header,
 * table and texts and works out the lengths. Several tests start from mixed(), and the damage
 * cases name fixed offsets in it, so a change to its records or texts means working those offsets
 * out again. Damaged bytes that still decode in the sweep are also passed through the text and
 * JSON dumps.
 */
#include "tools/afadecode.h"
#include "tools/afaview.h"
#include "tools/json_reader.h"

#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Byte pieces of a compiled file, little-endian.
std::string u16(uint16_t v) {
    return {static_cast<char>(v & 0xff), static_cast<char>(v >> 8)};
}
std::string u32(uint32_t v) {
    return u16(static_cast<uint16_t>(v)) + u16(static_cast<uint16_t>(v >> 16));
}
// The cast keeps the bits: -3 becomes fd ff and -32768 becomes 00 80, each followed by six zeros.
std::string slot16(int16_t v) {
    return u16(static_cast<uint16_t>(v)) + std::string(6, '\0');
}
// The pointer is an arbitrary non-zero number, since the decoder only compares it with 0. Its
// bytes are 00 10 00 00, so clearing the second one is enough to make it 0.
std::string text_slot() {
    return u32(0x1000) + std::string(4, '\0');
}
const std::string zero_slot(8, '\0');

// As it stands this is a record without default, items or texts, valid for a numeric type other
// than the date, which needs value set to the null date. The bool members only put in non-zero
// pointers; the caller must supply the matching items and texts.
struct rec_bytes {
    uint8_t kind = 0;
    std::string value = zero_slot;
    uint8_t negated = 0;
    bool ranges = false;
    int16_t dflt_field = 0;
    bool error = false, name = false, fyi = false, help = false;
};

// The '$' name pointer comes between ERROR and FYI here, although its text is written before the
// ERROR text.
std::string record(const rec_bytes& r) {
    return std::string(1, static_cast<char>(r.kind)) + '\0' + r.value +
           static_cast<char>(r.negated) + '\0' + u32(r.ranges ? 0x2000 : 0) +
           u16(static_cast<uint16_t>(r.dflt_field)) + u32(r.error ? 0x3000 : 0) +
           u32(r.name ? 0x3100 : 0) + u32(r.fyi ? 0x3200 : 0) + u32(r.help ? 0x3300 : 0);
}

// next must be true exactly when another item of the same field follows directly.
std::string item(char kind, const std::string& low, const std::string& high, bool next) {
    return std::string(1, kind) + '\0' + low + high + u32(next ? 0x4000 : 0);
}

// Header, records, table (a non-zero slot for each field in present), texts.
std::string compiled(uint16_t fields, uint16_t records, const std::string& fixed,
                     const std::set<int>& present, const std::string& texts) {
    // Slot n holds 0x5000 + n for a field in present. For a sound file present must name just the
    // fields whose records are in fixed, and not 0.
    std::string table;
    for (int n = 0; n <= fields; ++n)
        table += u32(present.count(n) ? 0x5000u + static_cast<uint32_t>(n) : 0);
    // The sum is cut to 16 bits, so the three parts together must stay below 65536 bytes.
    const auto total = static_cast<uint16_t>(fixed.size() + table.size() + texts.size());
    return u16(total) + u16(static_cast<uint16_t>(fixed.size())) + u16(fields) + u16(records) +
           fixed + table + texts;
}

// Three fields of two record types; field 2 has the range 1 - 9 and a two-character HELP.
const std::vector<int16_t> example_types{0, 1, 1, 1};
// The header of 8, a record of 34 and an item of 22 make 64; four table slots bring it to 80, and
// "hi" with its NUL to 83. The header therefore gives 83 - 8 = 75 and 34 + 22 = 56.
std::string worked_example() {
    rec_bytes r;
    r.ranges = true;
    r.help = true;
    return compiled(3, 2, record(r) + item('-', slot16(1), slot16(9), false), {2},
                    std::string("hi") + '\0');
}

TEST(Decode, TheWorkedExample) {
    const std::string bytes = worked_example();
    ASSERT_EQ(bytes.size(), 83u);
    EXPECT_EQ(bytes.substr(0, 8), u16(75) + u16(56) + u16(3) + u16(2));
    afa::problem why{};
    auto f = afa::decode(bytes, example_types, 2, &why);
    ASSERT_TRUE(f) << why.offset << ": " << why.what;
    EXPECT_EQ(f->total, 75);
    EXPECT_EQ(f->fixed, 56);
    ASSERT_EQ(f->table.size(), 4u);
    EXPECT_EQ(f->table[1], 0u);
    EXPECT_NE(f->table[2], 0u);
    EXPECT_EQ(f->table[3], 0u);
    ASSERT_EQ(f->records.size(), 1u);
    const afa::record& r = f->records[0];
    EXPECT_EQ(r.field, 2);
    ASSERT_EQ(r.items.size(), 1u);
    EXPECT_EQ(r.items[0].kind, '-');
    EXPECT_EQ(afa::slot_i16(r.items[0].low), 1);
    EXPECT_EQ(afa::slot_i16(r.items[0].high), 9);
    EXPECT_EQ(r.help_msg, "hi");
    EXPECT_FALSE(r.error_msg || r.fyi_msg || r.dflt_name || r.dflt_text);
}

// With fixed 0 the table starts at offset 8, and its four slots of 4 bytes are all that total
// counts.
TEST(Decode, NoFieldStatementGivesHeaderAndZeroTable) {
    const std::string bytes = compiled(3, 2, "", {}, "");
    ASSERT_EQ(bytes.size(), 8u + 16u);
    afa::problem why{};
    auto f = afa::decode(bytes, example_types, 2, &why);
    ASSERT_TRUE(f) << why.what;
    EXPECT_EQ(f->total, 16);
    EXPECT_TRUE(f->records.empty());
}

// Field 1 a string with two accepted texts, a quoted default and all three messages;
// field 2 a date with a '$' name default; field 3 a date without a default.
const std::vector<int16_t> mixed_types{0, 5, 3, 3};
std::string mixed() {
    rec_bytes s;
    s.kind = 4;
    s.value = text_slot();
    s.ranges = true;
    s.error = s.fyi = s.help = true;
    rec_bytes n;
    n.kind = 2;
    n.name = true;
    // The value slot is in use beside a '$' name too; -3 fits the two bytes of a date.
    n.value = slot16(-3);
    rec_bytes none;
    // A date without a default must hold 0x8000; zero_slot would be refused.
    none.value = slot16(-32768);
    const std::string fixed = record(s) + item('s', zero_slot, text_slot(), true) +
                              item('s', zero_slot, text_slot(), false) + record(n) + record(none);
    // The length is given because the literal has NULs inside it. Of the two in a row, the first
    // ends "err" and the second is the empty FYI text.
    const std::string texts = std::string("one\0two\0dflt\0err\0\0help\0USER\0", 28);
    return compiled(3, 1, fixed, {1, 2, 3}, texts);
}

TEST(Decode, TextsComeBackInTheWalkersOrder) {
    afa::problem why{};
    auto f = afa::decode(mixed(), mixed_types, 1, &why);
    ASSERT_TRUE(f) << why.offset << ": " << why.what;
    ASSERT_EQ(f->records.size(), 3u);
    const afa::record& s = f->records[0];
    ASSERT_EQ(s.items.size(), 2u);
    EXPECT_EQ(s.items[0].text, "one");
    EXPECT_EQ(s.items[1].text, "two");
    EXPECT_EQ(s.dflt_text, "dflt");
    EXPECT_EQ(s.error_msg, "err");
    EXPECT_EQ(s.fyi_msg, ""); // an empty text is present
    EXPECT_EQ(s.help_msg, "help");
    EXPECT_EQ(f->records[1].dflt_name, "USER");
    EXPECT_EQ(afa::slot_i16(f->records[1].dflt_value), -3);
    EXPECT_EQ(afa::slot_i16(f->records[2].dflt_value), -32768);
}

// A case either changes the bytes of mixed() or leaves them alone and describes another dictionary
// through types and records. offset is where decode reports the problem, which need not be the
// byte that was changed.
struct damage_case {
    const char* what;
    std::function<std::string(std::string)> damage;
    std::vector<int16_t> types;
    int16_t records;
    std::size_t offset;
    std::string message; // a part of the message
};

// Keeps the length, so other offsets still hold; b is a copy, so calls can be nested to change two
// bytes.
std::string poke(std::string b, std::size_t at, uint8_t v) {
    b.replace(at, 1, 1, static_cast<char>(v));
    return b;
}

// Offsets in mixed(): the string record at 8, its items at 42 and 64, the '$' name record at
// 86, the date record at 120, the table at 154, the texts at 170.
const damage_case damage_cases[] = {
    {"short header", [](std::string b) { return b.substr(0, 5); }, mixed_types, 1, 5,
     "the file ends inside its 8-byte header"},
    {"other field count",
     [](std::string b) { return b; },
     {0, 5, 3, 3, 1},
     1,
     4,
     "compiled against 3 fields; the dictionary has 4"},
    {"other record count", [](std::string b) { return b; }, mixed_types, 2, 6,
     "compiled against 1 record types; the dictionary has 2"},
    {"cut by a byte", [](std::string b) { return b.substr(0, b.size() - 1); }, mixed_types, 1, 197,
     "the file ends here; its header gives 190 bytes after the 8-byte header, 198 in all"},
    {"a byte too many", [](std::string b) { return b + 'x'; }, mixed_types, 1, 198,
     "1 bytes follow the 198 bytes that the header gives"},
    {"record section past the file", [](std::string b) { return poke(b, 3, 0x40); }, mixed_types, 1,
     2, "do not fit the file"},
    {"table slot 0", [](std::string b) { return poke(b, 154, 1); }, mixed_types, 1, 154,
     "table slot 0 is 0x00000001; expected 0"},
    {"pad after the default kind", [](std::string b) { return poke(b, 9, 1); }, mixed_types, 1, 9,
     "the pad byte after the default kind of field 1 is 0x01; expected 0"},
    {"default kind 7", [](std::string b) { return poke(b, 8, 7); }, mixed_types, 1, 8,
     "field 1 has default kind 7; expected 0 to 6"},
    {"today on a string", [](std::string b) { return poke(b, 8, 1); }, mixed_types, 1, 8,
     "field 1 of type 5 has the today default; expected only on a date field"},
    {"hour on a date", [](std::string b) { return poke(b, 86, 3); }, mixed_types, 1, 86,
     "expected only on a time field"},
    {"unique on a date", [](std::string b) { return poke(b, 86, 5); }, mixed_types, 1, 86,
     "expected only on a long numeric field"},
    {"value of a type without meaning",
     [](std::string b) { return b; },
     {0, 5, 9, 3},
     1,
     88,
     "the default value of field 2: byte 0 of the value is 0xfd; expected 0"},
    {"not flag 2", [](std::string b) { return poke(b, 18, 2); }, mixed_types, 1, 18,
     "field 1 has the \"not\" flag 0x02; expected 0 or 1"},
    {"pad after not", [](std::string b) { return poke(b, 19, 0x20); }, mixed_types, 1, 19,
     "the pad byte after the \"not\" flag of field 1"},
    {"field number without a reference", [](std::string b) { return poke(b, 24, 3); }, mixed_types,
     1, 24, "field 1 without a field reference default names field 3; expected 0"},
    {"reference outside the dictionary", [](std::string b) { return poke(poke(b, 86, 6), 102, 9); },
     mixed_types, 1, 102, "field 2 takes its default from field 9; expected 1 to 3"},
    {"reference to another type", [](std::string b) { return poke(poke(b, 86, 6), 102, 1); },
     mixed_types, 1, 102,
     "field 2 of type 3 takes its default from field 1 of type 5; expected the same type"},
    {"'$' name pointer without the kind", [](std::string b) { return poke(b, 86, 0); }, mixed_types,
     1, 108, "has the none default and a '$' name pointer of 0x00003100; expected 0"},
    {"string default without its text pointer",
     [](std::string b) { return poke(poke(b, 11, 0), 10, 0); }, mixed_types, 1, 10,
     "the default value of field 1: the text pointer is 0; expected non-zero"},
    {"string default pointer's high bytes", [](std::string b) { return poke(b, 15, 1); },
     mixed_types, 1, 15, "the default value of field 1: byte 5 of the value is 0x01; expected 0"},
    {"date value past two bytes", [](std::string b) { return poke(b, 90, 1); }, mixed_types, 1, 90,
     "the default value of field 2: byte 2 of the value is 0x01; expected 0"},
    {"no default but not the null date", [](std::string b) { return poke(b, 123, 0x7f); },
     mixed_types, 1, 122, "without a default is 0x7f00; expected the null date 0x8000"},
    {"item pad", [](std::string b) { return poke(b, 43, 1); }, mixed_types, 1, 43,
     "the pad byte after the kind of item 1 of field 1"},
    {"string item of another kind", [](std::string b) { return poke(b, 64, '='); }, mixed_types, 1,
     64, "item 2 of field 1 has kind 0x3d; expected 's' (0x73)"},
    {"low value of a text item", [](std::string b) { return poke(b, 66, 1); }, mixed_types, 1, 66,
     "the low value of item 2 of field 1: byte 0 of the value is 0x01; expected 0"},
    {"text item without its pointer", [](std::string b) { return poke(poke(b, 53, 0), 52, 0); },
     mixed_types, 1, 52, "the text of item 1 of field 1: the text pointer is 0; expected non-zero"},
    {"a text without its NUL",
     [](std::string b) {
         // The length stays the same, so the header still agrees and the text walk is reached.
         // USER starts at 170 + 23 = 193.
         b.pop_back();
         b += 'x';
         return b;
     },
     mixed_types, 1, 193, "the '$' name text has no NUL before the end of the file"},
    {"an item link too many", [](std::string b) { return poke(b, 83, 0x40); }, mixed_types, 1, 86,
     "item 3 of field 1 has kind 0x02; expected 's'"},
    {"an item past the record section", [](std::string b) { return poke(b, 133, 0x20); },
     mixed_types, 1, 154, "item 1 of field 3 does not fit the record section, which ends at 154"},
    {"a record section shorter than its records", [](std::string b) { return poke(b, 2, 124); },
     mixed_types, 1, 8, "the records end here, but the header gives a record section up to 132"},
    {"a record for a field of type 100",
     [](std::string b) { return b; },
     {0, 5, 100, 3},
     1,
     162,
     "table slot 2 is 0x00005002; expected 0, a field of type 100 is never named"},
    {"a text pointer too few", [](std::string b) { return poke(b, 27, 0); }, mixed_types, 1, 193,
     "5 bytes follow the last text"},
};

// Some offsets follow from the order of the checks. With the kind at 86 set to 0, the '$' name
// pointer at 86 + 22 = 108 is reported before the value -3 at 88. A record section of 124 bytes
// puts the table at 132, inside the last record, where four zero slots are read; no record is then
// expected, and the cursor is still at 8.
class Damage : public ::testing::TestWithParam<damage_case> {};

// Clearing the ERROR pointer through byte 27 moves the texts along: "err" is taken as FYI, the
// empty text as HELP and "help" as the '$' name, which leaves USER and its NUL, 5 bytes at 193.
TEST_P(Damage, SaysWhereAndWhatWasExpected) {
    const damage_case& c = GetParam();
    afa::problem why{};
    auto f = afa::decode(c.damage(mixed()), c.types, c.records, &why);
    ASSERT_FALSE(f);
    EXPECT_EQ(why.offset, c.offset) << why.what;
    EXPECT_NE(why.what.find(c.message), std::string::npos) << why.what;
}

INSTANTIATE_TEST_SUITE_P(Decode, Damage, ::testing::ValuesIn(damage_cases),
                         [](const ::testing::TestParamInfo<damage_case>& p) {
                             // GoogleTest takes only letters, digits and underscores here, and
                             // names must differ within the suite, so two descriptions must not
                             // become equal once the other characters are replaced.
                             std::string n = p.param.what;
                             for (char& ch : n)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return n;
                         });

TEST(Decode, ItemsOfANumberFieldAndTheirSlots) {
    const std::vector<int16_t> types{0, 2};
    rec_bytes r;
    r.ranges = true;
    // The item starts at 8 + 34 = 42, its low slot at 44 and its high slot at 52; the offsets
    // expected below are counted from these.
    auto file_with = [&](const std::string& it) { return compiled(1, 1, record(r) + it, {1}, ""); };
    afa::problem why{};
    const std::string slot32 = u32(100000) + std::string(4, '\0');
    // '{' is 0x7B, the kind for >=.
    EXPECT_TRUE(afa::decode(file_with(item('{', zero_slot, slot32, false)), types, 1, &why))
        << why.what;
    EXPECT_FALSE(afa::decode(file_with(item('s', zero_slot, slot32, false)), types, 1, &why));
    EXPECT_EQ(why.offset, 42u);
    EXPECT_NE(why.what.find("expected one of = - < > <= >="), std::string::npos);
    // A 32-bit value fills four bytes; the fifth must be zero, in low and high alike.
    EXPECT_FALSE(
        afa::decode(file_with(item('-', u32(1) + u16(1) + u16(0), slot32, false)), types, 1, &why));
    EXPECT_EQ(why.offset, 48u);
    EXPECT_FALSE(afa::decode(file_with(item('<', zero_slot, u32(1) + u16(0) + u16(1), false)),
                             types, 1, &why));
    // Byte 6 of the high slot, 52 + 6: bytes 4 and 5 are 0, so the check must go on past them.
    EXPECT_EQ(why.offset, 58u);
    // '=' has no low value, so that slot must be all zero; 100000 begins with the byte a0 and
    // fails at once.
    EXPECT_FALSE(afa::decode(file_with(item('=', slot32, slot32, false)), types, 1, &why));
    EXPECT_EQ(why.offset, 44u) << why.what;
}

// The record itself passes for both types, as its default value is all zero. Its ranges link then
// leads to an item, and although '=' is a valid kind for numbers, these types lie outside 1 to 8.
TEST(Decode, FieldsOfTypesWithoutValuesHaveNoItems) {
    rec_bytes r;
    r.ranges = true;
    const std::string bytes =
        compiled(1, 1, record(r) + item('=', zero_slot, zero_slot, false), {1}, "");
    for (int16_t type : {int16_t{9}, int16_t{0}}) {
        afa::problem why{};
        EXPECT_FALSE(afa::decode(bytes, {0, type}, 1, &why)) << type;
        EXPECT_EQ(why.offset, 42u) << type;
        EXPECT_NE(why.what.find("has no accepted values"), std::string::npos) << why.what;
    }
}

// Returns 0 on success, but an empty input is also reported at offset 0, so the caller must tell
// the two apart by decoded.
std::size_t problem_offset(const std::string& bytes, const std::vector<int16_t>& types,
                           int16_t records, bool& decoded) {
    afa::problem why{0, ""};
    auto f = afa::decode(bytes, types, records, &why);
    decoded = f.has_value();
    if (f) {
        // Whatever decodes must also show, as text and as well-formed JSON.
        afaview::dictionary_info d;
        d.records = {"", "r"};
        d.fields.resize(types.size());
        for (std::size_t i = 1; i < types.size(); ++i)
            d.fields[i] = {1, 8, types[i], std::string("f").append(std::to_string(i))};
        EXPECT_FALSE(afaview::dump_text(*f, d).empty());
        EXPECT_TRUE(json::parse(afaview::dump_json(*f, d)));
        return 0;
    }
    EXPECT_FALSE(why.what.empty());
    return why.offset;
}

TEST(Decode, EveryTruncationIsReportedWhereTheFileEnds) {
    const std::string bytes = mixed();
    // Below 8 bytes the header itself is cut short; from 8 to 197 it is whole and asks for 198.
    // Both checks report the length of the input, which is n.
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        bool decoded = false;
        std::size_t at = problem_offset(bytes.substr(0, n), mixed_types, 1, decoded);
        EXPECT_FALSE(decoded) << n;
        EXPECT_EQ(at, n) << n;
    }
}

TEST(Decode, DamageAtEveryOffsetIsReportedOrDecodes) {
    const std::string bytes = mixed();
    // Bytes whose every change the decoder must see: the header, the pads, the kinds that
    // allow no other value here, and the table's slot 0.
    const std::set<std::size_t> structural{0,  1,  2,  3,  4,  5,  6,   7,   8,   9,   19,  42,
                                           43, 64, 65, 86, 87, 97, 121, 131, 154, 155, 156, 157};
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        const auto old = static_cast<uint8_t>(bytes[at]);
        // Two extremes and two single-bit flips; a value equal to the old byte is no damage and is
        // skipped.
        for (uint8_t v : {uint8_t{0}, uint8_t{0xff}, static_cast<uint8_t>(old ^ 1),
                          static_cast<uint8_t>(old ^ 0x80)}) {
            if (v == old) continue;
            bool decoded = false;
            std::size_t where = problem_offset(poke(bytes, at, v), mixed_types, 1, decoded);
            // Other offsets may still decode: byte 120 changed from 0 to 1 is the today default,
            // which a date allows, and byte 18 changed to 1 is a valid "not" flag.
            if (structural.count(at)) {
                EXPECT_FALSE(decoded) << "offset " << at << " value " << +v;
            }
            // An offset equal to the size is allowed, for input that ran out, but not one beyond
            // it.
            if (!decoded) {
                EXPECT_LE(where, bytes.size()) << at;
            }
        }
    }
}

} // namespace
