// redirx run as a process, in a fresh scratch directory with only the environment the test
// sets. The programs it runs are copies of testprog, which does what TESTPROG says.
#include "testing/process.h"
#include "testing/scratch.h"
#include "testing/system.h"

#include <filesystem>
#include <map>
#include <string>
#include <vector>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using testing_util::run_options;
using testing_util::run_result;

const std::string redirx_path = testing_util::build_path(REDIRX_PATH);
const std::string testprog_path = testing_util::build_path(TESTPROG_PATH);
// Compared with whole output files, so it must match the default text of exec_failure_message byte
// for byte.
const std::string bad_format = "\r\nerror 2006: Bad format on exec\r\n";

// A copy of testprog under name in dir.
void copy_testprog(const testing_util::scratch_dir& dir, const std::string& name) {
    fs::path p(dir / name);
    // The name may hold directories, as bin/along does, and copy_file does not create them.
    fs::create_directories(p.parent_path());
    fs::copy_file(testprog_path, p, fs::copy_options::overwrite_existing);
}

// Gives each test its own directory and environment. redirx creates neither of its files, so both
// are made here, empty. It does not truncate the output either, so a test with several runs must
// reset out.txt itself wherever bytes of an earlier run would show.
struct Redirx : ::testing::Test {
    testing_util::scratch_dir dir;
    std::map<std::string, std::string> env;

    Redirx() {
        dir.write("in.txt", "");
        dir.write("out.txt", "");
    }

    void program(const std::string& name) const { copy_testprog(dir, name); }
    // A file that is no program, with the permission bits mode.
    void non_program(const std::string& name, const std::string& bytes,
                     fs::perms mode = fs::perms(0755)) const {
        dir.write(name, bytes);
        // The default mode allows execution, so that on POSIX the exec fails over the file's
        // contents and not over its permissions.
        fs::permissions(dir / name, mode);
    }

    run_result redirx(const std::vector<std::string>& args, run_options options = {}) const {
        std::vector<std::string> argv{redirx_path};
        argv.insert(argv.end(), args.begin(), args.end());
        options.cwd = dir.path();
        // Inserting keeps the entries already there, so a variable set in options wins over the
        // same one in env.
        options.env.insert(env.begin(), env.end());
        return testing_util::run(argv, options);
    }
    // Runs prog with in.txt as input, out.txt as output, the selector and TESTPROG=steps.
    run_result launch(const std::string& steps, const std::string& selector,
                      const std::string& prog, const std::vector<std::string>& args = {},
                      run_options options = {}) {
        // Stays in env after the call, so a later redirx call in the same test runs the same steps
        // unless it sets others.
        env["TESTPROG"] = steps;
        std::vector<std::string> all{"in.txt", "out.txt", selector, prog};
        all.insert(all.end(), args.begin(), args.end());
        return redirx(all, std::move(options));
    }
    std::string out() const { return dir.read("out.txt"); }
};

TEST_F(Redirx, EndsWithTheProgramsOwnStatus) {
    program("prog");
    program("bin/along");
    // Only PATH leads to along, while prog lies in the current directory, so the two launches
    // cover both ways to a program.
    env["PATH"] = dir / "bin";
    // None of these is 255, the status that would mean the program never ran.
    for (int status : {0, 3, 200}) {
        const std::string steps = "exit:" + std::to_string(status);
        EXPECT_EQ(launch(steps, "2", "prog").status, status) << "in the current directory";
        EXPECT_EQ(launch(steps, "2", "along").status, status) << "along PATH";
    }
}

TEST_F(Redirx, EndsWithAll32BitsOfTheProgramsExitCode) {
    if (!testing_util::on_windows) GTEST_SKIP() << "a POSIX exit status has 8 bits";
    program("prog");
    // Cut to 8 bits, 256 would become 0 and 0x12345678 would become 0x78, so a shortened code
    // shows. The last one is above the largest positive 32-bit int, hence the comparison as
    // unsigned.
    for (unsigned code : {256u, 0x12345678u, 0xC0000005u}) {
        auto r = launch("exit:" + std::to_string(code), "2", "prog");
        EXPECT_EQ(static_cast<unsigned>(r.status), code);
    }
}

