/*
 * Picks the next step of a history search and words its status line from the values passed in,
 * keeping no state of its own.
 */
#include "UI/ChatHistory/TqChatHistorySearchRules.h"

#include "Controls/TqKit.h"

namespace tq::historysearch {

// With no step running, a start of 40 gives local; -1 gives server, or none once noMoreHistory is
// set.
Step nextStep(bool stepUnderWay, bool noMoreHistory, std::int64_t nextStart) {
    if (stepUnderWay) {
        return Step::none;
    }
    if (nextStart == kLocalFinished) {
        return noMoreHistory ? Step::none : Step::server;
    }
    return Step::local;
}

QString stepStatus(std::int64_t nextStart, std::size_t listed) {
    if (nextStart == 0) {
        return tq::uiText("搜索中...");
    }
    return QString::number(listed) + tq::uiText("条本地搜索结果，拉取中...");
}

QString localCount(std::size_t listed) {
    return QString::number(listed) + tq::uiText("条本地搜索结果，向上拉取更多云端消息");
}

QString finalCount(std::size_t listed) {
    if (listed == 0) {
        return {};
    }
    return QString::number(listed) + tq::uiText("条搜索结果");
}

}  // namespace tq::historysearch
