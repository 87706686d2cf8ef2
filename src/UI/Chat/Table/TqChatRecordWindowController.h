#pragma once

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtWidgets/QLabel>

#include <cstdint>
#include <memory>
#include <vector>

#include "UI/Chat/Table/TqChatMessageListBinding.h"
#include "UI/Chat/Table/TqChatMessageServices.h"
#include "UI/Chat/Table/TqChatMessageView.h"
#include "UI/NSUIControl/TqChatHistoryBlankViewController.h"
#include "UI/NSUIControl/TqStateButton.h"
#include "UI/NSUIControl/TqWindowController.h"

// The one window of merged chat records: the messages of the record on top
// of a back stack in a chat-record table (no conversation), loaded page by
// page as the user reaches the bottom. A record opened from inside the
// window is pushed onto the stack; the back button returns to the
// enclosing record. The window lives for the process once made; closing it
// keeps the stack until the next record opens. Main thread only.
class TqChatRecordWindowController final : public TqWindowController, public TqChatMessageDelegate {
    Q_OBJECT

public:
    static constexpr int kTitleBarHeight = 42;
    // The title may take the window's width less this.
    static constexpr int kTitleMargin = 224;

    // `services` null: the business manager's.
    explicit TqChatRecordWindowController(std::shared_ptr<TqChatMessageServices> services = {});
    ~TqChatRecordWindowController() override;

    static TqChatRecordWindowController& instance();

    // Shows a record: a new stack when `bNew` (the organisation taken),
    // else pushed onto the stack; the window comes forward for a new one.
    void viewChatRecord(std::uint64_t combinedId, const QString& title, bool bNew,
                        const std::shared_ptr<LocalOrganization>& org);
    void btnBackClicked();
    // The user reached the end of the table: the next page of the record.
    void scrollToBottom();

    // --- TqChatMessageDelegate ---
    std::shared_ptr<LocalOrganization> serverOrg() override { return svrOrg(); }
    TqConversationItem conversationModel() override { return {}; }
    void loadMessageFinished(std::size_t rows, bool hasMore) override;

    // --- State, for the application and tests ---
    TqStateButton* btnBack() const { return btnBack_; }
    QLabel* lblTitle() const { return lblTitle_; }
    TqMessageListView* tableViewChatRecord() const { return table_; }
    TqChatMessageView& viewAllRecords() { return *viewAllRecords_; }
    // Null until an empty record was shown.
    TqChatHistoryBlankViewController* viewNoResult() const { return viewNoResult_.get(); }
    std::int32_t currentPage() const { return currentPage_; }
    std::uint64_t initCombinedMessageId() const { return initCombinedMessageId_; }
    const std::vector<std::uint64_t>& combinedIdList() const { return combinedIdList_; }
    const std::vector<QString>& titleList() const { return titleList_; }

private:
    void windowDidLoad();
    // Empties the table and asks the first page of the record on top.
    void showTop();
    void fetchNextPage();
    void placeViews();

    QPointer<TqStateButton> btnBack_;
    QPointer<QLabel> lblTitle_;
    QPointer<TqMessageListView> table_;
    std::unique_ptr<TqChatMessageListBinding> binding_;
    std::unique_ptr<TqChatMessageView> viewAllRecords_;
    std::unique_ptr<TqChatHistoryBlankViewController> viewNoResult_;
    std::uint64_t initCombinedMessageId_ = 0;
    std::int32_t currentPage_ = 0;
    std::vector<std::uint64_t> combinedIdList_;
    std::vector<QString> titleList_;
};