TEST_F(Redirx, ReplacesItselfWithTheProgram) {
    if (testing_util::on_windows)
        GTEST_SKIP() << "Windows has no exec: redirx starts the program and waits for it";
#ifndef _WIN32
    // The script prints the process id of its parent. After a real exec that is this test process;
    // if redirx had started the script as a child, it would be the id of redirx.
    dir.write("prog", "#!/bin/sh\necho $PPID\n");
    fs::permissions(dir / "prog", fs::perms(0755));
    EXPECT_EQ(launch("", "2", "prog").status, 0);
    EXPECT_EQ(out(), std::to_string(::getpid()) + "\n");
#endif
}

TEST_F(Redirx, PassesTheArgumentsOneByOneUnchanged) {
    program("prog");
    // Blanks, an empty argument, wildcards, variables, quotes and final backslashes are what a
    // shell or a quoting step would alter. The brackets in the expected output show where each
    // argument begins and ends, so a split or joined one is noticed too.
    const std::vector<std::string> args = {"a b",    "",       "x\\y",      "*",
                                           "\"q\"",  "$HOME",  "tab\there", "end\\",
                                           "end \\", "\\\\\"", "a\\\\ b",   "%PATH%"};
    auto r = launch("args", "2", "prog", args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(out(), "[a b][][x\\y][*][\"q\"][$HOME][tab\there][end\\][end \\][\\\\\"][a\\\\ b]"
                     "[%PATH%]");
}

TEST_F(Redirx, GivesTheNameAsWrittenAsArgumentZeroAndItsOwnEnvironment) {
    program("bin/along");
    env["PATH"] = dir / "bin";
    env["GREETING"] = "hello";
    auto r = launch("name;env:GREETING", "2", "along");
    EXPECT_EQ(r.status, 0);
    // The path found along PATH goes to exec only as the file to run; the argument list keeps the
    // name as typed, so the program sees along and not bin/along.
    EXPECT_EQ(out(), "[along]hello\n");
}

// The last two cases count exactly 125: 1 + 124 quotes, and 31 for the blanks plus 1 + 92 + 1 for
// the backslashes with their quote. On Windows the first of them grows to 2 + 2 * 124 = 250
// characters when quoted, which must not matter to the limit.
TEST_F(Redirx, LimitsTheArgumentsTo125CharactersOfCommandLineBeforeQuoting) {
    program("prog");
    struct {
        std::vector<std::string> args;
        bool runs;
    } cases[] = {
        {{std::string(124, 'a')}, true},
        {{std::string(61, 'a'), std::string(62, 'b')}, true},
        {{std::string(125, 'a')}, false},
        {{std::string(61, 'a'), std::string(63, 'b')}, false},
        // Quoted for the program's run time these are longer, but they are counted as given.
        {{std::string(124, '"')}, true},
        {{std::string(30, ' '), std::string(92, '\\') + "\""}, true},
    };
    for (const auto& c : cases) {
        // Without this, the text ran from an earlier case would still be there in a case that
        // should run nothing.
        dir.write("out.txt", "");
        auto r = launch("put:ran", "2", "prog", c.args);
        EXPECT_EQ(r.status, c.runs ? 0 : 255) << c.args.size() << " " << c.args[0].size();
        EXPECT_EQ(out(), c.runs ? "ran" : "");
    }
}

TEST_F(Redirx, TakesStandardInputFromTheInputFile) {
    program("prog");
    dir.write("in.txt", "hello\n");
    dir.mkdir("sub");
    // Other text than in.txt, so the output tells which of the two files was opened.
    dir.write("sub/in.txt", "below\n");
    struct {
        std::string input, output;
    } cases[] = {
        {"in.txt", "got hello\n"}, {"sub\\in.txt", "got below\n"},
        {"NUL", "eof\n"},          {"nul", "eof\n"},
        {"nUl", "eof\n"},
    };
    // Set by hand because launch always takes in.txt as the input, and here the input varies.
    env["TESTPROG"] = "read";
    for (const auto& c : cases) {
        dir.write("out.txt", "");
        auto r = redirx({c.input, "out.txt", "2", "prog"});
        EXPECT_EQ(r.status, 0) << c.input;
        EXPECT_EQ(out(), c.output) << c.input;
    }
}

TEST_F(Redirx, OpensEachFileBeforeGivingUpTheHandleItReplaces) {
    if (testing_util::on_windows)
        GTEST_SKIP() << "/dev/stdin and /dev/stdout, which name the handles, exist on POSIX only";
    program("prog");
    env["TESTPROG"] = "read";
    run_options options;
    options.stdin_bytes = "piped\n";
    auto r = redirx({"/dev/stdin", "/dev/stdout", "2", "prog"}, options);
    EXPECT_EQ(r.status, 0);
    // The answer has to arrive at the standard output redirx was started with: /dev/stdout is
    // opened while handle 1 still means it, and the new handle is then moved onto 1.
    EXPECT_EQ(r.out, "got piped\n");
}

// Bytes beyond those written survive, so ab over ten digits gives ab23456789. Only one byte 26 at
// the very end is cut: of two, the first stays, and one in the middle stays with all that follows
// it. The cut happens on opening, so it shows even when the program writes nothing.
TEST_F(Redirx, WritesOverTheOutputFileFromItsStartAfterCuttingAFinalCtrlZ) {
    program("prog");
    struct {
        std::string before, written, after;
    } cases[] = {
        {"", "ab", "ab"},
        {"0123456789", "ab", "ab23456789"},
        {"0123456789\x1A", "ab", "ab23456789"},
        {"\x1A", "", ""},
        {"ab\x1A\x1A", "", "ab\x1A"},
        {"x\x1Ayz", "", "x\x1Ayz"},
        {"x\x1Ayz", "AB", "AByz"},
    };
    for (const auto& c : cases) {
        dir.write("out.txt", c.before);
        EXPECT_EQ(launch("put:" + c.written, "2", "prog").status, 0);
        EXPECT_EQ(out(), c.after) << c.before;
    }
    dir.mkdir("sub");
    dir.write("sub/out.txt", "0123");
    env["TESTPROG"] = "put:ab";
    EXPECT_EQ(redirx({"in.txt", "sub\\out.txt", "2", "prog"}).status, 0);
    EXPECT_EQ(dir.read("sub/out.txt"), "ab23");
    for (const char* device : {"NUL", "nul"}) {
        auto r = redirx({"in.txt", device, "2", "prog"});
        EXPECT_EQ(r.status, 0) << device;
        // The program's text must vanish and not turn up on the output redirx was given.
        EXPECT_EQ(r.out, "") << device;
    }
}

TEST_F(Redirx, RunsNothingWhenTheArgumentsOrFilesAreNotThere) {
    program("prog");
    // A program that did run would leave this file, which shows even when its output cannot be
    // seen.
    env["TESTPROG"] = "mark:marker";
    dir.mkdir("adir");
    // The first three lists are too short, the next four name a missing file or a directory as
    // input or output, and the last names a program that is not found. In that last case both
    // files have already been opened.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"in.txt"},
        {"in.txt", "out.txt", "2"},
        {"missing.txt", "out.txt", "2", "prog"},
        {"adir", "out.txt", "2", "prog"},
        {"in.txt", "missing.txt", "2", "prog"},
        {"in.txt", "adir", "2", "prog"},
        {"in.txt", "out.txt", "2", "nosuch"},
    };
    for (const auto& args : cases) {
        std::string shown;
        for (const auto& a : args)
            shown += a + " ";
        // Text that must survive, since opening the output neither truncates it nor writes to it.
        dir.write("out.txt", "keep");
        auto r = redirx(args);
        EXPECT_EQ(r.status, 255) << shown;
        // A message is written only after an exec was tried, and none of these cases gets that
        // far; the status alone tells the caller.
        EXPECT_EQ(r.out + r.err, "") << shown;
        EXPECT_FALSE(dir.exists("marker")) << shown;
        EXPECT_EQ(out(), "keep") << shown;
        EXPECT_FALSE(dir.exists("missing.txt")) << shown;
    }
}

