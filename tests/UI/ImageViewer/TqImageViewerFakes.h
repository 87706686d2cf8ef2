#pragma once

#include <QtCore/QBuffer>
#include <QtCore/QFile>
#include <QtCore/QPointer>
#include <QtCore/QPropertyAnimation>
#include <QtGui/QColor>
#include <QtGui/QImage>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "TqProtocol/UserMessage/TqModelAttachmentFile.h"
#include "UI/ImageViewer/TqImageViewerServices.h"
#include "UI/Platform/TqWorkerTask.h"
#include "uisupport/TqUiTestLoop.h"

// The image viewer's services for tests: downloads wait for the test to
// answer them; decodes run the real decoder on a worker, or wait too
// (holdDecodes); the sheet waits for its answer; copies are real unless
// their destination is refused; every request is recorded.
class TqFakeImageViewerServices final : public TqImageViewerServices {
public:
    struct Download {
        std::string resId;
        DownloadDone done;
        DownloadProgress progress;
    };
    struct Decode {
        TqViewerDecodeRequest request;
        QPointer<QObject> context;
        std::function<void(TqViewerPicture)> done;
    };

    void downloadResource(const std::string& resId, const Org&, DownloadDone done,
                          DownloadProgress progress) override {
        downloads.push_back({resId, std::move(done), std::move(progress)});
    }
    void decodePicture(TqViewerDecodeRequest request, QObject* context,
                       std::function<void(TqViewerPicture)> done) override {
        ++decodes;
        decodedPaths.push_back(request.path);
        if (holdDecodes) {
            held.push_back({std::move(request), context, std::move(done)});
            return;
        }
        tq::runOnWorker(
            context,
            [request = std::move(request)] { return tq::imageviewer::decodePicture(request); },
            std::move(done));
    }
    void forwardPicture(const TqModelAttachmentFile& picture, const Org&,
                        QWidget* parentWindow) override {
        forwards.emplace_back(picture, parentWindow);
    }
    void chooseSavePath(const std::string& name, QWidget*,
                        std::function<void(std::optional<std::string>)> done) override {
        sheetNames.push_back(name);
        sheet = std::move(done);
    }
    bool copyFile(const std::filesystem::path& from, const std::filesystem::path& to) override {
        {
            const std::lock_guard lock(mutex_);
            copies.push_back(to);
            if (refused.count(to) != 0) {
                return false;
            }
        }
        std::error_code error;
        std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing,
                                   error);
        return !error;
    }
    std::string downloadFolder() override { return downloadDir; }
    void startAccessing(const std::string& path) override { accessed.push_back("+" + path); }
    void stopAccessing(const std::string& path) override { accessed.push_back("-" + path); }

    // Answers the held decode `i` with the real decoder.
    void answerDecode(std::size_t i) {
        Decode decode = std::move(held.at(i));
        if (decode.context) {
            decode.done(tq::imageviewer::decodePicture(decode.request));
        }
    }
    // Answers the sheet with a path (nothing: cancelled).
    void answerSheet(std::optional<std::string> path) {
        auto done = std::move(sheet);
        sheet = nullptr;
        done(std::move(path));
    }
    void refuse(const std::filesystem::path& path) {
        const std::lock_guard lock(mutex_);
        refused.insert(path);
    }
    std::vector<std::filesystem::path> copiesMade() {
        const std::lock_guard lock(mutex_);
        return copies;
    }

    std::vector<Download> downloads;
    bool holdDecodes = false;
    std::atomic<int> decodes{0};
    std::vector<std::string> decodedPaths;
    std::vector<Decode> held;
    std::vector<std::pair<TqModelAttachmentFile, QWidget*>> forwards;
    std::vector<std::string> sheetNames;
    std::function<void(std::optional<std::string>)> sheet;
    std::string downloadDir;
    std::vector<std::string> accessed;

private:
    std::mutex mutex_;
    std::set<std::filesystem::path> refused;
    std::vector<std::filesystem::path> copies;
};

