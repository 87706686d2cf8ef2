/*
 * Finds and decodes pictures for the generated accessors. loadNamed maps a name to its accessor,
 * and the accessor's first call comes back to loadArtwork, which picks the 1x or 2x file by the
 * display scale and reads it through loadFile. The scale is atomic and the list of loaded names
 * has a mutex, because accessors may run on any thread.
 */
#include "UI/NSUIControl/TqImageCatalogue.h"

#include <QtCore/QFile>
#include <QtGui/QImageReader>

#include <atomic>
#include <mutex>
#include <set>
#include <string_view>
#include <unordered_map>

#include "TqProtocol/Util/QrLog.h"
#include "UI/NSUIControl/TqImages.h"

// The catalogue's resources live in a static library, whose initialiser the
// linker would drop unless something names it; this does, once.
static void registerCatalogueResources() {
    static const bool registered = [] {
        Q_INIT_RESOURCE(tq_images);
        return true;
    }();
    (void)registered;
}

namespace tq::images {

namespace {

std::atomic<qreal> g_displayScale{1.0};

std::mutex& loadedMutex() {
    static std::mutex mutex;
    return mutex;
}

std::vector<std::string>& loaded() {
    static std::vector<std::string> names;
    return names;
}

}  // namespace

void setDisplayScale(qreal scale) { g_displayScale.store(scale); }

qreal displayScale() { return g_displayScale.load(); }

QImage loadFile(const QString& path) {
    if (!QFile::exists(path)) {
        return {};
    }
    QImageReader reader(path);
    const QSize size = reader.size();
    // Widened to 64 bits before multiplying, so huge sizes cannot overflow int. When the format
    // does not tell its size up front, the check is skipped and decoding goes ahead.
    if (size.isValid() && qint64(size.width()) * size.height() > kMaxImagePixels) {
        TQLOG_ERROR("picture %s refused: %dx%d is over the limit", qPrintable(path), size.width(),
                    size.height());
        return {};
    }
    QImage image = reader.read();
    if (image.isNull()) {
        TQLOG_ERROR("picture %s does not decode: %s", qPrintable(path),
                    qPrintable(reader.errorString()));
    }
    return image;
}

QImage loadNamed(const char* name) {
    // The accessors by name, made once (thread-safe, as the accessors are).
    static const auto byName = [] {
        std::unordered_map<std::string_view, const QImage& (*)()> table;
        for (const auto& entry : entries()) {
            table.emplace(entry.name, entry.image);
        }
        return table;
    }();
    if (const auto found = byName.find(name); found != byName.end()) {
        return found->second();
    }
    static std::mutex unknownMutex;
    static std::set<std::string, std::less<>> unknown;
    std::lock_guard lock(unknownMutex);
    // The insertion succeeds only for a name not seen before, which limits the log to one line per
    // name.
    if (unknown.emplace(name).second) {
        TQLOG_ERROR("picture %s is in no image list", name);
    }
    return {};
}

QImage loadArtwork(const char* name) {
    // Must come before the first lookup under ":/images/", or the files would not be found.
    registerCatalogueResources();
    {
        std::lock_guard lock(loadedMutex());
        // Recorded before the file is looked for, so a name without artwork is listed too.
        loaded().emplace_back(name);
    }
    const QString stem = QStringLiteral(":/images/") + QString::fromLatin1(name);
    if (displayScale() >= 1.5) {
        QImage image = loadFile(stem + QStringLiteral("@2x.png"));
        if (!image.isNull()) {
            // Makes a 64 x 64 pixel file count as 32 x 32 in layouts, the same as its 1x variant.
            image.setDevicePixelRatio(2.0);
            return image;
        }
    }
    return loadFile(stem + QStringLiteral(".png"));
}

std::vector<std::string> loadedNames() {
    std::lock_guard lock(loadedMutex());
    return loaded();
}

}  // namespace tq::images
