/*
 * Fills a conversation entry from a server dialog and works out its place in the list. listOrder
 * derives each entry's time through updateTime and passes the keys to listOrderOfKeys, which alone
 * holds the rule.
 */
#include "TqDB/Conversation/TqModelConversation.h"

#include <algorithm>
#include <limits>

namespace {

// The dialog's 64-bit flags in the model's 32 bits: a value out of range
// keeps its sign, so a pinned dialog stays pinned.
std::int32_t saturated(std::int64_t value) {
    // A plain cast would keep the low 32 bits only: 4294967296 would become 0 and read as not
    // pinned.
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

TqModelConversation::TqModelConversation(const TqModelUserDialog& dialog) {
    copyUserDialog(dialog);
}

void TqModelConversation::copyUserDialog(const TqModelUserDialog& dialog) {
    dialogId = dialog.dialogId;
    dialogType = dialog.dialogType;
    topFlag = saturated(dialog.topFlag);
    topTime = dialog.topTime;
    name = dialog.name;
    photoResId = dialog.photoResId;
    remarkName = dialog.remarkName;
    dialogGroupIdList = dialog.dialogGroupIdList;
    displayRule = dialog.displayRule;
    dialogEnded = saturated(dialog.dialogEnded);
    muteFlag = dialog.muteFlag;
}

std::uint64_t TqModelConversation::updateTime() const {
    if (lastMsg && lastMsg->sendTime != 0 &&
        (!draftMsg || draftMsg->sendTime <= lastMsg->sendTime)) {
        return lastMsg->sendTime;
    }
    return draftMsg ? draftMsg->sendTime : 0;
}

const std::shared_ptr<const TqModelUserMessage>& TqModelConversation::updateMsg() const {
    // A draft wins here even when it is older than the last message, though updateTime then gives
    // the last message's time.
    return draftMsg ? draftMsg : lastMsg;
}

bool TqModelConversation::isGongHao() const {
    return dialogType == kPublicAccount || dialogType == kPublicAccountOther;
}

bool TqModelConversation::listOrder(const TqModelConversation& a, const TqModelConversation& b) {
    return listOrderOfKeys(a.topFlag, a.updateTime(), b.topFlag, b.updateTime());
}

bool TqModelConversation::listOrderOfKeys(std::int32_t topFlagA, std::uint64_t updateTimeA,
                                          std::int32_t topFlagB, std::uint64_t updateTimeB) {
    if (topFlagA != topFlagB) {
        return topFlagA > topFlagB;
    }
    // Both comparisons are strict, so equal keys give false in either direction, as the standard
    // sorts require.
    return updateTimeA > updateTimeB;
}
