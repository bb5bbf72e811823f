// redirx input output selector program [arguments...]
//
// Runs program with standard input from input, standard output into output and standard
// error as the selector says, by replacing this process with it. Ends with status 255 when
// the program cannot be run.
#include "launcher/handover.h"
#include "launcher/host.h"
#include "launcher/search.h"
#include "launcher/selector.h"

#include <cstdint>
#include <string>

namespace {

constexpr int not_run = 255;

// Makes standard error what the selector says: 0, or -1 when NUL cannot be opened.
int redirect_errors(int16_t selector) {
    using namespace redirx;
    if (selector == 2) return 0;
    if (selector == -2) return host::place(host::open_output("NUL"), 2);
    if (selector == -1 || selector >= 3)
        host::copy(selector == -1 ? 1 : selector, 2);
    else
        host::close(2);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    using namespace redirx;
    if (argc < 5) return not_run;
    // Each file is opened before its handle is given up, so that a name such as /dev/stdout
    // still means the handle this process was given.
    if (host::place(host::open_input(argv[1]), 0) != 0) return not_run;
    if (host::place(host::open_output(argv[2]), 1) != 0) return not_run;
    if (redirect_errors(read_selector(argv[3])) != 0) return not_run;

    char** program = argv + 4;
    if (!fits_command_line(program + 1)) return not_run;
    std::string file;
    if (!findprog(*program, host::path_value(), file)) return not_run;
    host::write_out(exec_failure_message(host::exec(file.c_str(), program)));
    return not_run;
}
