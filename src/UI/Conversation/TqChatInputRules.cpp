/*
 * Decides what a key press in the chat input does, turns text and files into one outgoing message,
 * and converts input content to a stored draft and back. For a send, checkFiles tests the paths
 * and its result goes to buildMessage, which fills the attachment fields through setAttachments.
 * For drafts, makeDraft and readDraft are the two directions of one format: text in the message
 * field, picture paths as a JSON array in the extra content. The functions share no state, and
 * absent and empty text are treated alike throughout the message and draft steps.
 */
#include "UI/Conversation/TqChatInputRules.h"

#include <filesystem>
#include <nlohmann/json.hpp>
#include <system_error>

#include "Catalog/TqUtf16.h"
#include "TqProtocol/Util/CoreUtils.h"
#include "TqProtocol/Util/JsonText.h"

namespace tq::chatinput {

// The order of the tests is the priority: for Return, open input method text, then the at picker,
// then control, then shift. With control and shift both held, control decides.
KeyAction routeKey(const KeyFacts& facts) {
    switch (facts.key) {
        case InputKey::Return:
            // The input method's own Return confirms what it has open.
            if (facts.preedit) {
                return KeyAction::Pass;
            }
            if (facts.atPickerShown) {
                return KeyAction::AtEnter;
            }
            if (facts.control) {
                // Control+Return does the opposite of plain Return: with enterSend on, Return
                // sends and Control+Return breaks the line; with it off, they swap. Shift+Return
                // breaks the line in both settings.
                return facts.enterSend ? KeyAction::LineBreak : KeyAction::Send;
            }
            if (facts.shift) {
                return KeyAction::LineBreak;
            }
            return facts.enterSend ? KeyAction::Send : KeyAction::LineBreak;
        case InputKey::Up:
        case InputKey::Down: {
            const bool down = facts.key == InputKey::Down;
            if (facts.atPickerShown) {
                return down ? KeyAction::AtDown : KeyAction::AtUp;
            }
            // The arrows change conversation only in an empty input; with content they must stay
            // with the text view to move the caret.
            if (facts.inputEmpty) {
                return down ? KeyAction::NextConversation : KeyAction::PreviousConversation;
            }
            return KeyAction::Pass;
        }
        case InputKey::Other:
            break;
    }
    return KeyAction::Pass;
}

std::string normalizeLineEnds(std::string text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only the "\r" of a pair is skipped, and the "\n" follows in the next round. A "\r" with
        // no "\n" behind it stays, also at the end of the text: "a\r\nb\r" becomes "a\nb\r".
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            continue;
        }
        out.push_back(text[i]);
    }
    return out;
}

// Exactly 2000 units still pass. A character outside the basic plane, such as most emoji, counts
// as two.
bool isTooLong(std::string_view text) { return tq::utf16Length(text) > kMaxTextLength; }

std::string tooLargeText(std::int64_t limit) {
    return "无法发送超过最大" + CoreUtils::getFileSizeString(static_cast<std::uint64_t>(limit)) +
           "限制的文件";
}

// The first test that fails settles a path and adds one refusal, so attachments and refusals
// together number as many as the paths. One bad file does not stop the others.
CheckedFiles checkFiles(const std::vector<std::string>& paths, std::int64_t limit) {
    CheckedFiles checked;
    for (const std::string& path : paths) {
        std::error_code error;
        const std::filesystem::path file(path);
        if (std::filesystem::is_directory(file, error)) {
            checked.refusals.emplace_back(kFolderRefused);
            continue;
        }
        const std::uint64_t length = CoreUtils::getFileLength(file);
        if (length == 0) {
            checked.refusals.emplace_back(kEmptyFileRefused);
            continue;
        }
        // The limit must be known to be positive before the cast, since a negative one would
        // become a huge unsigned number.
        if (limit > 0 && length > static_cast<std::uint64_t>(limit)) {
            checked.refusals.push_back(tooLargeText(limit));
            continue;
        }
        if (tq::utf16Length(file.filename().string()) > kMaxFileNameLength) {
            checked.refusals.emplace_back(kNameTooLong);
            continue;
        }
        // Must run before the attachment is added, as an empty list is what marks the first
        // accepted file. With a refused folder followed by a 10-byte and a 20-byte file,
        // firstLength is 10.
        if (checked.attachments.empty()) {
            checked.attachments.reserve(paths.size());
            checked.lengths.reserve(paths.size());
            checked.firstLength = length;
        }
        checked.lengths.push_back(length);
        // The id is made anew for each entry, so a path listed twice gives two attachments with
        // different ids.
        checked.attachments.emplace_back(path, CoreUtils::getUUID(),
                                         CoreUtils::getMimeByFilename(path));
    }
    return checked;
}

