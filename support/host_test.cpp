/*
 * Runs the host layer against real files, pipes and, on POSIX, a pseudo-terminal, and checks what
 * it returns and what ends up on disk. A file test enters a scratch directory, uses short relative
 * names there, opens a handle, often wraps it in a stream through open_stream, and checks the
 * outcome through scratch.dir(), past the layer under test. Names, identities and places are
 * checked from tables of cases that shared helpers walk through. The counters in host::seams are
 * shared by the whole process, so a test sets one just before the call it should hit and must not
 * leave it armed for the next test. Tests bound to one system skip themselves on the other.
 */
#include "support/host.h"
#include "testing/handles.h"
#include "testing/scratch.h"
#include "testing/system.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>
#ifdef _WIN32
#include <io.h>
#else
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

namespace {

using testing_util::close_handle;
using testing_util::copy_of;
using testing_util::in_scratch_dir;
using testing_util::make_pipe;

// Tests c as an int before narrowing it to char, and appends NUL bytes like any others, which the
// nul_kept case relies on.
std::string read_all(host::stream* s) {
    std::string out;
    for (int c = host::getc(s); c != host::end_of_input; c = host::getc(s))
        out.push_back(static_cast<char>(c));
    return out;
}

// Text or binary is settled by the access bits given to host::open; mode says only what the stream
// may do. Returns null when either step fails, so callers test the result once.
host::stream* open_stream(const char* path, uint16_t access, const char* mode) {
    int16_t h = host::open(path, access, host::perm_write);
    if (h < 0) return nullptr;
    return host::fdopen(h, mode);
}

using testing_util::raw_write;

#ifndef _WIN32

// A pseudo-terminal: what is written to the slave side can be read from the master.
struct terminal {
    // Both start at -1 so that the destructor closes only what was opened. When a step of the
    // constructor fails, slave stays -1, and that is what the tests check.
    int master = -1, slave = -1;
    terminal() {
        // O_NOCTTY keeps the terminal from becoming the controlling one of the test process. The
        // slave can be opened only after grantpt and unlockpt have succeeded on the master.
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0)
            slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    }
    ~terminal() {
        if (slave >= 0) ::close(slave);
        if (master >= 0) ::close(master);
    }
    // A copy would close the same two descriptors a second time.
    terminal(const terminal&) = delete;
    terminal& operator=(const terminal&) = delete;
};
#endif

// bytes is what lies in the file, delivered what getc must hand out. Both are std::string because
// a case may contain NUL.
struct text_read_case {
    const char* name;
    std::string bytes;
    std::string delivered;
};

class TextRead : public ::testing::TestWithParam<text_read_case> {};

TEST_P(TextRead, TranslatesLineEndsAndStopsAtCtrlZ) {
    in_scratch_dir scratch;
    scratch.dir().write("f", GetParam().bytes);
    // A four-byte buffer puts buffer boundaries between every pair of bytes in turn.
    for (std::size_t size : {1, 2, 3, 4, 4096}) {
        // Opened afresh for each size, as the buffer has to be set before the first read.
        host::stream* s = open_stream("f", host::acc_text, "r");
        ASSERT_NE(s, nullptr);
        // The stream works in this memory until fclose, so both have to end within the same round.
        char buf[4096];
        host::setbuf(s, buf, size);
        EXPECT_EQ(read_all(s), GetParam().delivered) << "buffer " << size;
        // Holds for the Ctrl-Z cases too, although bytes of the file are still unread.
        EXPECT_TRUE(host::feof(s));
        host::fclose(s);
    }
}

