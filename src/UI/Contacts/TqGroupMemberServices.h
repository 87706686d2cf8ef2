#pragma once

#include <QtCore/QRect>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "TqProtocol/Group/TqModelGroupMember.h"

class LocalOrganization;
class QWidget;
class TqResImageSource;

// What the group's member list uses of the business layer and of the
// windows of other areas (the card popup, the member picker, the chats),
// in one seam so that tests drive the list with a recording fake. The
// application's implementation lives beside the group pane's services.
// Answers arrive on the main thread, once.
class TqGroupMemberServices {
public:
    virtual ~TqGroupMemberServices() = default;

    // The group's stored members: the user first, the owner next.
    virtual void groupMembers(const std::string& dialogId,
                              const std::shared_ptr<LocalOrganization>& org,
                              std::function<void(std::vector<TqModelGroupMember>)> cb) = 0;
    // Removes the members on the server and, on success, from the store;
    // the answer's state code.
    virtual void removeGroupMembers(std::vector<std::string> userUniIds,
                                    const std::string& dialogId,
                                    const std::shared_ptr<LocalOrganization>& org,
                                    std::function<void(std::int32_t)> cb) = 0;
    // "NFCModifyGroupMembers" for the group, without members.
    virtual void postMembersRemoved(const std::shared_ptr<LocalOrganization>& org,
                                    const std::string& dialogId) = 0;
    // The private chat with the member.
    virtual void openPrivateChat(const TqModelGroupMember& member,
                                 const std::shared_ptr<LocalOrganization>& org) = 0;
    // The person's card beside `rect` (in the parent window's coordinates).
    virtual void showCardDetail(const std::shared_ptr<LocalOrganization>& org,
                                QWidget* parentWindow, const TqModelGroupMember& member,
                                const QRect& rect) = 0;
    // The member picker adding people to the group; `done` hears how its
    // sheet ended (-1002 after adding, -1000 when dismissed).
    virtual void showGroupAdd(const std::string& dialogId,
                              const std::vector<std::string>& existMembers,
                              const std::shared_ptr<LocalOrganization>& org, QWidget* parentWindow,
                              std::function<void(int)> done) = 0;
    // Where avatars come from (null: the resource bus).
    virtual TqResImageSource* imageSource() { return nullptr; }
};
