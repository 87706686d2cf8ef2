/*
 * Builds the quote as one string, in a fixed order: head line, category label, text or link or
 * card label, then attachment label. Each helper returns an empty string when it has nothing to
 * say, so the parts are appended without separators or checks between them.
 */
#include "UI/Chat/Table/TqReplyQuote.h"

#include <QtCore/QDateTime>

#include <nlohmann/json.hpp>

#include "TqProtocol/UserMessage/TqModelUserMessage.h"
#include "TqProtocol/Util/CoreUtils.h"

namespace tq {
namespace {

const char* categoryLabel(std::int32_t category) {
    switch (category) {
        case 1:
            return "[通知]";
        case 2:
            return "[活动]";
        case 3:
            return "[投票]";
        case 4:
            return "[调查]";
        case 7:
            return "[会议]";
        case 9:
            return "[位置上报]";
        default:
            return "";
    }
}

// The "link" of a shared link's JSON; the extra content wins when it parses.
std::string sharedLink(const TqModelUserMessage& message) {
    // The first text that parses as JSON ends the search, even when it holds no usable link: with
    // {"title":"x"} in the extra content, the result is empty and extraProp is not read.
    for (const auto* text : {&message.extraContent(), &message.extraProp}) {
        if (!text->has_value() || (*text)->empty()) {
            continue;
        }
        // With exceptions turned off, malformed text gives a discarded value, and the loop moves
        // on to the next candidate.
        const auto json = nlohmann::json::parse(**text, nullptr, false);
        if (json.is_discarded()) {
            continue;
        }
        if (json.is_object()) {
            const auto link = json.find("link");
            if (link != json.end() && link->is_string()) {
                return link->get<std::string>();
            }
        }
        return {};
    }
    return {};
}

std::string attachmentLabel(const TqModelUserMessage& message) {
    if (message.contentType == TqModelUserMessage::kContentAnimatedFace) {
        return "[动画表情]";
    }
    const std::string mime = message.mimeType.value_or("");
    if (!message.attachmentResId.value_or("").empty()) {
        // GIF is tested before image, so a GIF keeps its own label even if the image test accepts
        // its type too.
        if (CoreUtils::isGifWithMimeType(mime)) {
            return "[动画表情]";
        }
        if (CoreUtils::isImageWithMimeType(mime)) {
            return "[图片]";
        }
        if (CoreUtils::isVoiceWithMimeType(mime)) {
            return "[语音]";
        }
        return "[文档] " + message.attachmentName.value_or("");
    }
    // Without a resource id, the message can still carry a list of files; a non-empty one gets a
    // single picture label, whatever its length.
    const auto list = message.attachmentFileList();
    return list && !list->empty() ? "[图片]" : "";
}

}  // namespace

std::string replyQuoteText(const TqModelUserMessage& message, const std::string& senderName,
                           const QTimeZone& zone) {
    // sendTime is in milliseconds; the integer division drops the fraction, so 1700000000999
    // becomes 1700000000.
    const auto seconds = static_cast<qint64>(message.sendTime / 1000);
    const std::string time = QDateTime::fromSecsSinceEpoch(seconds, zone)
                                 .toString(QStringLiteral("MM-dd HH:mm"))
                                 .toStdString();
    std::string quote = " \n\n【引文】\n" + senderName + "   " + time + "\n";
    quote += categoryLabel(message.category);
    const std::string text = message.message.value_or("");
    if (!text.empty()) {
        quote += text;
    } else if (message.contentType == TqModelUserMessage::kContentLink) {
        quote += sharedLink(message);
    }
    if (text.empty() && message.contentType == TqModelUserMessage::kContentBizcard) {
        quote += "Bizcard";
    }
    // Appended even when the message has text, so the quote can hold both the text and the
    // attachment's label.
    quote += attachmentLabel(message);
    return quote;
}

}  // namespace tq
