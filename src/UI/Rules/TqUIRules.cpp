/*
 * Turns message, file, error and password data into the texts, icon names and yes-or-no answers
 * that the interface shows. The functions keep no changing state between calls, and their inputs
 * alone decide the result. abstractMessage() picks a summary by content type, through the helpers
 * above it or, for calls, through sipDescriptionTextWithMsg(). The two menu predicates share one
 * refusal test and then add conditions of their own. Password checking runs from encoding through
 * characters and length to strength, and its later steps rely on the earlier ones having passed.
 */
#include "UI/Rules/TqUIRules.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>

#include "Catalog/TqUtf16.h"
#include "TqProtocol/UserMessage/TqModelUserMessage.h"
#include "TqProtocol/Util/CoreUtils.h"
#include "TqProtocol/Util/JsonText.h"

namespace {

using Message = TqModelUserMessage;

// Changes only A to Z and ignores the locale, so the bytes of multi-byte UTF-8 characters pass
// through intact.
std::string asciiLower(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return lower;
}

// substr() clamps the count, so a text shorter than the prefix simply compares unequal.
bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

template <std::size_t N>
bool isOneOf(std::string_view value, const std::array<std::string_view, N>& values) {
    return std::find(values.begin(), values.end(), value) != values.end();
}

// The text of a member of the JSON object a message field holds; "" when
// the field holds no object or the member is no text.
std::string jsonMember(const std::optional<std::string>& field, const char* key) {
    if (!field) {
        return {};
    }
    const auto value = tq::JSONValue(*field);
    if (!value || !value->is_object()) {
        return {};
    }
    // get<std::string>() throws on a value of another type, so is_string() has to come first.
    const auto member = value->find(key);
    return member != value->end() && member->is_string() ? member->get<std::string>()
                                                         : std::string();
}

// A rich message's text before its link: before the last "http:", else
// the last "https:"; none without a link.
std::optional<std::string> textBeforeLink(std::string_view text) {
    for (const std::string_view scheme : {std::string_view("http:"), std::string_view("https:")}) {
        const auto at = text.rfind(scheme);
        if (at != std::string_view::npos) {
            return std::string(text.substr(0, at));
        }
    }
    return std::nullopt;
}

std::string noticeSummary(const Message& message, const std::string& text) {
    std::string body = text;
    // The attachment's kind stands in only when the notice has no text of its own. With neither,
    // the bare tag remains.
    if (body.empty() && message.attachmentResId && !message.attachmentResId->empty()) {
        const std::string mime = message.mimeType.value_or("");
        body = CoreUtils::isVoiceWithMimeType(mime)   ? "语音"
               : CoreUtils::isImageWithMimeType(mime) ? "图片"
                                                      : "文档";
    }
    return "[通知] " + body;
}

std::string meetingSummary(const Message& message) {
    std::string summary = "[开会]";
    const std::string text = jsonMember(message.extraProp, "summary");
    // Without a newline find() gives npos and substr() takes the whole text. "Plan\nRoom 2"
    // becomes "[开会] Plan"; a text that starts with a newline leaves the tag alone.
    const std::string firstLine = text.substr(0, text.find('\n'));
    if (!firstLine.empty()) {
        summary += " " + firstLine;
    }
    return summary;
}

std::string plainSummary(const Message& message, const std::string& text) {
    // Text of nothing but whitespace counts as no text, so the attachment's type is described
    // instead; without a type either, the summary is empty.
    std::string trimmed = CoreUtils::stringByTrimmingWhitespace(text);
    if (!trimmed.empty()) {
        return trimmed;
    }
    const std::string mime = message.mimeType.value_or("");
    if (mime.empty()) {
        return {};
    }
    // Asked before the general image test, so that a type which both accept gets the animation
    // label.
    if (CoreUtils::isGifWithMimeType(mime)) {
        return "[动画表情]";
    }
    if (CoreUtils::isImageWithMimeType(mime)) {
        return "[图片]";
    }
    return CoreUtils::isVoiceWithMimeType(mime) ? "[语音]" : "[文档]";
}

// The password's allowed symbols besides digits and Latin letters.
bool isAllowedPasswordCharacter(char32_t c) {
    // The two escapes are the closing curly quotes. The opening ones, the straight quotes and the
    // space are not in the list and are refused.
    constexpr std::u32string_view kSymbols = U"~!@#$%^&*?()[]{}<>_-+=|.,:;/\\`\u201D\u2019";
    return (c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') ||
           kSymbols.find(c) != std::u32string_view::npos;
}

// One character repeated, or one ascending or descending run, looking at
// neighbouring bytes of the lower-cased UTF-8 text.
bool isOneRun(std::string_view password) {
    // Lower-casing makes "aBcD" count as a run. "/0123456" is one too, since '/' is the byte just
    // before '0': 8 bytes make 7 pairs, all of them ascending.
    const std::string lower = asciiLower(password);
    std::size_t equal = 0;
    std::size_t up = 0;
    std::size_t down = 0;
    for (std::size_t i = 0; i + 1 < lower.size(); ++i) {
        const int first = static_cast<unsigned char>(lower[i]);
        const int second = static_cast<unsigned char>(lower[i + 1]);
        equal += second == first ? 1 : 0;
        up += second == first + 1 ? 1 : 0;
        down += second == first - 1 ? 1 : 0;
    }
    // Needs a text of at least one byte, or the unsigned subtraction wraps; isValidPassword() has
    // checked the length before it calls.
    const std::size_t pairs = lower.size() - 1;
    return equal == pairs || up == pairs || down == pairs;
}

}  // namespace

// Comparisons with the literals are exact and case-sensitive, so a parameter after the type, as in
// "text/html; charset=utf-8", keeps it from matching kFileWeb.
std::int32_t TqUIRules::mimeTypeFromStr(std::string_view mimeType) {
    static constexpr std::array<std::string_view, 3> kArchive = {
        "application/zip", "application/x-compress", "application/x-compressed"};
    // The office families are the ones the attachment names know: Word,
    // spreadsheet and presentation types, each with its template and macro
    // forms.
    const std::string family = CoreUtils::getTypeByMime(mimeType).value_or("");

    // In the order of the kinds: the first that matches decides.
    if (mimeType == "text/html") return kFileWeb;
    if (family == "docx") return kFileWord;
    if (family == "xlsx") return kFileSpreadsheet;
    if (mimeType == "application/pdf") return kFilePdf;
    if (mimeType == "text/plain") return kFileText;
    if (family == "pptx") return kFilePresentation;
    if (startsWith(mimeType, "image/")) return kFileImage;
    if (startsWith(mimeType, "audio/")) return kFileAudio;
    if (startsWith(mimeType, "video/")) return kFileVideo;
    if (mimeType == "text/xml") return kFileXml;
    if (mimeType == "application/x-javascript") return kFileScript;
    if (isOneOf(mimeType, kArchive)) return kFileArchive;
    return kFileOther;
}

// kFileImage has no case here and gets the same icon as kFileOther and unknown numbers.
const char* TqUIRules::documentIconName(std::int32_t kind) {
    switch (kind) {
        case TqUIRules::kFileWeb:
            return "doc_icon_htm";
        case TqUIRules::kFileWord:
            return "doc_icon_word";
        case TqUIRules::kFileSpreadsheet:
            return "doc_icon_xls";
        case TqUIRules::kFilePdf:
            return "doc_icon_pdf";
        case TqUIRules::kFileText:
        case TqUIRules::kFileXml:
            return "doc_icon_txt";
        case TqUIRules::kFilePresentation:
            return "doc_icon_ppt";
        case TqUIRules::kFileAudio:
            return "doc_icon_audio";
        case TqUIRules::kFileVideo:
            return "doc_icon_video";
        case TqUIRules::kFileScript:
            return "doc_icon_js";
        case TqUIRules::kFileArchive:
            return "doc_icon_zip";
        default:
            return "doc_icon_other";
    }
}

// Written without the dot, the form pathsOfTypes() compares. The list is built at the first call
// and the reference stays valid afterwards.
const std::vector<std::string>& TqUIRules::imageTypes() {
    static const std::vector<std::string> types = {"png", "jpg", "jpeg", "bmp"};
    return types;
}

std::string TqUIRules::abstractMessage(const TqModelUserMessage& message) {
    const std::string text = message.message.value_or("");
    switch (message.contentType) {
        case Message::kContentRichMedia:
        case Message::kContentMail:
            // The tag replaces the text only when there is no link at all; a text beginning with
            // its link gives an empty summary.
            return textBeforeLink(text).value_or("[图文消息]");
        case Message::kContentLink:
            return "[链接]";
        case Message::kContentBizphone:
            return "[Bizphone]" + sipDescriptionTextWithMsg(message);
        case Message::kContentGroupCard:
            return "[群名片]";
        case Message::kContentAnimatedFace:
            return "[动画表情]";
        case Message::kContentBizcard:
            return "[Bizcard]";
        case Message::kContentNotice:
            return noticeSummary(message, text);
        case Message::kContentTitled:
            // No tag is put in front here, so a missing title gives an empty summary.
            return jsonMember(message.extraContent(), "title");
        case Message::kContentBizchart: {
            const std::string summary = jsonMember(message.extraContent(), "summary");
            return summary.empty() ? "[Bizchart报表]" : "[Bizchart报表] " + summary;
        }
        case Message::kContentVideoCall:
            return "[视频通话]" + text;
        case Message::kContentRedPacket:
            return "[Tuqora红包]" + text;
        case Message::kContentTransfer:
            return "[转账]" + text;
        case Message::kContentVoiceCall:
            return "[语音通话]" + text;
        case Message::kContentMerged:
            return "[消息记录]" + text;
        case Message::kContentMeeting:
            return meetingSummary(message);
        default:
            // A content type without a case above lands here, and shows its text or else the kind
            // of its attachment.
            return plainSummary(message, text);
    }
}

std::string TqUIRules::sipDescriptionTextWithMsg(const TqModelUserMessage& message) {
    constexpr std::int32_t kSentByMe = 1;
    constexpr std::int32_t kPeerBusy = 22;
    constexpr std::int32_t kCancelled = 23;
    // Category 0 is settled before the direction is looked at: the message's own text is used both
    // ways.
    if (message.category == 0) {
        return message.message.value_or("");
    }
    // The category is told apart only for calls sent from here. Category 22 with direction 1 reads
    // as a busy peer; with another direction it reads as a missed call.
    if (message.direction == kSentByMe) {
        switch (message.category) {
            case kPeerBusy:
                return "对方正在通话";
            case kCancelled:
                return "已取消，点击重拨";
            default:
                return "对方无法接听";
        }
    }
    return "未接听，点击回拨";
}

std::optional<std::string> TqUIRules::atReplayStringByType(std::int32_t kind) {
    switch (kind) {
        case kMentionMe:
            return "[有人@我]";
        case kMentionReplyMe:
            return "[有人回复我]";
        case kMentionAll:
            return "[@全体成员]";
        // No value, rather than an empty text, tells the caller that this kind has no label.
        default:
            return std::nullopt;
    }
}

namespace {

// Calls, mail and notices offer neither menu entry; nor do these
// categories.
bool offersNoMenuAtAll(std::int32_t category, std::int32_t contentType) {
    const bool contentRefuses = contentType == Message::kContentBizphone ||
                                contentType == Message::kContentMail ||
                                contentType == Message::kContentNotice;
    // Categories 5, 6 and 9 pass this test; 9 is then refused for favourites alone.
    const bool categoryRefuses = (category >= 1 && category <= 4) || category == 7 || category == 8;
    return contentRefuses || categoryRefuses;
}

}  // namespace

bool TqUIRules::shouldShowMenuForwardWithCategory(std::int32_t category, std::int32_t contentType,
                                                  std::string_view mimeType) {
    // Voice is refused only for forwarding. The favourites rule ignores the MIME type, so a voice
    // message may be offered there and not here.
    return !offersNoMenuAtAll(category, contentType) && !CoreUtils::isVoiceWithMimeType(mimeType);
}

bool TqUIRules::shouldShowMenuFavoritesWithCategory(std::int32_t category, std::int32_t contentType,
                                                    std::string_view /*mimeType*/) {
    constexpr std::int32_t kCategoryNoFavourites = 9;
    // Rich media is the reverse case: it can be forwarded but not added to favourites.
    return !offersNoMenuAtAll(category, contentType) && contentType != Message::kContentRichMedia &&
           category != kCategoryNoFavourites;
}

std::string TqUIRules::translateErrorCode(std::int32_t code, std::string_view desc) {
    // A negative code hides desc behind a general network text. Zero and above show both: 404 with
    // "Not found" gives "错误码404, Not found".
    if (code < 0) {
        return "网络异常，请检查您的网络设置";
    }
    return "错误码" + std::to_string(code) + ", " + std::string(desc);
}

// The first test that fails decides the reason. outDesc may be null, and it is left untouched when
// the password passes.
bool TqUIRules::isValidPassword(std::string_view password, std::string* outDesc) {
    const auto refuse = [outDesc](std::string reason) {
        if (outDesc) {
            *outDesc = std::move(reason);
        }
        return false;
    };
    // Text that is not UTF-8 has no characters to test or to show.
    if (!tq::isValidUtf8(password)) {
        return refuse("密码验证失败");
    }
    // Steps by whole characters, so a refusal quotes the complete character and not a single byte
    // of it. This depends on the UTF-8 check above.
    for (std::size_t offset = 0; offset < password.size();) {
        const tq::Utf8Char c = tq::decodeUtf8(password, offset);
        if (!isAllowedPasswordCharacter(c.codePoint)) {
            return refuse("密码中不能含有字符' " + std::string(password.substr(offset, c.bytes)) +
                          " '");
        }
        offset += c.bytes;
    }
    // Counted in UTF-16 units, not bytes: seven letters and one closing curly quote take 10 bytes
    // but have length 8. Each character allowed above is a single unit, so the limits are also
    // limits in characters.
    const std::size_t length = tq::utf16Length(password);
    if (length < 8 || length > 20) {
        return refuse("密码长度必须介于8~20个字符之间");
    }
    const bool hasDigit =
        std::any_of(password.begin(), password.end(), [](char c) { return c >= '0' && c <= '9'; });
    const bool onlyDigits =
        std::all_of(password.begin(), password.end(), [](char c) { return c >= '0' && c <= '9'; });
    // "1234567a" passes: it has a digit and a non-digit, and only 6 of its 7 pairs ascend.
    // "abcdefgh" fails for want of a digit, "13579246" for having nothing else, and "/0123456" as
    // one run.
    if (!hasDigit || onlyDigits || isOneRun(password)) {
        return refuse("密码过于简单，需为数字+字母或符号组合");
    }
    return true;
}

std::vector<std::string> TqUIRules::pathsOfTypes(const std::vector<std::string>& paths,
                                                 const std::vector<std::string>& types) {
    // An empty list of types means no filter, not an empty result.
    if (types.empty()) {
        return paths;
    }
    std::vector<std::string> chosen;
    for (const std::string& path : paths) {
        const auto slash = path.rfind('/');
        // The directory is cut off first, so the dot in "/a.b/readme" is not taken for the start
        // of an extension.
        const std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
        const auto dot = name.rfind('.');
        // A name whose only dot comes first, such as ".png", is a hidden file without an extension
        // and is skipped.
        if (dot == std::string::npos || dot == 0) {
            continue;
        }
        // Only the part after the last dot counts: "x.tar.gz" is compared as "gz", and "A.PNG"
        // matches "png".
        const std::string extension = asciiLower(name.substr(dot + 1));
        if (std::any_of(types.begin(), types.end(),
                        [&](const std::string& type) { return asciiLower(type) == extension; })) {
            // Chosen paths keep their order and spelling, and a path given twice stays twice.
            chosen.push_back(path);
        }
    }
    return chosen;
}
