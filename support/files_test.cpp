/*
 * Tests prefix expansion, opening by search or mode letters, and the handle registry, with real
 * files in a scratch directory. Expansion and mode letters are driven by tables of cases; the
 * registry tests follow one handle number through opening, closing and reuse. Several of them
 * close a handle directly through host to leave a stale entry behind, and count on the next open
 * getting the same number. The Files fixture closes all registered handles after each test,
 * because the registry is shared by the whole process.
 */
#include "support/files.h"
#include "testing/env.h"
#include "testing/scratch.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using testing_util::in_scratch_dir;
using testing_util::scoped_env;

class Files : public ::testing::Test {
  protected:
    // Leftover entries would occupy slots and could match a name in the next test.
    void TearDown() override { xcloseall(); }
    in_scratch_dir scratch;
    const testing_util::scratch_dir& dir() { return scratch.dir(); }
};

// ---- prefix expansion ----------------------------------------------------------------------

struct expansion_case {
    const char* name;
    const char* list;
    // A variable without a value is removed from the environment, which differs from one set to an
    // empty string: the first gives "", the second the bare name.
    std::map<std::string, std::optional<std::string>> env;
    std::vector<std::string> candidates;
};

class Pathexp : public ::testing::TestWithParam<expansion_case> {};

TEST_P(Pathexp, YieldsTheCandidatesInOrder) {
    const auto& c = GetParam();
    scoped_env env;
    for (const auto& [k, v] : c.env)
        v ? env.set(k, *v) : env.unset(k);
    // The candidates are copied into strings, because each pathexp call overwrites the buffer of
    // the one before.
    std::vector<std::string> got;
    for (const char* p = pathexp(c.list, "errlog"); p; p = pathexp(nullptr, "errlog"))
        got.emplace_back(p);
    EXPECT_EQ(got, c.candidates);
}

// 300 characters exceed the 224-byte path buffer, so the value itself does not fit.
const std::string long_value(300, 'x');
// The name of 250 characters exceeds the buffer for variable names. The string is a global because
// its case keeps only a pointer to the text.
const std::string long_name_list = "$" + std::string(250, 'N') + ":";

// In "a:b:" the last colon is followed by an empty element, so three candidates come out, ending
// with the bare name. An element that cannot be used still takes its place as "", and the search
// goes on to the next one.
INSTANTIATE_TEST_SUITE_P(
    Cases, Pathexp,
    ::testing::Values(
        expansion_case{
            "dbpath_set", "$DBPATH:", {{"DBPATH", "C:\\DB"}}, {"C:\\DB\\errlog", "errlog"}},
        expansion_case{"dbpath_unset", "$DBPATH:", {{"DBPATH", std::nullopt}}, {"", "errlog"}},
        expansion_case{"ends_in_backslash",
                       "$DBPATH:",
                       {{"DBPATH", "C:\\DB\\"}},
                       {"C:\\DB\\errlog", "errlog"}},
        expansion_case{"set_but_empty", "$DBPATH:", {{"DBPATH", ""}}, {"errlog", "errlog"}},
        expansion_case{"empty_list", "", {}, {"errlog"}},
        expansion_case{"current_first", ":$DBPATH", {{"DBPATH", "/db"}}, {"errlog", "/db\\errlog"}},
        expansion_case{
            "text_after_reference", "$X\\data", {{"X", "D:\\base"}}, {"D:\\base\\data\\errlog"}},
        expansion_case{"trailing_colon", "a:b:", {}, {"a\\errlog", "b\\errlog", "errlog"}},
        expansion_case{"dollar_inside_name", "$A$B", {{"A$B", "ab"}, {"A", "no"}}, {"ab\\errlog"}},
        expansion_case{"value_too_long", "$X:", {{"X", long_value}}, {"", "errlog"}},
        expansion_case{"name_too_long", long_name_list.c_str(), {}, {"", "errlog"}}),
    [](const auto& p) { return p.param.name; });

TEST(PathexpBounds, ACandidateJustFittingTheBufferIsKept) {
    scoped_env env;
    // value + '\' + "errlog" + NUL = 224 bytes
    env.set("X", std::string(path_buffer_size - 8, 'd'));
    const char* p = pathexp("$X", "errlog");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::string(p).size(), std::size_t(path_buffer_size - 1));
    // One character more makes 217 + 1 + 6 = 224 without the NUL, which no longer fits.
    env.set("X", std::string(path_buffer_size - 7, 'd'));
    EXPECT_STREQ(pathexp("$X", "errlog"), "");
}