TEST_F(Redirx, NulIsTheNullDeviceOnlyAsTheWholeName) {
    if (testing_util::on_windows)
        GTEST_SKIP() << "on Windows NUL is the null device in any directory and with any extension";
    program("prog");
    env["TESTPROG"] = "mark:marker";
    dir.mkdir("sub");
    // Neither file exists, so the status 255 shows that they were looked up as ordinary files; the
    // null device would have opened and the program would have run.
    for (const char* input : {"nul.txt", "sub\\NUL"}) {
        EXPECT_EQ(redirx({input, "out.txt", "2", "prog"}).status, 255) << input;
        EXPECT_FALSE(dir.exists("marker")) << input;
    }
}

TEST_F(Redirx, NulInAnyDirectoryAndWithAnyExtensionIsTheNullDevice) {
    if (!testing_util::on_windows)
        GTEST_SKIP() << "on POSIX only the whole name NUL is the null device";
    program("prog");
    dir.mkdir("sub");
    env["TESTPROG"] = "read";
    for (const char* name : {"nul.txt", "sub\\NUL", "sub\\nul.dat"}) {
        dir.write("out.txt", "");
        auto r = redirx({name, "out.txt", "2", "prog"});
        EXPECT_EQ(r.status, 0) << name;
        EXPECT_EQ(out(), "eof\n") << name;
        // The same name now serves as the output, where a mistake could make a real file.
        r = redirx({"in.txt", name, "2", "prog"});
        EXPECT_EQ(r.status, 0) << name;
    }
    // Neither reading nor writing through the device names may have left a file in sub.
    EXPECT_TRUE(fs::is_empty(dir / "sub"));
}

