#pragma once

#include <QtCore/QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "TqProtocol/UserMessage/TqModelUserMessage.h"

class TqModelDocument;
class TqModelFile;

// The rules of the document row (TqChatDocTableCellView) that need no
// widget: the file's kind and icon, the look of each state of the file,
// the texts of each list the row serves, the name's highlight, the context
// menu and the state's transitions. Texts are the interface's text keys.
namespace tq::docrow {

// The list the row belongs to, fixed at each load.
enum ViewType : std::int32_t {
    kViewConversation = 0,  // one conversation's documents (and their search)
    kViewMyDocuments = 1,
    kViewWorkDocuments = 2,
};

// The state of the row's file.
enum FileState : std::int32_t {
    kStateRemote = 0,  // not on this computer; also every value outside 1 to 4
    kStateLocal = 1,
    kStateDownloading = 2,
    kStateUploading = 3,
    kStateUploadFailed = 4,
};

// The status of a documents-list row as the row reads it.
enum DocumentStatus : std::int32_t {
    kStatusUploading = 1,
    kStatusUploadFailed = 3,
    kStatusUnderReview = 4,
};

// Folders and libraries of the work documents.
inline constexpr std::int32_t kKindFolder = 13;

// Geometry, in points.
inline constexpr int kRowHeight = 71;
inline constexpr int kIconLeft = 40;
inline constexpr int kIconTop = 16;
inline constexpr int kIconSize = 38;
inline constexpr int kButtonSize = 26;
inline constexpr int kButtonRight = 40;  // from the row's right edge to the button's
inline constexpr int kErrorGap = 10;     // from the error label's right edge to the button
inline constexpr int kNameTop = 16;
inline constexpr int kNameLeft = 90;
inline constexpr int kNameWidthMargin = 240;  // the name's width is the row's less this
inline constexpr int kSeparatorInset = 40;

// The icon's image name for a file kind (TqUIRules::FileKind, or kKindFolder).
const char* iconName(std::int32_t kind);

// What the action button and the ring show in a state.
struct StateLook {
    const char* normalImage;
    const char* hoverImage;
    const char* toolTip;
    bool ring;
    bool operator==(const StateLook&) const = default;
};
StateLook stateLook(std::int32_t state);

// What the row shows of its entry.
struct RowTexts {
    std::int32_t kind = 0;
    std::string name;
    std::string detail;
    bool folder = false;  // a single line level with the icon's middle, no button
};
// A conversation's file message: the attachment name's name and size, the
// size (trimmed) and the send time.
RowTexts conversationTexts(const TqModelUserMessage& message);
// The name and the size text of an attachment name ("name,size"); a name
// that holds commas itself keeps them (the size is the last part).
std::pair<std::string, std::string> attachmentNameAndSize(std::string_view attachmentName);
RowTexts myDocumentTexts(const TqModelDocument& document);
// `status`: the documents list's status of the row.
RowTexts workDocumentTexts(const TqModelFile& file, std::int32_t status);

// The name's top: level with the icon's middle for a folder's single line
// of `lineHeight`, else kNameTop.
int nameTop(bool folder, int lineHeight);

// The range of the name to highlight: the first of `ranges` (UTF-16 units of
// `name`), the whole name when it runs past the name's end, nothing without
// ranges.
std::optional<TqTextRange> highlightRange(const std::vector<TqTextRange>& ranges,
                                          const QString& name);

enum class MenuItem { SaveAs, Forward, Favorite };
// The items of a conversation row's menu for the message's content type.
std::vector<MenuItem> conversationMenu(std::int32_t contentType);
const char* menuTitle(MenuItem item);

// What the action button does in a state.
enum class ButtonAction { Download, Reveal, CancelDownload, CancelUpload, RetryUpload };
ButtonAction buttonAction(std::int32_t state);

// The state a download's completion leaves the row in; nothing when the row
// left the downloading state meanwhile (the answer is ignored).
std::optional<std::int32_t> stateAfterDownload(std::int32_t current, std::int32_t code);
// The state a documents-list status gives (uploading, failed), or nothing
// for a stored document.
std::optional<std::int32_t> stateForUploadStatus(std::int32_t status);

}  // namespace tq::docrow
