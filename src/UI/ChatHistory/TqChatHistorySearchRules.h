#pragma once

#include <QtCore/QString>

#include <cstddef>
#include <cstdint>

// The rules of the history search without widgets: what the next step
// does and what the status line says.
namespace tq::historysearch {

// A step searches the store (`local`) or asks the server for older
// records first (`server`), or nothing happens.
enum class Step { none, local, server };

// The search task's next start of a type: -1 when the store has no
// further hits.
inline constexpr std::int64_t kLocalFinished = -1;

// The next step: none while one is under way, nor once the server has
// reported the end of the history and the store has no further hits.
Step nextStep(bool stepUnderWay, bool noMoreHistory, std::int64_t nextStart);

// The status line while a step runs: "搜索中..." at the first step, else the
// hits listed so far and that more are being fetched.
QString stepStatus(std::int64_t nextStart, std::size_t listed);
// The hits listed so far, with the hint that scrolling up fetches more.
QString localCount(std::size_t listed);
// The final number of hits; empty without hits (the empty state shows).
QString finalCount(std::size_t listed);

}  // namespace tq::historysearch
