// Damaged dictionaries under a whole compile: every truncation of the database file and of
// "field.idx", and every count word set to 0, -1, 32767 and -32768. Each run ends with the
// compile (status 0, the file as from the sound dictionary), with the dbherr message that
// names the damage (status 99: nothing written, the earlier file kept), or, where the damage
// still leaves a dictionary that loads, with the compile's diagnostics for the names and
// types that dictionary no longer has (status 2).
#include "dictionary/dictionary.h"
#include "dictionary/layout.h"
#include "support/files.h"
#include "support/messages.h"
#include "testing/exit_trap.h"
#include "tests/whole_program.h"

#include <cstdio>
#include <set>
#include <string>

namespace {

using whole::outcome;

const std::string unreadable_index = "Unable to read field.idx: the (B-tree) indexed fields index.";
const std::string invalid_index = "The (B-tree) indexed fields index, field.idx, is invalid.";
const std::string rn_eof = "getrnum: unexpected EOF on RN file";

std::string text(const char* format, long a, long b = 0, long c = 0) {
    char buf[256];
    std::snprintf(buf, sizeof buf, format, a, b, c);
    return buf;
}

class DamagedDictionary : public whole::WholeProgram {
  protected:
    void SetUp() override {
        WholeProgram::SetUp();
        ASSERT_EQ(compile().status, 0);
        compiled = scratch.read("db/lkorva.afa");
        db_bytes = scratch.read("db/file.db");
        index_bytes = scratch.read("db/field.idx");
    }
    outcome run_with(const std::string& file, const std::string& bytes) {
        scratch.write("db/" + file, bytes);
        scratch.write("db/lkorva.afa", earlier);
        outcome o = compile();
        EXPECT_TRUE(temporaries().empty());
        const std::string now = scratch.read("db/lkorva.afa");
        if (o.status == 0) {
            EXPECT_EQ(o.errs, "<none>");
        } else {
            EXPECT_EQ(now, earlier);
        }
        if (o.status == 99) {
            EXPECT_EQ(o.screen, whole::dbherr_screen);
            EXPECT_EQ(o.errs, "");
        }
        ++runs;
        return o;
    }
    // Whether the damaged dictionary, now in db/, loads by itself.
    static bool loads() {
        int status = testing_util::exit_status_of([] {
            opendb("file.db", 0);
            locnames();
        });
        closedb();
        msgclose();
        xcloseall();
        return status == -1;
    }
    // A run that compiled: with the sound file's bytes, or with a dictionary that still loads.
    void expect_compiled_or_diagnosed(const outcome& o, bool same_output) {
        if (o.status == 0) {
            if (same_output) {
                EXPECT_EQ(scratch.read("db/lkorva.afa"), compiled);
            }
            return;
        }
        EXPECT_EQ(o.status, 2);
        EXPECT_EQ(o.errs.rfind("line ", 0), 0u) << o.errs;
        EXPECT_TRUE(loads());
    }

