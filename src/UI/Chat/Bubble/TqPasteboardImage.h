#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QStringList>
#include <QtGui/QImage>

#include <memory>
#include <optional>
#include <string>

class QMimeData;

// The clipboard item that stands for a copied chat picture: its resource id
// and, once fetched, the picture. A copy writes the id at once; when the
// picture arrives it replaces the item only if this same item is still on
// the clipboard, so a late picture never overwrites what the user copied
// since.
//
// On the clipboard it travels under our own MIME type as a versioned
// QDataStream of the id and the picture's PNG bytes. The reader takes only
// a known version within a size bound; anything else reads as no item.
struct TqPasteboardImage {
    static constexpr const char* kMimeType = "application/x-tuqora-chat-image";
    static constexpr quint32 kVersion = 1;
    // Larger data is not even opened: no chat picture's PNG comes near it.
    static constexpr qsizetype kMaxArchiveBytes = 64 * 1024 * 1024;
    // Resource ids are short; a longer one marks foreign or broken data.
    static constexpr qsizetype kMaxResIdBytes = 1024;

    std::string resId;
    // Null while the picture has not been fetched.
    QImage image;

    static QStringList writableTypes() { return {QString::fromLatin1(kMimeType)}; }
    static QStringList readableTypes() { return writableTypes(); }

    // The archived form; nothing when the picture does not encode as PNG.
    std::optional<QByteArray> archive() const;
    static std::optional<TqPasteboardImage> fromArchive(const QByteArray& data);

    // The item as clipboard data (our type only); null when it cannot be
    // archived.
    std::unique_ptr<QMimeData> mimeData() const;
    // The item on the clipboard data; nothing when the data holds none, or
    // holds it in a form we do not read.
    static std::optional<TqPasteboardImage> fromMimeData(const QMimeData* data);
};
