#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "TqProtocol/Group/TqModelGroup.h"
#include "UI/Conversation/TqConversationItemUIModel.h"
#include "UI/NSUIControl/TqTableCellView.h"

class LocalOrganization;
class TqViewController;

// Told by the group's member panel: it wants to be closed, or the user
// chose "@此人" in a member's menu.
class TqGroupMemberViewControllerDelegate {
public:
    virtual ~TqGroupMemberViewControllerDelegate() = default;
    virtual void hideGroupMemberView() = 0;
    virtual void atGroupMemberFromMemberView(const TqModelGroupMember& member) = 0;
};

// Told by the group's settings panel that it wants to be closed.
class TqGroupManagerViewControllerDelegate {
public:
    virtual ~TqGroupManagerViewControllerDelegate() = default;
    virtual void hideGroupManagerView() = 0;
};

// The member panel of the group windows, as the group pane slides it in.
class TqGroupMemberPanel {
public:
    virtual ~TqGroupMemberPanel() = default;
    virtual TqViewController& viewController() = 0;
    // Fills the panel with the group's members.
    virtual void viewGroupMember(const TqConversationItem& entry) = 0;
};

// The settings panel of the group windows.
class TqGroupManagerPanel {
public:
    virtual ~TqGroupManagerPanel() = default;
    virtual TqViewController& viewController() = 0;
    virtual void viewGroupManager(const TqConversationItem& entry) = 0;
    // Refreshes the panel from a changed group.
    virtual void updateGroupInfo(const TqModelGroup& group) = 0;
};

// A row of the mention list: one member, or the all-members row (a member
// without a user id).
class TqGroupAtCell : public TqTableCellView {
    Q_OBJECT

public:
    using TqTableCellView::TqTableCellView;
    virtual void loadMember(const TqModelGroupMember& member,
                            const std::shared_ptr<LocalOrganization>& org) = 0;
};

// What the group pane and the mention list use of the group business
// object and of the group windows, in one seam so that tests drive them
// with fakes. Answers run on the main thread.
class TqGroupChatServices {
public:
    virtual ~TqGroupChatServices() = default;

    // The group's member count (the server's figure for broadcast groups,
    // else counted in the store).
    virtual void countGroupMembers(const std::shared_ptr<const TqModelGroup>& group,
                                   const std::string& dialogId,
                                   const std::shared_ptr<LocalOrganization>& org,
                                   std::function<void(std::int64_t)> cb) = 0;
    // The user's own do-not-disturb value (1 on, 0 off); the answer's state
    // code.
    virtual void modifyGroupMute(std::int64_t mute, const std::string& dialogId,
                                 const std::shared_ptr<LocalOrganization>& org,
                                 std::function<void(std::int32_t)> cb) = 0;
    // The current members whose name (a Chinese keyword) or pinyin name
    // contains the keyword, in pinyin order; all of them for an empty one.
    virtual void searchGroupMembers(const std::string& dialogId, const std::string& keyword,
                                    const std::shared_ptr<LocalOrganization>& org,
                                    std::function<void(std::vector<TqModelGroupMember>)> cb) = 0;

    // The panels; null while the group windows do not exist.
    virtual std::unique_ptr<TqGroupMemberPanel> makeMemberPanel(
        const std::shared_ptr<LocalOrganization>& org,
        TqGroupMemberViewControllerDelegate* delegate) = 0;
    virtual std::unique_ptr<TqGroupManagerPanel> makeManagerPanel(
        const std::shared_ptr<LocalOrganization>& org,
        TqGroupManagerViewControllerDelegate* delegate) = 0;
    // The one notice window, on this group's notices.
    virtual void showGroupNotice(const std::shared_ptr<LocalOrganization>& org,
                                 const std::string& dialogId) = 0;
    // The history window of the conversation, on its documents page.
    virtual void showHistoryDocuments(const TqConversationItem& entry,
                                      const std::shared_ptr<LocalOrganization>& org) = 0;
    // A new row for the mention list.
    virtual TqGroupAtCell* makeAtCell() = 0;

    // The business manager's group object; the group windows' requests are
    // logged until those windows exist.
    static std::shared_ptr<TqGroupChatServices> standard();
};
