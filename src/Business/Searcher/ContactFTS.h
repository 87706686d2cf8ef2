#pragma once

#include "Business/Searcher/TqFTSBaseSearcher.h"

// Contacts and colleagues (type 1). A start of -1 first looks through the
// stored single chats (on the calling thread, so a caller on the main
// thread has its answer before the call returns): up to `count` whose name
// the keyword matcher matches, answered with next start 0 and more to come,
// the server's first page. Otherwise, and when no stored chat matched, the
// server's full-text search of personal contacts and organisation members,
// in that order, from `start` unchanged, 30 at a time whatever `count` says:
// each person once, next start the largest of the blocks', more when a full
// page came back; a refusal is passed on with its code and text, no hits.
class ContactFTS final : public TqFTSBaseSearcher {
public:
    // What one server page holds, whatever the caller asked.
    static constexpr std::int64_t kServerPageSize = 30;

    using TqFTSBaseSearcher::TqFTSBaseSearcher;

    std::uint64_t searchType() const override { return kContacts; }
    bool serverSupport() const override { return true; }
    bool localSupport() const override { return false; }

    void search(std::string keyword, std::int64_t start, std::int64_t count,
                std::optional<std::string> dialogId, std::string domain, DataCallBack cb) override;

private:
    std::vector<TqFTSResultModel> storedChats(const std::string& keyword, std::int64_t count,
                                              const std::string& domain) const;
};
