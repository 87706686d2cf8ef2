#pragma once

// The rules of the card's editing and of its tool buttons that need no
// widget: the length limit of an edited field, whether ending an edit sends
// anything, which tool buttons show and where, the forwarded-card record
// and the request that opens the chat with the person.

#include <QtCore/QDateTime>
#include <QtCore/QRect>
#include <QtCore/QString>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "UI/Platform/TqAppShell.h"

struct TqModelBizcardDetail;
class TqModelContact;
class TqModelOrgMember;

namespace tq::cards {

// An edited signature or remark holds at most this many UTF-16 units.
inline constexpr int kEditMaxLength = 50;
// The width of a field while it is edited.
inline constexpr int kEditFieldWidth = 194;
// The placeholders an empty signature and an empty remark show.
inline constexpr const char* kSignaturePlaceholder = "未填写";
inline constexpr const char* kRemarkPlaceholder = "暂无";

// The text cut to its first 50 units, the cut moved back before a
// surrogate pair it would split; unchanged when it is short enough.
QString limitedEditText(const QString& text);

// What ending an edit sends: the field's text trimmed, a placeholder (the
// key or its translation) read as empty; nothing when that equals the
// stored value, an absent one counting as empty.
std::optional<std::string> editedValue(const std::string& fieldText,
                                       const std::optional<std::string>& stored,
                                       std::string_view placeholderKey,
                                       const std::string& placeholderShown);

// --- Tool buttons: delete, add, forward, send ---

enum TqCardTool : int { kToolDelete = 0, kToolAdd = 1, kToolForward = 2, kToolSend = 3 };
inline constexpr int kToolSize = 36;
inline constexpr int kToolY = 15;
inline constexpr int kToolStep = 76;

struct TqToolInput {
    bool isMyself = false;
    const TqModelContact* contact = nullptr;
    // The person's member entry, when the detail has one.
    const TqModelOrgMember* member = nullptr;
    // The person is a manager of the organisation.
    bool orgManager = false;
    // The domain of the organisation the card works for.
    std::string domain;
};

using TqToolVisibility = std::array<bool, 4>;
TqToolVisibility toolVisibility(const TqToolInput& input);

// The frames of the visible buttons, in the fixed order, centred in a bar
// `width` wide; a hidden button gets none.
std::array<std::optional<QRect>, 4> toolFrames(const TqToolVisibility& visible, int width);

struct TqForwardCardInput {
    const TqModelBizcardDetail* detail = nullptr;
    const TqModelContact* contact = nullptr;
    const TqModelOrgMember* member = nullptr;
    std::string dialogId;
    // The name the card shows.
    std::string shownName;
};

// The forwarded-card record as compact JSON: from the detail's user card
// and member entry when there is a detail, else from the contact entry or
// the shown name; absent values left out.
std::string forwardedCardRecord(const TqForwardCardInput& input);

// The request that opens the one-to-one chat with the person.
TqOpenConversationEvent chatOpeningRecord(const std::string& dialogId, const std::string& shownName,
                                          const std::optional<std::string>& headerResId);

// The avatar's resource id as the picture dialog asks it: before its first
// "_" (a size suffix).
std::string avatarBaseResId(const std::string& resId);

// The avatar's file name: "head_" and the local time "yyyyMMddHHmmss", PNG.
std::string avatarFileName(const QDateTime& localTime);

// A failure toast's text: the key's translation, with ",原因：" and the
// server's description when it gave one.
QString failureText(const char* key, const std::string& description);

}  // namespace tq::cards
