#pragma once

#include <QtWidgets/QWidget>

#include <memory>
#include <optional>

#include "Business/Searcher/TqSearcherFactories.h"
#include "UI/NSUIControl/TqSearchTextFieldDelegate.h"

class LocalOrganization;
class QPushButton;
class TqChatDocServices;
class TqChatDocViewController;
class TqChatImageServices;
class TqChatImageViewController;
class TqConversationItemUIModel;
class TqResImageSource;
class TqSearchTextField;

// A conversation's pictures and documents tabs in a window of their own,
// with the search box above them, until the chat-history window hosts
// them: each tab is made at its first selection and then kept, and every
// change of the search text reaches the tabs made so far.
class TqChatHistoryTabsWindow : public QWidget, private TqSearchTextFieldDelegate {
    Q_OBJECT

public:
    enum Tab { kPictures = 0, kDocuments = 1 };
    static constexpr int kBarHeight = 48;

    // The seams are for tests (the standard ones when null or absent).
    struct Seams {
        TqChatImageServices* images = nullptr;
        TqResImageSource* thumbnails = nullptr;
        TqChatDocServices* documents = nullptr;
        std::optional<TqSearcherFactories> searchers;
    };

    TqChatHistoryTabsWindow(std::shared_ptr<TqConversationItemUIModel> conversation,
                            std::shared_ptr<LocalOrganization> org, Seams seams,
                            QWidget* parent = nullptr);
    ~TqChatHistoryTabsWindow() override;

    // The conversation's window, raised when one is open, else a new one
    // shown on `tab`.
    static TqChatHistoryTabsWindow* showForConversation(
        const std::shared_ptr<TqConversationItemUIModel>& conversation,
        const std::shared_ptr<LocalOrganization>& org, Tab tab = kPictures);

    void selectTab(Tab tab);
    Tab selectedTab() const { return selected_; }

    TqSearchTextField* searchField() const { return searchField_; }
    QPushButton* tabButton(Tab tab) const;
    // Null before the tab's first selection.
    TqChatImageViewController* pictures() const { return pictures_.get(); }
    TqChatDocViewController* documents() const { return documents_.get(); }
    const std::shared_ptr<TqConversationItemUIModel>& conversation() const { return conversation_; }
    const std::shared_ptr<LocalOrganization>& org() const { return org_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void searchFieldTextChange(const QString& text) override;
    QRect contentRect() const;

    std::shared_ptr<TqConversationItemUIModel> conversation_;
    std::shared_ptr<LocalOrganization> org_;
    Seams seams_;
    TqSearchTextField* searchField_ = nullptr;
    QPushButton* picturesButton_ = nullptr;
    QPushButton* documentsButton_ = nullptr;
    QWidget* content_ = nullptr;
    std::unique_ptr<TqChatImageViewController> pictures_;
    std::unique_ptr<TqChatDocViewController> documents_;
    Tab selected_ = kPictures;
    QString keyword_;
};