    const std::string earlier = "an earlier compiled file";
    std::string compiled, db_bytes, index_bytes;
    int runs = 0;
};

TEST_F(DamagedDictionary, DatabaseFileCutAtEveryOffset) {
    const auto R = static_cast<int32_t>(dict.records.size());
    const auto F = static_cast<int32_t>(dict.fields.size());
    const int32_t A = dict.aux_count;
    const int32_t S = layout::tables_offset(R), size = layout::tables_size(R, A, F);
    const int32_t P = layout::name_slots_header(R, F, A);
    const int32_t Q = layout::name_strings_header(P, R, F);
    ASSERT_GT(static_cast<int32_t>(db_bytes.size()), Q + 4);
    for (std::size_t n = 0; n <= db_bytes.size(); ++n) {
        SCOPED_TRACE("cut at " + std::to_string(n));
        outcome o = run_with("file.db", dictbuild::truncated(db_bytes, n));
        const auto at = static_cast<int32_t>(n);
        if (n == db_bytes.size()) {
            EXPECT_EQ(o.status, 0);
            expect_compiled_or_diagnosed(o, true);
            continue;
        }
        // Every lookup of the source together reads up to the last byte of the RN area.
        EXPECT_EQ(o.status, 99);
        if (at < layout::header_size)
            EXPECT_EQ(o.notes, text("file.db: header at byte 0 ends after %ld of %ld bytes.", at,
                                    layout::header_size));
        else if (at < P)
            EXPECT_EQ(o.notes,
                      text("file.db: binary tables at byte %ld end after %ld of %ld bytes.", S,
                           at > S ? at - S : 0, size));
        else if (at < Q + 4)
            EXPECT_EQ(o.notes, text("file.db: name-string header at byte %ld ends after %ld of "
                                    "4 bytes.",
                                    Q, at > Q ? at - Q : 0));
        else
            EXPECT_EQ(o.notes, rn_eof);
    }
    std::printf("database file cuts: %d\n", runs);
}

TEST_F(DamagedDictionary, IndexFileCutAtEveryOffset) {
    for (std::size_t n = 0; n <= index_bytes.size(); ++n) {
        SCOPED_TRACE("cut at " + std::to_string(n));
        outcome o = run_with("field.idx", dictbuild::truncated(index_bytes, n));
        if (n == index_bytes.size()) {
            EXPECT_EQ(o.status, 0);
            expect_compiled_or_diagnosed(o, true);
            continue;
        }
        EXPECT_EQ(o.status, 99);
        EXPECT_EQ(o.notes, unreadable_index);
        const std::vector<std::string> log{n < 12 ? "rifihdr" : "ifimlrd", "dbherr"};
        EXPECT_EQ(o.callers, log);
    }
    std::printf("field.idx cuts: %d\n", runs);
}

struct count_word {
    const char* name;
    bool index;         // a word of "field.idx"'s header, else of the database file
    std::size_t offset; // for SF and SR: from Q
};

TEST_F(DamagedDictionary, EveryCountWordSetToItsExtremes) {
    const auto R = static_cast<int32_t>(dict.records.size());
    const auto F = static_cast<int32_t>(dict.fields.size());
    const int32_t A = dict.aux_count;
    const int32_t Q = layout::name_strings_header(layout::name_slots_header(R, F, A), R, F);
    const auto word = [](const std::string& bytes, std::size_t at) {
        return layout::word_at(reinterpret_cast<const unsigned char*>(bytes.data() + at));
    };
    const count_word words[] = {
        {"record_count", false, 2},
        {"field_count", false, 4},
        {"aux_count", false, 6},
        {"SF", false, static_cast<std::size_t>(Q)},
        {"SR", false, static_cast<std::size_t>(Q) + 2},
        {"ifi_status", true, 0},
        {"K", true, 2},
        {"B", true, 4},
        {"X", true, 6},
        {"L", true, 8},
    };
    std::set<std::string> kinds;
    for (const count_word& w : words) {
        for (int v : {0, -1, 32767, -32768}) {
            const auto value = static_cast<int16_t>(v);
            SCOPED_TRACE(std::string(w.name) + " = " + std::to_string(value));
            const std::string& sound = w.index ? index_bytes : db_bytes;
            std::string damaged = dictbuild::with_word(sound, w.offset, value);
            outcome o = run_with(w.index ? "field.idx" : "file.db", damaged);
            scratch.write(w.index ? "db/field.idx" : "db/file.db", sound);
            kinds.insert(std::to_string(o.status) + " " + o.notes);
            if (o.status != 99) {
                // Only a word that moves or shortens nothing the compile reads leaves its output.
                expect_compiled_or_diagnosed(o, w.index);
                continue;
            }
            EXPECT_FALSE(o.notes.empty());
            if (w.index) {
                EXPECT_TRUE(o.notes == unreadable_index || o.notes == invalid_index) << o.notes;
                const char* caller = o.notes == unreadable_index ? "ifimlrd" : "recbtcnt";
                EXPECT_EQ(o.callers, (std::vector<std::string>{caller, "dbherr"}));
                if (value < 0 || value == 32767) {
                    EXPECT_EQ(o.notes, unreadable_index);
                }
                continue;
            }
            const int16_t r = word(damaged, 2), f = word(damaged, 4), a = word(damaged, 6);
            if (r < 0 || f < 0 || a < 0) {
                EXPECT_EQ(o.notes, text("file.db: negative count in header: record_count = %ld, "
                                        "field_count = %ld, aux_count = %ld.",
                                        r, f, a));
            } else if (value == 32767 && w.offset < layout::header_size) {
                const int32_t s = layout::tables_offset(r), n = layout::tables_size(r, a, f);
                const auto have = static_cast<int32_t>(damaged.size());
                EXPECT_EQ(o.notes,
                          text("file.db: binary tables at byte %ld end after %ld of %ld bytes.", s,
                               have > s ? have - s : 0, n));
            } else if (value < 0) {
                EXPECT_EQ(o.notes, text("file.db: negative name-string size at byte %ld: SF = "
                                        "%ld, SR = %ld.",
                                        Q, word(damaged, Q), word(damaged, Q + 2)));
            } else {
                // A count that moves the name areas, or leaves field numbers of "field.idx"
                // outside the fields: what is read there decides.
                EXPECT_TRUE(o.notes == rn_eof || o.notes == invalid_index ||
                            o.notes.rfind("file.db: name", 0) == 0 ||
                            o.notes.rfind("file.db: negative name-string size", 0) == 0)
                    << o.notes;
            }
        }
    }
    std::string seen;
    for (const auto& k : kinds)
        seen += "  " + k + "\n";
    std::printf("count words: %d runs; outcomes:\n%s", runs, seen.c_str());
}

} // namespace