TEST_F(Redirx, ReportsAProgramFileThatCannotBeExecutedOnTheNewOutput) {
    // Text without an interpreter line, a header that breaks off, a single byte and an empty file:
    // each can be read, so the search accepts it, and each fails at the exec. The length 8 is
    // given because the bytes include zeros, at which a plain literal would end.
    const std::string cases[] = {
        "echo ran\n",
        std::string("MZ\x90\0\3\0\0\0", 8),
        "M",
        "",
    };
    for (const auto& bytes : cases) {
        non_program("prog.com", bytes);
        dir.write("out.txt", "");
        auto r = launch("", "2", "prog");
        EXPECT_EQ(r.status, 255) << bytes;
        // By the time of the exec, handle 1 is out.txt, so the message lands there and the
        // caller's own output and error stay empty.
        EXPECT_EQ(out(), bad_format) << bytes;
        EXPECT_EQ(r.out + r.err, "") << bytes;
    }
}

TEST_F(Redirx, ReportsAScriptWithoutExecutePermissionOnTheNewOutput) {
    if (testing_util::on_windows) GTEST_SKIP() << "Windows has no execute permission bits";
    // A valid script that may be read but not executed. Reading is enough for the probe, so the
    // failure comes only from the exec, as EACCES, which shares the bad format message with the
    // other errors.
    non_program("prog.com", "#!/bin/sh\necho ran\n", fs::perms(0644));
    auto r = launch("", "2", "prog");
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(out(), bad_format);
    EXPECT_EQ(r.out + r.err, "");
}

TEST_F(Redirx, EndsSilentlyWhenTheFirstFileFoundCannotBeRead) {
    // The search stops at the directory, so prog.exe does not run.
    dir.mkdir("prog.com");
    program("prog.exe");
    auto r = launch("put:ran", "2", "prog");
    EXPECT_EQ(r.status, 255);
    // The search fails before any exec is tried, so there is no message, unlike for a file that
    // was found but could not be started.
    EXPECT_EQ(out(), "");
    EXPECT_EQ(r.out + r.err, "");
}

