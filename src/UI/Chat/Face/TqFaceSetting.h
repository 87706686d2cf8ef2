#pragma once

#include <QtCore/QHash>
#include <QtCore/QMutex>
#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QImage>

#include <functional>
#include <memory>
#include <vector>

// One face of a group: the name of its picture ("em_<index>") and the
// picture once a lookup has loaded it.
struct TqFaceItem {
    QString fileName;
    QImage image;
};

// One face group: the faces of its word list, by code and by position.
// Lookups may come from any thread: a picture is loaded as a QImage by the
// thread that asks first, under the group's lock (never by waiting for the
// GUI thread, which may itself be waiting for the asker). Widgets make
// pixmaps of the pictures on the GUI thread.
class TqFaceData {
public:
    // The size of a face in points (its pictures are 16 points large).
    static constexpr qreal kFaceSide = 16;

    // Loads the picture of a file name; an empty image when there is none.
    using ImageLoader = std::function<QImage(const QString& fileName)>;

    // The faces of group `groupIndex`'s word list resource, pictures from
    // the application's face pictures.
    explicit TqFaceData(int groupIndex);
    // The faces of the given word list (see faceNamesFromText), pictures
    // from `loader`.
    TqFaceData(const QByteArray& wordList, ImageLoader loader);

    TqFaceData(const TqFaceData&) = delete;
    TqFaceData& operator=(const TqFaceData&) = delete;

    // The de-duplicated names of group `groupIndex`'s word list resource;
    // empty when it is missing.
    static QStringList emojiWord(int groupIndex);
    // The application's picture of a file name ("em_3"); empty when missing.
    static QImage resourceImage(const QString& fileName);

    int numberOfFace() const { return static_cast<int>(faceTextArray_.size()); }
    // The code at `index`; empty outside 0 … count − 1.
    QString getTextFromIndex(int index) const;
    // The picture of the face at `index`; empty outside the range.
    QImage getImageFromIndex(int index) const;
    // The picture of a code (exact match); empty for an unknown code or a
    // missing picture (tried again at the next lookup).
    QImage getImageFromText(const QString& code) const;
    // A new picture `size` points large with the face at `index` drawn over
    // it (made at twice the size for sharp screens); transparent when the
    // face has no picture.
    QImage getButtonImageByIndex(int index, QSize size) const;
    // The picture name of a code; empty for an unknown code.
    QString getFileNameFromText(const QString& code) const;
    bool containsFaceText(const QString& code) const { return faceDict_.contains(code); }

private:
    void build(const QStringList& names);

    ImageLoader loader_;
    QStringList faceTextArray_;
    mutable QMutex mutex_;
    mutable QHash<QString, TqFaceItem> faceDict_;
};

// The face tables: the face groups in order. The application has one
// shared instance with group 0; tests make their own.
class TqFaceSetting {
public:
    // The shared tables, built on first use (thread-safe).
    static const TqFaceSetting& instance();

    explicit TqFaceSetting(std::vector<std::unique_ptr<TqFaceData>> groups);

    int faceDataCount() const { return static_cast<int>(faceDataList_.size()); }
    // The group at `index`; none outside 0 … count − 1.
    const TqFaceData* getFaceDataAtIndex(int index) const;
    // The first group's picture of the code; empty when no group has one.
    QImage getImageFromText(const QString& code) const;
    bool containsFaceText(const QString& code) const;

private:
    std::vector<std::unique_ptr<TqFaceData>> faceDataList_;
};
