#pragma once

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtWidgets/QLabel>

#include <cstdint>
#include <memory>
#include <optional>

#include "Business/Searcher/TqSearcherFactories.h"
#include "UI/Chat/Table/TqChatMessageView.h"
#include "UI/Chat/Table/TqMessageListView.h"
#include "UI/ChatHistory/TqChatHistoryLocateViewController.h"
#include "UI/ChatHistory/TqChatHistorySearchDelegate.h"
#include "UI/ChatHistory/TqChatHistoryWindowRules.h"
#include "UI/Conversation/TqMsgSelectToolsViewController.h"
#include "UI/NSUIControl/TqButtonResImage.h"
#include "UI/NSUIControl/TqSearchTextField.h"
#include "UI/NSUIControl/TqSearchTextFieldDelegate.h"
#include "UI/NSUIControl/TqWindowController.h"

class QPropertyAnimation;
class QPushButton;
class TqChatDocServices;
class TqChatDocViewController;
class TqChatHistoryBlankViewController;
class TqChatHistoryMessageResults;
class TqChatHistoryMessageTable;
class TqChatHistorySearchViewController;
class TqChatHistoryWindowServices;
class TqChatImageServices;
class TqChatImageViewController;
class TqResImageSource;
class TqResizableWindow;

// One conversation's history in a window of its own: a header (avatar,
// name, search box, the tabs all messages, documents and pictures), the
// search results over the all-messages table while a keyword is typed, a
// hit shown in its context in a locate view sliding in over the content,
// and the multi-select tool bar of whichever message table last asked for
// it. At most one exists at a time; showHistoryWindow reuses it for the
// same entry object and replaces it for any other. Main thread only.
class TqChatHistoryWindowController final : public TqWindowController,
                                            private TqSearchTextFieldDelegate,
                                            public TqChatHistorySearchDelegate,
                                            public TqChatHistoryLocateDelegate,
                                            public TqChatMessageDelegate,
                                            public TqMsgSelectToolsViewControllerDelegate {
    Q_OBJECT

public:
    using Tab = tq::historywindow::Tab;

    // The seams are for tests (the standard ones when null or absent).
    struct Seams {
        std::shared_ptr<TqChatHistoryWindowServices> services;
        TqChatImageServices* images = nullptr;
        TqResImageSource* thumbnails = nullptr;
        TqChatDocServices* documents = nullptr;
        std::optional<TqSearcherFactories> searchers;
    };

    // The window of `entry`, raised and made active: the open one when it
    // shows this very entry object, else a new one (the open one of another
    // entry closes without its close handling).
    static TqChatHistoryWindowController* showHistoryWindow(
        const TqConversationItem& entry, const std::shared_ptr<LocalOrganization>& org);
    // The open window, or none.
    static TqChatHistoryWindowController* current();
    // The seams of the windows made from now on (tests); none: the standard.
    static void setSeams(std::optional<Seams> seams);

    ~TqChatHistoryWindowController() override;

    // The all-messages tab with the keyword in the search box, as if typed.
    void searchHistory(const QString& keyword);
    void onBtnAllClicked();
    void onBtnDocClicked();
    void onBtnPictureClicked();
    void onBtnPhotoHeaderClicked();
    void updateName();
    bool isSearchMode() const;

    // --- Tool bar ---
    void showMsgSelectToolView(bool show) override;
    void showSearchMsgSelectToolView(bool show) override;
    void showLocateMsgSelectToolView(bool show) override;
    void hideAllMsgSelectToolView();
    void selectToolsButtonClicked(std::uint32_t tag) override;

    // --- Locate ---
    void gotoMessage(const TqModelUserMessage& message) override;
    void backToSearch() override;

    // --- What tests and the flows look at ---
    const TqConversationItem& cvsUIModel() const { return cvsUIModel_; }
    Tab selectedTab() const { return tab_; }
    TqResizableWindow* historyWindow() const;
    QWidget* topBkView() const { return topBkView_; }
    TqButtonResImage* avatarImageView() const { return avatarImageView_; }
    QLabel* conversationName() const { return conversationName_; }
    TqSearchTextField* searchField() const { return searchField_; }
    QPushButton* tabButton(Tab tab) const;
    QWidget* contentArea() const { return content_; }
    QWidget* allMessageContainer() const { return allContainer_; }
    TqMessageListView* chatTableview() const { return chatTableview_; }
    TqChatMessageView* allMessageView() const;
    TqChatHistorySearchViewController* allSearchViewController() const {
        return allSearchViewController_.get();
    }
    // The search results' table (null before the first keyword).
    TqChatHistoryMessageResults* searchResults() const;
    TqChatHistoryLocateViewController* locateViewController() const {
        return locateViewController_.get();
    }
    TqChatImageViewController* imageViewController() const { return imageViewController_.get(); }
    TqChatDocViewController* docViewController() const { return docViewController_.get(); }
    TqChatHistoryBlankViewController* noResultViewCtrl() const { return noResultViewCtrl_.get(); }
    TqMsgSelectToolsViewController* msgSelectToolsView() const { return msgSelectToolsView_.get(); }
    // The owner the tool bar was last shown for (empty before).
    const QString& toolsIdentifier() const { return toolsIdentifier_; }
    int layoutBottomGap() const { return layoutBottomGap_; }
    // Ends the slides under way at once (screenshots, tests).
    void finishSlides();

    // --- TqChatMessageDelegate (the all-messages table) ---
    std::shared_ptr<LocalOrganization> serverOrg() override { return svrOrg(); }
    TqConversationItem conversationModel() override { return cvsUIModel_; }
    void loadMessageFinished(std::size_t rows, bool hasMore) override;
    QWidget* parentWindow() const override { return window(); }

    // --- TqChatHistorySearchDelegate ---
    TqTableView* createResultTable(QWidget* parent) override;
    std::unique_ptr<TqChatHistorySearchResults> createTableViewModel(TqTableView* table) override;
    std::uint64_t searchType() override { return 4; }
    void queryHistoryDataWithServerId(std::uint64_t serverId, std::int32_t count,
                                      HistoryCallback cb) override;

protected:
    void windowWillClose() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TqChatHistoryWindowController(TqConversationItem entry, std::shared_ptr<LocalOrganization> org,
                                  Seams seams);

    void windowDidLoad();
    void layoutViews();
    void setTabLooks(Tab tab);
    void showContent(Tab tab);
    void placeAgainstKeyWindow();
    void slideIn(QWidget* view, int fromX);
    std::string dialogId() const;

    // --- TqSearchTextFieldDelegate ---
    void searchFieldTextChange(const QString& text) override;
    void searchFieldDidEnter() override {}

    TqConversationItem cvsUIModel_;
    Seams seams_;
    std::shared_ptr<TqChatHistoryWindowServices> services_;
    std::shared_ptr<TqChatMessageServices> messageServices_;
    // Closed (by the user or by a replacement): late answers are dropped.
    bool closed_ = false;
    Tab tab_ = Tab::all;
    int layoutBottomGap_ = 0;
    QString toolsIdentifier_;

    QPointer<QWidget> topBkView_;
    QPointer<TqButtonResImage> avatarImageView_;
    QPointer<QLabel> conversationName_;
    QPointer<TqSearchTextField> searchField_;
    QPointer<QPushButton> btnAll_;
    QPointer<QPushButton> btnDoc_;
    QPointer<QPushButton> btnPicture_;
    QPointer<QWidget> content_;
    QPointer<QWidget> allContainer_;
    QPointer<TqMessageListView> chatTableview_;
    QPointer<QPropertyAnimation> contentSlide_;
    QPointer<QPropertyAnimation> locateSlide_;

    std::unique_ptr<TqChatHistoryMessageTable> allMessageView_;
    std::unique_ptr<TqChatHistorySearchViewController> allSearchViewController_;
    std::unique_ptr<TqChatHistoryLocateViewController> locateViewController_;
    std::unique_ptr<TqChatImageViewController> imageViewController_;
    std::unique_ptr<TqChatDocViewController> docViewController_;
    std::unique_ptr<TqChatHistoryBlankViewController> noResultViewCtrl_;
    std::unique_ptr<TqMsgSelectToolsViewController> msgSelectToolsView_;
};
