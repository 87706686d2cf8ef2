#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Business/Resource/TqResourceCaches.h"
#include "TqProtocol/Group/TqModelGroupMember.h"
#include "TqProtocol/UserMessage/TqModelUserMessage.h"

class LocalOrganization;
struct TqOpenConversationEvent;

// A conversation's name or picture changed: the message tables refresh the
// names and avatars they show.
struct TqUpdateUserDialogEvent {
    static constexpr const char* kName = "NFCUpdateUserDialog";
    std::string dialogId;
};

// The input area asks for the next (or previous) conversation of the list.
struct TqMoveNextConversationEvent {
    static constexpr const char* kName = "NFCMoveNextConversation";
    bool next = true;
};

// What the conversation list uses of the business layer, in one seam so
// that tests drive it with fakes. Completions run on the main thread.
class TqConversationServices {
public:
    virtual ~TqConversationServices() = default;

    // The newest stored message of the dialog; none when there is none.
    virtual void lastMessageByDialogId(
        const std::string& dialogId, const std::shared_ptr<LocalOrganization>& org,
        std::function<void(std::optional<TqModelUserMessage>)> cb) = 0;
    // Asks the server for one user's membership of a group: the member (none
    // when the answer had none) and the answer's state code.
    virtual void queryQunMember(
        const std::string& userUniId, const std::string& dialogId,
        const std::shared_ptr<LocalOrganization>& org,
        std::function<void(std::optional<TqModelGroupMember>, std::int32_t stateCode)> cb) = 0;
    // Deletes the conversation with everything stored for it; the removal
    // is announced as "NFCRemoveConversation".
    virtual void removeConversation(const std::string& dialogId,
                                    const std::shared_ptr<LocalOrganization>& org) = 0;
    // A group member, stored or from the server; none when unknown.
    virtual void groupMemberByUserUniId(
        const std::string& userUniId, const std::string& dialogId,
        const std::shared_ptr<LocalOrganization>& org,
        std::function<void(std::optional<TqModelGroupMember>)> cb) = 0;
    // The picture of a resource (with its thumbnail suffix), cached.
    virtual void getImageByResId(const std::string& key,
                                 const std::shared_ptr<LocalOrganization>& org,
                                 std::function<void(std::optional<TqResourceImage>)> cb) = 0;
    // The chat tab's unread total of the domain.
    virtual void updateUnReadNum(std::uint64_t total, const std::string& domain) = 0;

    // --- Choosing conversations ---
    // Marks the dialog read (locally and on the server) on the service
    // queue; no answer.
    virtual void markDialogBeenRead(const std::string& dialogId,
                                    const std::shared_ptr<LocalOrganization>& org) = 0;
    // Fetches the dialog's record; a change comes back as an update of its
    // name and photo.
    virtual void queryUserDialog(const std::string& dialogId,
                                 const std::shared_ptr<LocalOrganization>& org) = 0;
    // Fetches the group; the stored group comes back as a group update.
    virtual void queryQunList(const std::string& dialogId,
                              const std::shared_ptr<LocalOrganization>& org) = 0;
    // Pins on the server: the state code and the top flag the server gave.
    virtual void addTopDialog(
        const std::string& dialogId, const std::shared_ptr<LocalOrganization>& org,
        std::function<void(std::int32_t stateCode, std::int32_t topFlag)> cb) = 0;
    virtual void deleteTopDialog(const std::string& dialogId,
                                 const std::shared_ptr<LocalOrganization>& org,
                                 std::function<void(std::int32_t stateCode)> cb) = 0;
    // The dialog id an address asked for, taken out of the settings (empty
    // when there is none).
    virtual std::string takeWebUrlDialogId() = 0;
    // Brings the main window forward on the organisation and posts the
    // request as "NFCOpenConversation".
    virtual void openChatWithInfo(const TqOpenConversationEvent& request,
                                  const std::shared_ptr<LocalOrganization>& org) = 0;
    // An information alert over the key window; the texts are keys of the
    // string table.
    virtual void alertInfo(const std::string& title, const std::string& info) = 0;

    // The business manager's objects.
    static std::shared_ptr<TqConversationServices> standard();
};
