// redirx run as a process, in a fresh scratch directory with only the environment the test
// sets, with small shell scripts as the programs it runs.
#include "testing/process.h"
#include "testing/scratch.h"

#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

namespace {

using testing_util::run_options;
using testing_util::run_result;

const std::string bad_format = "\r\nerror 2006: Bad format on exec\r\n";
const std::string system_path = "/usr/bin:/bin";

struct Redirx : ::testing::Test {
    testing_util::scratch_dir dir;
    std::map<std::string, std::string> env;

    Redirx() {
        dir.write("in.txt", "");
        dir.write("out.txt", "");
    }

    // A program file: a shell script with body, or exactly bytes when raw.
    void program(const std::string& name, const std::string& body,
                 std::filesystem::perms mode = std::filesystem::perms(0755),
                 bool raw = false) const {
        std::filesystem::path p(dir / name);
        std::filesystem::create_directories(p.parent_path());
        testing_util::write_file(p, raw ? body : "#!/bin/sh\n" + body);
        std::filesystem::permissions(p, mode);
    }

    run_result redirx(const std::vector<std::string>& args, run_options options = {}) const {
        std::vector<std::string> argv{REDIRX_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        options.cwd = dir.path();
        options.env.insert(env.begin(), env.end());
        return testing_util::run(argv, options);
    }
    // Runs program with in.txt as input, out.txt as output and the selector.
    run_result launch(const std::string& selector, const std::string& prog,
                      const std::vector<std::string>& args = {}, run_options options = {}) const {
        std::vector<std::string> all{"in.txt", "out.txt", selector, prog};
        all.insert(all.end(), args.begin(), args.end());
        return redirx(all, std::move(options));
    }
    std::string out() const { return dir.read("out.txt"); }
};

TEST_F(Redirx, EndsWithTheProgramsOwnStatus) {
    env["PATH"] = system_path;
    for (int status : {0, 3, 200}) {
        program("prog", "exit " + std::to_string(status) + "\n");
        EXPECT_EQ(launch("2", "prog").status, status) << "script";
        EXPECT_EQ(launch("2", "sh", {"-c", "exit " + std::to_string(status)}).status, status)
            << "sh along PATH";
    }
}

TEST_F(Redirx, ReplacesItselfWithTheProgram) {
    program("prog", "echo $PPID\n");
    EXPECT_EQ(launch("2", "prog").status, 0);
    EXPECT_EQ(out(), std::to_string(::getpid()) + "\n");
}

TEST_F(Redirx, PassesTheArgumentsOneByOneUnchanged) {
    program("prog", "for a; do printf '[%s]' \"$a\"; done\n");
    auto r = launch("2", "prog", {"a b", "", "x\\y", "*", "\"q\"", "$HOME"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(out(), "[a b][][x\\y][*][\"q\"][$HOME]");
}

TEST_F(Redirx, GivesTheNameAsWrittenAsArgumentZeroAndItsOwnEnvironment) {
    env["PATH"] = system_path;
    env["GREETING"] = "hello";
    const std::string command = "cat /proc/$$/cmdline; echo \"$GREETING\"";
    auto r = launch("2", "sh", {"-c", command});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(out(), std::string("sh\0-c\0", 6) + command + std::string("\0", 1) + "hello\n");
}

TEST_F(Redirx, LimitsTheArgumentsTo125CharactersOfCommandLine) {
    program("prog", "echo ran\n");
    struct {
        std::vector<std::string> args;
        bool runs;
    } cases[] = {
        {{std::string(124, 'a')}, true},
        {{std::string(61, 'a'), std::string(62, 'b')}, true},
        {{std::string(125, 'a')}, false},
        {{std::string(61, 'a'), std::string(63, 'b')}, false},
    };
    for (const auto& c : cases) {
        dir.write("out.txt", "");
        auto r = launch("2", "prog", c.args);
        EXPECT_EQ(r.status, c.runs ? 0 : 255) << c.args.size() << " " << c.args[0].size();
        EXPECT_EQ(out(), c.runs ? "ran\n" : "");
    }
}

TEST_F(Redirx, TakesStandardInputFromTheInputFile) {
    program("prog", "if read line; then echo \"got $line\"; else echo eof; fi\n");
    dir.write("in.txt", "hello\n");
    dir.mkdir("sub");
    dir.write("sub/in.txt", "below\n");
    struct {
        std::string input, output;
    } cases[] = {
        {"in.txt", "got hello\n"}, {"sub\\in.txt", "got below\n"},
        {"NUL", "eof\n"},          {"nul", "eof\n"},
        {"nUl", "eof\n"},
    };
    for (const auto& c : cases) {
        dir.write("out.txt", "");
        auto r = redirx({c.input, "out.txt", "2", "prog"});
        EXPECT_EQ(r.status, 0) << c.input;
        EXPECT_EQ(out(), c.output) << c.input;
    }
}

TEST_F(Redirx, OpensEachFileBeforeGivingUpTheHandleItReplaces) {
    program("prog", "read line; echo \"got $line\"\n");
    run_options options;
    options.stdin_bytes = "piped\n";
    auto r = redirx({"/dev/stdin", "/dev/stdout", "2", "prog"}, options);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "got piped\n");
}

TEST_F(Redirx, WritesOverTheOutputFileFromItsStartAfterCuttingAFinalCtrlZ) {
    program("prog", "printf %s \"$1\"\n");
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
        EXPECT_EQ(launch("2", "prog", {c.written}).status, 0);
        EXPECT_EQ(out(), c.after) << c.before;
    }
    dir.mkdir("sub");
    dir.write("sub/out.txt", "0123");
    EXPECT_EQ(redirx({"in.txt", "sub\\out.txt", "2", "prog", "ab"}).status, 0);
    EXPECT_EQ(dir.read("sub/out.txt"), "ab23");
    for (const char* device : {"NUL", "nul"}) {
        auto r = redirx({"in.txt", device, "2", "prog", "ab"});
        EXPECT_EQ(r.status, 0) << device;
        EXPECT_EQ(r.out, "") << device;
    }
}

TEST_F(Redirx, RunsNothingWhenTheArgumentsOrFilesAreNotThere) {
    program("prog", "echo ran > marker\n");
    dir.mkdir("adir");
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"in.txt"},
        {"in.txt", "out.txt", "2"},
        {"missing.txt", "out.txt", "2", "prog"},
        {"adir", "out.txt", "2", "prog"},
        {"nul.txt", "out.txt", "2", "prog"},
        {"in.txt", "missing.txt", "2", "prog"},
        {"in.txt", "adir", "2", "prog"},
        {"in.txt", "out.txt", "2", "nosuch"},
    };
    for (const auto& args : cases) {
        std::string shown;
        for (const auto& a : args)
            shown += a + " ";
        dir.write("out.txt", "keep");
        auto r = redirx(args);
        EXPECT_EQ(r.status, 255) << shown;
        EXPECT_EQ(r.out + r.err, "") << shown;
        EXPECT_FALSE(dir.exists("marker")) << shown;
        EXPECT_EQ(out(), "keep") << shown;
        EXPECT_FALSE(dir.exists("missing.txt")) << shown;
    }
}

