/*
 * Exercises the host functions directly: opening and probing files in scratch directories, and
 * building command lines. A command line is checked twice, against its exact text and by splitting
 * it back into arguments with a parser kept here, so that the quoting is tested against the rules
 * of the reader and not only against itself. The null device test works inside its scratch
 * directory because its names are relative; the other file tests use full names.
 */
#include "launcher/host.h"
#include "testing/scratch.h"
#include "testing/system.h"

#include <string>
#include <vector>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <gtest/gtest.h>

namespace {

using redirx::host::probe_result;

TEST(OpenFiles, MapTheNullDeviceAndBackslashes) {
    if (testing_util::on_windows) GTEST_SKIP() << "Windows takes the names as they are";
#ifndef _WIN32
    testing_util::in_scratch_dir scratch;
    const auto& d = scratch.dir();
    d.mkdir("sub");
    d.mkdir("a");
    d.mkdir("a/b");
    d.mkdir("abs");
    // Each file holds its own name, so that what is read tells which file was opened.
    for (const char* name : {"NUL.txt", "xnul", "sub/NUL", "a/b/c", "abs/mixed"})
        d.write(name, name);
    std::string absolute = d / "abs/mixed";
    // The leading separator becomes a backslash as well, so this case shows that a rooted name is
    // converted from its first character.
    for (char& c : absolute)
        if (c == '/') c = '\\';
    struct {
        std::string name;
        bool opens;
        std::string read; // empty: the null device
    } cases[] = {
        {"NUL", true, ""},
        {"nul", true, ""},
        {"nUl", true, ""},
        {"NUL.txt", true, "NUL.txt"},
        {"xnul", true, "xnul"},
        {"sub\\NUL", true, "sub/NUL"},
        {"a\\b\\c", true, "a/b/c"},
        {absolute, true, "abs/mixed"},
        {"", false, ""},
    };
    for (const auto& c : cases) {
        int handle = redirx::host::open_input(c.name.c_str());
        ASSERT_EQ(handle >= 0, c.opens) << c.name;
        // The empty name has no handle to read, and the assertion above has already confirmed that
        // it should fail.
        if (handle < 0) continue;
        // The longest content, abs/mixed, has 9 bytes, so one read takes it whole; the null device
        // gives 0 bytes and so the empty string.
        char buf[64];
        ssize_t n = ::read(handle, buf, sizeof buf);
        redirx::host::close(handle);
        ASSERT_GE(n, 0) << c.name;
        EXPECT_EQ(std::string(buf, static_cast<std::size_t>(n)), c.read) << c.name;
    }
    // Opening the null device must not leave an ordinary file of that name behind.
    EXPECT_FALSE(d.exists("NUL"));
    EXPECT_FALSE(d.exists("nul"));
#endif
}

// What the C run time of a Windows program splits the command line back into, by its rules:
// outside quotes a blank or tab ends an argument; a quote opens or closes a quoted part;
// 2n backslashes before a quote are n backslashes, 2n + 1 are n and a literal quote;
// other backslashes are literal. The program's name is read up to a blank or tab outside
// quotes, with no escapes.
std::vector<std::string> split_back(const std::string& line) {
    std::vector<std::string> args;
    std::size_t i = 0;
    std::string name;
    bool quoted = false;
    for (; i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t')); ++i)
        if (line[i] == '"')
            quoted = !quoted;
        else
            name += line[i];
    // Pushed even when empty, so the result has at least one element.
    args.push_back(name);
    for (;;) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        // Trailing blanks add no argument. An empty argument needs its pair of quotes, which gets
        // past this line and leaves arg empty.
        if (i == line.size()) return args;
        std::string arg;
        quoted = false;
        while (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) {
            // Backslashes are counted first because their meaning depends on what follows. Three
            // before a quote give 3 / 2 = 1 backslash, and the odd one makes the quote literal;
            // three before a letter stay three.
            std::size_t backslashes = 0;
            while (i < line.size() && line[i] == '\\') {
                ++backslashes;
                ++i;
            }
            if (i < line.size() && line[i] == '"') {
                arg.append(backslashes / 2, '\\');
                if (backslashes % 2)
                    arg += '"';
                else
                    quoted = !quoted;
                ++i;
            } else {
                arg.append(backslashes, '\\');
                if (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t')))
                    arg += line[i++];
            }
        }
        args.push_back(arg);
    }
}

TEST(CommandLine, QuotesOnlyWhatNeedsItAndSplitsBackToTheArguments) {
    struct {
        std::vector<std::string> argv;
        std::string line;
    } cases[] = {
        {{"prog"}, "prog"},
        {{"prog", "a", "b"}, "prog a b"},
        {{"C:\\my progs\\p.exe", "x"}, "\"C:\\my progs\\p.exe\" x"},
        {{"prog", ""}, "prog \"\""},
        {{"prog", "a b", "tab\tx"}, "prog \"a b\" \"tab\tx\""},
        {{"prog", "x\\y", "end\\"}, "prog x\\y end\\"},
        {{"prog", "end \\"}, "prog \"end \\\\\""},
        {{"prog", "say \"hi\""}, "prog \"say \\\"hi\\\"\""},
        {{"prog", "\\\""}, "prog \"\\\\\\\"\""},
        {{"prog", "a\\\\ b"}, "prog \"a\\\\ b\""},
        {{"prog", "*", "%PATH%", "$HOME"}, "prog * %PATH% $HOME"},
    };
    for (const auto& c : cases) {
        std::vector<const char*> argv;
        for (const auto& a : c.argv)
            argv.push_back(a.c_str());
        argv.push_back(nullptr);
        const std::string line = redirx::host::command_line(argv.data());
        // The round trip alone would also pass if every argument were quoted, so the exact text is
        // compared too.
        EXPECT_EQ(line, c.line);
        EXPECT_EQ(split_back(line), c.argv) << line;
    }
}

// Files of zero and one byte count as readable because a short read is no error. The name prog/x
// goes through a file as if it were a directory; POSIX reports that with an error number of its
// own, and it must still count as missing.
TEST(Probe, TellsMissingFromReadableFromUnreadable) {
    testing_util::scratch_dir dir;
    dir.write("empty", "");
    dir.write("one", "M");
    dir.write("prog", "MZ rest");
    dir.mkdir("adir");
    struct {
        std::string name;
        probe_result result;
    } cases[] = {
        {"empty", probe_result::readable}, {"one", probe_result::readable},
        {"prog", probe_result::readable},  {"nosuch", probe_result::missing},
        {"prog/x", probe_result::missing}, {"adir", probe_result::directory},
    };
    for (const auto& c : cases)
        EXPECT_EQ(redirx::host::probe((dir / c.name).c_str()), c.result) << c.name;
}

TEST(OpenFiles, RefuseMissingFilesAndDirectoriesAndCreateNothing) {
    testing_util::scratch_dir dir;
    dir.mkdir("adir");
    for (const char* name : {"nosuch", "adir"}) {
        EXPECT_EQ(redirx::host::open_input((dir / name).c_str()), -1) << name;
        EXPECT_EQ(redirx::host::open_output((dir / name).c_str()), -1) << name;
    }
    EXPECT_FALSE(dir.exists("nosuch"));
}

} // namespace
