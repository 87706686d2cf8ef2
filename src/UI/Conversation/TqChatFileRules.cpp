/*
 * Sorts pasted or dropped data into one action and turns pictures into files. classifyPaste and
 * classifyDrop both look for local files first and consider other content only when there are
 * none; their result says what to do, and carrying it out is left to the caller. For the steps
 * that follow, fileRows splits paths into files and folders, dragMessage builds the message for a
 * dragged attachment, and the bytes from pngBytes are in the form writePictureFile stores. No
 * state is kept between calls apart from the constant marker list.
 */
#include "UI/Conversation/TqChatFileRules.h"

#include <QtCore/QBuffer>
#include <QtCore/QFile>
#include <QtCore/QMimeData>
#include <QtCore/QTemporaryFile>
#include <QtCore/QUrl>

#include <system_error>

#include "Business/Resource/TqResourceBus.h"
#include "Controls/TqDraggingView.h"
#include "TqProtocol/Util/CoreUtils.h"
#include "UI/Conversation/TqChatInputRules.h"

namespace tq::chatfiles {

namespace {

// URLs that are not local files, such as web links, are left out, so a copied link gives an empty
// list and both classifiers go on to the other content. The order of the data is kept.
std::vector<std::string> localPaths(const QMimeData& data) {
    std::vector<std::string> paths;
    if (!data.hasUrls()) {
        return paths;
    }
    for (const QUrl& url : data.urls()) {
        if (url.isLocalFile() && !url.toLocalFile().isEmpty()) {
            paths.push_back(url.toLocalFile().toStdString());
        }
    }
    return paths;
}

// More than one picture of the same second is rare; this many is a fault.
constexpr int kMaxNameTries = 1000;

}  // namespace

const std::vector<std::string_view>& tableMarkerFormats() {
    static const std::vector<std::string_view> markers = {
        // What the desktop clipboards of other systems call a table range.
        "com.microsoft.excel.xls",
        "com.apple.iwork.pasteboardstate.hastables",
        // Office suites on Linux: spreadsheet ranges and embedded objects.
        "application/x-openoffice-embed-source",
        "application/x-openoffice-biff",
        "application/x-openoffice-sylk",
        "application/x-openoffice-dif",
        "application/x-libreoffice-tsvc",
        "application/x-gnumeric",
        "application/vnd.oasis.opendocument.spreadsheet",
        "application/vnd.ms-excel",
        "application/vnd.openxmlformats-officedocument.spreadsheetml",
    };
    return markers;
}

bool holdsTable(const QMimeData& data) {
    for (const QString& format : data.formats()) {
        const std::string lower = format.toLower().toStdString();
        for (std::string_view marker : tableMarkerFormats()) {
            // A prefix match, so
            // "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet" meets the marker
            // that ends in "spreadsheetml". A format shorter than the marker is compared whole and
            // fails. Since the format was lowercased, a new marker must be written in lower case
            // or it can never match.
            if (std::string_view(lower).substr(0, marker.size()) == marker) {
                return true;
            }
        }
    }
    // The tag is searched without its closing bracket so that a table with attributes counts too.
    return data.hasHtml() && data.html().contains(QStringLiteral("<table"), Qt::CaseInsensitive);
}

bool isPictureFileName(std::string_view path) {
    return CoreUtils::getMimeByFilename(path).starts_with("image/");
}

PasteAction classifyPaste(const QMimeData& data) {
    PasteAction action;
    // Files come before the picture test, so data that offers both a local file and an image is
    // handled by its path.
    action.paths = localPaths(data);
    if (action.paths.size() >= 2) {
        action.kind = PasteKind::ConfirmFiles;
        return action;
    }
    if (action.paths.size() == 1) {
        action.kind = isPictureFileName(action.paths.front()) ? PasteKind::PictureFile
                                                              : PasteKind::ConfirmFile;
        return action;
    }
    if (!data.hasImage()) {
        return action;
    }
    // Text offered beside a picture is what the user copied (the picture is
    // its rendering), unless it is a spreadsheet range, whose text would
    // lose the table.
    if (data.hasText() && !holdsTable(data)) {
        return action;
    }
    QImage image = qvariant_cast<QImage>(data.imageData());
    // Image data that cannot be turned into a QImage leaves the default kind, PlainText, instead
    // of a Picture action with nothing in it.
    if (!image.isNull()) {
        action.kind = PasteKind::Picture;
        action.image = std::move(image);
    }
    return action;
}

DropAction classifyDrop(const QMimeData& data) {
    DropAction action;
    action.paths = localPaths(data);
    if (!action.paths.empty()) {
        action.kind = DropKind::SendFiles;
        return action;
    }
    action.attachment = tq::attachmentFromDragData(data, &TqResourceBus::isSafeResourceId);
    if (action.attachment) {
        action.kind = DropKind::Attachment;
        return action;
    }
    // Reached only without local files or an attachment. A drop that offers an image but no file
    // stays Nothing, even when text comes with it.
    if (!data.hasImage() && data.hasText()) {
        action.kind = DropKind::Text;
        action.text = data.text();
    }
    return action;
}

std::optional<TqModelUserMessage> dragMessage(const std::string& dialogId, std::int32_t dialogType,
                                              const TqModelAttachmentFile& attachment) {
    if (!attachment.resourceId || attachment.resourceId->empty()) {
        return std::nullopt;
    }
    auto message = TqModelUserMessage::createUserMessageDialogId(dialogId, dialogType);
    // setAttachments picks the content type from the MIME type, so a dragged GIF goes out as an
    // animated face here too.
    tq::chatinput::setAttachments(message, {attachment}, attachment.displayFileName());
    return message;
}

FileRows fileRows(const std::vector<std::string>& paths) {
    FileRows result;
    for (const std::string& path : paths) {
        std::error_code error;
        // The error_code overload does not throw. A path that is missing or cannot be examined is
        // not a directory here and still gets a row; only folders are held back, and they are
        // reported by the flag alone.
        if (std::filesystem::is_directory(path, error)) {
            result.hasDirectory = true;
            continue;
        }
        result.rows.push_back({path, true});
    }
    return result;
}

QString pictureFileName(const QDateTime& time, int counter) {
    QString name = QStringLiteral("sc_") + time.toString(QStringLiteral("yyyyMMddHHmmss"));
    if (counter > 0) {
        name += QStringLiteral("_%1").arg(counter);
    }
    return name + QStringLiteral(".png");
}

std::optional<std::string> writePictureFile(const std::filesystem::path& folder,
                                            const QByteArray& png, const QDateTime& time) {
    QString dir = QString::fromStdString(folder.string());
    // "/a/b//" becomes "/a/b", while the size test keeps the root folder "/" from shrinking to an
    // empty string.
    while (dir.size() > 1 && dir.endsWith(QLatin1Char('/'))) {
        dir.chop(1);
    }
    QTemporaryFile temporary(dir + QStringLiteral("/.sc_XXXXXX.part"));
    // The empty test stands first so that no file is created for it. The flush brings a failed
    // write, such as on a full disk, to light before the file gets its final name. The temporary
    // file lies in the target folder, so the rename stays within one folder.
    if (png.isEmpty() || !temporary.open() || temporary.write(png) != png.size() ||
        !temporary.flush()) {
        return std::nullopt;
    }
    temporary.close();
    for (int counter = 0; counter < kMaxNameTries; ++counter) {
        const QString target = dir + QLatin1Char('/') + pictureFileName(time, counter);
        // Renaming never replaces a file that is there.
        if (!QFile::exists(target) && temporary.rename(target)) {
            // The object still removes its file when destroyed, and after the rename that would be
            // the finished picture. On the failing paths automatic removal stays on and clears the
            // partial file.
            temporary.setAutoRemove(false);
            return target.toStdString();
        }
    }
    return std::nullopt;
}

QByteArray pngBytes(const QImage& image) {
    QByteArray bytes;
    if (image.isNull()) {
        return bytes;
    }
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) {
        // A failed encode may have written part of the data. Clearing it gives the same empty
        // result as a null picture, which writePictureFile refuses.
        bytes.clear();
    }
    return bytes;
}

}  // namespace tq::chatfiles
