// Runs the service helper program (a fresh process) for the tests that need one.
#pragma once

#include "TestSupport.h"

#include <sys/wait.h>

#include <map>
#include <string>
#include <vector>

// Runs the helper to its end with error output sent to a scratch file, and hands back the raw wait
// status with that text.
struct HelperRun {
    int status = -1;          // wait status
    std::string stderrText;
};

inline HelperRun RunHelper(const std::vector<std::string> &args, const std::map<std::string, std::string> &env,
                           const std::string &scratch)
{
    std::vector<std::string> argv{CVCOMMON_TEST_HELPER};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string err = scratch + "/helper.stderr";
    HelperRun run;
    testsupport::ChildProcess child;
    if (!child.Start(argv, env, "", err))
        return run;
    run.status = child.Wait(std::chrono::seconds(60));
    // A status still at -1 counts as neither exited nor signalled, so the callers' WIFEXITED and
    // WIFSIGNALED checks fail.
    if (run.status == -1)
        child.Stop(9);
    run.stderrText = testsupport::ReadFile(err);
    return run;
}
