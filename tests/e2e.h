// End-to-end runs of the built programs, each in a fresh scratch directory with a clean
// environment: only what the test sets.
#pragma once

#include "testing/process.h"
#include "testing/scratch.h"

#include <map>
#include <string>
#include <vector>

namespace e2e {

inline const std::string attrcomp = testing_util::build_path(ATTRCOMP_PATH);

struct session {
    testing_util::scratch_dir dir;
    std::map<std::string, std::string> env;

    testing_util::run_result run(const std::string& program, const std::vector<std::string>& args,
                                 testing_util::run_options options = {}) const {
        std::vector<std::string> argv{program};
        argv.insert(argv.end(), args.begin(), args.end());
        if (options.cwd.empty()) options.cwd = dir.path();
        options.env.insert(env.begin(), env.end());
        return testing_util::run(argv, options);
    }
    testing_util::run_result attrcomp_run(const std::vector<std::string>& args,
                                          testing_util::run_options options = {}) const {
        return run(e2e::attrcomp, args, std::move(options));
    }
};

} // namespace e2e
