/*
 * Maps face codes to pictures and loads each picture when it is first looked up. A group is built
 * once from its word list; after that its codes stay fixed and only the cached images change,
 * under the group's lock. Lookups by index go through the code and so share that cache. The face
 * setting asks its groups in order.
 */
#include "UI/Chat/Face/TqFaceSetting.h"

#include <QtCore/QFile>
#include <QtCore/QMutexLocker>
#include <QtGui/QPainter>

#include "Controls/TqFaceButton.h"
#include "UI/Chat/Face/TqFaceWords.h"

// The face pictures live in this static library's own resources (their
// registration must be named outside any namespace).
static void initFaceResources() {
    // Resources in a static library are not registered by themselves, so this must run before a
    // face file is opened. The static local runs it once, even when several threads arrive
    // together.
    static const bool done = [] {
        Q_INIT_RESOURCE(tq_faces);
        return true;
    }();
    (void)done;
}

TqFaceData::TqFaceData(int groupIndex) : loader_(&TqFaceData::resourceImage) {
    build(emojiWord(groupIndex));
}

TqFaceData::TqFaceData(const QByteArray& wordList, ImageLoader loader)
    : loader_(std::move(loader)) {
    build(tq::faceNamesFromText(wordList));
}

void TqFaceData::build(const QStringList& names) {
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString code = tq::faceCode(names[i]);
        faceTextArray_.push_back(code);
        // The number is the position in the list, counted just as the tool that draws the pictures
        // counts it: the fourth name gets em_3. Both sides must therefore use the same word list.
        faceDict_.insert(code, TqFaceItem{QStringLiteral("em_%1").arg(i), {}});
    }
}

QStringList TqFaceData::emojiWord(int groupIndex) {
    initFaceResources();
    QFile file(tq::faceWordListResource(groupIndex));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return tq::faceNamesFromText(file.readAll());
}

QImage TqFaceData::resourceImage(const QString& fileName) {
    initFaceResources();
    const QString path = QStringLiteral(":/faces/%1.png").arg(fileName);
    QImage image = QFile::exists(path) ? QImage(path) : QImage();
    // A picture 64 pixels wide gets the ratio 64 / 16 = 4, which makes it 16 points wide.
    if (!image.isNull()) {
        // A face is 16 points large; its pixels serve sharp screens.
        image.setDevicePixelRatio(image.width() / TqFaceData::kFaceSide);
    }
    return image;
}

QString TqFaceData::getTextFromIndex(int index) const {
    if (index < 0 || index >= numberOfFace()) {
        return {};
    }
    return faceTextArray_[index];
}

QImage TqFaceData::getImageFromIndex(int index) const {
    const QString code = getTextFromIndex(index);
    return code.isEmpty() ? QImage() : getImageFromText(code);
}

QImage TqFaceData::getImageFromText(const QString& code) const {
    QMutexLocker lock(&mutex_);
    const auto found = faceDict_.find(code);
    if (found == faceDict_.end()) {
        return {};
    }
    // The lock stays held while the loader runs, so a second thread waits for the picture instead
    // of loading it too. A loader must not look up faces in the same group: the mutex is not
    // recursive.
    if (found->image.isNull() && !found->fileName.isEmpty() && loader_) {
        found->image = loader_(found->fileName);
    }
    return found->image;
}

QImage TqFaceData::getButtonImageByIndex(int index, QSize size) const {
    constexpr qreal kScale = 2;
    QImage canvas(size * kScale, QImage::Format_ARGB32_Premultiplied);
    // With the ratio set, the painter counts in points: a 20 x 20 button has 40 x 40 pixels but is
    // drawn as 20 x 20.
    canvas.setDevicePixelRatio(kScale);
    canvas.fill(Qt::transparent);
    const QImage face = getImageFromIndex(index);
    if (!face.isNull() && !size.isEmpty()) {
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setOpacity(tq::faceImageOpacity(QSizeF(size), face.deviceIndependentSize()));
        painter.drawImage(QRectF(QPointF(0, 0), QSizeF(size)), face);
    }
    return canvas;
}

QString TqFaceData::getFileNameFromText(const QString& code) const {
    QMutexLocker lock(&mutex_);
    const auto found = faceDict_.constFind(code);
    return found == faceDict_.constEnd() ? QString() : found->fileName;
}

const TqFaceSetting& TqFaceSetting::instance() {
    static const TqFaceSetting shared = [] {
        std::vector<std::unique_ptr<TqFaceData>> groups;
        groups.push_back(std::make_unique<TqFaceData>(0));
        return TqFaceSetting(std::move(groups));
    }();
    return shared;
}

// Groups are held by pointer because they cannot be copied or moved. None may be null, as the
// lookups call straight through them.
TqFaceSetting::TqFaceSetting(std::vector<std::unique_ptr<TqFaceData>> groups)
    : faceDataList_(std::move(groups)) {}

const TqFaceData* TqFaceSetting::getFaceDataAtIndex(int index) const {
    if (index < 0 || index >= faceDataCount()) {
        return nullptr;
    }
    return faceDataList_[static_cast<std::size_t>(index)].get();
}

QImage TqFaceSetting::getImageFromText(const QString& code) const {
    for (const auto& group : faceDataList_) {
        QImage image = group->getImageFromText(code);
        // A group that knows the code but has no picture does not end the search, whereas
        // containsFaceText answers true for it.
        if (!image.isNull()) {
            return image;
        }
    }
    return {};
}

bool TqFaceSetting::containsFaceText(const QString& code) const {
    for (const auto& group : faceDataList_) {
        if (group->containsFaceText(code)) {
            return true;
        }
    }
    return false;
}
