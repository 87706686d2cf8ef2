#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Controls/TqKitSwitch.h"
#include "TqProtocol/Group/TqModelGroup.h"
#include "UI/Contacts/TqGroupIntroSettingWidowController.h"
#include "UI/Contacts/TqGroupManagerModel.h"
#include "UI/Contacts/TqGroupManagerSettingWindowController.h"
#include "UI/Conversation/TqGroupChatServices.h"
#include "UI/NSUIControl/TqButtonResImage.h"
#include "UI/NSUIControl/TqEventView.h"
#include "UI/NSUIControl/TqStateButton.h"
#include "UI/NSUIControl/TqViewController.h"

class QFrame;
class QScrollArea;
class TqGroupManagerServices;

// The settings panel of a group conversation, in the pane's popover: the
// group's avatar, name and introduction (editable by the edit rule), the
// user's do-not-disturb and pin switches, the managers' rows (group-wide
// switches, muting, the group's card), the owner's rows (transfer,
// assistants) and the button that dismisses or leaves the group. The role
// rows follow the user's own member record each time the group is
// rendered; the panel keeps only its copy of the group.
class TqGroupManagerViewController final : public TqViewController,
                                           public TqGroupManagerPanel,
                                           public TqEventViewDelegate,
                                           public TqGroupIntroSettingWidowControllerDelegate,
                                           public TqGroupManagerSettingWindowControllerDelegate {
    Q_OBJECT

public:
    static constexpr int kWidth = 279;
    static constexpr int kAvatarSize = 48;
    static constexpr int kNameEditorWidth = 170;
    static constexpr int kInfoMaxWidth = 150;
    static constexpr int kRowHeight = 44;
    static inline const QColor kDismissColour{219, 53, 58};

    TqGroupManagerViewController(std::shared_ptr<TqGroupManagerServices> services,
                                 TqGroupManagerViewControllerDelegate* delegate);
    ~TqGroupManagerViewController() override;

    TqViewController& viewController() override { return *this; }
    void viewGroupManager(const TqConversationItem& entry) override;
    void updateGroupInfo(const TqModelGroup& group) override;

    // Sends a changed copy of the group; a refusal puts every control back.
    void applyModify(const TqModelGroup& changed);

    void saveGroupIntro(const std::string& introduction) override;
    void transferQunOwnerSucess(const std::string& newOwnerUserUniId) override;
    void viewMouseDown(QMouseEvent* event) override;

    // The actions of the controls (also what a click on their label does).
    void btnEditNameClicked();
    void btnEditInfoClicked();
    void btnDetailMemberSilenceClicked();
    void btnDetailSetAssistant();
    void btnDetailTransferManager();
    void btnDetailTransmitCardClicked();
    void btnDismissOrQuitClicked();
    // Ends the name edit (Return, or the focus left the editor).
    void controlTextDidEndEditing();

    const TqModelGroup& modelGroup() const { return modelGroup_; }
    double viewHeight() const { return viewHeight_; }
    int contentHeight() const { return contentHeight_; }

    TqButtonResImage* btnHeader() const { return btnHeader_; }
    QLabel* lblName() const { return lblName_; }
    QLabel* lblInfo() const { return lblInfo_; }
    QLineEdit* textName() const { return textName_; }
    TqStateButton* btnEditName() const { return btnEditName_; }
    TqStateButton* btnEditInfo() const { return btnEditInfo_; }
    TqKitSwitch* btnSwitchMsgMute() const { return btnSwitchMsgMute_; }
    TqKitSwitch* btnSwitchChatTop() const { return btnSwitchChatTop_; }
    TqKitSwitch* btnSwitchHidePhone() const { return btnSwitchHidePhone_; }
    TqKitSwitch* btnSwitchAllowPosition() const { return btnSwitchAllowPosition_; }
    TqKitSwitch* btnSwitchOrgVisible() const { return btnSwitchOrgVisible_; }
    TqKitSwitch* btnSwitchJoinAuthority() const { return btnSwitchJoinAuthority_; }
    TqKitSwitch* btnSwitchManagerAuthority() const { return btnSwitchManagerAuthority_; }
    QLabel* lblMemberSilence() const { return lblMemberSilence_; }
    QLabel* lblTransmitCard() const { return lblTransmitCard_; }
    QLabel* lblTransferManager() const { return lblTransferManager_; }
    QLabel* lblSetAssistant() const { return lblSetAssistant_; }
    TqStateButton* btnDetailTransmitCard() const { return btnDetailTransmitCard_; }
    QPushButton* btnDismissOrQuit() const { return btnDismissOrQuit_; }
    // The own member record has come for the group at least once.
    bool hasOwnMember() const { return hasOwnMember_; }
    // Whether the manager rows and the owner rows are shown.
    bool showsManagerRows() const { return managerRows_; }
    bool showsOwnerRows() const { return ownerRows_; }

protected:
    QWidget* loadView() override;
    void viewDidLoad() override;
    void viewDidLayout() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::string userId() const;
    std::string dialogId() const;
    QWidget* panelWindow() const;
    void alert(const QString& title, const QString& text, std::function<void()> closed = {});
    void renderHeader();
    void applyRows(const TqGroupManagerModel::Rows& rows);
    void layoutHeader();
    void layoutRows();
    void groupSwitchChanged(TqGroupManagerModel::Switch which, TqKitSwitch* control);
    void orgVisibleChanged();
    void msgMuteChanged();
    void chatTopChanged();
    void showNameEditor(bool editing);
    void setCardEnabled(bool enabled);

    std::shared_ptr<TqGroupManagerServices> services_;
    // The pane that opened the panel; nothing on the panel asks it to close
    // the panel yet (the pane closes it from its own button).
    [[maybe_unused]] TqGroupManagerViewControllerDelegate* delegate_ = nullptr;
    TqModelGroup modelGroup_;
    // The do-not-disturb value the switch shows: the own member's.
    std::int32_t shownMute_ = 0;
    std::uint64_t rendering_ = 0;
    bool hasOwnMember_ = false;
    bool managerRows_ = false;
    bool ownerRows_ = false;
    bool cardEnabled_ = false;
    bool editingName_ = false;
    bool nameAlertOpen_ = false;
    // The introduction's full text; the label shows it cut to its width.
    QString infoText_;
    double viewHeight_ = 0;
    int contentHeight_ = TqGroupManagerModel::kContentHeightFloor;
    // The label pressed last, so that its release acts once.
    QPointer<QObject> pressedLabel_;

    QPointer<QScrollArea> scroll_;
    QPointer<QWidget> content_;
    QPointer<TqButtonResImage> btnHeader_;
    QPointer<QLabel> lblName_;
    QPointer<QLabel> lblInfo_;
    QPointer<QLineEdit> textName_;
    QPointer<TqStateButton> btnEditName_;
    QPointer<TqStateButton> btnEditInfo_;
    QPointer<TqKitSwitch> btnSwitchMsgMute_;
    QPointer<TqKitSwitch> btnSwitchChatTop_;
    QPointer<TqKitSwitch> btnSwitchHidePhone_;
    QPointer<TqKitSwitch> btnSwitchAllowPosition_;
    QPointer<TqKitSwitch> btnSwitchOrgVisible_;
    QPointer<TqKitSwitch> btnSwitchJoinAuthority_;
    QPointer<TqKitSwitch> btnSwitchManagerAuthority_;
    QPointer<QLabel> lblMsgMute_;
    QPointer<QLabel> lblChatTop_;
    QPointer<QLabel> lblMemberSilence_;
    QPointer<QLabel> lblHidePhone_;
    QPointer<QLabel> lblAllowPosition_;
    QPointer<QLabel> lblOrgVisible_;
    QPointer<QLabel> lblJoinAuthority_;
    QPointer<QLabel> lblTransmitCard_;
    QPointer<QLabel> lblManagerAuthority_;
    QPointer<QLabel> lblManagerExplain_;
    QPointer<QLabel> lblTransferManager_;
    QPointer<QLabel> lblSetAssistant_;
    QPointer<TqStateButton> btnDetailMemberSilence_;
    QPointer<TqStateButton> btnDetailTransmitCard_;
    QPointer<TqStateButton> btnDetailTransferManager_;
    QPointer<TqStateButton> btnDetailSetAssistant_;
    QPointer<QFrame> hlFirst_;
    QPointer<QFrame> hlSecond_;
    QPointer<QFrame> hlThird_;
    QPointer<QPushButton> btnDismissOrQuit_;
};
