#pragma once

#include <QtCore/QPoint>
#include <QtCore/QRect>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "TqProtocol/Util/TqNotification.h"
#include "UI/Conversation/TqAtMemberPicker.h"
#include "UI/Conversation/TqBaseChatViewController.h"
#include "UI/Conversation/TqGroupChatServices.h"
#include "UI/NSUIControl/TqPopover.h"

class QLabel;
class TqBackgroundColorView;
class TqStateButton;
struct TqModifyGroupMembersEvent;
struct TqUpdateGroupEvent;

// The pane of a group conversation. Its header shows the group's name with
// the member count ("%@（%d）" once a count other than 0 is known) and four
// tools: members and settings slide their panels in at the right (under
// the header, 170 and 279 wide; one of each at a time, a new one at every
// opening), notice and documents open their windows. A click on the name
// toggles the settings panel, a click elsewhere in the header closes both
// panels. The do-not-disturb switch sits in the input's tool row and
// changes only once the server agreed. Member and group changes keep name,
// count, switch and an open settings panel current. GUI thread only.
class TqGroupChatViewController final : public TqBaseChatViewController,
                                        public TqGroupMemberViewControllerDelegate,
                                        public TqGroupManagerViewControllerDelegate,
                                        public TqPopoverDelegate {
    Q_OBJECT

public:
    static constexpr int kMemberPanelWidth = 170;
    static constexpr int kManagerPanelWidth = 279;
    static constexpr int kToolSize = 24;
    static constexpr int kToolGap = 14;
    // The switch's frame in the input's tool row.
    static constexpr QRect kSilentFrame{253, 10, 22, 24};

    // `groupServices` empty: the business manager's.
    explicit TqGroupChatViewController(TqConversationItem entry,
                                       std::shared_ptr<TqChatPaneServices> services = {},
                                       std::shared_ptr<TqGroupChatServices> groupServices = {});
    ~TqGroupChatViewController() override;

    void updateHeaderAndName() override;
    void updateSlientButton();

    void onMembersBtnClicked();
    void onNoticeBtnClicked();
    void onDocumentBtnClicked();
    void onSettingsBtnClicked();
    void onSlientBtnClicked();
    // A click at `pos` (header coordinates).
    void onMoveViewClicked(QPoint pos);

    void hideGroupMemberView() override;
    void atGroupMemberFromMemberView(const TqModelGroupMember& member) override;
    void hideGroupManagerView() override;
    void popoverDidClose(TqPopover* popover) override;

    QLabel* name() const { return name_; }
    QWidget* regMoveView() const { return regMoveView_; }
    TqBackgroundColorView* horzTopLine() const { return horzTopLine_; }
    TqStateButton* membersBtn() const { return membersBtn_; }
    TqStateButton* noticeBtn() const { return noticeBtn_; }
    TqStateButton* documentBtn() const { return documentBtn_; }
    TqStateButton* settingsBtn() const { return settingsBtn_; }
    TqStateButton* btnGroupSlient() const { return btnGroupSlient_; }
    // The open panels (null when closed or sliding out).
    TqPopover* memberPopover() const;
    TqPopover* settingPopover() const;
    TqGroupMemberPanel* memberPanel() const;
    TqGroupManagerPanel* managerPanel() const;
    // The rectangle of the name's text in header coordinates.
    QRect nameTextRect() const;

protected:
    void viewDidLoad() override;
    void viewDidLayout() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // One slid-in panel with its popover.
    struct Panel {
        std::unique_ptr<TqGroupMemberPanel> members;
        std::unique_ptr<TqGroupManagerPanel> manager;
        std::unique_ptr<TqPopover> popover;
        TqViewController& controller() const;
        ~Panel();
    };

    void onNotifyModifyGroupMembers(const TqModifyGroupMembersEvent& event);
    void onNotifyUpdateGroup(const TqUpdateGroupEvent& event);
    bool isOpen(const std::unique_ptr<Panel>& panel) const;
    // Slides the panel out; it stays alive until it is gone.
    void closePanel(std::unique_ptr<Panel>& panel);
    // Puts a new panel in the slot (sliding out the one there) and slides
    // it in, filled by `fill`.
    void openPanel(std::unique_ptr<Panel>& slot, std::unique_ptr<Panel> made, int width,
                   QWidget* toggle, const std::function<void(Panel&)>& fill);
    void placePanels();
    TqModelGroup* groupToChange();
    std::string dialogId() const;
    std::int32_t isForbidSMS() const;
    void showName();

    std::shared_ptr<TqGroupChatServices> groupServices_;
    // The mention list over the body's input.
    std::unique_ptr<TqTextEditMentionInput> mentionInput_;
    std::unique_ptr<TqAtMemberPicker> atPicker_;
    QWidget* regMoveView_ = nullptr;
    QLabel* name_ = nullptr;
    TqBackgroundColorView* horzTopLine_ = nullptr;
    TqStateButton* membersBtn_ = nullptr;
    TqStateButton* noticeBtn_ = nullptr;
    TqStateButton* documentBtn_ = nullptr;
    TqStateButton* settingsBtn_ = nullptr;
    TqStateButton* btnGroupSlient_ = nullptr;
    std::unique_ptr<Panel> memberPopover_;
    std::unique_ptr<Panel> settingPopover_;
    // Panels sliding out.
    std::vector<std::unique_ptr<Panel>> closing_;
    std::optional<std::int64_t> memberCount_;
    std::vector<TqSubscription> subscriptions_;
};
