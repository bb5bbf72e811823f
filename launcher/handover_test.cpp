/*
 * Checks the length limit right at its edge and the message for each group of exec errors, both
 * from tables of cases.
 */
#include "launcher/handover.h"

#include <cerrno>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

bool fits(const std::vector<std::string>& args) {
    std::vector<const char*> list;
    for (const auto& a : args)
        list.push_back(a.c_str());
    // The null ends the list, so an empty vector still makes a valid list of no arguments.
    list.push_back(nullptr);
    return redirx::fits_command_line(list.data());
}

// One argument of 124 characters makes 1 + 124 = 125 and fits; 61 and 63 make 62 + 64 = 126 and do
// not. An empty argument still costs its blank, so 125 of them fit and 126 do not.
TEST(FitsCommandLine, CountsOneBlankBeforeEachArgumentUpTo125) {
    struct {
        std::vector<std::string> args;
        bool fits;
    } cases[] = {
        {{}, true},
        {{std::string(124, 'a')}, true},
        {{std::string(125, 'a')}, false},
        {{std::string(61, 'a'), std::string(62, 'b')}, true},
        {{std::string(61, 'a'), std::string(63, 'b')}, false},
        {std::vector<std::string>(125, ""), true},
        {std::vector<std::string>(126, ""), false},
    };
    for (const auto& c : cases) {
        // Only for the failure message; the expected verdict is c.fits.
        std::size_t length = 0;
        for (const auto& a : c.args)
            length += 1 + a.size();
        EXPECT_EQ(fits(c.args), c.fits)
            << c.args.size() << " arguments, " << length << " characters";
    }
}

TEST(ExecFailureMessage, NamesMemoryAndEnvironmentAndCallsTheRestBadFormat) {
    const std::string bad_format = "\r\nerror 2006: Bad format on exec\r\n";
    struct {
        int err;
        std::string message;
    } cases[] = {
        {ENOMEM, "\r\nerror 2005: Not enough memory on exec\r\n"},
        {E2BIG, "\r\nerror 2007: Bad environment on exec\r\n"},
        {ENOEXEC, bad_format},
        {EACCES, bad_format},
        {ETXTBSY, bad_format},
        {ELOOP, bad_format},
    };
    for (const auto& c : cases)
        EXPECT_EQ(redirx::exec_failure_message(c.err), c.message) << c.err;
}

} // namespace
