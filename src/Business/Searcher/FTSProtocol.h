#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Business/Searcher/TqFTSResultModel.h"

// What one search answers: a page of hits and where the next page starts.
struct TqFTSAnswer {
    std::vector<TqFTSResultModel> hits;
    // The type bit of the searcher that answers.
    std::uint64_t type = 0;
    // The start of the following page, in the searcher's own terms.
    std::int64_t nextStart = 0;
    // Whether a following page may exist.
    bool hasMore = false;
    // 0, or the state code of the failed request.
    std::int32_t code = 0;
    // The description that came with a failure (or with a server's answer).
    std::optional<std::string> text;
};

// A searcher: searches one kind of thing for a keyword and hands back one
// page of hits. Every searcher answers each search exactly once, on the
// main thread, and keeps no state between searches (one instance runs any
// number of searches, overlapping ones too). The search task, the member
// picker's list and the global search drive any of them alike.
//
// Each searcher has a type bit; a mask of bits names several (the search
// task's). A start of -1 asks for the first page (for contacts: the stored
// single chats first); what start and count mean otherwise is each
// searcher's own (see its class).
class FTSProtocol {
public:
    static constexpr std::uint64_t kContacts = 1;         // contacts and colleagues
    static constexpr std::uint64_t kGroups = 2;           // stored groups
    static constexpr std::uint64_t kMessages = 4;         // chat messages
    static constexpr std::uint64_t kAttachments = 8;      // files of one conversation
    static constexpr std::uint64_t kPublicAccounts = 16;  // public-account conversations
    static constexpr std::uint64_t kDocuments = 32;       // the work-document library
    // The bits in the order a mask starts them.
    static constexpr std::uint64_t kAllTypes[] = {kContacts,    kGroups,         kMessages,
                                                  kAttachments, kPublicAccounts, kDocuments};

    using DataCallBack = std::function<void(TqFTSAnswer answer)>;

    virtual ~FTSProtocol() = default;

    virtual std::uint64_t searchType() const = 0;
    // `dialogId`: the conversation searched (attachments, messages) or the
    // address of the library's search (documents); others ignore it.
    virtual void search(std::string keyword, std::int64_t start, std::int64_t count,
                        std::optional<std::string> dialogId, std::string domain,
                        DataCallBack cb) = 0;
};

// The completion of one search as a searcher holds it: the first answer
// goes to the main thread (at once when given there), later ones are
// dropped, and a search whose every copy of it went unanswered (work that
// was never run) answers -13 with no hits, so no caller waits for ever.
class TqFTSCompletion {
public:
    TqFTSCompletion(std::uint64_t type, FTSProtocol::DataCallBack cb);

    void operator()(TqFTSAnswer answer) const;
    // No hits, the type, next start 0, no more, the code and text.
    void fail(std::int32_t code, std::optional<std::string> text) const;

private:
    struct State;
    std::shared_ptr<State> state_;
};
