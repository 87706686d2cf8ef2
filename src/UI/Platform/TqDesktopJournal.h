#pragma once

#include <memory>
#include <string>
#include <vector>

// What the recording fakes of the desktop layers were asked, in order, one
// line per call ("status.create", "badge:12"). Several fakes may share one
// journal, so that a test sees the order across them.
using TqDesktopJournal = std::shared_ptr<std::vector<std::string>>;

namespace tq {

inline void record(const TqDesktopJournal& journal, std::string line) {
    if (journal) {
        journal->push_back(std::move(line));
    }
}

}  // namespace tq
