#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TqProtocol/UserMessage/TqModelAttachmentFile.h"
#include "TqProtocol/UserMessage/TqModelUserMessage.h"

// The rules of the chat input that need no widget: what a key does, how
// the input's text and pictures become one outgoing message, which files
// may go, and when a draft is stored. The chat pane body applies them.
namespace tq::chatinput {

// Longest text sent in one message, in UTF-16 units (a picture counts one
// while typing).
inline constexpr std::size_t kMaxTextLength = 2000;
// Longest file name sent, in UTF-16 units.
inline constexpr std::size_t kMaxFileNameLength = 100;

inline constexpr char kTextTooLong[] = "发送内容超过2000字，请分条发送";
inline constexpr char kFolderRefused[] = "暂不支持发送文件夹";
inline constexpr char kEmptyFileRefused[] = "无法发送空文件";
inline constexpr char kNameTooLong[] = "因文件名过长，请缩短文件名至100字符内再上传";

// --- Keys ---------------------------------------------------------------------------

enum class InputKey { Return, Up, Down, Other };  // Return also stands for keypad Enter

struct KeyFacts {
    InputKey key = InputKey::Other;
    bool shift = false;
    bool control = false;  // the desktop's command modifier
    bool preedit = false;  // the input method has text open
    bool atPickerShown = false;
    bool inputEmpty = false;
    bool enterSend = true;
};

enum class KeyAction {
    Pass,  // the text view handles the key as usual
    AtEnter,
    AtUp,
    AtDown,
    PreviousConversation,
    NextConversation,
    Send,
    LineBreak,
};

KeyAction routeKey(const KeyFacts& facts);

// --- Sending ------------------------------------------------------------------------

// Every "\r\n" made "\n".
std::string normalizeLineEnds(std::string text);
bool isTooLong(std::string_view text);

// The files of one send after their tests, in the order given.
struct CheckedFiles {
    std::vector<TqModelAttachmentFile> attachments;
    // Bytes of each accepted file, beside `attachments`.
    std::vector<std::uint64_t> lengths;
    // One toast per refused file, in order.
    std::vector<std::string> refusals;
    // Bytes of the first accepted file.
    std::uint64_t firstLength = 0;
};

// The refusal text for a file over `limit` bytes.
std::string tooLargeText(std::int64_t limit);

// The tests of each path in order: a folder, an empty (or missing or
// unreadable) file, a file over `limit` bytes (a limit of 0 or below is
// unknown: no size test), a name over 100 UTF-16 units. Reads the file
// system: run it off the main thread.
CheckedFiles checkFiles(const std::vector<std::string>& paths, std::int64_t limit);

// The one message that carries the text and the accepted files; nothing
// when there is neither.
// The message's attachment fields from its files (the first one's id and
// type, a GIF as an animated face), under `name`.
void setAttachments(TqModelUserMessage& message, std::vector<TqModelAttachmentFile> files,
                    std::string name);

std::optional<TqModelUserMessage> buildMessage(const std::string& dialogId, std::int32_t dialogType,
                                               const std::optional<std::string>& text,
                                               const CheckedFiles& files);

// --- Drafts -------------------------------------------------------------------------

// What the input holds, as a draft sees it.
struct InputContent {
    std::optional<std::string> text;  // trimmed, pictures removed; nothing when empty
    std::vector<std::string> pictures;
};

// Equal when both are non-empty and equal, or both are empty (or absent).
bool sameText(const std::optional<std::string>& a, const std::optional<std::string>& b);
// The JSON array of the picture paths; nothing without pictures.
std::optional<std::string> pictureListJson(const std::vector<std::string>& pictures);
// The stored draft already says what the input holds.
bool draftUnchanged(const TqModelUserMessage* stored, const InputContent& input);
// The draft to store for the input; nothing clears the stored one.
std::optional<TqModelUserMessage> makeDraft(const std::string& dialogId, std::int32_t dialogType,
                                            const InputContent& input);
// A stored draft's text and picture paths (malformed picture lists and
// entries that are not text are skipped).
InputContent readDraft(const TqModelUserMessage& draft);

}  // namespace tq::chatinput
