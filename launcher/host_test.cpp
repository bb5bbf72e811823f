#include "launcher/host.h"
#include "testing/scratch.h"

#include <string>

#include <gtest/gtest.h>

namespace {

using redirx::host::probe_result;

TEST(FsName, MapsTheNullDeviceAndBackslashes) {
    struct {
        std::string name, path;
    } cases[] = {
        {"NUL", "/dev/null"},
        {"nul", "/dev/null"},
        {"nUl", "/dev/null"},
        {"NUL.txt", "NUL.txt"},
        {"xnul", "xnul"},
        {"sub\\NUL", "sub/NUL"},
        {"a\\b\\c", "a/b/c"},
        {"\\abs/mixed\\", "/abs/mixed/"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(redirx::host::fs_name(c.name), c.path) << c.name;
}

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
