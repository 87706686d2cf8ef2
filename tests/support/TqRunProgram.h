#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

// Runs a program found on PATH with a fixed argument list (no shell, so no
// argument is ever interpreted), waits for it and answers its exit status;
// -1 when it cannot start or does not exit normally. Its output goes to the
// test's own output.
int tqRunProgram(const std::vector<std::string>& argv);

// The same, answering what the program wrote to its standard output, or
// nothing when it could not start or did not exit with 0. Plain processes
// rather than QProcess: its helper threads and child-exit handling still
// run at the exit of a test process, where LeakSanitizer's tracer then
// crashes.
std::optional<std::string> tqProgramOutput(const std::vector<std::string>& argv);

// How a program run with a time limit ended.
struct TqProgramEnd {
    bool inTime = false;  // false: still running at the limit, and killed
    int exitCode = -1;    // -1 when it did not exit normally
};

// Runs the program at `path` with `argv` and the environment of the test
// changed by `environment` ("NAME=value" entries), and kills it when it has
// not ended within `limit`: for what might hang.
TqProgramEnd tqRunProgramWithin(const std::string& path, const std::vector<std::string>& argv,
                                const std::vector<std::string>& environment,
                                std::chrono::milliseconds limit);
