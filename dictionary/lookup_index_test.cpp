// The lookups pick candidates by fingerprint and confirm them on the file: names that share a
// fingerprint, whether by chance or because a test makes every fingerprint the same, must
// give exactly the answers of a scan in field order, and damage behind the slots or names a
// lookup needs must be met only by a lookup that has to read that far.
#include "dictionary/dictionary.h"
#include "dictionary/dictionary_state.h"
#include "dictionary/fingerprint.h"
#include "dictionary/test_fixture.h"
#include "support/files.h"
#include "testing/system.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

using dicttest::Dictionary;
using testing_util::exit_status_of;

// Two different names with the same fingerprint, found by trying names until two meet.
std::pair<std::string, std::string> colliding_names() {
    std::unordered_map<uint32_t, std::string> seen;
    for (int i = 0;; ++i) {
        std::string name = std::string("n").append(std::to_string(i));
        auto [it, fresh] = seen.emplace(name_fingerprint(name.data(), name.size()), name);
        if (!fresh) return {it->second, name};
    }
}

TEST(NameFingerprint, EveryByteAndTheLengthCount) {
    // Each name in a block of its own size, so that a read outside it is caught.
    auto print_of = [](const std::string& name) {
        const auto block = std::make_unique<char[]>(name.size());
        std::memcpy(block.get(), name.data(), name.size());
        return name_fingerprint(block.get(), name.size());
    };
    for (std::size_t n = 0; n <= 40; ++n) {
        const std::string name(n, 'q');
        EXPECT_NE(print_of(name), print_of(name + '\0')) << n;
        for (std::size_t i = 0; i < n; ++i) {
            std::string changed = name;
            changed[i] = 'r';
            EXPECT_NE(print_of(changed), print_of(name)) << n << ", byte " << i;
        }
        // The bytes around a name do not count.
        const std::string around = "xxxxxxxx" + name + "yyyyyyyy";
        EXPECT_EQ(name_fingerprint(around.data() + 8, n), print_of(name)) << n;
        EXPECT_EQ(block_fingerprint(around.data() + 8, n), print_of(name)) << n;
    }
    // A NUL-terminated name: the same fingerprint, and its length.
    for (const char* name : {"", "a", "foobar", "record-type", "a-name-of-twenty-bytes"}) {
        std::size_t length = 99;
        EXPECT_EQ(text_fingerprint(name, length), name_fingerprint(name, std::strlen(name)))
            << name;
        EXPECT_EQ(length, std::strlen(name)) << name;
    }
}

TEST(SameBytes, EveryByteCounts) {
    // Blocks of their own size, so that a read outside them is caught.
    auto block_of = [](const std::string& bytes) {
        auto block = std::make_unique<char[]>(bytes.size());
        std::memcpy(block.get(), bytes.data(), bytes.size());
        return block;
    };
    for (std::size_t n = 0; n <= 40; ++n) {
        const std::string name(n, 'q');
        const auto a = block_of(name), b = block_of(name);
        EXPECT_TRUE(dict::same_bytes(a.get(), b.get(), n)) << n;
        for (std::size_t i = 0; i < n; ++i) {
            std::string changed = name;
            changed[i] = 'r';
            EXPECT_FALSE(dict::same_bytes(a.get(), block_of(changed).get(), n))
                << n << ", byte " << i;
        }
    }
}

// Fingerprints that make many names collide.
uint32_t same_for_all(const char*, std::size_t) {
    return 7;
}
uint32_t first_byte(const char* name, std::size_t n) {
    return n ? static_cast<unsigned char>(name[0]) : 0;
}

struct fingerprint_case {
    const char* what;
    uint32_t (*fingerprint)(const char*, std::size_t);
};