TEST_F(Redirx, MakesStandardErrorWhatTheSelectorSays) {
    // Writes "b" to standard error between "a" and whether it could.
    program("prog");
    // In mixed the b lands in out.txt between the other two texts. In kept the write succeeded but
    // went elsewhere, and in closed it failed because handle 2 is not open.
    const std::string mixed = "ab\nyes\n", kept = "ayes\n", closed = "ano\n";
    // The selector works as a signed 16-bit number: 65538 is 65536 + 2 and acts as 2, and 65535
    // acts as -1. Text after the digits is ignored, as in -1x, and text without a number acts like
    // 0. Handle 2 ends up closed for 0, 1 and anything below -2, and also for 9, where there is no
    // open handle to copy.
    struct {
        std::string selector, output, err, handle5;
    } cases[] = {
        {"2", kept, "b\n", ""},  {"65538", kept, "b\n", ""}, {"-1", mixed, "", ""},
        {"-1x", mixed, "", ""},  {"65535", mixed, "", ""},   {"-2", kept, "", ""},
        {"5", kept, "", "b\n"},  {" +5", kept, "", "b\n"},   {"\t5", kept, "", "b\n"},
        {"9", closed, "", ""},   {"0", closed, "", ""},      {"1", closed, "", ""},
        {"-3", closed, "", ""},  {"", closed, "", ""},       {"abc", closed, "", ""},
        {"--1", closed, "", ""},
    };
    for (const auto& c : cases) {
        dir.write("out.txt", "");
        dir.write("five.txt", "");
        run_options options;
        // Gives redirx an open handle 5, so that selector 5 has something to copy; with the other
        // selectors five.txt must stay empty.
        options.extra_files[5] = dir / "five.txt";
        auto r = launch("put:a;to:2:b\n", c.selector, "prog", {}, options);
        EXPECT_EQ(r.status, 0) << '"' << c.selector << '"';
        EXPECT_EQ(out(), c.output) << '"' << c.selector << '"';
        EXPECT_EQ(r.err, c.err) << '"' << c.selector << '"';
        EXPECT_EQ(dir.read("five.txt"), c.handle5) << '"' << c.selector << '"';
    }
}

// With selector 2 nothing in redirx touches handle 5. On POSIX it survives the exec by itself; on
// Windows the program learns its number from the handle table that exec passes along.
TEST_F(Redirx, LeavesTheProgramTheOtherHandlesItWasGiven) {
    program("prog");
    dir.write("five.txt", "");
    run_options options;
    options.extra_files[5] = dir / "five.txt";
    auto r = launch("to:5:five", "2", "prog", {}, options);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(out(), "yes\n");
    EXPECT_EQ(dir.read("five.txt"), "five");
}

// With 0 and 2 closed, in.txt opens as handle 0 and is already in place, so it must not be closed.
// Then out.txt gets the lowest free number, 2, and is moved to 1, which frees 2 again. Only after
// that does selector -1 copy 1 onto 2, so the order of the steps in main matters here.
TEST_F(Redirx, GivesEachRedirectionItsOwnHandleWhenTheCallerClosedSome) {
    program("prog");
    dir.write("in.txt", "hello\n");
    run_options options;
    options.close_stdin = true;
    options.close_stderr = true;
    auto r = launch("read;to:2:err\n", "-1", "prog", {}, options);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(out(), "got hello\nerr\nyes\n");
}

TEST_F(Redirx, FindsAProgramInADirectoryFarAlongALongPath) {
    program("bin/prog");
    std::string path;
    // A hundred directories that do not exist come first, so the search has to pass over each of
    // them, and hold a long PATH, before it reaches bin.
    for (int i = 0; i < 100; ++i)
        path += dir / ("none" + std::to_string(i)) + ";";
    env["PATH"] = path + dir / "bin";
    auto r = launch("put:ran", "2", "prog");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(out(), "ran");
}

TEST_F(Redirx, RunsARootedNameWrittenWithBackslashes) {
    program("bin/prog");
    // PATH is not set in this test, so the name alone has to lead to the program.
    std::string name = dir / "bin/prog";
    for (char& ch : name)
        if (ch == '/') ch = '\\';
    auto r = launch("put:ran", "2", name);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(out(), "ran");
}

struct found_case {
    std::vector<std::string> programs;
    std::string name, path; // path: PATH, its directories relative to the scratch directory
    std::string ran;        // empty: nothing runs
};

