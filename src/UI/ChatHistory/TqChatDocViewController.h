#pragma once

#include <QtCore/QPointer>
#include <QtCore/QString>

#include <cstdint>
#include <memory>
#include <optional>

#include "Business/Searcher/TqSearcherFactories.h"
#include "UI/ChatHistory/TqChatDocServices.h"
#include "UI/ChatHistory/TqChatDocTableViewModel.h"
#include "UI/ChatHistory/TqChatHistorySearchDelegate.h"
#include "UI/NSUIControl/TqViewController.h"

class TqChatHistoryBlankViewController;
class TqChatHistorySearchViewController;
class TqConversationItemUIModel;
class TqTableView;

// The documents tab of the chat-history window: one conversation's
// documents (TqChatDocTableViewModel, older pages past the top, newer ones
// past the bottom) and their search.
//
// - The empty state tells that the feature is coming (not a group), that
//   older documents may remain on the server, or that there are none.
// - A non-empty keyword shows the history search view over the list (made
//   at the first one and kept) searching the conversation's files (type 8),
//   its hits drawn as document rows and its server steps asking older "doc"
//   pages; an empty one shows the list again. A conversation that is not a
//   group finds nothing: the search view says so without searching. The
//   list's rows and pages are never touched by a search.
class TqChatDocViewController : public TqViewController,
                                public TqChatDocTableViewModelDelegate,
                                public TqChatHistorySearchDelegate {
    Q_OBJECT

public:
    static constexpr std::uint64_t kSearchType = 8;

    // `services` (the shared ones when absent) and `searchers` (the
    // application's when absent) are for tests.
    static TqChatDocViewController* initViewControllerWithOrg(
        std::shared_ptr<LocalOrganization> org,
        std::shared_ptr<TqConversationItemUIModel> conversation,
        TqChatDocServices* services = nullptr,
        std::optional<TqSearcherFactories> searchers = std::nullopt);
    ~TqChatDocViewController() override;

    // The window's search text.
    void searchDoc(const QString& keyword);
    void showNoResult(bool show);

    TqTableView* groupTableView() const { return groupTableView_; }
    TqChatDocTableViewModel* tableModel() const { return tableModel_.get(); }
    TqChatHistorySearchViewController* allSearchViewController() const {
        return allSearchViewController_.get();
    }
    TqChatHistoryBlankViewController* noResultViewCtrl() const { return noResultViewCtrl_.get(); }
    const std::shared_ptr<TqConversationItemUIModel>& conversation() const { return cvsUIModel_; }

    // TqChatDocTableViewModelDelegate
    std::shared_ptr<LocalOrganization> serverOrg() override { return svrOrg(); }
    void loadMessageFinished(int count, bool hasMore) override;
    // TqChatHistorySearchDelegate
    std::unique_ptr<TqChatHistorySearchResults> createTableViewModel(TqTableView* table) override;
    std::uint64_t searchType() override { return kSearchType; }
    void queryHistoryDataWithServerId(std::uint64_t serverId, std::int32_t count,
                                      HistoryCallback cb) override;

protected:
    QWidget* loadView() override;
    void viewDidLoad() override;
    void viewDidLayout() override;

private:
    TqChatDocViewController(std::shared_ptr<LocalOrganization> org,
                            std::shared_ptr<TqConversationItemUIModel> conversation,
                            TqChatDocServices& services,
                            std::optional<TqSearcherFactories> searchers);

    bool isGroup() const;
    bool searching() const;

    std::shared_ptr<TqConversationItemUIModel> cvsUIModel_;
    TqChatDocServices& services_;
    std::optional<TqSearcherFactories> searchers_;
    QPointer<TqTableView> groupTableView_;
    std::unique_ptr<TqChatDocTableViewModel> tableModel_;
    std::unique_ptr<TqChatHistorySearchViewController> allSearchViewController_;
    std::unique_ptr<TqChatHistoryBlankViewController> noResultViewCtrl_;
    bool searchActive_ = false;
};
