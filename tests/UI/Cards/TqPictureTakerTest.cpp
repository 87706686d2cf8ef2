/*
 * Exercises the picture taker from three sides: fitting the crop square to a picture, the answer a
 * sheet gives its callback, and replacing the input with a chosen file. The taker is reached
 * through static calls and outlives a single test, so TearDown resets it. Files are decoded on the
 * global thread pool and the result comes back through the event loop, so a check must let both
 * finish first.
 */
#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThreadPool>
#include <QtGui/QPainter>
#include <QtTest/QTest>
#include <QtWidgets/QPushButton>

#include <functional>
#include <string>

#include "Controls/TqKitButton.h"
#include "UI/Cards/TqPictureTaker.h"
#include "uisupport/TqUiPointer.h"
#include "uisupport/TqUiTestLoop.h"

namespace {

QImage pictureTakerSample(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(QColor(30, 120, 200));
    QPainter painter(&image);
    painter.fillRect(QRect(width / 4, height / 4, width / 2, height / 2), QColor(240, 180, 40));
    return image;
}

class TqPictureTakerTest : public ::testing::Test {
protected:
    // The chooser is replaced first, since the one set by the file test refers to a local variable
    // of that test.
    void TearDown() override {
        TqPictureTaker::setFileChooser({});
        TqPictureTaker::closePictureTaker();
        tqUiDrain();
    }
};

TEST_F(TqPictureTakerTest, SquareCropMovedSizedAndKeptWithinThePicture) {
    TqPictureTaker* taker = TqPictureTaker::pictureTaker(pictureTakerSample(400, 200));
    EXPECT_EQ(taker->cropRect(), QRect(100, 0, 200, 200)) << "the centred largest square";
    // The longer side wins, giving 80. The right edge would then be 430, so x drops to 400 - 80 =
    // 320, and y rises from -20 to 0.
    taker->setCropRect(QRect(350, -20, 80, 60));
    EXPECT_EQ(taker->cropRect(), QRect(320, 0, 80, 80));
    EXPECT_EQ(taker->outputImage().size(), QSize(80, 80));

    // Large pictures come out at most 1024 on a side.
    taker = TqPictureTaker::pictureTaker(pictureTakerSample(3000, 2000));
    // The centred crop is 2000 square here and is scaled down; the 80 square above was left at its
    // size.
    EXPECT_EQ(taker->outputImage().size(), QSize(1024, 1024));
    EXPECT_EQ(TqPictureTaker::pictureTaker(QImage())->outputImage(), QImage());
    EXPECT_FALSE(TqPictureTaker::shared()->okButton()->isEnabled());
}

TEST_F(TqPictureTakerTest, OkAnswersOneTheCloseButtonZero) {
    QWidget window;
    window.resize(400, 500);
    window.show();
    TqPictureTaker* taker = TqPictureTaker::pictureTaker(pictureTakerSample(300, 300));
    // Neither answer is -1, so the value also shows whether the callback ran.
    int code = -1;
    QImage output;
    taker->beginSheet(&window, [&](int answer, QImage picture) {
        code = answer;
        output = std::move(picture);
    });
    EXPECT_TRUE(taker->isVisible());
    EXPECT_EQ(taker->windowModality(), Qt::WindowModal);
    EXPECT_NEAR(taker->windowOpacity(), 0.95, 0.005);
    EXPECT_EQ(taker->closeButton()->pos(), QPoint(5, 5));

    // A new QImage has undefined pixels, so it is filled before the taker is drawn on it.
    QImage shot(taker->size(), QImage::Format_ARGB32_Premultiplied);
    shot.fill(Qt::white);
    QPainter painter(&shot);
    taker->render(&painter);
    painter.end();
    shot.save(tqUiScreenshotPath(QStringLiteral("cards"), QStringLiteral("avatar-dialog")));

    QTest::mouseClick(taker->okButton(), Qt::LeftButton);
    EXPECT_EQ(code, 1);
    EXPECT_EQ(output.size(), QSize(300, 300));
    EXPECT_FALSE(taker->isVisible());

    taker = TqPictureTaker::pictureTaker(pictureTakerSample(300, 300));
    taker->beginSheet(&window, [&](int answer, QImage picture) {
        code = answer;
        output = std::move(picture);
    });
    taker->closeButton()->performClick();
    tqUiDrain();
    // Both variables still held the first sheet's 1 and picture, so these values can only come
    // from the second callback.
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(output.isNull());
}

TEST_F(TqPictureTakerTest, ChosenFileDecodedOffTheGuiThreadBecomesTheInput) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("chosen.png"));
    ASSERT_TRUE(pictureTakerSample(120, 90).save(path));
    const QString broken = folder.filePath(QStringLiteral("broken.png"));
    {
        // The scope closes the file, which flushes its bytes before the taker reads it.
        QFile file(broken);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a picture");
    }
    // Captured by reference, so assigning it later redirects the installed chooser.
    std::string next = broken.toStdString();
    TqPictureTaker::setFileChooser(
        [&next](QWidget*, std::function<void(std::string)> chosen) { chosen(next); });
    TqPictureTaker* taker = TqPictureTaker::pictureTaker(pictureTakerSample(50, 50));
    // A broken file leaves no change to poll for, hence the explicit wait for the worker and then
    // for its queued answer.
    taker->chooseFile();
    // The worker's decode done and its answer delivered.
    QThreadPool::globalInstance()->waitForDone();
    tqUiDrain();
    EXPECT_EQ(taker->inputImage().size(), QSize(50, 50)) << "a broken file changes nothing";
    next = path.toStdString();
    taker->chooseFile();
    EXPECT_TRUE(tqUiRunUntil([taker] { return taker->inputImage().size() == QSize(120, 90); }));
    // The largest square is 90 and is centred: (120 - 90) / 2 = 15.
    EXPECT_EQ(taker->cropRect(), QRect(15, 0, 90, 90));
}

}  // namespace
