#pragma once

#include <map>
#include <string>

#include "TqProtocol/WorkBench/TqModelJSVerifyInfo.h"
#include "TqProtocol/WorkBench/TqModelWorkBench.h"

// The trusted web pages and the workbench applications of one organisation,
// as the last synchronisation delivered them: the pages keyed by URL (the
// web bridge grants a page the actions its entry names), the applications
// keyed by path. Kept per domain by TqDataManager; main thread only.
class TqJsVerifyManager {
public:
    virtual ~TqJsVerifyManager() = default;

    const std::map<std::string, TqModelJSVerifyInfo>& jsVerifyInfo() const { return jsVerifyInfo_; }
    virtual void setJsVerifyInfo(std::map<std::string, TqModelJSVerifyInfo> info) {
        jsVerifyInfo_ = std::move(info);
    }
    const std::map<std::string, TqModelWorkBench>& workBenchAppList() const {
        return workBenchAppList_;
    }
    virtual void setWorkBenchAppList(std::map<std::string, TqModelWorkBench> list) {
        workBenchAppList_ = std::move(list);
    }

private:
    std::map<std::string, TqModelJSVerifyInfo> jsVerifyInfo_;
    std::map<std::string, TqModelWorkBench> workBenchAppList_;
};