// A CR is dropped only when LF follows it: cr_cr_lf loses just its second CR, and lone_cr keeps
// both. In split_crlf a buffer of four holds a, b, c and CR, so the decision has to wait for the
// LF that comes with the next fill. Ctrl-Z (0x1a) ends the input whatever follows, and a CR right
// before it is still delivered.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextRead,
    ::testing::Values(text_read_case{"crlf", "a\r\nb\r\n", "a\nb\n"},
                      text_read_case{"lone_cr", "a\rb\r", "a\rb\r"},
                      text_read_case{"cr_cr_lf", "a\r\r\nb", "a\r\nb"},
                      text_read_case{"ctrl_z_middle", "ab\x1a\r\ncd", "ab"},
                      text_read_case{"ctrl_z_after_cr", "ab\r\x1a", "ab\r"},
                      text_read_case{"split_crlf", "abc\r\ndefg\r\nh", "abc\ndefg\nh"},
                      text_read_case{"nul_kept", std::string("a\0b", 3), std::string("a\0b", 3)}),
    [](const auto& p) { return p.param.name; });

TEST(HostStream, BinaryReadIsUntranslated) {
    in_scratch_dir scratch;
    // Contains what a text stream would change: a CR LF pair, a Ctrl-Z with data behind it, and a
    // lone CR.
    std::string bytes("a\r\nb\x1a\rc", 7);
    scratch.dir().write("f", bytes);
    host::stream* s = open_stream("f", host::acc_binary, "r");
    ASSERT_NE(s, nullptr);
    // Larger than the file, so fread has to come back with 7 of the 16 bytes asked for.
    char buf[16] = {};
    EXPECT_EQ(host::fread(buf, 1, sizeof buf, s), bytes.size());
    EXPECT_EQ(std::string(buf, bytes.size()), bytes);
    host::fclose(s);
    s = open_stream("f", host::acc_binary, "r");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(read_all(s), bytes); // byte by byte
    host::fclose(s);
}

// Reading exactly the two bytes there are does not set the end flag; the getc that finds nothing
// does. A seek clears it again, and from offset 1 the next byte is 'b'.
TEST(HostStream, EndOfInputOnlyAfterReadingPastIt) {
    in_scratch_dir scratch;
    scratch.dir().write("f", "ab");
    host::stream* s = open_stream("f", host::acc_binary, "r");
    char buf[2];
    ASSERT_EQ(host::fread(buf, 1, 2, s), 2u);
    EXPECT_FALSE(host::feof(s));
    EXPECT_EQ(host::getc(s), host::end_of_input);
    EXPECT_TRUE(host::feof(s));
    EXPECT_EQ(host::fseek(s, 1, 0), 0);
    EXPECT_FALSE(host::feof(s));
    EXPECT_EQ(host::getc(s), 'b');
    host::fclose(s);
}

TEST(HostStream, TextWriteTurnsLfIntoCrLfAndBinaryDoesNot) {
    in_scratch_dir scratch;
    host::stream* t = open_stream("t", host::acc_wronly | host::acc_creat | host::acc_text, "w");
    host::stream* b = open_stream("b", host::acc_wronly | host::acc_creat | host::acc_binary, "w");
    for (host::stream* s : {t, b}) {
        ASSERT_NE(s, nullptr);
        // A text stream puts a CR before each LF even where one already stands, so "b\r\n" is
        // stored as "b\r\r\n". What printf formats goes through the same translation.
        host::puts("a\nb\r\n", s);
        host::printf(s, "%d\n", 42);
        // The files are compared only after fclose, since the bytes may wait in the buffer until
        // then.
        EXPECT_EQ(host::fclose(s), 0);
    }
    EXPECT_EQ(scratch.dir().read("t"), "a\r\nb\r\r\n42\r\n");
    EXPECT_EQ(scratch.dir().read("b"), "a\nb\r\n42\n");
}

