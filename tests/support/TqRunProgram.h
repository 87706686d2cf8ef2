#pragma once

#include <string>
#include <vector>

// Runs a program found on PATH with a fixed argument list (no shell, so no
// argument is ever interpreted), waits for it and answers its exit status;
// -1 when it cannot start or does not exit normally. Its output goes to the
// test's own output.
int tqRunProgram(const std::vector<std::string>& argv);
