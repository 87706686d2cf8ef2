#pragma once

#include <QtCore/QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TqProtocol/UserMessage/TqModelUserMessage.h"
#include "UI/NSUIControl/TqTableViewModel.h"

class QWidget;
class TqTableView;

// What the history search needs of its result list, whichever table model
// draws the hits (the documents' rows, the message history's bubbles).
class TqChatHistorySearchResults {
public:
    virtual ~TqChatHistorySearchResults() = default;
    // Hits of one step, newest first, listed above those already shown.
    virtual void insertSearchHits(std::vector<TqModelUserMessage> messages) = 0;
    virtual void clearSearchHits() = 0;
    virtual int searchHitCount() const = 0;
    // A critical toast over the list.
    virtual void showSearchStatus(const QString& text) = 0;
    // The owner the list reports to (its organisation, a chosen row).
    virtual void setSearchOwner(TqTableViewModelRowDelegate<TqModelUserMessage>* owner) = 0;
};

// The host of a history search: it names the kind of search, makes the
// result list and fetches older records from the server.
class TqChatHistorySearchDelegate {
public:
    // The records stored, the state code (0: success) and its description.
    using HistoryCallback = std::function<void(std::vector<TqModelUserMessage> messages,
                                               std::int32_t code, std::optional<std::string>)>;

    virtual ~TqChatHistorySearchDelegate() = default;
    // The list the results are drawn in, when they need a kind of their own
    // (message bubbles); none: a plain table.
    virtual TqTableView* createResultTable(QWidget* /*parent*/) { return nullptr; }
    virtual std::unique_ptr<TqChatHistorySearchResults> createTableViewModel(
        TqTableView* table) = 0;
    // The search type bit (4 messages, 8 a conversation's files).
    virtual std::uint64_t searchType() = 0;
    // Up to `count` records older than `serverId` from the server, stored
    // locally; the all-ones id: older than the oldest held locally.
    virtual void queryHistoryDataWithServerId(std::uint64_t serverId, std::int32_t count,
                                              HistoryCallback cb) = 0;
    // A hit chosen: the record shown in its context (optional).
    virtual void gotoMessage(const TqModelUserMessage& /*message*/) {}
    // The result list's multi-selection on or off (optional).
    virtual void showSearchMsgSelectToolView(bool /*show*/) {}
};