// Each case in a fresh directory, every program a copy of testprog saying which file it is.
void expect_found(const std::vector<found_case>& cases) {
    for (const auto& c : cases) {
        testing_util::scratch_dir fresh;
        for (const auto& p : c.programs)
            copy_testprog(fresh, p);
        fresh.write("out.txt", "");
        run_options options;
        options.cwd = fresh.path();
        // Its relative directories count from the current directory, which is the fresh one.
        options.env["PATH"] = c.path;
        options.env["TESTPROG"] = "self";
        // With NUL as the input, the fresh directory needs no input file, and nothing but the
        // listed programs and out.txt is in it.
        auto r = testing_util::run({redirx_path, "NUL", "out.txt", "2", c.name}, options);
        const std::string shown = c.name + " along " + c.path;
        EXPECT_EQ(r.status, c.ran.empty() ? 255 : 0) << shown;
        std::string said = fresh.read("out.txt");
        if (c.ran.empty()) {
            EXPECT_EQ(said, "") << shown;
        } else {
            // Taking the last character off an empty string is undefined, so the check stops here.
            // It leaves the whole function, and the remaining cases are not run.
            ASSERT_FALSE(said.empty()) << shown;
            // Takes off the line end, which is not part of the file name.
            said.pop_back();
            std::error_code ec;
            // Compares the files and not the spelling of their paths, which may differ for the
            // same file. With ec, a path that does not exist makes this false instead of throwing.
            EXPECT_TRUE(fs::equivalent(said, fresh / c.ran, ec)) << shown << " ran " << said;
        }
    }
}

TEST(RedirxSearch, FindsTheProgramByExtensionThenAlongPath) {
    // For a bare name .com comes before .exe, and the name as written comes last; the current
    // directory comes before PATH. A name that has an extension is taken as it is, even beside
    // prog.sh.com. A name that starts with a separator is not looked for along PATH, although bin
    // holds rdxprog.
    expect_found({
        {{"prog.com", "prog.exe", "prog"}, "prog", "", "prog.com"},
        {{"prog.exe", "prog"}, "prog", "", "prog.exe"},
        {{"prog"}, "prog", "", "prog"},
        {{"prog.sh", "prog.sh.com"}, "prog.sh", "", "prog.sh"},
        {{"prog.exe", "bin/prog.com"}, "prog", "bin", "prog.exe"},
        {{"bin/prog"}, "prog", "none;bin", "bin/prog"},
        {{"bin/sub/prog.exe"}, "sub/prog", "bin", "bin/sub/prog.exe"},
        {{"bin/rdxprog"}, "/rdxprog", "bin", ""},
        {{"bin/rdxprog"}, "\\rdxprog", "bin", ""},
    });
}

TEST(RedirxSearch, SplitsPathAtColonsToo) {
    if (testing_util::on_windows)
        GTEST_SKIP() << "on Windows ':' belongs to a drive letter and PATH splits at ';' only";
    // The second case has a file named c:prog in bin, yet nothing runs: a name with a colon is not
    // looked for along PATH.
    expect_found({
        {{"bin/prog"}, "prog", "none:bin", "bin/prog"},
        {{"bin/c:prog"}, "c:prog", "bin", ""},
    });
}

TEST(RedirxSearch, TakesDriveLettersInPathAsPartOfTheDirectory) {
    if (!testing_util::on_windows)
        GTEST_SKIP() << "POSIX has no drive letters and PATH splits at ':' too";
    testing_util::scratch_dir where;
    copy_testprog(where, "bin/prog.exe");
    const std::string bin = where / "bin";
    // Makes sure the directory really starts with a drive letter; otherwise the run below would
    // prove nothing about colons.
    ASSERT_EQ(bin[1], ':');
    // Without a split at the colon, bin:none is a single directory that does not exist, so the
    // program in bin stays unfound.
    expect_found({{{"bin/prog"}, "prog", "bin:none", ""}});
    // Written out because expect_found looks for the program inside its own fresh directory, while
    // this one lies in another and is reached by its full path.
    testing_util::scratch_dir fresh;
    fresh.write("out.txt", "");
    run_options options;
    options.cwd = fresh.path();
    options.env["PATH"] = "none;" + bin;
    options.env["TESTPROG"] = "put:ran";
    auto r = testing_util::run({redirx_path, "NUL", "out.txt", "2", "prog"}, options);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(fresh.read("out.txt"), "ran");
}

} // namespace