TEST(PathexpBounds, ExhaustedListStaysExhausted) {
    EXPECT_STREQ(pathexp("a", "f"), "a\\f");
    // The only element had no colon after it, so there is no position to continue from, and asking
    // again does not start the list over.
    EXPECT_EQ(pathexp(nullptr, "f"), nullptr);
    EXPECT_EQ(pathexp(nullptr, "f"), nullptr);
}

// ---- searching opens -------------------------------------------------------------------

TEST_F(Files, PrefixListOpensTheFirstCandidateThatExists) {
    dir().mkdir("db");
    dir().write("db/f", "in db");
    dir().write("f", "here");
    scoped_env env;
    env.set("DBPATH", dir() / "db");
    host::stream* s = pfopen("$DBPATH:", "f", "r", OPN_BINARY);
    ASSERT_NE(s, nullptr);
    // The first letter tells the files apart: "in db" begins with 'i', "here" with 'h'.
    EXPECT_EQ(host::getc(s), 'i');
    EXPECT_EQ(std::string(registered_name(host::fileno(s))), dir() / "db" + "\\f");
    // The first element now expands to "" and is skipped, so the search reaches the file in the
    // current directory.
    env.unset("DBPATH");
    int16_t h = phopen("$DBPATH:", "f", host::acc_rdonly, OPN_BINARY);
    ASSERT_GE(h, 0);
    EXPECT_STREQ(registered_name(h), "f");
}

TEST_F(Files, HandleSearchNeverCreates) {
    scoped_env env;
    env.set("DBPATH", dir().path());
    EXPECT_EQ(phopen("$DBPATH:", "missing", host::acc_rdwr, OPN_BINARY), -1);
    EXPECT_FALSE(dir().exists("missing"));
}

// The append fails in the missing directory even with create, so the next candidate, the bare
// name, is the one created.
TEST_F(Files, StreamSearchCreatesInTheFirstDirectoryThatTakesIt) {
    scoped_env env;
    env.set("DBPATH", dir() / "nosuchdir");
    host::stream* s = pfopen("$DBPATH:", "new", "a", OPN_TEXT);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(dir().exists("new"));
}

// ---- stream opens by mode letters ----------------------------------------------------------

struct mode_case {
    const char* mode;
    bool existing;
    // Whether xfopen is expected to return a stream; when it is not, the remaining fields are not
    // used.
    bool opens;
    bool can_read;
    std::string after_writing_X; // file content after writing "X" and closing
};

class XfopenModes : public Files, public ::testing::WithParamInterface<mode_case> {};

TEST_P(XfopenModes, AccessFollowsTheLetters) {
    const auto& c = GetParam();
    if (c.existing) dir().write("f", "old");
    host::stream* s = xfopen("f", c.mode, OPN_BINARY);
    ASSERT_EQ(s != nullptr, c.opens);
    if (!s) {
        // A refused open must neither create a missing file nor remove an existing one.
        EXPECT_EQ(dir().exists("f"), c.existing);
        return;
    }
    if (c.can_read) {
        // Only an existing file that was not opened with 'w' still has its "old" to read;
        // otherwise the file is empty.
        EXPECT_EQ(host::getc(s), c.existing && c.mode[0] != 'w' ? 'o' : host::end_of_input);
        // A stream needs repositioning between reading and writing. Origin 2 is the end of the
        // file, for append; the other modes go back to the start, which is why "r+" gives "Xld".
        host::fseek(s, 0, c.mode[0] == 'a' ? 2 : 0);
    } else {
        EXPECT_EQ(host::getc(s), host::end_of_input);
    }
    // For "r" and "rb" this write has no effect: the file is expected to keep "old", and the close
    // still to succeed.
    host::fwrite("X", 1, 1, s);
    EXPECT_EQ(xfclose(s), 0);
    EXPECT_EQ(dir().read("f"), c.after_writing_X);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, XfopenModes,
    ::testing::Values(
        mode_case{"r", false, false, false, ""}, mode_case{"r", true, true, true, "old"},
        mode_case{"rb", true, true, true, "old"}, mode_case{"w", false, true, false, "X"},
        mode_case{"w", true, true, false, "X"}, mode_case{"a", false, true, false, "X"},
        mode_case{"a", true, true, false, "oldX"}, mode_case{"r+", false, false, false, ""},
        mode_case{"r+", true, true, true, "Xld"}, mode_case{"w+", true, true, true, "X"},
        mode_case{"a+", true, true, true, "oldX"}, mode_case{"a+", false, true, true, "X"}),
    [](const auto& p) {
        // Test names may not contain '+', so "r+" becomes "rp".
        std::string n = p.param.mode;
        for (auto& ch : n)
            if (ch == '+') ch = 'p';
        return n + (p.param.existing ? "_existing" : "_missing");
    });