// Record 1 has duplicate names, a type-100 field of a wanted name, fields of record 2 inside
// its span, names that differ only in case, length or a trailing NUL; record 3 has only a
// type-100 field.
dictbuild::description colliding_dictionary() {
    dictbuild::description d;
    d.records = {"cust", "Cust", "custs", "cus", "cust"}; // record 5 repeats record 1's name
    d.fields = {
        {"hidden", 1, 4, 100},             // 1 never matched
        {"name", 1, 30, 5},                // 2
        {"qty", 2, 4, 1},                  // 3 of record 2, inside record 1's span
        {"hidden", 1, 4, 1},               // 4 matched in place of field 1
        {"name", 1, 30, 5},                // 5 a duplicate: field 2 wins
        {"Name", 1, 30, 5},                // 6
        {"nam", 1, 30, 5},                 // 7
        {std::string("ab\0", 3), 1, 4, 1}, // 8 trims to "ab"
        {"qty", 1, 4, 1},                  // 9 the name of field 3, in record 1
        {"name", 2, 30, 5},                // 10 record 2's own
        {"only", 3, 4, 100},               // 11
        {std::string(44, 'L'), 1, 4, 1},   // 12 fills its slot
        {"", 1, 4, 1},                     // 13 blank
    };
    return d;
}

class Collisions : public Dictionary, public ::testing::WithParamInterface<fingerprint_case> {
  protected:
    void SetUp() override {
        Dictionary::SetUp();
        fingerprint_seam = GetParam().fingerprint;
        ASSERT_EQ(load(colliding_dictionary()), -1) << dbherr_notes();
    }
    void TearDown() override {
        Dictionary::TearDown();
        fingerprint_seam = nullptr;
    }
};

TEST_P(Collisions, GiveTheAnswersOfAScanInFieldOrder) {
    struct fnum_case {
        std::string name;
        int16_t record, expected;
    };
    const fnum_case fields[] = {
        {"name", 1, 2},
        {"hidden", 1, 4},
        {"Name", 1, 6},
        {"nam", 1, 7},
        {"names", 1, -1},
        {"na", 1, -1},
        {"ab", 1, 8},
        {"qty", 1, 9},
        {"qty", 2, 3},
        {"name", 2, 10},
        {"hidden", 2, -1},
        {"only", 3, -1},
        {"x", 3, -1},
        {std::string(44, 'L'), 1, 12},
        {std::string(45, 'L'), 1, -1},
        {"", 1, 13},
        {"name", 4, -1},
        {"name", 0, -1},
    };
    // Twice: the second time every record type's index is already there.
    for (int pass = 0; pass < 2; ++pass)
        for (const auto& c : fields)
            EXPECT_EQ(getfnum(c.name.c_str(), c.record), c.expected)
                << c.name << " in " << c.record << ", pass " << pass;

    struct rnum_case {
        const char* name;
        int16_t expected;
    };
    for (auto [name, expected] :
         {rnum_case{"cust", 1}, rnum_case{"Cust", 2}, rnum_case{"custs", 3}, rnum_case{"cus", 4},
          rnum_case{"cu", 0}, rnum_case{"", 0}, rnum_case{"x", 0}})
        EXPECT_EQ(getrnum(name), expected) << name;
}

INSTANTIATE_TEST_SUITE_P(Dictionary, Collisions,
                         ::testing::Values(fingerprint_case{"real", nullptr},
                                           fingerprint_case{"same_for_all", same_for_all},
                                           fingerprint_case{"first_byte", first_byte}),
                         dicttest::case_name<fingerprint_case>);

TEST_F(Dictionary, NamesWhoseRealFingerprintsCollideAreToldApart) {
    const auto [a, b] = colliding_names();
    ASSERT_NE(a, b);
    ASSERT_EQ(name_fingerprint(a.data(), a.size()), name_fingerprint(b.data(), b.size()));
    dictbuild::description d;
    d.records = {a, b};
    d.fields = {{a, 1, 4, 1}, {b, 1, 4, 1}, {b, 2, 4, 1}, {a, 2, 4, 1}};
    ASSERT_EQ(load(d), -1) << dbherr_notes();
    EXPECT_EQ(getfnum(a.c_str(), 1), 1);
    EXPECT_EQ(getfnum(b.c_str(), 1), 2);
    EXPECT_EQ(getfnum(b.c_str(), 2), 3);
    EXPECT_EQ(getfnum(a.c_str(), 2), 4);
    EXPECT_EQ(getrnum(a.c_str()), 1);
    EXPECT_EQ(getrnum(b.c_str()), 2);
}

