/*
 * Draws a column of chat bubbles with pictures, documents and voice messages and saves it as one
 * screenshot. `add` makes a row, lets the caller fill its message, gets the height and puts the
 * bubble under the previous one. Documents are driven into different states through their download
 * buttons and the fake services. Waiting downloads are ended by hand, the workers are waited for,
 * and only then is the window grabbed. The checks cover only the writing of the pictures and the
 * showing of the window.
 */
#include <gtest/gtest.h>

#include <QtCore/QTemporaryDir>
#include <QtCore/QThreadPool>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QWidget>

#include <functional>
#include <memory>
#include <vector>

#include "TqProtocol/UserMessage/TqModelAttachmentFile.h"
#include "UI/Chat/Bubble/TqAudioBubble.h"
#include "UI/Chat/Bubble/TqDocumentBubble.h"
#include "UI/Chat/Bubble/TqPictureBubble.h"
#include "UI/Chat/TqBubbleFakes.h"
#include "UI/Chat/TqFileBubbleFakes.h"
#include "uisupport/TqUiPointer.h"
#include "uisupport/TqUiTestLoop.h"

namespace {

constexpr int kFileGalleryWidth = 640;
constexpr std::uint64_t kFileGallerySendTime = 1765770000000;

// Fills a picture with one colour and puts a white ellipse of half the size in its middle: for 600
// x 400 it starts at (150, 100) and measures 300 x 200. The bytes are PNG whatever the name says,
// also for on-disk.pdf.
std::string paintedPicture(const QTemporaryDir& dir, const QString& name, QSize size,
                           const QColor& color) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QPainter painter(&image);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRect(QPoint(size.width() / 4, size.height() / 4), size / 2));
    painter.end();
    const QString path = dir.filePath(name);
    EXPECT_TRUE(image.save(path, "PNG"));
    return path.toStdString();
}

}  // namespace

TEST(TqFileBubbleGallery, PicturesDocumentsAndVoice) {
    // Declared first so that the files outlive the bubbles that read them.
    QTemporaryDir dir;
    TqFileBubbleRig rig;
    // The keys must equal the paths the download loop below builds: "/voice/" + id + ".amr".
    rig.duration->lengths["/voice/v1.amr"] = 4.2;
    rig.duration->lengths["/voice/v2.amr"] = 65;
    rig.services->records["f2"].localPath = paintedPicture(dir, "on-disk.pdf", {4, 4}, Qt::red);
    TqFakeBubbleDelegate delegate;

    QWidget window;
    window.setAutoFillBackground(true);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, Qt::white);
    window.setPalette(palette);
    int top = 0;
    // Declared after the window and so destroyed before it. Were the window to go first, it would
    // delete its child bubbles and these pointers would delete them again.
    std::vector<std::unique_ptr<TqBubbleView>> bubbles;
    auto add = [&](std::int32_t direction, const std::string& mimeType,
                   const std::function<void(TqModelUserMessage&)>& set) {
        auto row = tqKeptRow(tqMessageRow(TqModelUserMessage::kContentFile, direction,
                                          direction == 1 ? "me" : "u2", mimeType));
        // The count before insertion numbers the rows: the first gets id 1 and the start time, the
        // second id 2 and 60000 more.
        row->userMsg->msgId = bubbles.size() + 1;
        row->userMsg->sendTime = kFileGallerySendTime + bubbles.size() * 60000;
        set(*row->userMsg);
        // Runs after the message is filled and before msgHeight is read to place the bubble and
        // move `top` on.
        TqBubbleView::calcHeightWithTableView(kFileGalleryWidth, *row, nullptr, &delegate);
        bubbles.emplace_back(TqBubbleView::bubbleViewWithTableView(row, delegate.conversation(),
                                                                   nullptr, &delegate));
        bubbles.back()->setParent(&window);
        bubbles.back()->setGeometry(0, top, kFileGalleryWidth, static_cast<int>(row->msgHeight));
        top += static_cast<int>(row->msgHeight);
        // The plain pointer stays valid as the vector grows, since only the unique_ptr moves.
        return bubbles.back().get();
    };

    add(1, "image/png", [&](TqModelUserMessage& m) {
        m.setAttachmentFileList({TqModelAttachmentFile(
            paintedPicture(dir, "wide.png", {600, 400}, QColor(52, 115, 214)), "p1", "image/png")});
    });
    add(2, "image/png", [&](TqModelUserMessage& m) {
        std::vector<TqModelAttachmentFile> pictures;
        const QColor colours[] = {QColor(46, 184, 114), QColor(245, 146, 40), QColor(136, 98, 218),
                                  QColor(28, 168, 168), QColor(242, 65, 66)};
        for (int i = 0; i < 5; ++i) {
            pictures.emplace_back(
                paintedPicture(dir, QStringLiteral("g%1.png").arg(i), {120, 90}, colours[i]),
                "g" + std::to_string(i), "image/png");
        }
        m.setAttachmentFileList(pictures);
    });
    add(2, "image/png", [&](TqModelUserMessage& m) {
        m.setAttachmentFileList({TqModelAttachmentFile("unknown.png", "p9", "image/png")});
    });
    add(2, "application/pdf", [](TqModelUserMessage& m) {
        m.attachmentResId = "f1";
        m.attachmentName = "季度报告（终稿）.pdf,1.2 MB";
    });
    add(1, "application/vnd.ms-excel", [](TqModelUserMessage& m) {
        m.attachmentResId = "f2";
        m.attachmentName = "预算.xls,84 KB";
    });
    auto* downloading = add(2, "application/zip", [](TqModelUserMessage& m) {
        m.attachmentResId = "f3";
        m.attachmentName = "资料.zip,23 MB";
    });
    // `add` returns the base type; the cast is unchecked and fits because this message is a
    // document. The click puts a download into the list within the call, so back() is this one.
    static_cast<TqDocumentBubble*>(downloading)->btnDownload()->click();
    rig.services->downloads.back().progress(37.5, 0);
    auto* failed = add(1, "text/plain", [](TqModelUserMessage& m) {
        m.attachmentResId = "f4";
        m.attachmentName = "说明.txt,2 KB";
    });
    static_cast<TqDocumentBubble*>(failed)->btnDownload()->click();
    add(2, "voice", [](TqModelUserMessage& m) { m.attachmentResId = "v1"; });
    add(1, "voice", [](TqModelUserMessage& m) { m.attachmentResId = "v2"; });

    // The voice lengths and the failed download arrive.
    for (auto& download : std::exchange(rig.services->downloads, {})) {
        TqModelResourceInfo info;
        info.resourceId = download.resId;
        info.localPath = "/voice/" + download.resId + ".amr";
        const bool voice = download.type == TqFileBubbleServices::kResVoice;
        // v1 and v2 end with code 0 and a path, f4 with -13 and no info. f3 goes back into the
        // list and keeps its progress of 37.5.
        if (voice || download.resId == "f4") {
            download.done(voice ? 0 : -13, std::nullopt,
                          voice ? std::optional(info) : std::nullopt);
        } else {
            rig.services->downloads.push_back(std::move(download));
        }
    }

    window.resize(kFileGalleryWidth, top);
    ASSERT_TRUE(tqUiShowWindow(window));
    // The pictures decoded and the voice lengths read on their workers.
    rig.thumbnails.settle();
    QThreadPool::globalInstance()->waitForDone();
    // Comes after the waits, so that results the workers have posted reach the bubbles before the
    // grab.
    tqUiDrain();
    ASSERT_TRUE(window.grab().save(
        tqUiScreenshotPath(QStringLiteral("chat"), QStringLiteral("file-bubbles"))));
}
