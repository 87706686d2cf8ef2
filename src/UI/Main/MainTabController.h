#pragma once

#include <QtCore/QPointer>

#include <cstdint>
#include <memory>
#include <string>

#include "Platform/TqSubscription.h"
#include "TqProtocol/Org/TqModelOrgCard.h"
#include "UI/NSUIControl/TqTabView.h"
#include "UI/NSUIControl/TqViewController.h"

class TqBackgroundColorView;
class TqBadgeView;
class TqButtonResImage;
class TqKitButton;
class TqMainWindowServices;
class TqUnreadRelay;

// Hears which module tab of which organisation was selected.
class MainTabControllerDelegate {
public:
    virtual void tabItemDidChanged(const std::string& identifier, const std::string& domain) = 0;

protected:
    ~MainTabControllerDelegate() = default;
};

// The module column of one organisation on the left of the main window: a
// translucent blue column with the user's own picture at the top, the
// module buttons (from the top "消息", "通讯录", "云文件"; the work-tools tab
// exists but its button is hidden), unread badges on the first two and the
// settings button at the bottom.
//
// - No tab is selected until selectChatTab() has run (on the next turn of
//   the main queue); every selection, a repeated one too, is passed to the
//   delegate with the organisation's domain.
// - Showing the column again re-reports its selected tab, so that the main
//   window shows the module it had.
// - The badges follow the unread counts of tab types 1 (messages) and 2
//   (contact invitations) of the organisation.
// - Only the user's own card changes the picture and the account's name.
//
// GUI thread only.
class MainTabController final : public TqViewController, public TqTabViewDelegate {
    Q_OBJECT

public:
    static constexpr const char* kDocTab = "doctab";
    static constexpr const char* kFavoriteTab = "favoritetab";
    static constexpr const char* kContactTab = "contacttab";
    static constexpr const char* kChatTab = "chattab";
    static constexpr std::int32_t kChatTabIndex = 3;
    static constexpr int kColumnWidth = 70;
    // The unread tab types.
    static constexpr std::int32_t kMessagesTabType = 1;
    static constexpr std::int32_t kInvitationsTabType = 2;

    explicit MainTabController(std::shared_ptr<TqMainWindowServices> services);
    ~MainTabController() override;

    MainTabControllerDelegate* tabDelegate() const { return tabDelegate_; }
    void setTabDelegate(MainTabControllerDelegate* delegate) { tabDelegate_ = delegate; }

    // Selects the chat tab on the next turn of the main queue unless it is
    // selected by then.
    void selectChatTab();
    bool isChatTabSelected() const;
    // Hides or shows the column; showing re-reports the selected tab.
    void setRootViewHidden(bool hidden);
    void queryContactInvitationUnread();
    // Shows the card's picture and keeps its name as the account's.
    void updateCardData(const TqModelOrgCard& card);

    // --- Actions ---
    void btnMyHeaderPress();
    void btnSettingPress();

    // --- TqTabViewDelegate ---
    void tabItemDidChanged(TqTabItem* item, std::int32_t index) override;

    // Tab type 1 sets the messages badge, 2 the contacts badge; other types
    // are ignored.
    void onUnreadNumChanged(std::uint64_t count, std::int32_t tabType);

    TqButtonResImage* btnMyHeader() const { return btnMyHeader_; }
    TqKitButton* settingButton() const { return settingButton_; }
    TqTabView* tabViewController() const { return tabViewController_; }
    TqBadgeView* msgUnReadCountBadge() const { return msgUnReadCountBadge_; }
    TqBadgeView* contacterUnReadCountBadge() const { return contacterUnReadCountBadge_; }

protected:
    void viewDidLoad() override;
    void viewDidLayout() override;

private:
    void setUnreadCountBadge();
    TqBadgeView* makeBadge(const char* identifier);

    std::shared_ptr<TqMainWindowServices> services_;
    MainTabControllerDelegate* tabDelegate_ = nullptr;
    std::shared_ptr<TqUnreadRelay> unreadListener_;
    TqSubscription invitationSubscription_;
    TqSubscription cardSubscription_;

    TqBackgroundColorView* bgCover_ = nullptr;
    TqButtonResImage* btnMyHeader_ = nullptr;
    TqKitButton* settingButton_ = nullptr;
    TqTabView* tabViewController_ = nullptr;
    TqBadgeView* msgUnReadCountBadge_ = nullptr;
    TqBadgeView* contacterUnReadCountBadge_ = nullptr;
};
