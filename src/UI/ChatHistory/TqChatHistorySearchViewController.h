#pragma once

#include <QtCore/QPointer>
#include <QtCore/QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Business/Searcher/TqSearcherFactories.h"
#include "TqProtocol/UserMessage/TqModelUserMessage.h"
#include "UI/ChatHistory/TqChatHistorySearchDelegate.h"
#include "UI/NSUIControl/TqTableViewModel.h"
#include "UI/NSUIControl/TqViewController.h"

class QLabel;
class TqChatHistoryBlankViewController;
class TqConversationItemUIModel;
class TqKitActivityIndicator;
class TqSearchTask;
class TqTableView;
class TqTimer;

// The search through one conversation's history: the hits of a keyword
// listed by the delegate's table model, newest at the bottom.
//
// - searchText clears the list and, for a non-empty keyword, runs the first
//   step 0.3 s after the last change (each change restarts the wait).
// - A step searches the store, 50 hits at a time through the search task;
//   when the store has no further hits it asks the delegate for 500 older
//   records from the server (from the all-ones id) and searches again among
//   them, until the server has none (then only the store is searched, for
//   every later keyword too). The user runs each further step by scrolling
//   past the top of the list; one step at a time.
// - The status line tells what runs and how many hits are listed; a search
//   without hits shows "暂无搜索结果". Answers of an earlier keyword are
//   dropped.
class TqChatHistorySearchViewController : public TqViewController,
                                          public TqTableViewModelRowDelegate<TqModelUserMessage> {
    Q_OBJECT

public:
    static constexpr double kSearchDelaySeconds = 0.3;
    static constexpr std::int64_t kLocalPage = 50;
    static constexpr std::int32_t kServerPage = 500;
    static constexpr int kStatusHeight = 30;
    static constexpr int kStatusLeft = 12;
    static constexpr int kSpinnerGap = 10;
    static constexpr int kSpinnerSide = 16;

    // `factories`: the searchers of the search task (the application's
    // when absent).
    static TqChatHistorySearchViewController* initViewControllerWithOrg(
        std::shared_ptr<LocalOrganization> org,
        std::shared_ptr<TqConversationItemUIModel> conversation,
        std::optional<TqSearcherFactories> factories = std::nullopt);
    ~TqChatHistorySearchViewController() override;

    // Set before the view loads; not owned.
    void setDelegate(TqChatHistorySearchDelegate* delegate) { delegate_ = delegate; }
    TqChatHistorySearchDelegate* delegate() const { return delegate_; }

    // A new search for the keyword (none: only clears).
    void searchText(const std::optional<QString>& keyword);
    // The next step (a scroll past the top of the list).
    void dealSearch();
    TqChatHistorySearchResults* getMessageView() const { return allMessageView_.get(); }
    void cleanData();
    void showNoResult(bool show);

    const std::shared_ptr<TqConversationItemUIModel>& conversation() const { return cvsUIModel_; }
    TqTableView* chatTableview() const { return chatTableview_; }
    QLabel* hitTextField() const { return hitTextField_; }
    TqKitActivityIndicator* progressIndicator() const { return progressIndicator_; }
    TqChatHistoryBlankViewController* noResultViewCtrl() const { return noResultViewCtrl_.get(); }
    bool noMoreHistory() const { return noMoreHistory_; }
    std::uint64_t minServerId() const { return minServerId_; }
    bool isSearchPending() const;

    // TqTableViewModelRowDelegate
    std::shared_ptr<LocalOrganization> serverOrg() override { return svrOrg(); }
    void clickRow(int row, const TqModelUserMessage& data) override;
    // The result list's multi-selection on or off.
    void showMsgSelectToolView(bool show);

protected:
    QWidget* loadView() override;
    void viewDidLoad() override;
    void viewDidLayout() override;

private:
    TqChatHistorySearchViewController(std::shared_ptr<LocalOrganization> org,
                                      std::shared_ptr<TqConversationItemUIModel> conversation,
                                      std::optional<TqSearcherFactories> factories);

    std::uint64_t searchType() const;
    std::int64_t nextStart() const;
    std::string dialogId() const;
    void searchLocal();
    void queryServer();
    void setStatus(const QString& text);
    void showLocalCount();
    void showFinalCount();
    void startSpinner();
    void stopSpinner();
    bool stepUnderWay() const { return progressIndicator_ != nullptr; }

    std::shared_ptr<TqConversationItemUIModel> cvsUIModel_;
    std::optional<TqSearcherFactories> factories_;
    TqChatHistorySearchDelegate* delegate_ = nullptr;
    std::unique_ptr<TqChatHistorySearchResults> allMessageView_;
    std::shared_ptr<TqSearchTask> searchTask_;
    std::unique_ptr<TqTimer> searchTimer_;
    std::uint64_t minServerId_ = 0;
    bool noMoreHistory_ = false;
    // Every searchText starts a new one: answers of an earlier one are
    // dropped.
    std::uint64_t generation_ = 0;
    QPointer<QLabel> hitTextField_;
    QPointer<TqTableView> chatTableview_;
    QPointer<TqKitActivityIndicator> progressIndicator_;
    std::unique_ptr<TqChatHistoryBlankViewController> noResultViewCtrl_;
};
