/*
 * Checks findprog against real files. A table case lists what to create, the name to look for, the
 * PATH value and the expected result, and expect_cases plays each case in a current directory of
 * its own. The files have relative names, so that directory must be entered before they are made
 * and must last until the search has ended. Tests that depend on how the platform treats case, ':'
 * or drive letters skip themselves by testing_util::on_windows.
 */
#include "launcher/search.h"
#include "testing/scratch.h"
#include "testing/system.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// An empty path_value makes the search run with a null PATH, which is a different case from the
// empty string. An empty found means that findprog must return false.
struct search_case {
    std::vector<std::string> files, dirs; // made in a fresh current directory
    std::string name;
    std::optional<std::string> path_value;
    std::optional<std::string> found;
};

// Creates the parents of each file first, so a case with "b/prog" need not list b in dirs. The
// dirs entries are for directories that stay empty or stand where a program is looked for.
void make(const search_case& c) {
    for (const auto& name : c.files) {
        std::filesystem::path p(name);
        if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
        testing_util::write_file(name, "#!/bin/sh\n");
    }
    for (const auto& name : c.dirs)
        std::filesystem::create_directories(name);
}

void expect_cases(const std::vector<search_case>& cases) {
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        testing_util::in_scratch_dir cwd;
        make(c);
        std::string found;
        // The text left in found counts only after a true result; after false the comparison uses
        // nullopt, whatever the string holds.
        bool ok = redirx::findprog(c.name, c.path_value ? c.path_value->c_str() : nullptr, found);
        EXPECT_EQ(ok ? std::optional(found) : std::nullopt, c.found)
            << "case " << i << ": " << c.name << " along " << c.path_value.value_or("(no PATH)");
    }
}

TEST(Findprog, TriesComThenExeThenTheBareNameAndStopsAtTheFirstFileMet) {
    expect_cases({
        {{"prog.com", "prog.exe", "prog"}, {}, "prog", {}, "prog.com"},
        {{"prog.exe", "prog"}, {}, "prog", {}, "prog.exe"},
        {{"prog"}, {}, "prog", {}, "prog"},
        {{}, {}, "prog", {}, std::nullopt},
        // A directory is met but cannot be read: the search ends there.
        {{"prog.exe", "bin/prog"}, {"prog.com"}, "prog", "bin", std::nullopt},
        {{"prog.com"}, {"prog"}, "prog", {}, "prog.com"},
        // Under the bare name a directory is no program, and the search goes on along PATH.
        {{"bin/prog"}, {"prog"}, "prog", "bin", "bin/prog"},
        {{}, {"prog"}, "prog", {}, std::nullopt},
    });
}

// The candidates are built with lower-case extensions, so "prog.com" misses PROG.COM where the
// file system tells case.
TEST(Findprog, TellsUpperFromLowerCase) {
    if (testing_util::on_windows)
        GTEST_SKIP() << "Windows file names, as DOS ones, do not tell upper from lower case";
    expect_cases({{{"PROG.COM"}, {}, "prog", {}, std::nullopt}});
}

// The result is the candidate as findprog built it, not the spelling on disk: PROG.COM is reported
// as "prog.com".
TEST(Findprog, FindsANameInAnyCase) {
    if (!testing_util::on_windows) GTEST_SKIP() << "POSIX file names tell upper from lower case";
    expect_cases({{{"PROG.COM"}, {}, "prog", {}, "prog.com"},
                  {{"bin/Prog.Exe"}, {}, "prog", "bin", "bin/prog.exe"}});
}

// Only a dot after the last '/' or '\' counts. In "d.x/prog" the dot search starts at index 4,
// past the dot of d.x, so the extensions are still tried.
TEST(Findprog, UsesANameWhoseLastPartHasADotExactly) {
    expect_cases({
        {{"prog.sh", "prog.sh.com"}, {}, "prog.sh", {}, "prog.sh"},
        {{"prog.sh.com", "prog.sh.exe"}, {}, "prog.sh", {}, std::nullopt},
        {{"d.x/prog.com"}, {}, "d.x/prog", {}, "d.x/prog.com"},
        {{"d.x/prog.com"}, {}, "d.x\\prog", {}, "d.x\\prog.com"},
        {{"bin/prog.sh"}, {}, "prog.sh", "bin", "bin/prog.sh"},
    });
}

// All three forms are tried in the current directory before PATH is read, so even a bare prog
// there wins over bin/prog.com.
TEST(Findprog, LooksInTheCurrentDirectoryBeforePath) {
    expect_cases({
        {{"prog.exe", "bin/prog.com"}, {}, "prog", "bin", "prog.exe"},
        {{"prog", "bin/prog.com"}, {}, "prog", "bin", "prog"},
        {{"bin/prog.com"}, {}, "prog", "bin", "bin/prog.com"},
    });
}

// Directory order outranks extension order: b/prog is found before c/prog.com. Separators are kept
// as written, so "b\" gives "b\prog". A directory named a/prog.com is a failure, not a miss, and
// stops the walk before b.
TEST(Findprog, WalksPathInOrder) {
    expect_cases({
        {{"b/prog"}, {"a"}, "prog", "a;b", "b/prog"},
        {{"b/prog", "c/prog.com"}, {}, "prog", "a;b;c", "b/prog"},
        {{"b/prog"}, {}, "prog", ";;b", "b/prog"},
        {{"b/prog"}, {}, "prog", "b/", "b/prog"},
        {{"b/prog"}, {}, "prog", "b\\", "b\\prog"},
        // A file standing where a directory is meant is a missing program.
        {{"f", "b/prog"}, {}, "prog", "f;b", "b/prog"},
        {{"b/sub/prog"}, {}, "sub/prog", "b", "b/sub/prog"},
        {{"b/sub/prog"}, {}, "sub\\prog", "b", "b/sub\\prog"},
        {{"b/prog"}, {"a/prog.com"}, "prog", "a;b", std::nullopt},
        {{"b/prog"}, {}, "prog", "", std::nullopt},
        {{"b/prog"}, {}, "prog", std::nullopt, std::nullopt},
    });
}

