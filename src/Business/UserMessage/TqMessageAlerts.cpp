#include "Business/UserMessage/TqMessageAlerts.h"

#include <algorithm>

namespace {

constexpr std::int32_t kMutedConversation = 2;

}  // namespace

std::int32_t TqMessageAlerts::pushableMessage(const TqModelUserMessage& message,
                                              std::int32_t mute) {
    if (message.beenRead != 0) {
        return kNotPushable;
    }
    if (message.ignoreMute != 0) {
        return kPushAlways;
    }
    return mute != 0 ? kNotPushable : kPushUnlessMuted;
}

std::int32_t TqMessageAlerts::pushableConversation(const TqModelConversation& conversation,
                                                   std::int64_t serverVersion) {
    // Older servers keep the mute flag to themselves.
    if (serverVersion < kMuteFlagServerVersion) {
        return kPushUnlessMuted;
    }
    return conversation.muteFlag == kMutedConversation ? kNotPushable : kPushUnlessMuted;
}

void TqMessageAlerts::FreshCount::count(const TqModelUserMessage& message, std::int32_t mute) {
    const std::int32_t rule = pushableMessage(message, mute);
    always += rule == kPushAlways ? 1 : 0;
    unlessMuted += rule == kPushUnlessMuted ? 1 : 0;
}

std::optional<TqMessageAlerts::Summary> TqMessageAlerts::syncSummary(
    const std::map<std::string, FreshCount>& fresh,
    const std::map<std::string, TqModelConversation>& conversations, std::int64_t serverVersion) {
    Summary summary;
    const std::string* named = nullptr;
    for (const auto& [dialogId, counted] : fresh) {
        auto conversation = conversations.find(dialogId);
        if (conversation == conversations.end()) {
            continue;
        }
        named = &conversation->first;
        summary.count += counted.always;
        if (counted.unlessMuted > 0 &&
            pushableConversation(conversation->second, serverVersion) != kNotPushable) {
            summary.count += counted.unlessMuted;
        }
    }
    if (summary.count <= 0 || !named) {
        return std::nullopt;
    }
    summary.dialogId = *named;
    return summary;
}

std::vector<TqModelUserMessage> TqMessageAlerts::liveCandidates(
    const TqMessagesByDialog& messages, std::int32_t mute,
    const std::map<std::string, TqModelConversation>& conversations) {
    std::vector<TqModelUserMessage> candidates;
    for (const auto& [dialogId, list] : messages) {
        if (!conversations.contains(dialogId)) {
            continue;
        }
        const TqModelUserMessage* newest = nullptr;
        for (const auto& message : list) {
            if (pushableMessage(message, mute) != kNotPushable &&
                (!newest || message.sendTime > newest->sendTime)) {
                newest = &message;
            }
        }
        if (newest) {
            candidates.push_back(*newest);
        }
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const auto& a, const auto& b) { return a.sendTime < b.sendTime; });
    return candidates;
}