TEST_F(Files, StreamWithABadModeLeavesTheHandleRegistered) {
    dir().write("f", "x");
    EXPECT_EQ(xfopen("f", "x", OPN_BINARY), nullptr);
    EXPECT_EQ(xclosenm("f"), 0); // it was open and registered
}

// ---- the registry --------------------------------------------------------------------------

TEST_F(Files, CloseThroughTheRegistry) {
    dir().write("f", "x");
    int16_t h = xhopen("f", host::acc_rdonly, OPN_BINARY, 0);
    ASSERT_GE(h, 0);
    EXPECT_STREQ(registered_name(h), "f");
    EXPECT_EQ(xclose(h), 0);
    EXPECT_EQ(registered_name(h), nullptr);
    // The first close emptied the slot, so a second one finds no entry.
    EXPECT_EQ(xclose(h), -1);
    // A handle opened another way has no entry and stays open.
    int16_t raw = host::open("f", host::acc_rdonly, 0);
    EXPECT_EQ(xclose(raw), -1);
    EXPECT_EQ(host::close(raw), 0);
}

TEST_F(Files, ClosedBehindItsBackTheSlotIsTakenOverByTheNextOpen) {
    dir().write("a", "a");
    dir().write("b", "b");
    // Both ways through fdreg are tried: the old entry released before the new one is allocated,
    // and released only afterwards.
    for (uint16_t flags : {uint16_t(OPN_BINARY), uint16_t(OPN_BINARY | OPN_NORELEASE)}) {
        host::stream* s = xfopen("a", "r", OPN_BINARY);
        int16_t h = host::fileno(s);
        // The entry for "a" stays behind with its stream, while the number is free for the next
        // open.
        host::close(h); // not through the registry
        int16_t again = xhopen("b", host::acc_rdonly, flags, 0);
        ASSERT_EQ(again, h);
        EXPECT_STREQ(registered_name(h), "b");
        EXPECT_EQ(xclosenm("a"), -1);
        EXPECT_EQ(xclose(h), 0);
    }
}

TEST_F(Files, WithoutMemoryTheOldEntryIsGoneUnlessNoRelease) {
    dir().write("a", "a");
    for (bool norelease : {false, true}) {
        int16_t h = xhopen("a", host::acc_rdonly, OPN_BINARY, 0);
        host::close(h);
        // Makes an allocation fail while the next open is being registered.
        host::seams.fail_allocation_in = 1;
        uint16_t flags = OPN_BINARY | (norelease ? OPN_NORELEASE : 0);
        EXPECT_EQ(xhopen("a", host::acc_rdonly, flags, 0), -1);
        host::seams.fail_allocation_in = 0;
        // With OPN_NORELEASE the stale entry outlives the failed registration; without it the
        // entry was released before the allocation was tried.
        if (norelease)
            EXPECT_STREQ(registered_name(h), "a");
        else
            EXPECT_EQ(registered_name(h), nullptr);
        // Removes the entry that the OPN_NORELEASE round leaves, so that it does not stay behind
        // for a handle already closed.
        fdrelse(h);
        // The failed open closed its handle again.
        EXPECT_EQ(host::open("a", host::acc_rdonly, 0), h);
        host::close(h);
    }
}

TEST_F(Files, CloseByNameClosesOnlyTheFirstMatch) {
    dir().write("f", "x");
    int16_t a = xhopen("f", host::acc_rdonly, OPN_BINARY, 0);
    int16_t b = xhopen("f", host::acc_rdonly, OPN_BINARY, 0);
    // The search runs upward from slot 0, so it meets the handle opened first, which has the lower
    // number.
    EXPECT_EQ(xclosenm("f"), 0);
    EXPECT_EQ(registered_name(a), nullptr);
    EXPECT_STREQ(registered_name(b), "f");
    EXPECT_EQ(xclosenm("./f"), -1); // names compare byte for byte
}

TEST_F(Files, RemoveClosesAnOpenStreamAndWritesItOutFirst) {
    host::stream* s = xfopen("f", "w", OPN_BINARY);
    ASSERT_NE(s, nullptr);
    host::puts("buffered", s);
    int16_t h = host::fileno(s);
    // The buffered stream is closed before the delete; the second call finds neither an entry nor
    // a file and gives -1.
    EXPECT_EQ(xremove("f"), 0);
    EXPECT_FALSE(dir().exists("f"));
    EXPECT_EQ(registered_name(h), nullptr);
    EXPECT_EQ(xremove("f"), -1);
}