TEST_F(Redirx, ReportsAProgramFileThatCannotBeExecutedOnTheNewOutput) {
    struct {
        std::string bytes;
        std::filesystem::perms mode;
    } cases[] = {
        {"#!/bin/sh\necho ran\n", std::filesystem::perms(0644)},
        {"echo ran\n", std::filesystem::perms(0755)},
        {std::string("MZ\x90\0\3\0\0\0", 8), std::filesystem::perms(0755)},
        {"M", std::filesystem::perms(0755)},
        {"", std::filesystem::perms(0755)},
    };
    for (const auto& c : cases) {
        program("prog.com", c.bytes, c.mode, true);
        dir.write("out.txt", "");
        auto r = launch("2", "prog");
        EXPECT_EQ(r.status, 255) << c.bytes;
        EXPECT_EQ(out(), bad_format) << c.bytes;
        EXPECT_EQ(r.out + r.err, "") << c.bytes;
    }
}

TEST_F(Redirx, EndsSilentlyWhenTheFirstFileFoundCannotBeRead) {
    // The search stops at the directory, so prog.exe does not run.
    dir.mkdir("prog.com");
    program("prog.exe", "echo ran\n");
    auto r = launch("2", "prog");
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(out(), "");
    EXPECT_EQ(r.out + r.err, "");
}