// Picture files for the viewer's tests.
namespace tqviewertest {

inline QByteArray encoded(const QImage& image, const char* format, int quality = -1) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

// A picture of that size: a colour, with a lighter band across the middle
// so that a screenshot shows how it is placed.
inline QImage picture(QSize size, const QColor& color = QColor(52, 115, 214)) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    for (int y = size.height() * 2 / 5; y < size.height() * 3 / 5; ++y) {
        for (int x = 0; x < size.width(); ++x) {
            image.setPixel(x, y, color.lighter(150).rgb());
        }
    }
    return image;
}

inline std::string write(const std::filesystem::path& path, const QByteArray& bytes) {
    QFile file(QString::fromStdString(path.string()));
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    file.close();
    return path.string();
}

// A GIF of two frames of one pixel: red, then blue.
inline QByteArray twoFrameGif() {
    QByteArray gif("GIF89a");
    gif.append("\x01\x00\x01\x00\x80\x00\x00", 7);
    gif.append("\xff\x00\x00\x00\x00\xff", 6);
    // One frame: its delay, then the pixel of colour `index` as the codes
    // clear (4), the index and end (5), three bits each.
    const auto frame = [&gif](int index) {
        gif.append("\x21\xf9\x04\x00\x0a\x00\x00\x00", 8);
        gif.append("\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00", 10);
        const int bits = 4 | (index << 3) | (5 << 6);
        gif.append('\x02');
        gif.append('\x02');
        gif.append(static_cast<char>(bits & 0xff));
        gif.append(static_cast<char>(bits >> 8));
        gif.append('\x00');
    };
    frame(0);
    frame(1);
    gif.append('\x3b');
    return gif;
}

// The header of a PNG naming a picture of `width` × `height` (its data
// cut short after the first bytes).
inline QByteArray vastPngHeader(quint32 width, quint32 height) {
    const auto crc = [](const QByteArray& bytes) {
        quint32 c = 0xffffffffU;
        for (const char byte : bytes) {
            c ^= static_cast<quint8>(byte);
            for (int k = 0; k < 8; ++k) {
                c = (c & 1U) != 0 ? 0xedb88320U ^ (c >> 1) : c >> 1;
            }
        }
        return c ^ 0xffffffffU;
    };
    const auto put32 = [](QByteArray& to, quint32 value) {
        for (int i = 3; i >= 0; --i) {
            to.append(static_cast<char>((value >> (8 * i)) & 0xff));
        }
    };
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    const auto chunk = [&](const char* type, const QByteArray& data) {
        put32(png, static_cast<quint32>(data.size()));
        const QByteArray typed = QByteArray(type) + data;
        png.append(typed);
        put32(png, crc(typed));
    };
    QByteArray header;
    put32(header, width);
    put32(header, height);
    header.append("\x08\x02\x00\x00\x00", 5);
    chunk("IHDR", header);
    chunk("IDAT", QByteArray("\x78\x9c\x01\x02\x00", 5));
    chunk("IEND", QByteArray());
    return png;
}

// A BMP header naming a picture of `width` × `height` with a few bytes of
// pixels after it.
inline QByteArray hugeBmpHeader(qint32 width, qint32 height) {
    QByteArray bmp;
    const auto put32 = [&bmp](quint32 value) {
        for (int i = 0; i < 4; ++i) {
            bmp.append(static_cast<char>((value >> (8 * i)) & 0xff));
        }
    };
    const auto put16 = [&bmp](quint16 value) {
        bmp.append(static_cast<char>(value & 0xff));
        bmp.append(static_cast<char>(value >> 8));
    };
    bmp.append("BM");
    put32(54 + 64);
    put32(0);
    put32(54);
    put32(40);
    put32(static_cast<quint32>(width));
    put32(static_cast<quint32>(height));
    put16(1);
    put16(24);
    put32(0);
    put32(0);
    put32(2835);
    put32(2835);
    put32(0);
    put32(0);
    bmp.append(QByteArray(64, '\x7f'));
    return bmp;
}

}  // namespace tqviewertest