std::optional<TqModelUserMessage> buildMessage(const std::string& dialogId, std::int32_t dialogType,
                                               const std::optional<std::string>& text,
                                               const CheckedFiles& files) {
    const bool hasText = text && !text->empty();
    if (!hasText && files.attachments.empty()) {
        return std::nullopt;
    }
    auto message = TqModelUserMessage::createUserMessageDialogId(dialogId, dialogType);
    if (hasText) {
        message.message = *text;
    }
    if (!files.attachments.empty()) {
        // The message is named after its first file, with the size part made from firstLength, so
        // both must describe the same file, as they do in a result of checkFiles.
        setAttachments(message, files.attachments,
                       CoreUtils::appendFileName(files.attachments.front().displayFileName(),
                                                 files.firstLength));
    }
    return message;
}

void setAttachments(TqModelUserMessage& message, std::vector<TqModelAttachmentFile> files,
                    std::string name) {
    if (files.empty()) {
        return;
    }
    // The fields are read from the first file before the list is moved into the message; after the
    // move, front() would no longer be valid.
    const std::string mime = files.front().mimeType.value_or(std::string());
    message.attachmentResId = files.front().resourceId;
    message.mimeType = mime;
    message.contentType = CoreUtils::isGifWithMimeType(mime)
                              ? TqModelUserMessage::kContentAnimatedFace
                              : TqModelUserMessage::kContentFile;
    message.attachmentName = std::move(name);
    message.setAttachmentFileList(std::move(files));
}

bool sameText(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    const bool aEmpty = !a || a->empty();
    const bool bEmpty = !b || b->empty();
    if (aEmpty || bEmpty) {
        return aEmpty && bEmpty;
    }
    return *a == *b;
}

std::optional<std::string> pictureListJson(const std::vector<std::string>& pictures) {
    // Nothing rather than "[]": draftUnchanged can then match an input without pictures to a draft
    // without extra content.
    if (pictures.empty()) {
        return std::nullopt;
    }
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const std::string& path : pictures) {
        list.push_back(path);
    }
    return tq::JSONRepresentation(list);
}

// Picture lists are compared as JSON text, so the same paths in another order count as a change.
// With no stored draft and an empty input both comparisons are empty against empty, and the result
// is true.
bool draftUnchanged(const TqModelUserMessage* stored, const InputContent& input) {
    const std::optional<std::string> none;
    return sameText(stored ? stored->message : none, input.text) &&
           sameText(stored ? stored->extraContent() : none, pictureListJson(input.pictures));
}

std::optional<TqModelUserMessage> makeDraft(const std::string& dialogId, std::int32_t dialogType,
                                            const InputContent& input) {
    const bool hasText = input.text && !input.text->empty();
    if (!hasText && input.pictures.empty()) {
        return std::nullopt;
    }
    auto draft = TqModelUserMessage::createUserMessageDialogId(dialogId, dialogType);
    if (hasText) {
        draft.message = *input.text;
    }
    draft.setExtraContent(pictureListJson(input.pictures));
    return draft;
}

InputContent readDraft(const TqModelUserMessage& draft) {
    InputContent content;
    if (draft.message && !draft.message->empty()) {
        content.text = draft.message;
    }
    const std::optional<std::string>& extra = draft.extraContent();
    if (extra && !extra->empty()) {
        const auto list = tq::JSONValue(*extra);
        // Extra content that is not a JSON array costs only the pictures; the draft's text has
        // already been taken.
        if (list && list->is_array()) {
            for (const auto& element : *list) {
                if (element.is_string() && !element.get_ref<const std::string&>().empty()) {
                    content.pictures.push_back(element.get<std::string>());
                }
            }
        }
    }
    return content;
}

}  // namespace tq::chatinput