TEST(HostStream, TextAndBinaryAreKeptForEveryHandleNumber) {
    in_scratch_dir scratch;
    // Every lower number taken, so that the streams get high ones.
    std::vector<int> taken;
    // Each copy of handle 0 takes the lowest free number, so after this loop the streams get
    // numbers of 300 or more. A text or binary record kept for low handles only would show up as a
    // wrong line end below.
    for (int fd = copy_of(0); fd >= 0 && fd < 300; fd = copy_of(0))
        taken.push_back(fd);
    host::stream* t = open_stream("t", host::acc_wronly | host::acc_creat | host::acc_text, "w");
    host::stream* b = open_stream("b", host::acc_wronly | host::acc_creat | host::acc_binary, "w");
    ASSERT_NE(t, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_GE(host::fileno(t), 300);
    for (host::stream* s : {t, b}) {
        host::puts("a\n", s);
        EXPECT_EQ(host::fclose(s), 0);
    }
    // Gives the numbers back, as the tests that follow in this process need handles too.
    for (int fd : taken)
        close_handle(fd);
    EXPECT_EQ(scratch.dir().read("t"), "a\r\n");
    EXPECT_EQ(scratch.dir().read("b"), "a\n");
}

TEST(HostStream, ModeDecidesWhatTheStreamMayDo) {
    in_scratch_dir scratch;
    scratch.dir().write("f", "xyz");
    int16_t h = host::open("f", host::acc_rdwr | host::acc_binary, host::perm_write);
    ASSERT_GE(h, 0);
    // An unknown mode makes no stream and leaves h open, so the next fdopen can still use it.
    EXPECT_EQ(host::fdopen(h, "x"), nullptr);
    host::stream* s = host::fdopen(h, "r");
    // The handle was opened for reading and writing, but "r" limits the stream: the write takes 0
    // items. It must not disturb reading either, so getc still gives the first byte.
    EXPECT_EQ(host::fwrite("a", 1, 1, s), 0u);
    EXPECT_EQ(host::getc(s), 'x');
    host::fclose(s);
}

TEST(HostPaths, BackslashIsASeparator) {
    in_scratch_dir scratch;
    scratch.dir().mkdir("sub");
    scratch.dir().write("sub/f", "x");
    // The file was made as "sub/f", so open, and remove below, succeed only if both translate the
    // backslash.
    int16_t h = host::open("sub\\f", host::acc_rdonly, 0);
    ASSERT_GE(h, 0);
    host::close(h);
    EXPECT_EQ(host::remove("sub\\f"), 0);
    EXPECT_FALSE(scratch.dir().exists("sub/f"));
}

TEST(HostPaths, NulIsTheNullDeviceAndIsNeverRemoved) {
    in_scratch_dir scratch;
    for (const char* name : {"NUL", "nul", "Nul"}) {
        // Access that would create a file named NUL if the name were taken literally. The write
        // must still report its byte as taken, and the last check finds nothing on disk.
        int16_t h = host::open(name, host::acc_wronly | host::acc_creat | host::acc_trunc,
                               host::perm_write);
        ASSERT_GE(h, 0) << name;
        EXPECT_EQ(host::write(h, "x", 1), 1);
        host::close(h);
        EXPECT_EQ(host::remove(name), -1);
    }
    EXPECT_FALSE(scratch.dir().exists("NUL"));
}

TEST(HostPaths, OnlyTheWholeNameNulIsTheNullDevice) {
    if (testing_util::on_windows)
        GTEST_SKIP() << "on Windows NUL is the null device in any directory and with any extension";
    in_scratch_dir scratch;
    scratch.dir().mkdir("dir");
    // host_path compares the entire string with the device name, so this one becomes the ordinary
    // path "dir/NUL" and the file is created.
    int16_t h = host::open("dir\\NUL", host::acc_wronly | host::acc_creat, host::perm_write);
    ASSERT_GE(h, 0);
    host::close(h);
    EXPECT_TRUE(scratch.dir().exists("dir/NUL"));
}

TEST(HostPaths, NulInAnyDirectoryAndWithAnyExtensionIsTheNullDevice) {
    if (!testing_util::on_windows) GTEST_SKIP() << "on POSIX only the whole name NUL is the device";
    in_scratch_dir scratch;
    scratch.dir().mkdir("dir");
    for (const char* name : {"dir\\NUL", "dir/nul.txt", "nul.afa"}) {
        int16_t h = host::open(name, host::acc_wronly | host::acc_creat | host::acc_trunc,
                               host::perm_write);
        ASSERT_GE(h, 0) << name;
        EXPECT_EQ(host::write(h, "x", 1), 1) << name;
        host::close(h);
    }
    EXPECT_TRUE(std::filesystem::is_empty(scratch.dir() / "dir"));
    // The one entry left is "dir" itself, so "nul.afa" made no file beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch.dir().path()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(HostPaths, ADirectoryIsNoFile) {
    in_scratch_dir scratch;
    scratch.dir().mkdir("d");
    // The system itself opens a directory for reading, and open notices it afterwards with fstat;
    // for writing the system refuses with EISDIR. Callers see ENOENT in both cases.
    for (uint16_t access : {host::acc_rdonly, host::acc_wronly,
                            uint16_t(host::acc_wronly | host::acc_creat | host::acc_trunc)}) {
        // Cleared so that the ENOENT of the previous round cannot pass for the answer of this one.
        errno = 0;
        EXPECT_EQ(host::open("d", access, host::perm_write), -1);
        EXPECT_EQ(host::error_number(), ENOENT);
    }
}

// When exists is false, the other two flags are not looked at.
struct identity_case {
    const char* path;
    bool exists, same, regular; // same: as the file f
};

// Identifies each path and compares it with the file f.
void expect_identities(std::initializer_list<identity_case> cases) {
    // The caller must have made f in the current directory. A failed ASSERT returns from this
    // helper alone, and the calling test goes on.
    host::file_identity f;
    ASSERT_TRUE(host::identify("f", f));
    EXPECT_TRUE(f.regular);
    for (const auto& c : cases) {
        host::file_identity id;
        ASSERT_EQ(host::identify(c.path, id), c.exists) << c.path;
        // A failed identify fills in nothing, so id has no value to compare.
        if (!c.exists) continue;
        EXPECT_EQ(host::same_file(id, f), c.same) << c.path;
        EXPECT_EQ(id.regular, c.regular) << c.path;
    }
}

TEST(HostIdentity, TheSameFileByAnyOfItsNames) {
    in_scratch_dir scratch;
    const auto& d = scratch.dir();
    d.write("f", "x");
    // Same contents as f but a file of its own: identity must not depend on the bytes.
    d.write("g", "x");
    d.mkdir("dir");
    // A second name for the same inode, which no comparison of paths could tell.
    std::filesystem::create_hard_link(d / "f", d / "hard");
    expect_identities({{"f", true, true, true},
                       {"./f", true, true, true},
                       {"dir\\..\\f", true, true, true},
                       {"hard", true, true, true},
                       {"g", true, false, true},
                       {"dir", true, false, false},
                       {"NUL", true, false, false},
                       {"missing", false, false, false}});
    host::file_identity f;
    ASSERT_TRUE(host::identify("f", f));
    int16_t h = host::open("hard", host::acc_rdonly, 0);
    host::file_identity by_handle;
    ASSERT_TRUE(host::identify_handle(h, by_handle));
    EXPECT_TRUE(host::same_file(by_handle, f));
    EXPECT_TRUE(by_handle.regular);
    host::close(h);
    // The handle is closed by now, and nothing was opened in between that could have taken its
    // number.
    EXPECT_FALSE(host::identify_handle(h, by_handle));
}

TEST(HostIdentity, SymbolicLinksAreFollowedAndAFifoIsNoRegularFile) {
    if (testing_util::on_windows)
        GTEST_SKIP() << "symbolic links for everyone, FIFOs and /dev/null exist on POSIX only";
#ifndef _WIN32
    in_scratch_dir scratch;
    const auto& d = scratch.dir();
    d.write("f", "x");
    d.mkdir("dir");
    ASSERT_EQ(::symlink("f", (d / "soft").c_str()), 0);
    // A link's text is read from the directory the link lies in: dir/twice looks for dir/soft,
    // which does not exist, so it is expected to be missing. dir/up with "../soft" reaches soft
    // and from there f.
    ASSERT_EQ(::symlink("soft", (d / "dir/twice").c_str()), 0);
    ASSERT_EQ(::symlink("../soft", (d / "dir/up").c_str()), 0);
    // Identified by name and not opened: opening a FIFO for reading would wait for a writer.
    ASSERT_EQ(::mkfifo((d / "fifo").c_str(), 0666), 0);
    expect_identities({{"soft", true, true, true},
                       {"dir\\up", true, true, true},
                       {"fifo", true, false, false},
                       {"/dev/null", true, false, false},
                       {"dir/twice", false, false, false}});
    // Opening through the link gives a handle on the target, so its identity is that of f.
    int16_t h = host::open("soft", host::acc_rdonly, 0);
    host::file_identity f, by_handle;
    ASSERT_TRUE(host::identify("f", f));
    ASSERT_TRUE(host::identify_handle(h, by_handle));
    EXPECT_TRUE(host::same_file(by_handle, f));
    host::close(h);
#endif
}

// Letter case is ignored in directories as well as in the last name, and the device is recognised
// behind a directory or with an extension.
TEST(HostIdentity, NamesInAnyCaseAndTheNullDeviceInAnyDirectory) {
    if (!testing_util::on_windows)
        GTEST_SKIP() << "POSIX names tell upper from lower case, and NUL is a device only alone";
    in_scratch_dir scratch;
    const auto& d = scratch.dir();
    d.write("f", "x");
    d.mkdir("dir");
    expect_identities({{"F", true, true, true},
                       {"DIR\\..\\f", true, true, true},
                       {"dir\\nul", true, false, false},
                       {"nul.txt", true, false, false}});
    // A device has no file index: two names of the null device are not one file, unlike
    // /dev/null, which is one inode however often it is opened.
    host::file_identity a, b;
    ASSERT_TRUE(host::identify("NUL", a));
    ASSERT_TRUE(host::identify("dir\\nul", b));
    EXPECT_FALSE(host::same_file(a, b));
    ASSERT_TRUE(host::identify("NUL", b));
    EXPECT_FALSE(host::same_file(a, b));
}

// Neither is a regular file, so that flag cannot tell them apart; the rest of the identity has to.
TEST(HostIdentity, APipeAndTheNullDeviceAreNotTheSameFile) {
    in_scratch_dir scratch;
    int p[2];
    ASSERT_TRUE(make_pipe(p));
    const int16_t null = host::open("NUL", host::acc_wronly, 0);
    ASSERT_GE(null, 0);
    host::file_identity pipe_end, null_device;
    ASSERT_TRUE(host::identify_handle(static_cast<int16_t>(p[0]), pipe_end));
    ASSERT_TRUE(host::identify_handle(null, null_device));
    EXPECT_FALSE(host::same_file(pipe_end, null_device));
    EXPECT_FALSE(pipe_end.regular);
    EXPECT_FALSE(null_device.regular);
    // null is an int16_t; widening it gives the braced list a single element type.
    for (int fd : {p[0], p[1], int{null}})
        close_handle(fd);
}

struct place_case {
    const char* a;
    const char* b;
    bool same;
};

// Asks in both orders, since the answer must not depend on which path comes first.
void expect_places(std::initializer_list<place_case> cases) {
    for (const auto& c : cases) {
        EXPECT_EQ(host::same_place(c.a, c.b), c.same) << c.a << " and " << c.b;
        EXPECT_EQ(host::same_place(c.b, c.a), c.same) << c.b << " and " << c.a;
    }
}

TEST(HostIdentity, SamePlaceWhetherTheFileExistsOrNot) {
    in_scratch_dir scratch;
    const auto& d = scratch.dir();
    d.mkdir("db");
    d.mkdir("other");
    d.write("db/there", "x");
    // Kept in a variable because the table holds only the pointer from c_str(), which must stay
    // valid during the call.
    const std::string absolute = d / "db/new";
    // The directories are compared as files and the last names as text, so detours such as
    // "other/../db" do not matter. "nosuch/new" is not even the same place as itself: its
    // directory cannot be looked up.
    expect_places({{"db/new", "db/new", true},
                   {"db/new", "./db/new", true},
                   {"db\\new", "db/new", true},
                   {"other/../db/new", "db/new", true},
                   {"db/new", absolute.c_str(), true},
                   {"db/there", "db/there", true},
                   {"db/new", "other/new", false},
                   {"new", "db/new", false},
                   {"db/newer", "db/new", false},
                   {"nosuch/new", "nosuch/new", false}});
    // Asking about a place must not create the file.
    EXPECT_FALSE(d.exists("db/new"));
}

TEST(HostIdentity, SamePlaceThroughSymbolicLinksAndInTheSameCase) {
    if (testing_util::on_windows)
        GTEST_SKIP() << "Windows does not follow links here and names do not tell case apart";
#ifndef _WIN32
    in_scratch_dir scratch;
    const auto& d = scratch.dir();
    d.mkdir("db");
    d.write("db/there", "x");
    // dblink is a link in the directory part, resolved when the directory is looked up. to_new is
    // itself a link to a file that does not exist, so its text has to be followed to "db/new".
    // db/self leads back to db. "db/New" differs in one letter's case, which makes it another
    // name.
    ASSERT_EQ(::symlink("db", (d / "dblink").c_str()), 0);
    ASSERT_EQ(::symlink("db/new", (d / "to_new").c_str()), 0);
    ASSERT_EQ(::symlink(".", (d / "db/self").c_str()), 0);
    const std::string absolute = d / "db/new";
    expect_places({{"dblink/new", "db/new", true},
                   {"db/self/new", "db/new", true},
                   {"to_new", "db/new", true},
                   {"to_new", absolute.c_str(), true},
                   {"db/there", "dblink/there", true},
                   {"db/new", "db/New", false}});
#endif
}

TEST(HostIdentity, SamePlaceInAnyCase) {
    if (!testing_util::on_windows) GTEST_SKIP() << "POSIX names tell upper from lower case";
    in_scratch_dir scratch;
    scratch.dir().mkdir("db");
    // The last pair, "new" and "neu", shows that ignoring case does not make different names
    // equal.
    expect_places({{"db/new", "DB/New", true},
                   {"db/LKORVA.AFA", "db\\lkorva.afa", true},
                   {"db/new", "db/neu", false}});
}

TEST(HostHandles, LowestFreeNumberIsHandedOut) {
    in_scratch_dir scratch;
    scratch.dir().write("f", "");
    int16_t a = host::open("f", host::acc_rdonly, 0);
    int16_t b = host::open("f", host::acc_rdonly, 0);
    ASSERT_GE(a, 0);
    // Holds as long as no number just above a is free in the gap between other open handles. After
    // a is closed, the next open must return a and not a number past b.
    EXPECT_EQ(b, a + 1);
    host::close(a);
    EXPECT_EQ(host::open("f", host::acc_rdonly, 0), a);
    host::close(a);
    host::close(b);
}

TEST(HostHandles, PipesFilesAndTheNullDeviceAreNoTerminals) {
    in_scratch_dir scratch;
    int p[2];
    ASSERT_TRUE(make_pipe(p));
    const int16_t file = host::open("f", host::acc_wronly | host::acc_creat, host::perm_write);
    const int16_t null = host::open("NUL", host::acc_wronly, 0);
    // Copied and closed after the other handles were opened, so none of them can have taken the
    // number and it is still invalid when is_terminal gets it.
    const int closed = copy_of(p[0]);
    close_handle(closed);
    const struct {
        const char* what;
        int handle;
    } cases[] = {{"pipe", p[1]}, {"file", file}, {"null device", null}, {"closed handle", closed}};
    for (const auto& c : cases)
        EXPECT_FALSE(host::is_terminal(static_cast<int16_t>(c.handle))) << c.what;
    for (int fd : {p[0], p[1], int{file}, int{null}})
        close_handle(fd);
}

TEST(HostHandles, APseudoTerminalIsATerminal) {
    if (testing_util::on_windows)
        GTEST_SKIP() << "pseudo-terminals are POSIX's; wine without a display has no console";
#ifndef _WIN32
    // Its destructor closes both ends, also when the ASSERT leaves the test early.
    terminal t;
    ASSERT_GE(t.slave, 0);
    EXPECT_TRUE(host::is_terminal(static_cast<int16_t>(t.slave)));
#endif
}

// Standard error in a process of its own: a death test in the threadsafe style runs the test
// program afresh, so the stream's first use finds handle 2 as the test leaves it.
class StandardError : public ::testing::Test {
  protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(StandardError, NotATerminalIsWrittenOutBeforeAnyOtherHandle) {
    // "held " waits in the stream because handle 2 is no terminal, so the raw bytes overtake it.
    // The write to another handle first pushes the waiting text out, giving "held " and then
    // "other ". "last" waits again until host::exit writes it out.
    auto writes = [] {
        host::puts("held ", host::std_err());
        raw_write(2, "raw ", 4); // past the stream
        // Another number for the same destination, so the order of the two outputs can be seen in
        // one text.
        const auto other = static_cast<int16_t>(copy_of(2));
        host::write(other, "other ", 6);
        host::puts("last", host::std_err());
        host::exit(0, nullptr);
    };
    EXPECT_EXIT(writes(), ::testing::ExitedWithCode(0), "^raw held other last$");
}

TEST_F(StandardError, ATerminalIsWrittenToAtOnce) {
    if (testing_util::on_windows)
        GTEST_SKIP() << "pseudo-terminals are POSIX's; wine without a display has no console";
#ifndef _WIN32
    auto writes = [] {
        terminal t;
        ::dup2(t.slave, 2);
        // Nothing flushes the stream after this call, so the text reaches the master only if the
        // stream wrote it at once.
        host::puts("now", host::std_err());
        // Waits at most 5 seconds, so text that was held back fails the test instead of hanging it
        // in read.
        pollfd ready{t.master, POLLIN, 0};
        char got[8] = {};
        const bool ok = ::poll(&ready, 1, 5000) == 1 && ::read(t.master, got, 8) == 3 &&
                        std::string(got) == "now";
        // Handle 2 is now the pseudo-terminal, where the death test cannot see a message, so the
        // exit code carries the result.
        std::_Exit(ok ? 0 : 1);
    };
    EXPECT_EXIT(writes(), ::testing::ExitedWithCode(0), "");
#endif
}

TEST(HostSeams, FailedWriteIsReportedByFlushAndClose) {
    in_scratch_dir scratch;
    host::stream* s = open_stream("f", host::acc_wronly | host::acc_creat | host::acc_binary, "w");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(host::fwrite("abc", 1, 3, s), 3u); // only buffered so far
    // 1 means the very next write, which is the one fflush makes for the three bytes waiting.
    host::seams.fail_write_in = 1;
    EXPECT_EQ(host::fflush(s), -1);
    EXPECT_TRUE(host::ferror(s));
    // Disarmed before fclose, so that closing the stream and later tests write normally.
    host::seams.fail_write_in = 0;
    host::fclose(s);
}

TEST(HostSeams, AllocationFailsAtTheCountedCall) {
    // Counts calls: the first allocation succeeds, the second returns null, and the third succeeds
    // again because the failure happens once. Nothing is released for the second.
    host::seams.fail_allocation_in = 2;
    void* first = host::allocate(8);
    void* second = host::allocate(8);
    void* third = host::allocate(8);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(second, nullptr);
    EXPECT_NE(third, nullptr);
    host::release(first);
    host::release(third);
}

TEST(HostSeams, ShortWritesAreWrittenOnUntilAllIsOut) {
    in_scratch_dir scratch;
    // Three full buffers and 100 bytes more, so that the stream has to write out several times.
    const std::string bytes(3 * host::stream_buffer_size + 100, 'x');
    for (long n : {1, 2, 3}) {
        host::stream* s = open_stream(
            "f", host::acc_wronly | host::acc_creat | host::acc_trunc | host::acc_binary, "w");
        ASSERT_NE(s, nullptr);
        // Cuts the n-th write short. The stream must then send the remainder itself; bytes lost or
        // sent twice would change the length of the file.
        host::seams.short_write_in = n;
        EXPECT_EQ(host::fwrite(bytes.data(), 1, bytes.size(), s), bytes.size());
        EXPECT_EQ(host::fclose(s), 0);
        // Zero shows that the short write took place; otherwise the round would pass without
        // testing anything.
        EXPECT_EQ(host::seams.short_write_in, 0) << n;
        EXPECT_EQ(scratch.dir().read("f"), bytes) << n;
    }
}

TEST(HostSeams, FailedCloseIsReportedAndTheHandleIsGone) {
    in_scratch_dir scratch;
    host::stream* s = open_stream("f", host::acc_wronly | host::acc_creat | host::acc_binary, "w");
    ASSERT_NE(s, nullptr);
    int16_t h = host::fileno(s);
    EXPECT_EQ(host::fwrite("abc", 1, 3, s), 3u);
    // The bytes are still in the buffer when this is set. fclose has to write them out before the
    // close that fails, so the file is complete although the result is -1.
    host::seams.fail_close_in = 1;
    EXPECT_EQ(host::fclose(s), -1);
    EXPECT_EQ(scratch.dir().read("f"), "abc");
    // The number is free again.
    EXPECT_EQ(host::open("f", host::acc_rdonly, 0), h);
    host::close(h);
}

// The buffer comes with the stream: a stream made without one read as an empty input (a
// source that compiled to nothing) and lost what was written to it.
TEST(HostSeams, AStreamWhoseBufferCannotBeHadIsNotMade) {
    in_scratch_dir scratch;
    scratch.dir().write("f", "abc");
    int16_t h = host::open("f", host::acc_text, host::perm_write);
    ASSERT_GE(h, 0);
    host::seams.fail_allocation_in = 2; // the stream itself, then its buffer
    EXPECT_EQ(host::fdopen(h, "r"), nullptr);
    // Shows that the second allocation was reached and was the one refused. The failed fdopen
    // leaves h open, so the same handle serves for the next attempt.
    EXPECT_EQ(host::seams.fail_allocation_in, 0);
    host::stream* s = host::fdopen(h, "r");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(read_all(s), "abc");
    host::fclose(s);
}

// read_full and read_full_at read again until all the bytes asked for have arrived, and stop
// at the end of the input with the count that arrived.
TEST(ReadFull, ReadsAgainUntilAllHaveArrivedOrTheInputEnds) {
    // With ends_early the writer closes after "ab", and read_full returns 2; without it "cd"
    // follows and the count is 4.
    for (const bool ends_early : {false, true}) {
        int p[2];
        ASSERT_TRUE(make_pipe(p));
        std::thread writer([&] {
            raw_write(p[1], "ab", 2);
            // The pause lets the reader find "ab" alone in the pipe, so a single read would stop
            // at 2 bytes.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (!ends_early) raw_write(p[1], "cd", 2);
            close_handle(p[1]);
        });
        char got[4] = {};
        const long n = host::read_full(static_cast<int16_t>(p[0]), got, 4);
        // The thread uses p and ends_early by reference, so it must finish before they go out of
        // scope.
        writer.join();
        EXPECT_EQ(n, ends_early ? 2 : 4);
        EXPECT_EQ(std::string(got, static_cast<std::size_t>(n)), ends_early ? "ab" : "abcd");
        // The writer has closed its end, so this returns 0 at once; with that end open it would
        // wait for more.
        EXPECT_EQ(host::read_full(static_cast<int16_t>(p[0]), got, 4), 0);
        close_handle(p[0]);
    }
    in_scratch_dir scratch;
    scratch.dir().write("f", "0123456789");
    const int16_t h = host::open("f", host::acc_binary, host::perm_write);
    ASSERT_GE(h, 0);
    char got[8] = {};
    // From offset 6 of 10 bytes there are 4 left of the 8 asked for. Asking for 0 bytes, or
    // starting at the very end, gives 0 and not an error.
    EXPECT_EQ(host::read_full_at(h, 6, got, 8), 4);
    EXPECT_EQ(std::string(got, 4), "6789");
    EXPECT_EQ(host::read_full_at(h, 0, got, 0), 0);
    EXPECT_EQ(host::read_full_at(h, 10, got, 8), 0);
    host::close(h);
}

} // namespace
