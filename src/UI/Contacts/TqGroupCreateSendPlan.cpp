/*
 * Works out what pressing OK leads to, from the chosen entries and the data the picker was opened
 * with, and hands it back as plain values. For the group modes, collect sorts the entries into
 * people and whole departments, and createParam merges these with the caller's people into a
 * creation request. For the forward and card modes, sends pairs messages with target conversations
 * in sending order, taking a picture's name from attachmentName and a person's card from
 * cardContent. Nothing is kept between calls; file sizes and new ids come through functions the
 * caller passes in.
 */
#include "UI/Contacts/TqGroupCreateSendPlan.h"

#include <nlohmann/json.hpp>

#include <unordered_set>

#include "TqProtocol/Contact/TqModelContact.h"
#include "TqProtocol/Org/TqModelOrgMember.h"
#include "TqProtocol/Util/CoreUtils.h"
#include "UI/Contacts/TqGroupCreateChosenList.h"

namespace {

// The set decides whether an id is new and the vector keeps the order of first sight, so a, b, a
// ends as a, b. An empty id is dropped before the set sees it.
void sendPlanAddOnce(std::vector<std::string>& ids, std::unordered_set<std::string>& seen,
                     const std::string& id) {
    if (!id.empty() && seen.insert(id).second) {
        ids.push_back(id);
    }
}

// Empty parts are kept, so n separators give n + 1 parts: "a.png,78KB" gives two, "a.png" gives
// one, and empty text gives one empty part. Callers can count on at least one element.
std::vector<std::string> sendPlanSplit(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t at = text.find(separator, start);
        if (at == std::string::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

}  // namespace

TqGroupCreateSendPlan::Members TqGroupCreateSendPlan::collect(
    const std::vector<TqGroupCreateRightUiModel>& entries, std::int64_t orgId) {
    Members members;
    std::unordered_set<std::string> seen;
    for (const auto& entry : entries) {
        switch (entry.rightType()) {
            case TqGroupCreateRightUiModel::kOrgMember:
            case TqGroupCreateRightUiModel::kContact:
                // Contacts and organisation members are both read through baseCard, so a person
                // present as both kinds adds a single user id.
                if (const auto card = entry.baseCard()) {
                    sendPlanAddOnce(members.userUniIds, seen, card->userUniId);
                }
                break;
            case TqGroupCreateRightUiModel::kDepartment:
                if (const auto* node = entry.orgStruct()) {
                    // A department goes out as one invited group and is not expanded into its
                    // people here; all groups of one call carry the same orgId.
                    TqModelQunInvitedGroup group;
                    group.groupId = node->structId;
                    group.name = node->name;
                    group.orgId = orgId;
                    group.orgType = 0;
                    group.type = 2;
                    members.invitedGroups.push_back(std::move(group));
                }
                break;
            default:
                break;
        }
    }
    return members;
}

TqParamGroupCreateQun TqGroupCreateSendPlan::createParam(
    Members members, const std::vector<std::string>& addedUserUniIds,
    const std::string& ownUserUniId, const std::optional<TqModelPayAccount>& payAccount) {
    // One set serves both loops, so an id that was chosen and also handed over stays at its first
    // place. Chosen a, b with added b, c gives a, b, c; if a is the own user, it is erased and
    // pushed again, giving b, c, a.
    std::vector<std::string> ids;
    std::unordered_set<std::string> seen;
    for (const auto& id : members.userUniIds) {
        sendPlanAddOnce(ids, seen, id);
    }
    for (const auto& id : addedUserUniIds) {
        sendPlanAddOnce(ids, seen, id);
    }
    // The own user last, even when chosen or handed over before.
    if (!ownUserUniId.empty()) {
        std::erase(ids, ownUserUniId);
        ids.push_back(ownUserUniId);
    }
    TqParamGroupCreateQun param;
    param.accountType = payAccount ? payAccount->type : 0;
    param.payAccount = payAccount ? payAccount->payAccount : std::nullopt;
    param.mode = 3;
    param.invitedGroups = std::move(members.invitedGroups);
    param.userUniIdList = std::move(ids);
    return param;
}

std::string TqGroupCreateSendPlan::attachmentName(TqModelAttachmentFile& file,
                                                  const FileSize& sizeOf,
                                                  const std::function<std::string()>& newId) {
    const auto path = file.filePath();
    // Reads the size when called; the result is none without a path, without a size function, or
    // when that function has no answer.
    const auto sizeAtPath = [&]() -> std::optional<std::uint64_t> {
        return path && sizeOf ? sizeOf(*path) : std::nullopt;
    };
    std::string name;
    // A file that has a resource id but no file name leaves the name empty here and gets its name
    // from the last block.
    if (file.resourceId && !file.resourceId->empty()) {
        if (file.fileName && !file.fileName->empty()) {
            // A stored name with a comma already has its second part, so the first two parts are
            // reused and the rest dropped: "a.png,12KB,x" becomes "a.png,12KB".
            const auto parts = sendPlanSplit(*file.fileName, ',');
            if (parts.size() >= 2) {
                name = parts[0] + "," + parts[1];
            } else {
                // A missing path and an unreadable file both fall back to 79872 bytes, which is 78
                // × 1024 and agrees with the 78KB of the last-resort name below.
                const std::uint64_t size =
                    path ? sizeAtPath().value_or(kUnknownPictureSize) : kUnknownPictureSize;
                name = CoreUtils::appendFileName(file.displayFileName(), size);
            }
        }
    } else {
        // Without a resource id an unreadable size counts as 0 instead. The new id is written into
        // the caller's file, so messages built from it afterwards carry the same id.
        name = CoreUtils::appendFileName(file.displayFileName(), sizeAtPath().value_or(0));
        file.resourceId = newId ? newId() : CoreUtils::getUUID();
    }
    if (name.empty()) {
        const std::string mime =
            file.mimeType && !file.mimeType->empty() ? *file.mimeType : std::string("image/png");
        name = file.resourceId.value_or("") + "." + CoreUtils::getTypeByMime(mime).value_or("") +
               ", 78KB";
    }
    return name;
}

std::optional<std::string> TqGroupCreateSendPlan::cardContent(
    const TqGroupCreateRightUiModel& entry) {
    const auto card = entry.baseCard();
    if (!card) {
        return std::nullopt;
    }
    // The base card has no position, so it is read from the underlying record: the contact's own,
    // otherwise the organisation member's.
    std::string position;
    if (const auto* contact = entry.contactCard()) {
        position = contact->position.value_or("");
    } else if (const auto* node = entry.orgStruct(); node != nullptr && node->orgMember) {
        position = node->orgMember->cardPosition().value_or("");
    }
    const std::string& path = card->branchPath;
    // The ordered variant writes the keys in the order they are set; the plain nlohmann type would
    // sort them by name.
    nlohmann::ordered_json json;
    json["userUniId"] = card->userUniId;
    json["name"] = card->name;
    json["photoResId"] = card->photoResId;
    json["registered"] = card->registered;
    json["branchPath"] = path;
    // The organisation's name is the path up to its first hyphen: "Head-Sales-East" gives "Head".
    // Without a hyphen, find returns npos and the whole path is taken.
    json["orgName"] = path.substr(0, path.find('-'));
    json["position"] = position;
    return json.dump();
}

TqGroupCreateSendPlan TqGroupCreateSendPlan::sends(
    std::int32_t mode, Payload payload, const std::vector<TqGroupCreateRightUiModel>& entries,
    const FileSize& sizeOf, const std::function<std::string()>& newId) {
    TqGroupCreateSendPlan plan;
    const auto newMessageFor = [](const TqModelConversation& conversation) {
        return TqModelUserMessage::createUserMessageDialogId(conversation.dialogId.value_or(""),
                                                             conversation.dialogType);
    };
    // In card mode the payload is the receiving chat and the entries are the content. A payload of
    // another type gives an empty plan.
    if (mode == tq::pickerMode::kCard) {
        const auto* chat = std::get_if<TqModelConversation>(&payload);
        if (chat == nullptr) {
            return plan;
        }
        for (const auto& entry : entries) {
            auto content = cardContent(entry);
            if (!content) {
                continue;
            }
            TqModelUserMessage message = newMessageFor(*chat);
            message.contentType = TqModelUserMessage::kContentBizcard;
            message.message = std::string();
            message.setExtraContent(std::move(content));
            plan.sends_.push_back({std::move(message), *chat});
        }
        return plan;
    }

    std::vector<TqModelConversation> targets;
    for (const auto& entry : entries) {
        if (const auto* conversation = entry.conversation()) {
            targets.push_back(*conversation);
        }
    }
    // The name is worked out once before the loop, because it may also fill in the resource id;
    // all targets then share one id and one name.
    if (auto* file = std::get_if<TqModelAttachmentFile>(&payload)) {
        const std::string name = attachmentName(*file, sizeOf, newId);
        for (const auto& target : targets) {
            TqModelUserMessage message = newMessageFor(target);
            message.attachmentResId = file->resourceId;
            message.mimeType = file->mimeType;
            message.contentType = TqModelUserMessage::kContentFile;
            message.attachmentName = name;
            message.setAttachmentFileList({*file});
            plan.sends_.push_back({std::move(message), target});
        }
        return plan;
    }
    // A payload that holds no message leaves this list empty, and the plan then has no sends,
    // though its hide setting may still be set.
    std::vector<TqModelUserMessage> forwarded;
    if (auto* one = std::get_if<TqModelUserMessage>(&payload)) {
        forwarded.push_back(std::move(*one));
    } else if (auto* several = std::get_if<std::vector<TqModelUserMessage>>(&payload)) {
        forwarded = std::move(*several);
    }
    // The mode decides first. Otherwise a merged record counts only when it is the single
    // forwarded message; among several messages the setting stays kNever.
    if (mode == tq::pickerMode::kMultiForward) {
        plan.oneAtATime_ = true;
        plan.hide_ = HideMultiSelect::kAfterFirstStarted;
    } else if (forwarded.size() == 1 &&
               forwarded.front().contentType == TqModelUserMessage::kContentMerged) {
        plan.hide_ = HideMultiSelect::kAfterAllStarted;
    }
    // Targets A and B with messages 1 and 2 give the order A1, A2, B1, B2. The one-by-one run
    // depends on this order, since it steps through the list by index.
    for (const auto& target : targets) {
        for (const auto& source : forwarded) {
            TqModelUserMessage message = newMessageFor(target);
            message.copyForwardMsg(source);
            plan.sends_.push_back({std::move(message), target});
        }
    }
    return plan;
}