// One lookup and what it must give: kind 'f' for getfnum(name, record), 'r' for getrnum(name).
struct lookup {
    char kind;
    const char* name;
    int16_t record;
    int16_t expected;
};

int16_t run(const lookup& l) {
    return l.kind == 'f' ? getfnum(l.name, l.record) : getrnum(l.name);
}

// Fields of record 1 first, then record 2's with a type-100 field among them; R = 3, F = 6.
dictbuild::description damage_dictionary() {
    dictbuild::description d;
    d.records = {"first", "second", "third"};
    d.fields = {{"a", 1, 4, 1},      {"b", 1, 4, 1}, {"c", 2, 4, 1},
                {"skip", 2, 4, 100}, {"d", 2, 4, 1}, {"e", 2, 4, 1}};
    return d;
}

struct later_damage_case {
    const char* what;
    int32_t (*cut)(const dictbuild::layout& l, std::size_t size); // bytes kept
    std::vector<lookup> fine; // answered before the damage is met
    lookup meets;             // the lookup that has to read the damaged part
    std::string notes;        // of the dbherr that ends it
};

const later_damage_case later_damage_cases[] = {
    {"slot of the last field cut",
     [](const dictbuild::layout& l, std::size_t) { return l.field_slot(6) + 20; },
     {{'f', "a", 1, 1}, {'f', "b", 1, 2}, {'f', "c", 2, 3}, {'f', "d", 2, 5}, {'f', "a", 1, 1}},
     {'f', "none", 2, -1},
     "file.db: name slot of field 6 at byte 920 ends after 20 of 44 bytes."},
    {"cut inside the slot of a type-100 field",
     [](const dictbuild::layout& l, std::size_t) { return l.field_slot(4) + 10; },
     {{'f', "c", 2, 3}, {'f', "b", 1, 2}},
     {'f', "e", 2, -1},
     "file.db: name slot of field 5 at byte 876 ends after 0 of 44 bytes."},
    {"a name longer than any slot still reads every slot",
     [](const dictbuild::layout& l, std::size_t) { return l.field_slot(5) + 43; },
     {{'f', "c", 2, 3}},
     {'f', "a-name-longer-than-the-forty-four-bytes-of-a-slot", 2, -1},
     "file.db: name slot of field 5 at byte 876 ends after 43 of 44 bytes."},
    {"RN area cut in its last name",
     [](const dictbuild::layout&, std::size_t size) { return static_cast<int32_t>(size) - 3; },
     {{'r', "first", 0, 1}, {'r', "second", 0, 2}, {'f', "e", 2, 6}, {'r', "first", 0, 1}},
     {'r', "third", 0, 0},
     "getrnum: unexpected EOF on RN file"},
    {"RN area cut right after a name",
     [](const dictbuild::layout&, std::size_t size) { return static_cast<int32_t>(size) - 6; },
     {{'r', "second", 0, 2}},
     {'r', "none", 0, 0},
     "getrnum: unexpected EOF on RN file"},
};

class LaterDamage : public Dictionary, public ::testing::WithParamInterface<later_damage_case> {};

TEST_P(LaterDamage, IsMetOnlyByTheLookupThatReadsThatFar) {
    const later_damage_case& c = GetParam();
    const std::string bytes = dictbuild::database_bytes(damage_dictionary());
    const auto keep = c.cut(dictbuild::layout_of(3, 6, 0), bytes.size());
    write_db(dictbuild::truncated(bytes, static_cast<std::size_t>(keep)));
    ASSERT_EQ(open_status(), -1) << dbherr_notes();
    for (const lookup& l : c.fine)
        EXPECT_EQ(exit_status_of([&] { EXPECT_EQ(run(l), l.expected) << l.name; }), -1)
            << l.name << ": " << dbherr_notes();
    EXPECT_TRUE(log().empty());
    EXPECT_EQ(exit_status_of([&] { run(c.meets); }), 99) << c.meets.name;
    EXPECT_EQ(dbherr_notes(), c.notes);
}

INSTANTIATE_TEST_SUITE_P(Dictionary, LaterDamage, ::testing::ValuesIn(later_damage_cases),
                         dicttest::case_name<later_damage_case>);