TEST_F(Redirx, MakesStandardErrorWhatTheSelectorSays) {
    // Writes "b" to standard error between two lines of output, and tells whether it could.
    program("prog", "echo a\nif echo b >&2; then echo yes; else echo no; fi\n");
    const std::string mixed = "a\nb\nyes\n", kept = "a\nyes\n", closed = "a\nno\n";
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
        options.extra_files[5] = dir / "five.txt";
        auto r = launch(c.selector, "prog", {}, options);
        EXPECT_EQ(r.status, 0) << '"' << c.selector << '"';
        EXPECT_EQ(out(), c.output) << '"' << c.selector << '"';
        EXPECT_EQ(r.err, c.err) << '"' << c.selector << '"';
        EXPECT_EQ(dir.read("five.txt"), c.handle5) << '"' << c.selector << '"';
    }
}

TEST_F(Redirx, GivesEachRedirectionItsOwnHandleWhenTheCallerClosedSome) {
    program("prog", "read line; echo \"got $line\"; echo err >&2\n");
    dir.write("in.txt", "hello\n");
    run_options options;
    options.close_stdin = true;
    options.close_stderr = true;
    auto r = launch("-1", "prog", {}, options);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(out(), "got hello\nerr\n");
}

struct found_case {
    std::vector<std::string> programs; // each prints its own name
    std::string name, path;
    std::string ran; // empty: nothing runs
};

TEST(RedirxSearch, FindsTheProgramByExtensionThenAlongPath) {
    const std::vector<found_case> cases = {
        {{"prog.com", "prog.exe", "prog"}, "prog", "", "prog.com"},
        {{"prog.exe", "prog"}, "prog", "", "prog.exe"},
        {{"prog"}, "prog", "", "prog"},
        {{"prog.sh", "prog.sh.com"}, "prog.sh", "", "prog.sh"},
        {{"prog.exe", "bin/prog.com"}, "prog", "bin", "prog.exe"},
        {{"bin/prog"}, "prog", "none;bin", "bin/prog"},
        {{"bin/prog"}, "prog", "none:bin", "bin/prog"},
        {{"bin/sub/prog.exe"}, "sub/prog", "bin", "bin/sub/prog.exe"},
        {{"bin/rdxprog"}, "/rdxprog", "bin", ""},
        {{"bin/rdxprog"}, "\\rdxprog", "bin", ""},
        {{"bin/c:prog"}, "c:prog", "bin", ""},
    };
    for (const auto& c : cases) {
        testing_util::scratch_dir fresh;
        for (const auto& p : c.programs) {
            std::filesystem::path file(fresh / p);
            std::filesystem::create_directories(file.parent_path());
            testing_util::write_file(file, "#!/bin/sh\necho " + p + "\n");
            std::filesystem::permissions(file, std::filesystem::perms(0755));
        }
        fresh.write("out.txt", "");
        run_options options;
        options.cwd = fresh.path();
        options.env["PATH"] = c.path;
        auto r = testing_util::run({REDIRX_PATH, "NUL", "out.txt", "2", c.name}, options);
        EXPECT_EQ(r.status, c.ran.empty() ? 255 : 0) << c.name << " along " << c.path;
        EXPECT_EQ(fresh.read("out.txt"), c.ran.empty() ? "" : c.ran + "\n")
            << c.name << " along " << c.path;
    }
}

TEST_F(Redirx, FindsAProgramInADirectoryFarAlongALongPath) {
    program("bin/prog", "echo ran\n");
    std::string path;
    for (int i = 0; i < 100; ++i)
        path += dir / ("none" + std::to_string(i)) + ":";
    env["PATH"] = path + dir / "bin";
    auto r = launch("2", "prog");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(out(), "ran\n");
}

TEST_F(Redirx, RunsARootedNameWrittenWithBackslashes) {
    program("bin/prog", "echo ran\n");
    std::string name = dir / "bin/prog";
    for (char& ch : name)
        if (ch == '/') ch = '\\';
    auto r = launch("2", name);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(out(), "ran\n");
}

} // namespace
