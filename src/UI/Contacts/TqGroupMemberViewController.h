#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QLabel>

#include <memory>
#include <string>
#include <vector>

#include "Platform/TqClock.h"
#include "UI/Conversation/TqGroupChatServices.h"
#include "UI/NSUIControl/TqTableCellView.h"
#include "UI/NSUIControl/TqTableView.h"
#include "UI/NSUIControl/TqViewController.h"

class QMenu;
class TqButtonResImage;
class TqGroupMemberServices;
class TqKitLabelView;
class TqResImageSource;

// One row of the member list: the avatar (radius 2; the add entry's own
// picture), the name ("..." without one), the not-registered mark, and the
// owner's or an assistant's mark at (122, 12), made when first needed.
class TqGroupMemberCellView final : public TqTableCellView {
    Q_OBJECT

public:
    static constexpr const char* kIdentifier = "TqGroupMemberCellView";
    static constexpr int kAvatarSize = 28;

    explicit TqGroupMemberCellView(TqResImageSource* source = nullptr);

    // `isAddEntry`: the list's add-member entry rather than a member.
    void loadMember(const TqModelGroupMember& member, bool isAddEntry,
                    const std::shared_ptr<LocalOrganization>& org);

    TqButtonResImage* btnHeader() const { return btnHeader_; }
    QLabel* lblName() const { return lblName_; }
    TqKitLabelView* lblRegistered() const { return lblRegistered_; }
    // Null while the row shows no role.
    QLabel* imgAdmin() const { return imgAdmin_; }

protected:
    void setUp() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutName();

    TqResImageSource* source_ = nullptr;
    TqButtonResImage* btnHeader_ = nullptr;
    TqKitLabelView* lblRegistered_ = nullptr;
    QLabel* lblName_ = nullptr;
    QPointer<QLabel> imgAdmin_;
    QString fullName_;
    // What the name label's text was elided from, and at which room.
    QString elidedName_;
    int elidedRoom_ = -1;
};

// The member list of a group conversation, in the pane's popover: the
// members (the user first, the owner next), with the add-member entry on
// top for those who may add; a click shows a member's card 0.1 s later, a
// double click opens the private chat instead, and other members' rows
// offer "@此人", "发私信", "从群移除" (where allowed) and "用户资料".
class TqGroupMemberViewController final : public TqViewController,
                                          public TqGroupMemberPanel,
                                          public TqTableViewDataSource,
                                          public TqTableViewDelegate {
    Q_OBJECT

public:
    static constexpr int kRowHeight = 40;
    static constexpr auto kCardDelay = std::chrono::milliseconds(100);

    TqGroupMemberViewController(std::shared_ptr<TqGroupMemberServices> services,
                                TqGroupMemberViewControllerDelegate* delegate);
    ~TqGroupMemberViewController() override;

    TqViewController& viewController() override { return *this; }
    void viewGroupMember(const TqConversationItem& entry) override;

    // The rows: the add entry (when shown) first.
    const std::vector<TqModelGroupMember>& groupMemberList() const { return groupMemberList_; }
    bool showsAddEntry() const { return hasAddEntry_; }
    TqTableView* tableMember() const { return tableMember_; }
    bool canMemberDelete(const TqModelGroupMember& member) const;

    void tableDoubleClicked(int row);
    void tableClicked(int row);
    void removeMember(const TqModelGroupMember& member);

    int numberOfRows(TqTableView& table) override;
    int heightOfRow(TqTableView& table, int row) override;
    TqTableCellView* viewForRow(TqTableView& table, int row) override;
    TqTableRowView* rowViewForRow(TqTableView& table, int row) override;
    void clickRow(TqTableView& table, int row) override;
    QMenu* menuForRow(TqTableView& table, int row) override;

protected:
    QWidget* loadView() override;
    void viewDidLoad() override;
    void viewDidLayout() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::string userId() const;
    std::string dialogId() const;
    bool isAddEntryRow(int row) const { return hasAddEntry_ && row == 0; }
    void openChat(const TqModelGroupMember& member);
    void showCard(const TqModelGroupMember& member);

    std::shared_ptr<TqGroupMemberServices> services_;
    TqGroupMemberViewControllerDelegate* delegate_ = nullptr;
    TqConversationItem conversation_;
    std::vector<TqModelGroupMember> groupMemberList_;
    bool hasAddEntry_ = false;
    std::uint64_t loading_ = 0;
    // The pending single click and its row.
    TqTimerHandle pendingClick_;
    int pendingRow_ = -1;
    QPointer<TqTableView> tableMember_;
};
