#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "TqDB/Conversation/TqModelConversation.h"
#include "TqProtocol/Group/TqModelGroup.h"
#include "TqProtocol/Group/TqReqGroup.h"
#include "TqProtocol/Org/TqOrgRecordModels.h"
#include "TqProtocol/UserMessage/TqModelAttachmentFile.h"
#include "TqProtocol/UserMessage/TqModelUserMessage.h"
#include "UI/Contacts/TqGroupCreateRightUiModel.h"

// What OK of the member picker does, worked out without widgets from a
// snapshot taken when OK is pressed (the chosen entries, the caller's
// people, what is forwarded): the creation's or addition's request, or the
// messages to send in their order. The window runs the plan; a click in
// the sources while it runs changes nothing of it.
class TqGroupCreateSendPlan {
public:
    // What the forward and card modes were opened with: one message or a
    // picture (forward), messages (one by one), the chat the cards go to.
    using Payload = std::variant<std::monostate, TqModelUserMessage, TqModelAttachmentFile,
                                 std::vector<TqModelUserMessage>, TqModelConversation>;
    // The size of the file at a path; none when it cannot be read.
    using FileSize = std::function<std::optional<std::uint64_t>(const std::string& path)>;

    // The name's size of a picture without a path.
    static constexpr std::uint64_t kUnknownPictureSize = 79872;

    // The people (user ids, each once, in choosing order) and the whole
    // departments of the chosen entries; conversations give nothing.
    struct Members {
        std::vector<std::string> userUniIds;
        std::vector<TqModelQunInvitedGroup> invitedGroups;
    };
    struct Send {
        TqModelUserMessage message;
        TqModelConversation conversation;
    };
    enum class HideMultiSelect {
        kNever,
        // Once every send has started (a forwarded merged record).
        kAfterAllStarted,
        // Once the first send has started (one by one).
        kAfterFirstStarted,
    };

    static Members collect(const std::vector<TqGroupCreateRightUiModel>& entries,
                           std::int64_t orgId);
    // The new group: the chosen people, then the caller's, then the own
    // user last, each once.
    static TqParamGroupCreateQun createParam(Members members,
                                             const std::vector<std::string>& addedUserUniIds,
                                             const std::string& ownUserUniId,
                                             const std::optional<TqModelPayAccount>& payAccount);

    // A forwarded picture file's attachment name; a file without a
    // resource id is given a new one (`newId`).
    static std::string attachmentName(TqModelAttachmentFile& file, const FileSize& sizeOf,
                                      const std::function<std::string()>& newId);
    // The JSON text of a person's card as a card message carries it; none
    // for an entry that is no person.
    static std::optional<std::string> cardContent(const TqGroupCreateRightUiModel& entry);

    // The sends of a forward or card mode in their order: for a forward
    // each message to each chosen conversation, conversation after
    // conversation; for cards one card per chosen person into the chat.
    static TqGroupCreateSendPlan sends(std::int32_t mode, Payload payload,
                                       const std::vector<TqGroupCreateRightUiModel>& entries,
                                       const FileSize& sizeOf,
                                       const std::function<std::string()>& newId);

    const std::vector<Send>& messages() const { return sends_; }
    // One send in flight at a time, the next started by the answer of the
    // one before.
    bool oneAtATime() const { return oneAtATime_; }
    HideMultiSelect hideMultiSelect() const { return hide_; }

private:
    std::vector<Send> sends_;
    bool oneAtATime_ = false;
    HideMultiSelect hide_ = HideMultiSelect::kNever;
};