// One record type of more slots than the slot stream's buffer holds, read in several chunks
// (of 373 slots, with its 16 KiB): the names on both sides of a chunk's end are found, and a
// cut slot is met where it lies.
struct big_record_case {
    const char* what;
    int16_t cut_slot; // 0: the file is whole
    std::vector<int16_t> found;
};

class BigRecord : public Dictionary, public ::testing::WithParamInterface<big_record_case> {};

TEST_P(BigRecord, GivesTheAnswersOfAScan) {
    const big_record_case& c = GetParam();
    constexpr int16_t fields = 1000;
    dictbuild::description d;
    d.records = {"big"};
    auto name_of = [](int f) {
        std::string name = "f";
        name += std::to_string(f);
        return name;
    };
    for (int f = 1; f <= fields; ++f)
        d.fields.push_back({name_of(f), 1, 4, 1});
    const std::string bytes = dictbuild::database_bytes(d);
    const auto l = dictbuild::layout_of(1, fields, 0);
    write_db(c.cut_slot ? dictbuild::truncated(
                              bytes, static_cast<std::size_t>(l.field_slot(c.cut_slot) + 10))
                        : bytes);
    ASSERT_EQ(open_status(), -1) << dbherr_notes();
    for (int16_t f : c.found) {
        const std::string name = name_of(f);
        EXPECT_EQ(exit_status_of([&] { EXPECT_EQ(getfnum(name.c_str(), 1), f); }), -1)
            << name << ": " << dbherr_notes();
    }
    if (!c.cut_slot) {
        EXPECT_EQ(getfnum("none", 1), -1);
        return;
    }
    EXPECT_EQ(exit_status_of([] { getfnum("none", 1); }), 99);
    std::string notes = "file.db: name slot of field ";
    notes += std::to_string(c.cut_slot);
    notes += " at byte ";
    notes += std::to_string(l.field_slot(c.cut_slot));
    notes += " ends after 10 of 44 bytes.";
    EXPECT_EQ(dbherr_notes(), notes);
}

INSTANTIATE_TEST_SUITE_P(
    Dictionary, BigRecord,
    ::testing::Values(big_record_case{"whole", 0, {1, 372, 373, 374, 746, 747, 748, 1000}},
                      big_record_case{"cut_in_the_first_chunk", 200, {1, 199}},
                      big_record_case{"cut_in_the_last_slot_of_a_chunk", 373, {1, 372}},
                      big_record_case{"cut_in_the_first_slot_of_a_chunk", 374, {1, 373}},
                      big_record_case{"cut_in_the_last_slot", 1000, {1, 373, 374, 999}}),
    dicttest::case_name<big_record_case>);

TEST_F(Dictionary, DamagedSlotsOfARecordNeverLookedUpAreNeverMet) {
    const std::string bytes = dictbuild::database_bytes(damage_dictionary());
    write_db(dictbuild::truncated(
        bytes, static_cast<std::size_t>(dictbuild::layout_of(3, 6, 0).field_slot(3) + 1)));
    ASSERT_EQ(open_status(), -1);
    EXPECT_EQ(exit_status_of([] {
                  EXPECT_EQ(getfnum("b", 1), 2);
                  EXPECT_EQ(getfnum("none", 1), -1);
                  EXPECT_EQ(getfnum("none", 3), -1); // record 3 has no fields
              }),
              -1)
        << dbherr_notes();
}

TEST_F(Dictionary, SlotStreamIsOpenedByTheFirstLookupThatComparesAName) {
    if (testing_util::on_windows) GTEST_SKIP() << "Windows does not remove a file that is open";
    dictbuild::description d;
    d.records = {"plain", "hidden"};
    d.fields = {{"a", 1, 4, 1}, {"h", 2, 4, 100}};
    ASSERT_EQ(load(d), -1);
    // From here on the file cannot be opened again.
    std::remove((db() + "/file.db").c_str());
    ::testing::internal::CaptureStderr();
    // Record 2 has only a field that is never compared: no slot is read.
    EXPECT_EQ(exit_status_of([] { EXPECT_EQ(getfnum("h", 2), -1); }), -1);
    EXPECT_EQ(exit_status_of([] { getfnum("a", 1); }), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "rlfname - unable to open file.db\r\n");
}

} // namespace