// NUL is a device name, so there is no file to delete; the handle is released all the same,
// because the close comes first.
TEST_F(Files, RemovingNulClosesItButDeletesNothing) {
    host::stream* s = xfopen("NUL", "w", OPN_TEXT);
    ASSERT_NE(s, nullptr);
    int16_t h = host::fileno(s);
    EXPECT_EQ(xremove("NUL"), -1);
    EXPECT_EQ(registered_name(h), nullptr);
}

TEST_F(Files, HandlesAboveNineteenHaveNoSlot) {
    dir().write("f", "x");
    std::vector<int16_t> opened;
    // Runs until an open is refused. The assertion ends the test if a handle without a slot is
    // ever handed out.
    for (;;) {
        int16_t h = xhopen("f", host::acc_rdonly, OPN_BINARY, 0);
        if (h < 0) break;
        opened.push_back(h);
        ASSERT_LT(h, registry_slots);
    }
    ASSERT_FALSE(opened.empty());
    EXPECT_EQ(opened.back(), registry_slots - 1);
    int16_t next = host::open("f", host::acc_rdonly, 0);
    EXPECT_EQ(next, registry_slots); // the refused handle was closed again
    host::close(next);
    xcloseall();
    for (int16_t h : opened)
        EXPECT_EQ(registered_name(h), nullptr);
}

TEST_F(Files, RegisteringAndReleasingOutsideTheSlotsDoNothing) {
    // The values lie just below the slots, just above them, and at the top of the type's range.
    for (int16_t h : {int16_t{-1}, int16_t{registry_slots}, int16_t{INT16_MAX}}) {
        EXPECT_EQ(fdreg("f", OPN_BINARY, h), 0) << h;
        fdrelse(h);
        EXPECT_EQ(registered_name(h), nullptr) << h;
    }
}

TEST_F(Files, AnEntryIsStillTheOneRegisteredOnlyUntilItsNumberIsClosed) {
    dir().write("a", "a");
    dir().write("b", "b");
    int16_t h = xhopen("a", host::acc_rdonly, OPN_BINARY, 0);
    const registered_handle first = registration_of(h);
    EXPECT_TRUE(still_registered(first));
    struct reuse_case {
        const char* name;
        void (*close)(int16_t h);
    };
    // Each round ends with "b" open under the same number, which is the handle that the next round
    // closes.
    for (const auto& c : {reuse_case{"closed through the registry", [](int16_t n) { xclose(n); }},
                          reuse_case{"closed behind its back", [](int16_t n) { host::close(n); }},
                          reuse_case{"every file closed", [](int16_t) { xcloseall(); }}}) {
        const registered_handle before = registration_of(h);
        c.close(h);
        ASSERT_EQ(xhopen("b", host::acc_rdonly, OPN_BINARY, 0), h) << c.name;
        // The number is the same as before, so only the serial can show that the entry is a new
        // one.
        EXPECT_FALSE(still_registered(before)) << c.name;
        EXPECT_TRUE(still_registered(registration_of(h))) << c.name;
    }
    EXPECT_FALSE(still_registered(first));
    // No file was opened under the last slot's number, so its record has serial 0 and does not
    // count as registered.
    EXPECT_FALSE(still_registered(registration_of(registry_slots - 1)));
    EXPECT_FALSE(still_registered(registered_handle{}));
}

TEST_F(Files, ARegisteredStreamIsTheEntrysOnlyWhileTheEntryIsRegistered) {
    dir().write("a", "a");
    dir().write("b", "b");
    host::stream* s = xfopen("a", "r", OPN_BINARY);
    ASSERT_NE(s, nullptr);
    const registered_handle entry = registration_of(host::fileno(s));
    EXPECT_EQ(registered_stream(entry), s);
    // The number given to a handle without a stream: neither entry has one to give.
    xcloseall();
    const int16_t h = xhopen("b", host::acc_rdonly, OPN_BINARY, 0);
    ASSERT_EQ(h, entry.handle);
    // The old record has the right number but an outdated serial, so it must not lead to the new
    // entry.
    EXPECT_EQ(registered_stream(entry), nullptr);
    // This entry is current, but xhopen alone makes no stream.
    EXPECT_EQ(registered_stream(registration_of(h)), nullptr);
    EXPECT_EQ(registered_stream(registered_handle{}), nullptr);
}

} // namespace
