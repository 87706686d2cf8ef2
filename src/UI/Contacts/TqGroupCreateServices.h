#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TqDB/Conversation/TqModelConversation.h"
#include "TqProtocol/Group/TqModelGroup.h"
#include "TqProtocol/Group/TqReqGroup.h"
#include "TqProtocol/Org/TqModelOrgStruct.h"
#include "TqProtocol/Org/TqOrgRecordModels.h"
#include "TqProtocol/UserMessage/TqModelUserMessage.h"
#include "TqProtocol/Util/TqModelDataItem.h"

class LocalOrganization;
class TqContactsServices;
struct TqOpenConversationEvent;

// What the member picker window uses of the business layer, in one seam so
// that tests drive it with a recording fake: the sources' own calls (the
// directory, the contacts, the recent conversations) through
// sourceServices(), and the window's: the authority that sets the limit,
// the pay account, the changed departments and the department counts.
// Every answer arrives on the main thread, once (a count maybe twice: at
// once and refreshed later); the window guards its own.
class TqGroupCreateServices {
public:
    using Org = std::shared_ptr<LocalOrganization>;
    // The state code (0 success) and the authority items of a success.
    using AuthorityCallback =
        std::function<void(std::int32_t stateCode, std::vector<TqModelDataItem> items)>;
    using PayAccountCallback = std::function<void(std::optional<TqModelPayAccount> account)>;
    // A refreshed count, its state code and the failure's description.
    using CountCallback = std::function<void(std::int32_t count, std::int32_t stateCode,
                                             std::optional<std::string> stateDesc)>;

    virtual ~TqGroupCreateServices() = default;

    // The services the window's sources are made with.
    virtual std::shared_ptr<TqContactsServices> sourceServices() = 0;

    // The user's rights in the group of the dialog id (none: the
    // organisation's), among them "qunChatCapacity".
    virtual void queryMemberOrgAuthority(const std::optional<std::string>& qunDialogId,
                                         const Org& org, AuthorityCallback cb) = 0;
    // The user's pay account; answered only when there is one.
    virtual void queryMyPayAccount(const Org& org, PayAccountCallback cb) = 0;
    // Marks the departments changed on the server for refresh; the answer
    // is the directory's business.
    virtual void queryModifiedStruct(const Org& org) = 0;
    // The department's cached member count at once, none when the node has
    // no cached counts; a refreshed count (or a failure) goes to `cb`, which
    // may be empty.
    virtual std::optional<std::int32_t> countOrgMembersByStruct(const TqModelOrgStruct& node,
                                                                const Org& org,
                                                                CountCallback cb) = 0;

    // --- What OK does (the business manager's objects unless overridden;
    // answers on the main thread) ---
    // The state code, the failure's description and the new group.
    using CreateCallback =
        std::function<void(std::int32_t stateCode, std::optional<std::string> stateDesc,
                           std::optional<TqModelGroup> qun)>;
    using AddCallback =
        std::function<void(std::int32_t stateCode, std::optional<std::string> stateDesc)>;
    // The send's state code (0 sent); the message layer shows a failure in
    // its conversation.
    using SendCallback = std::function<void(std::int32_t stateCode)>;
    virtual void createGroup(const TqParamGroupCreateQun& param, const Org& org, CreateCallback cb);
    virtual void addGroupMembers(std::vector<std::string> userUniIds,
                                 std::vector<TqModelQunInvitedGroup> invitedGroups,
                                 const std::string& groupDialogId, const Org& org, AddCallback cb);
    virtual void sendMessage(TqModelUserMessage message, const TqModelConversation& conversation,
                             const Org& org, SendCallback cb);
    virtual void openChatWithInfo(const TqOpenConversationEvent& info, const Org& org);
    // The organisation's message tables leave their multi-select mode.
    virtual void hideMultiSelectTools(const Org& org);
    // The size of a local file; none when it cannot be read.
    virtual std::optional<std::uint64_t> fileSize(const std::string& path);

    // The business manager's objects.
    static std::shared_ptr<TqGroupCreateServices> standard();
};
