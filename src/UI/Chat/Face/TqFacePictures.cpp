// Draws the face pictures at build time: for every face of the word list,
// its colour emoji from the emoji font, cropped to what it covers and
// centred in a square of kSide pixels (four times the 16-pixel faces of a
// message, so they stay crisp at 16 and 22 points on 1x and 2x screens).
// Writes em_<index>.png, copies the word list and the font's licence beside
// them, and a Qt resource collection of the three under the prefix /faces.
//
// usage: tq_face_pictures <output folder> <word list> <emoji table> <font> <licence>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtGui/QFontDatabase>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <cstdio>

#include "UI/Artwork/TqArtworkFiles.h"
#include "UI/Chat/Face/TqFaceWords.h"

namespace {

constexpr int kSide = 64;

QByteArray readAll(const QString& path, bool& ok) {
    QFile file(path);
    ok = file.open(QIODevice::ReadOnly);
    return ok ? file.readAll() : QByteArray();
}

// "name 1F642 FE0F" lines; "#" starts a comment line.
bool readEmojiTable(const QByteArray& text, QHash<QString, QString>& table) {
    for (const QString& line : QString::fromUtf8(text).split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#'))) {
            continue;
        }
        const QStringList fields = trimmed.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        QString emoji;
        for (qsizetype i = 1; i < fields.size(); ++i) {
            bool ok = false;
            const uint codePoint = fields[i].toUInt(&ok, 16);
            if (!ok || codePoint > 0x10FFFF) {
                std::fprintf(stderr, "tq_face_pictures: bad code point in '%s'\n",
                             qPrintable(trimmed));
                return false;
            }
            const char32_t c = codePoint;
            emoji += QString::fromUcs4(&c, 1);
        }
        if (fields.size() < 2) {
            std::fprintf(stderr, "tq_face_pictures: no emoji in '%s'\n", qPrintable(trimmed));
            return false;
        }
        table.insert(fields[0], emoji);
    }
    return true;
}

// The emoji drawn large, cropped to its opaque pixels and fitted into the
// square (aspect kept, centred). Empty when the font drew nothing.
QImage render(const QString& emoji, const QFont& font) {
    QImage canvas(kSide * 3, kSide * 3, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    {
        QPainter painter(&canvas);
        painter.setFont(font);
        painter.drawText(canvas.rect(), Qt::AlignCenter, emoji);
    }
    int left = canvas.width(), top = canvas.height(), right = -1, bottom = -1;
    for (int y = 0; y < canvas.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(canvas.constScanLine(y));
        for (int x = 0; x < canvas.width(); ++x) {
            if (qAlpha(line[x]) > 8) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    if (right < 0) {
        return {};
    }
    const QImage drawn = canvas.copy(QRect(QPoint(left, top), QPoint(right, bottom)));
    const QImage fitted = drawn.scaled(kSide, kSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QImage square(kSide, kSide, QImage::Format_ARGB32_Premultiplied);
    square.fill(Qt::transparent);
    QPainter painter(&square);
    painter.drawImage((kSide - fitted.width()) / 2, (kSide - fitted.height()) / 2, fitted);
    return square;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr,
                     "usage: tq_face_pictures <output folder> <word list> <emoji table> <font> "
                     "<licence>\n");
        return 2;
    }
    QGuiApplication app(argc, argv);
    const QString folder = QString::fromLocal8Bit(argv[1]);
    bool ok = false;
    const QByteArray words = readAll(QString::fromLocal8Bit(argv[2]), ok);
    if (!ok) {
        std::fprintf(stderr, "tq_face_pictures: cannot read %s\n", argv[2]);
        return 1;
    }
    QHash<QString, QString> table;
    if (!readEmojiTable(readAll(QString::fromLocal8Bit(argv[3]), ok), table) || !ok) {
        std::fprintf(stderr, "tq_face_pictures: cannot read the emoji table %s\n", argv[3]);
        return 1;
    }
    const int fontId = QFontDatabase::addApplicationFont(QString::fromLocal8Bit(argv[4]));
    const QStringList families = QFontDatabase::applicationFontFamilies(fontId);
    if (fontId < 0 || families.isEmpty()) {
        std::fprintf(stderr, "tq_face_pictures: cannot load the font %s\n", argv[4]);
        return 1;
    }
    const QByteArray licence = readAll(QString::fromLocal8Bit(argv[5]), ok);
    if (!ok || !QDir().mkpath(folder)) {
        std::fprintf(stderr, "tq_face_pictures: cannot read %s or make %s\n", argv[5], argv[1]);
        return 1;
    }
    QFont font(families.front());
    font.setPixelSize(kSide * 2);

    QByteArray collection =
        "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n<qresource prefix=\"/faces\">\n"
        "  <file>emotion0.json</file>\n  <file>LICENSE-emoji.txt</file>\n";
    const QStringList names = tq::faceNamesFromText(words);
    for (qsizetype i = 0; i < names.size(); ++i) {
        const auto emoji = table.constFind(names[i]);
        if (emoji == table.constEnd()) {
            std::fprintf(stderr, "tq_face_pictures: no emoji for the face %s\n",
                         qPrintable(names[i]));
            return 1;
        }
        const QImage picture = render(*emoji, font);
        if (picture.isNull()) {
            std::fprintf(stderr, "tq_face_pictures: the font drew nothing for %s\n",
                         qPrintable(names[i]));
            return 1;
        }
        const QString file = QStringLiteral("em_%1.png").arg(i);
        if (!tq::writeIfChanged(folder + QLatin1Char('/') + file, tq::pngBytes(picture))) {
            std::fprintf(stderr, "tq_face_pictures: cannot write %s\n", qPrintable(file));
            return 1;
        }
        collection += "  <file>" + file.toLatin1() + "</file>\n";
    }
    collection += "</qresource>\n</RCC>\n";
    if (!tq::writeIfChanged(folder + QStringLiteral("/emotion0.json"), words) ||
        !tq::writeIfChanged(folder + QStringLiteral("/LICENSE-emoji.txt"), licence) ||
        !tq::writeIfChanged(folder + QStringLiteral("/faces.qrc"), collection)) {
        std::fprintf(stderr, "tq_face_pictures: cannot write the resource collection\n");
        return 1;
    }
    return 0;
}
