#pragma once

#include <string>
#include <vector>

#include "Platform/TqExport.h"

// The voip logs: nothing in this system writes them, but what is found in
// the voip folder is uploaded.
class TQ_EXPORT TqVoipReporter {
public:
    // Every non-empty ".txt" file below the voip folder (the cache log root
    // followed by "Voip"); empty when the folder does not exist.
    static std::vector<std::string> loadVoipLogs();
    static std::vector<std::string> loadVoipLogs(const std::string& folder);
};
