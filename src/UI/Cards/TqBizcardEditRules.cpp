/*
 * Decides, from plain values and model pointers, what the card's editing and its tool bar do, and
 * leaves the widgets to the caller. Ending an edit goes through editedValue, whose empty optional
 * means that nothing has to be sent. The tool bar takes two steps: toolVisibility picks the
 * buttons, then toolFrames places them, both indexed by TqCardTool. The other functions turn the
 * card's data into a record, a request, a name or a message. No state is kept between calls.
 */
#include "UI/Cards/TqBizcardEditRules.h"

#include <nlohmann/json.hpp>

#include "Controls/TqKit.h"
#include "TqProtocol/Contact/TqModelContact.h"
#include "TqProtocol/Org/TqModelBizcardDetail.h"
#include "TqProtocol/Org/TqModelOrgMember.h"
#include "TqProtocol/Util/CoreUtils.h"
#include "TqProtocol/Util/JsonText.h"

namespace tq::cards {

QString limitedEditText(const QString& text) {
    if (text.size() <= kEditMaxLength) {
        return text;
    }
    // The text has at least 51 units here, so reading the unit at the cut stays in range. A pair
    // on indices 49 and 50 moves the cut to 49.
    qsizetype cut = kEditMaxLength;
    // A high surrogate as the last kept unit would leave half a character.
    if (text.at(cut - 1).isHighSurrogate() && text.at(cut).isLowSurrogate()) {
        --cut;
    }
    return text.left(cut);
}

std::optional<std::string> editedValue(const std::string& fieldText,
                                       const std::optional<std::string>& stored,
                                       std::string_view placeholderKey,
                                       const std::string& placeholderShown) {
    std::string text = CoreUtils::stringByTrimmingWhitespace(fieldText);
    if (text == placeholderKey || text == placeholderShown) {
        text.clear();
    }
    // An absent stored value equals an empty text, so leaving an unset field blank sends nothing.
    // A returned empty string, unlike nullopt, is a change: it clears the stored text.
    if (text == stored.value_or(std::string())) {
        return std::nullopt;
    }
    return text;
}

TqToolVisibility toolVisibility(const TqToolInput& input) {
    TqToolVisibility visible{};
    // True only with a member, which is why the branch below reads input.member without a null
    // check. A member without a domain matches an empty input.domain.
    const bool ownOrganisation =
        input.member != nullptr && input.member->recordDomain.value_or("") == input.domain;
    if (input.isMyself) {
        visible[kToolSend] = true;
    } else {
        visible[kToolDelete] = input.contact != nullptr;
        visible[kToolAdd] = input.contact == nullptr;
        // An unregistered contact falls through to the organisation's rule, so a colleague can
        // still get the send button.
        if (input.contact != nullptr && input.contact->registered == 1) {
            visible[kToolSend] = true;
        } else if (ownOrganisation) {
            visible[kToolSend] = input.orgManager ? input.member->registered == 1
                                                  : input.member->canSendPrivateMsg();
        }
    }
    visible[kToolForward] = input.contact != nullptr || ownOrganisation;
    return visible;
}

std::array<std::optional<QRect>, 4> toolFrames(const TqToolVisibility& visible, int width) {
    int count = 0;
    for (const bool shown : visible) {
        count += shown ? 1 : 0;
    }
    std::array<std::optional<QRect>, 4> frames;
    const int gap = kToolStep - kToolSize;
    // Three buttons in a width of 300 take 3 * 36 + 2 * 40 = 188, so the first starts at 56 and
    // the others at 132 and 208.
    const int x0 = (width - kToolSize * count - (gap * count - gap)) / 2;
    int k = 0;
    for (std::size_t i = 0; i < visible.size(); ++i) {
        if (visible[i]) {
            frames[i] = QRect(x0 + kToolStep * k, kToolY, kToolSize, kToolSize);
            ++k;
        }
    }
    return frames;
}

std::string forwardedCardRecord(const TqForwardCardInput& input) {
    nlohmann::ordered_json record = nlohmann::ordered_json::object();
    const auto put = [&record](const char* key, const std::optional<std::string>& value) {
        if (value) {
            record[key] = *value;
        }
    };
    if (input.detail != nullptr) {
        const auto& card = input.detail->userCard;
        // A detail without a user card still writes id and registered, as 0, while its absent
        // strings leave no key.
        record["id"] = card ? card->cardId : 0;
        put("userUniId", card ? card->userUniId : std::nullopt);
        put("name", card ? card->name : std::nullopt);
        put("photoResId", card ? card->photoResId : std::nullopt);
        record["registered"] = card ? card->registered : 0;
        if (input.member != nullptr) {
            put("branchPath", input.member->path);
            put("orgName", input.member->company);
            put("position", input.member->position);
        }
    } else {
        record["userUniId"] = input.dialogId;
        if (input.contact != nullptr) {
            put("name", input.contact->name);
            put("photoResId", input.contact->photoResId);
            record["registered"] = input.contact->registered;
        } else {
            record["name"] = input.shownName;
        }
    }
    return tq::JSONRepresentation(record).value_or("{}");
}

TqOpenConversationEvent chatOpeningRecord(const std::string& dialogId, const std::string& shownName,
                                          const std::optional<std::string>& headerResId) {
    TqOpenConversationEvent info;
    info.dialogId = dialogId;
    info.dialogType = 2;
    info.name = shownName;
    info.photoResId = headerResId;
    info.isNeedScrollToVisible = true;
    return info;
}

std::string avatarBaseResId(const std::string& resId) {
    // "abc_120_x" gives "abc"; an id without an underscore is returned whole.
    const auto underscore = resId.find('_');
    return underscore == std::string::npos ? resId : resId.substr(0, underscore);
}

std::string avatarFileName(const QDateTime& localTime) {
    return "head_" + localTime.toString(QStringLiteral("yyyyMMddHHmmss")).toStdString() + ".png";
}

QString failureText(const char* key, const std::string& description) {
    QString text = tq::uiText(key);
    if (!description.empty()) {
        // The description goes into the suffix before the suffix is appended, so a "%@" in the
        // key's own translation stays untouched.
        text += tq::uiText(",原因：%@")
                    .replace(QStringLiteral("%@"), QString::fromStdString(description));
    }
    return text;
}

}  // namespace tq::cards
