#pragma once

#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <QtGui/QImage>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TqProtocol/UserMessage/TqModelAttachmentFile.h"
#include "TqProtocol/UserMessage/TqModelUserMessage.h"

class QMimeData;

// How pictures and files that are pasted, dropped or chosen reach a chat:
// the rules without widgets. The chat pane's file area applies them.
namespace tq::chatfiles {

// Pictures the input holds at most.
inline constexpr std::size_t kMaxInputPictures = 9;
inline constexpr char kTooManyPictures[] = "一次最多发送9张图片，请分批发送";

// --- Paste ----------------------------------------------------------------------------

enum class PasteKind {
    PlainText,     // the input's own plain-text paste
    ConfirmFiles,  // two or more files: the list confirmed, then one message each
    ConfirmFile,   // one file that is no picture: confirmed, then sent
    PictureFile,   // one picture file: into the input
    Picture,       // a picture without a file: into the input
};

struct PasteAction {
    PasteKind kind = PasteKind::PlainText;
    // The local files, in clipboard order (ConfirmFiles, ConfirmFile,
    // PictureFile).
    std::vector<std::string> paths;
    // The picture (Picture).
    QImage image;
};

// The clipboard formats that mark a spreadsheet range or an office suite's
// embedded object (prefixes, any letter case): with them a picture beside
// plain text is pasted as the picture.
const std::vector<std::string_view>& tableMarkerFormats();
// A spreadsheet marker among the formats, or HTML holding a table.
bool holdsTable(const QMimeData& data);

// What a paste of `data` does. Reads nothing but the data itself.
PasteAction classifyPaste(const QMimeData& data);

// A picture by its file name's extension (GIF included).
bool isPictureFileName(std::string_view path);

// --- Drop -----------------------------------------------------------------------------

enum class DropKind {
    Nothing,
    SendFiles,   // one message per path
    Attachment,  // re-send an attachment dragged out of one of our rows
    Text,        // inserted at the caret
};

struct DropAction {
    DropKind kind = DropKind::Nothing;
    std::vector<std::string> paths;
    std::optional<TqModelAttachmentFile> attachment;
    QString text;
};

DropAction classifyDrop(const QMimeData& data);

// The message that re-sends a dragged attachment: its resource id, MIME
// type and name as they came (no size part added). Nothing without a
// resource id.
std::optional<TqModelUserMessage> dragMessage(const std::string& dialogId, std::int32_t dialogType,
                                              const TqModelAttachmentFile& attachment);

// --- Files ----------------------------------------------------------------------------

// One row of the send confirmation's list.
struct FileRow {
    std::string fileName;  // the full path
    bool isFile = true;
};

struct FileRows {
    std::vector<FileRow> rows;  // the paths that are not folders
    bool hasDirectory = false;
};

// Looks at the file system.
FileRows fileRows(const std::vector<std::string>& paths);

// --- Picture files --------------------------------------------------------------------

// "sc_" and the local time (yyyyMMddHHmmss), then "_N" from 1 when
// `counter` is above 0, and ".png".
QString pictureFileName(const QDateTime& time, int counter);

// Writes `png` into `folder` under the first free name of
// pictureFileName(time, 0, 1, …): to a temporary file first, renamed only
// onto a name nobody holds, so an earlier picture of the same second is
// never replaced. The path, or nothing when it cannot be written.
std::optional<std::string> writePictureFile(const std::filesystem::path& folder,
                                            const QByteArray& png, const QDateTime& time);

// The picture as PNG bytes (empty for a null picture).
QByteArray pngBytes(const QImage& image);

}  // namespace tq::chatfiles