TEST(Findprog, SplitsPathAtColonsToo) {
    if (testing_util::on_windows)
        GTEST_SKIP() << "on Windows ':' belongs to a drive letter and PATH splits at ';' only";
    expect_cases({
        {{"b/prog"}, {"a"}, "prog", "a:b", "b/prog"},
        {{"b/prog", "c/prog.com"}, {}, "prog", "a:b;c", "b/prog"},
        {{"b/prog"}, {}, "prog", ";:;b", "b/prog"},
        {{"f", "b/prog"}, {}, "prog", "f:b", "b/prog"},
        {{"b/prog"}, {"a/prog.com"}, "prog", "a:b", std::nullopt},
    });
}

// "a:b" is a single directory here, so b is not reached through it. An absolute path with its
// drive colon must come through whole, and the empty file shows that a program without any bytes
// still counts as readable.
TEST(Findprog, TakesAColonInPathAsPartOfTheDirectory) {
    if (!testing_util::on_windows) GTEST_SKIP() << "on POSIX PATH splits at ':' too";
    testing_util::in_scratch_dir cwd;
    cwd.dir().mkdir("b");
    cwd.dir().write("b/prog", "");
    const std::string b = cwd.dir() / "b";
    std::string found;
    EXPECT_FALSE(redirx::findprog("prog", "a:b", found));
    ASSERT_TRUE(redirx::findprog("prog", ("a;" + b).c_str(), found));
    EXPECT_EQ(found, b + "/prog");
}

// The name is still tried once as written, from the root, so these cases need a name that no file
// there bears.
TEST(Findprog, DoesNotSearchPathForRootedNames) {
    // Each name would be found in b if it were looked for there.
    expect_cases({
        {{"b/rdxprog"}, {}, "/rdxprog", "b", std::nullopt},
        {{"b/rdxprog"}, {}, "\\rdxprog", "b", std::nullopt},
    });
}

// Only a letter before ':' makes a drive: "1:prog" is searched along PATH like a plain name.
TEST(Findprog, DoesNotSearchPathForNamesWithADriveLetter) {
    if (testing_util::on_windows) GTEST_SKIP() << "a file name cannot hold ':' on Windows";
    // Each name would be found in b if it were looked for there.
    expect_cases({
        {{"b/c:prog"}, {}, "c:prog", "b", std::nullopt},
        {{"b/Z:prog"}, {}, "Z:prog", "b", std::nullopt},
        {{"b/1:prog"}, {}, "1:prog", "b", "b/1:prog"},
    });
}

// In the first case the pad and ';' fill 122 characters, so a PATH cut at 127 would end in
// "abcde". The file abcde/prog is there to expose such a cut. The 200 short directories make a
// PATH of 890 characters before the last one.
TEST(Findprog, SearchesEveryDirectoryOfALongPath) {
    const std::string pad(121, 'p');
    std::string many;
    for (int i = 0; i < 200; ++i)
        many.append("d").append(std::to_string(i)).append(";");
    expect_cases({
        // A directory reaching past the 127th character is searched whole.
        {{"abcde/prog", "abcdefgh/prog"}, {}, "prog", pad + ";abcdefgh", "abcdefgh/prog"},
        {{"b/prog"}, {}, "prog", std::string(127, 'p') + ";b", "b/prog"},
        {{"b/prog"}, {}, "prog", many + "b", "b/prog"},
        {{"d7/prog", "b/prog"}, {}, "prog", many + "b", "d7/prog"},
    });
}

TEST(Findprog, SkipsPathDirectoriesWhoseCandidateExceeds256Bytes) {
    // A 100-character directory, a separator and a name of 150 characters with ".com" make 255
    // characters and the NUL: the most that fits.
    const std::string d(100, 'd');
    // With 151 characters the sum is 100 + 1 + 151 + 4 + 1 = 257, one over candidate_max, so the
    // search moves on to e.
    const std::string fits(150, 'x'), too_long(151, 'x');
    const std::string exact_fits = std::string(151, 'x') + ".sh";
    // An exact name reserves no room for an extension: 151 + 3 characters still fit (100 + 1 + 154
    // + 1 = 256), 152 + 3 do not.
    const std::string exact_too_long = std::string(152, 'x') + ".sh";
    expect_cases({
        {{d + "/" + fits, "e/" + fits}, {}, fits, d + ";e", d + "/" + fits},
        // The bare name would fit, but the room for ".com" is not there.
        {{d + "/" + too_long, "e/" + too_long}, {}, too_long, d + ";e", "e/" + too_long},
        {{d + "/" + exact_fits, "e/" + exact_fits}, {}, exact_fits, d + ";e", d + "/" + exact_fits},
        {{d + "/" + exact_too_long, "e/" + exact_too_long},
         {},
         exact_too_long,
         d + ";e",
         "e/" + exact_too_long},
        // A directory ending in a separator gets none added.
        {{d + "/" + fits}, {}, fits, d + "/", d + "/" + fits},
    });
}

} // namespace
