#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>

#include <cstdint>
#include <memory>
#include <vector>

#include "TqProtocol/UserMessage/TqModelUserMessage.h"
#include "UI/ChatHistory/TqChatDocServices.h"
#include "UI/ChatHistory/TqChatHistorySearchDelegate.h"
#include "UI/NSUIControl/TqTableViewModel.h"

class TqConversationItemUIModel;

// The owner of a conversation's documents list: the organisation, and the
// end of every older page (the row count and whether older pages remain).
class TqChatDocTableViewModelDelegate : public TqTableViewModelDelegate {
public:
    virtual void loadMessageFinished(int /*count*/, bool /*hasMore*/) {}
};

// The documents of one conversation, oldest at the top, in pages of 25:
// older pages come in above as the owner asks (fetchHistoryMsg, at every
// scroll past the top) and newer ones below (fetchNewMsg, past the
// bottom), one load at a time across both directions. Only group
// conversations have documents; any other reports the end at once. The
// same model shows a keyword search's hits (insertDataArray). Rows are
// TqChatDocTableCellView of view type 0, without delegate; a double click
// on a row runs its button's action. It is the result list of the
// documents' history search too.
class TqChatDocTableViewModel : public QObject,
                                public TqTableViewModel<TqModelUserMessage>,
                                public TqChatHistorySearchResults {
    Q_OBJECT

public:
    static constexpr std::int32_t kPageSize = 25;
    static constexpr const char* kMediaType = "doc";

    TqChatDocTableViewModel(TqTableView* tableView,
                            std::shared_ptr<TqConversationItemUIModel> conversation,
                            TqChatDocServices& services = TqChatDocServices::shared());
    ~TqChatDocTableViewModel() override;

    void fetchHistoryMsg();
    void fetchNewMsg();
    bool isMsgFetching() const { return historyMsgFetching_ || newMsgFetching_; }
    // The list is empty, the table shows no rows, or the last row is in view.
    bool needScrollToBottom();
    // Search hits, newest first, put at the top oldest first; the older
    // direction ends (`index` is not used).
    void insertDataArray(std::vector<TqModelUserMessage> rows, int index) override;
    void clearAllData();

    // TqChatHistorySearchResults
    void insertSearchHits(std::vector<TqModelUserMessage> messages) override {
        insertDataArray(std::move(messages), 0);
    }
    void clearSearchHits() override { clearAllData(); }
    int searchHitCount() const override { return numberOfData(); }
    void showSearchStatus(const QString& text) override;
    void setSearchOwner(TqTableViewModelRowDelegate<TqModelUserMessage>* owner) override {
        setDelegate(owner);
    }
    // Runs the button's action of the row (none below the rows).
    void tableDoubleClicked(int row);

    bool hideHistoryMore() const { return hideHistoryMore_; }
    std::int64_t lastHistoryServerId() const { return lastHistoryServerId_; }
    std::int64_t newServerId() const { return newServerId_; }
    const std::shared_ptr<TqConversationItemUIModel>& conversation() const { return cvsUIModel_; }

    int heightOfRow(TqTableView& table, int row) override;
    TqTableCellView* viewForRow(TqTableView& table, int row) override;
    TqTableRowView* rowViewForRow(TqTableView& table, int row) override;
    QMenu* menuForRow(TqTableView& table, int row) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Messages newest first into the top; `page`: a page (the older
    // direction stays open) rather than search hits.
    void insertAtTop(std::vector<TqModelUserMessage> rows, bool page);
    void appendAtBottom(std::vector<TqModelUserMessage> rows);
    void reportFinished();
    std::string dialogId() const;
    bool isGroup() const;

    TqChatDocServices& services_;
    std::shared_ptr<TqConversationItemUIModel> cvsUIModel_;
    bool historyMsgFetching_ = false;
    bool hideHistoryMore_ = false;
    std::int64_t lastHistoryServerId_ = 0;
    bool newMsgFetching_ = false;
    std::int64_t newServerId_ = 0;
    // Answers carry the generation they were asked in; clearAllData starts
    // a new one, so that an answer to the cleared list is dropped.
    std::uint64_t generation_ = 0;
    std::shared_ptr<char> life_ = std::make_shared<char>();
};
