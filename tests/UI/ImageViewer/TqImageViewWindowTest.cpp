/*
 * Drives the image viewer's window controller through its public calls and through Qt events, over
 * a fake of its services whose downloads, decodes, save sheets and forwards the tests inspect and
 * answer by hand. The fixture gives each test a fresh folder, fake and controller; a test opens a
 * list with viewBigImages and, where it needs a picture, runs the loop until one is displayed.
 * Callbacks kept by the fake can be answered late or out of order, which is how stale answers are
 * tested. Tests of hiding bars and overlays install a virtual clock first and step it to either
 * side of a deadline.
 */
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QPropertyAnimation>
#include <QtCore/QTemporaryDir>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QNativeGestureEvent>
#include <QtGui/QPointingDevice>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QMenu>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "Controls/TqKitActivityIndicator.h"
#include "Controls/TqKitButton.h"
#include "Controls/TqKitLabel.h"
#include "Platform/TqClock.h"
#include "UI/ImageViewer/TqImageViewWindowController.h"
#include "UI/ImageViewer/TqImageViewerFakes.h"
#include "UI/ImageViewer/TqImageViewerGeometry.h"
#include "UI/ImageViewer/TqImageViewerPercentView.h"
#include "UI/NSUIControl/TqResizableWindow.h"
#include "UI/NSUIControl/TqToastGeneralView.h"
#include "uisupport/TqUiPointer.h"
#include "uisupport/TqUiTestLoop.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;
namespace viewer = tq::imageviewer;

namespace {

// Reads the bytes unchanged, without newline translation. A file that does not exist reads as an
// empty string, so a test can poll for a copy before it has been made.
std::string viewerFileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

QString viewerShot(const QString& name) {
    return tqUiScreenshotPath(QStringLiteral("imageviewer"), name);
}

}  // namespace

// The fake is shared between the fixture and the controller, so what a test sets in services_
// takes effect on the viewer it already holds.
class TqImageViewWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = folder_.path().toStdString();
        fs::create_directories(dir_ / "downloads");
        services_ = std::make_shared<TqFakeImageViewerServices>();
        services_->downloadDir = (dir_ / "downloads").string() + "/";
        viewer_ = std::make_unique<TqImageViewWindowController>(services_);
    }
    // The controller goes while the fake and the folder still exist, and the drain then runs what
    // it left queued, so nothing of one test reaches the next.
    void TearDown() override {
        viewer_->viewerWindow()->close();
        viewer_.reset();
        tqUiDrain();
    }

    TqImageViewWindowController& viewer() { return *viewer_; }
    QWidget* window() { return viewer_->viewerWindow(); }

    // The format is given apart from the name, so a caller that wants a JPEG passes both a ".jpg"
    // name and "JPEG". Writes into the test's folder and returns the path, ready for local() or
    // for a download's answer.
    std::string writePicture(const std::string& name, QSize size,
                             const QColor& color = QColor(52, 115, 214),
                             const char* format = "PNG") {
        return tqviewertest::write(
            dir_ / name, tqviewertest::encoded(tqviewertest::picture(size, color), format));
    }
    // Without a resource id there is nothing to download, so the path has to name a readable file.
    static TqModelAttachmentFile local(const std::string& path) {
        return TqModelAttachmentFile(path, std::nullopt, "image/png");
    }
    // The name carries the size after a comma, as in "图片.png,1 KB", and is no path on disk: the
    // picture can come only from a download.
    static TqModelAttachmentFile remote(const std::string& resId,
                                        const std::string& name = "图片.png,1 KB") {
        return TqModelAttachmentFile(name, resId, "image/png");
    }
    // Runs the loop until a picture is displayed (and its decodes settled).
    bool shown() {
        // The answer is taken before the drain, so a timeout is still reported as false after the
        // leftover events have run.
        const bool displayed = tqUiRunUntil([&] { return !viewer_->currentImageURL().empty(); });
        tqUiDrain();
        return displayed;
    }
    // The full image stays null while a large picture is held only in its reduced form.
    bool wholeHeld() {
        return tqUiRunUntil([&] { return !viewer_->imageView()->fullImage().isNull(); });
    }
    // Ends the fades and scalings that run, as their last frame would.
    void finishAnimations() {
        // Setting a forward animation to its total duration stops it and emits finished, so what
        // hangs on its end runs within this loop. Stopped ones are skipped, since setting their
        // time would write their end value again. One that deletes itself on stopping does so by
        // deleteLater, which keeps the list valid until the drain.
        for (auto* animation : viewer_->findChildren<QPropertyAnimation*>()) {
            if (animation->state() == QAbstractAnimation::Running) {
                animation->setCurrentTime(animation->totalDuration());
            }
        }
        tqUiDrain();
    }
    // Sent straight to the viewport, so the test does not depend on which widget or window has the
    // keyboard focus.
    void sendKey(int key) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(viewer_->imageView()->viewport(), &press);
        tqUiDrain();
    }
    void shoot(const QString& name) {
        tqUiDrain();
        window()->grab().save(viewerShot(name));
    }
    // An empty string stands for no toast at all, which the save test uses as the expected value
    // when a copy went where it was asked.
    QString toastText() {
        auto* toast = viewer_->contentView()->findChild<TqToastGeneralView*>();
        return toast != nullptr ? toast->text() : QString();
    }
    // The drain lets timers that came due deliver their work through the loop before the caller
    // checks it.
    static void advance(TqScopedVirtualClock& clock, std::chrono::milliseconds by) {
        clock->advance(by);
        tqUiDrain();
    }

    // Declared first and so destroyed last: the files outlive the fake and the controller that may
    // still refer to them.
    QTemporaryDir folder_;
    fs::path dir_;
    std::shared_ptr<TqFakeImageViewerServices> services_;
    std::unique_ptr<TqImageViewWindowController> viewer_;
};

TEST_F(TqImageViewWindowTest, AnIndexOutsideTheListDoesNothingAtAll) {
    const std::vector<TqModelAttachmentFile> one = {remote("r1")};
    // The three calls try one past the end, one before the start, and 0 in an empty list, where
    // even the first index is out of range.
    viewer().viewBigImages(one, 1, "李娜");
    viewer().viewBigImages(one, -1, "李娜");
    viewer().viewBigImages({}, 0, "李娜");
    tqUiDrain();
    EXPECT_FALSE(window()->isVisible());
    EXPECT_TRUE(services_->downloads.empty());
    EXPECT_EQ(services_->decodes, 0);
    // -1 is the index before anything has been opened; a refused call must leave it so.
    EXPECT_EQ(viewer().currentIndex(), -1);
}

TEST_F(TqImageViewWindowTest, APictureSizesTheWindowFitsWithoutEnlargingAndTitlesItsSize) {
    struct Case {
        const char* shot;
        QSize picture;
    };
    for (const Case& c : std::vector<Case>{{"small-picture-floor", {100, 80}},
                                           {"picture-as-large-as-it-is", {640, 480}},
                                           {"large-picture-fitted", {2400, 1800}}}) {
        const std::string path = writePicture(std::string(c.shot) + ".png", c.picture);
        viewer().viewBigImages({local(path)}, 0, "李娜");
        ASSERT_TRUE(shown()) << c.shot;
        // The expected frame is computed from the screen the viewer is on, so the test holds
        // whatever the size of the rig's display.
        const QRect frame = viewer::suitableWindowFrame(c.picture, viewer().windowScreenRect());
        EXPECT_EQ(window()->size(), frame.size()) << c.shot;
        EXPECT_EQ(viewer().picNameLabel()->text(),
                  QStringLiteral("李娜 %1*%2").arg(c.picture.width()).arg(c.picture.height()));
        // The percentage is worked out again from the picture and the frame. The fit is asked for
        // without enlarging, so the 100 by 80 picture stays at 100% even in a window larger than
        // itself.
        TqImageZoom zoom;
        zoom.setImageSize(c.picture);
        const int percent = TqImageZoom::percentOf(zoom.fitFactor(frame.size(), false));
        EXPECT_EQ(viewer().imageView()->getCurrentZoomPercent(), percent) << c.shot;
        EXPECT_LE(percent, 100);
        // The automatic fit tells only the tool bar.
        EXPECT_EQ(viewer().toolBar()->scaleText(), QStringLiteral("%1%").arg(percent));
        EXPECT_TRUE(viewer().centerPercentView()->isHidden());
        EXPECT_TRUE(viewer().isShowCenterPercent());
        EXPECT_TRUE(viewer().isNeedToFit());
        EXPECT_FALSE(viewer().isFirstShowInWindow());
        EXPECT_TRUE(viewer().toolBar()->isFunctionEnable());
        EXPECT_EQ(services_->accessed.back(), "+" + path);
        EXPECT_TRUE(viewer().currentResId().empty());
        shoot(QString::fromLatin1(c.shot));
    }
    // The large one is decoded whole after its first paint, for zooming in.
    ASSERT_TRUE(wholeHeld());
    // The whole decode is kept beside the reduced picture, not in its place: what is shown stays
    // narrower than 2400 until a zoom needs more.
    EXPECT_EQ(viewer().imageView()->fullImage().size(), QSize(2400, 1800));
    EXPECT_LT(viewer().imageView()->shownImage().width(), 2400);
}

TEST_F(TqImageViewWindowTest, AResourceIsDownloadedByItsIdCutAtTheUnderscoreWithItsProgress) {
    viewer().viewBigImages({remote("res42_300"), remote("plain")}, 0, "李娜");
    // One request for a list of two: the neighbour is not fetched ahead, but when it is paged to
    // further down.
    ASSERT_EQ(services_->downloads.size(), 1U);
    EXPECT_EQ(services_->downloads[0].resId, "res42");
    EXPECT_EQ(viewer().currentResId(), "res42");
    // isVisibleTo asks whether the widget would show if the window did, so the check does not hang
    // on the window's own state.
    EXPECT_TRUE(viewer().indicator()->isVisibleTo(window()));
    EXPECT_EQ(viewer().progressText()->text(), QStringLiteral("0%"));
    EXPECT_FALSE(viewer().toolBar()->isFunctionEnable());
    services_->downloads[0].progress(42.7);
    // The fraction is cut off, not rounded: 42.7 reads 42%, not 43%.
    EXPECT_EQ(viewer().progressText()->text(), QStringLiteral("42%"));
    EXPECT_TRUE(viewer().indicator()->isAnimating());
    shoot(QStringLiteral("progress"));

    const std::string path = writePicture("downloaded.png", {320, 240});
    // A status of 0 with a path is a success; the failure test answers with a negative status and
    // no path.
    services_->downloads[0].done(0, path);
    ASSERT_TRUE(shown());
    EXPECT_EQ(viewer().currentImageURL(), path);
    EXPECT_FALSE(viewer().indicator()->isVisibleTo(window()));
    EXPECT_FALSE(viewer().progressText()->isVisibleTo(window()));
    // An id without "_" is used whole.
    viewer().onRightClick();
    ASSERT_EQ(services_->downloads.size(), 2U);
    EXPECT_EQ(services_->downloads[1].resId, "plain");
}

TEST_F(TqImageViewWindowTest, ProgressAndAnswersOfAnEarlierPictureAreDropped) {
    viewer().viewBigImages({remote("a"), remote("b")}, 0, "李娜");
    viewer().onRightClick();
    ASSERT_EQ(services_->downloads.size(), 2U);
    // The first download was not cancelled in the fake, so its callbacks can still be called after
    // paging on. They must be told apart from those of the current picture.
    services_->downloads[0].progress(50);
    EXPECT_EQ(viewer().progressText()->text(), QStringLiteral("0%"));
    services_->downloads[0].done(0, writePicture("a.png", {300, 200}));
    tqUiDrain();
    // The late file is dropped before it is decoded, not merely before it is displayed.
    EXPECT_EQ(services_->decodes, 0);
    EXPECT_TRUE(viewer().currentImageURL().empty());

    // A decode asked for a picture no longer current is dropped too.
    services_->holdDecodes = true;
    const std::string b = writePicture("b.png", {300, 200});
    services_->downloads[1].done(0, b);
    ASSERT_EQ(services_->held.size(), 1U);
    // Paging back while b's decode is held makes b the stale one, so its answer must not be
    // displayed under a's index.
    viewer().onLeftClick();
    services_->answerDecode(0);
    EXPECT_TRUE(viewer().currentImageURL().empty());
    EXPECT_EQ(viewer().currentResId(), "a");
}

TEST_F(TqImageViewWindowTest, AFailedDownloadOffersTheRetryWhichAsksAgain) {
    viewer().viewBigImages({remote("broken")}, 0, "李娜");
    services_->downloads[0].done(-13, std::nullopt);
    EXPECT_TRUE(viewer().errorOther()->isVisibleTo(window()));
    EXPECT_TRUE(viewer().errorRetry()->isVisibleTo(window()));
    EXPECT_EQ(viewer().errorOther()->text(), QStringLiteral("加载失败，点击"));
    EXPECT_EQ(viewer().errorRetry()->text(), QStringLiteral("重试"));
    EXPECT_FALSE(viewer().indicator()->isVisibleTo(window()));
    EXPECT_FALSE(viewer().toolBar()->isFunctionEnable());
    // Side by side: the link starts where the text ends, at its top.
    EXPECT_EQ(viewer().errorRetry()->x(), viewer().errorOther()->geometry().right() + 1);
    EXPECT_EQ(viewer().errorRetry()->y(), viewer().errorOther()->y());
    EXPECT_EQ(viewer().errorRetry()->height(), 19);
    shoot(QStringLiteral("error"));

    // The control event is what a left click on the link ends in, so the retry runs without a
    // pointer having to hit it.
    viewer().errorRetry()->sendActionsForControlEvents(kTqKitEventLeftClick);
    ASSERT_EQ(services_->downloads.size(), 2U);
    EXPECT_EQ(services_->downloads[1].resId, "broken");
    EXPECT_FALSE(viewer().errorOther()->isVisibleTo(window()));
    EXPECT_TRUE(viewer().indicator()->isVisibleTo(window()));
}

TEST_F(TqImageViewWindowTest, ALocalFileIsPreferredAndWinsOverADownloadUnderWay) {
    const std::string path = writePicture("here.png", {300, 200});
    // Has both a readable file and an id; the file is to be used and "r2" never asked for.
    TqModelAttachmentFile both(path, std::string("r2"), "image/png");
    viewer().viewBigImages({remote("far"), both}, 0, "李娜");
    ASSERT_EQ(services_->downloads.size(), 1U);
    viewer().onRightClick();
    EXPECT_EQ(services_->downloads.size(), 1U);
    ASSERT_TRUE(shown());
    EXPECT_EQ(viewer().currentImageURL(), path);
    // Empty although the attachment has an id: the current id names a download under way, and this
    // picture needs none.
    EXPECT_TRUE(viewer().currentResId().empty());
    // Counted after shown() has drained the loop, so any later rise can come only from the
    // abandoned download.
    const int decodes = services_->decodes;
    services_->downloads[0].progress(80);
    services_->downloads[0].done(0, writePicture("far.png", {300, 200}));
    tqUiDrain();
    EXPECT_EQ(services_->decodes, decodes);
    EXPECT_EQ(viewer().currentImageURL(), path);
    // The progress of 80 must not bring the indicator back over a picture that is already
    // displayed.
    EXPECT_FALSE(viewer().indicator()->isVisibleTo(window()));
}

TEST_F(TqImageViewWindowTest, ACorruptOrVastFileShowsTheErrorAndAGifItsFirstFrame) {
    const std::string corrupt = tqviewertest::write(dir_ / "corrupt.png", "not a picture");
    // What matters is the size the header declares: 60000 by 60000 is 3.6 billion pixels, over 14
    // GB at four bytes each. The BMP's 8000 by 8000 would take 256 million bytes.
    const std::string vast =
        tqviewertest::write(dir_ / "vast.png", tqviewertest::vastPngHeader(60000, 60000));
    const std::string large =
        tqviewertest::write(dir_ / "large.bmp", tqviewertest::hugeBmpHeader(8000, 8000));
    const std::string gif = tqviewertest::write(dir_ / "moving.gif", tqviewertest::twoFrameGif());
    for (const std::string& path : {corrupt, vast, large}) {
        viewer().viewBigImages({local(path)}, 0, "李娜");
        // The wait is for the error text, since a failed picture leaves currentImageURL() empty
        // and shown() would run out its time.
        ASSERT_TRUE(tqUiRunUntil([&] { return viewer().errorOther()->isVisibleTo(window()); }))
            << path;
        EXPECT_FALSE(viewer().scrollView()->isVisibleTo(window()));
        EXPECT_FALSE(viewer().toolBar()->isFunctionEnable());
        EXPECT_TRUE(viewer().currentImageURL().empty());
        // A failure ends the first showing too, just as a displayed picture does.
        EXPECT_FALSE(viewer().isFirstShowInWindow());
    }
    viewer().viewBigImages({local(gif)}, 0, "李娜");
    ASSERT_TRUE(shown());
    EXPECT_EQ(QColor(viewer().imageView()->shownImage().pixel(0, 0)), QColor(Qt::red));
}

TEST_F(TqImageViewWindowTest, KeysCloseAndPageWithinTheList) {
    const std::string a = writePicture("a.png", {200, 150});
    const std::string b = writePicture("b.png", {200, 150}, Qt::darkRed);
    const std::string c = writePicture("c.png", {200, 150}, Qt::darkGreen);

    // One picture: no arrow, the keys change nothing.
    viewer().viewBigImages({local(a)}, 0, "李娜");
    ASSERT_TRUE(shown());
    for (const int key : {Qt::Key_Left, Qt::Key_Right}) {
        sendKey(key);
        EXPECT_EQ(viewer().currentIndex(), 0);
    }
    EXPECT_FALSE(viewer().isLeftViewShow());
    EXPECT_FALSE(viewer().isRightViewShow());
    EXPECT_TRUE(viewer().leftView()->isHidden());
    EXPECT_TRUE(viewer().rightView()->isHidden());

    // Three: both ends hold.
    viewer().viewBigImages({local(a), local(b), local(c)}, 0, "李娜");
    ASSERT_TRUE(shown());
    std::vector<int> indexes;
    // Starting at 0, Left holds at 0, two Rights lead to 1 and 2, the third holds at 2, and Left
    // returns to 1. There is no wrapping round at either end.
    for (const int key :
         {Qt::Key_Left, Qt::Key_Right, Qt::Key_Right, Qt::Key_Right, Qt::Key_Left}) {
        sendKey(key);
        indexes.push_back(viewer().currentIndex());
    }
    EXPECT_EQ(indexes, (std::vector<int>{0, 1, 2, 2, 1}));
    EXPECT_TRUE(viewer().isLeftViewShow());
    EXPECT_TRUE(viewer().isRightViewShow());
    // The index moves with the key press, but the picture comes with its decode, so its path is
    // checked after a wait.
    ASSERT_TRUE(shown());
    EXPECT_EQ(viewer().currentImageURL(), b);

    // Escape closes, except in full screen; Space always does.
    sendKey(Qt::Key_Escape);
    EXPECT_FALSE(window()->isVisible());
    viewer().viewBigImages({local(a)}, 0, "李娜");
    window()->showFullScreen();
    tqUiDrain();
    // Has to hold before Escape is sent: in a normal window the key would close the viewer, and
    // the next check would say nothing about full screen.
    ASSERT_TRUE(viewer().isFullScreen());
    sendKey(Qt::Key_Escape);
    EXPECT_TRUE(window()->isVisible());
    sendKey(Qt::Key_Space);
    EXPECT_FALSE(window()->isVisible());
}

TEST_F(TqImageViewWindowTest, EveryFifthMagnifyEventZoomsByFourTimesItsMagnification) {
    viewer().viewBigImages({local(writePicture("small.png", {200, 150}))}, 0, "李娜");
    ASSERT_TRUE(shown());
    // The figures below are worked out from a start at 100%.
    ASSERT_EQ(viewer().imageView()->getCurrentZoomPercent(), 100);
    QWidget* target = viewer().imageView()->viewport();
    const QPointF at(50, 50);
    const auto pinch = [&](double magnification) {
        // The magnification travels as the gesture's value, with two fingers reported.
        QNativeGestureEvent gesture(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(),
                                    2, at, at, target->mapToGlobal(at), magnification, QPointF());
        QCoreApplication::sendEvent(target, &gesture);
    };
    for (int i = 0; i < 4; ++i) {
        pinch(0.25);
    }
    // Four events are counted but leave the zoom alone; they are not applied late either, as the
    // fifth one's result shows.
    EXPECT_EQ(viewer().imageView()->getCurrentZoomPercent(), 100);
    EXPECT_EQ(viewer().magnifyCount(), 4);
    pinch(0.25);
    // The fifth event multiplies the zoom by 1 + 4 × 0.25 = 2, which takes 100% to 200%, and the
    // count starts over.
    EXPECT_EQ(viewer().imageView()->getCurrentZoomPercent(), 200);
    EXPECT_EQ(viewer().magnifyCount(), 0);

    // Ctrl with the wheel: a notch is a magnification of 0.1.
    for (int i = 0; i < 5; ++i) {
        // An angle delta of 120 is one notch of an ordinary wheel. Five of these go through the
        // same count as the pinches, which stands at 0 here.
        QWheelEvent wheel(at, target->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::ControlModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(target, &wheel);
    }
    // The factor is 1 + 4 × 0.1 = 1.4 on the 200% reached above, hence 280. Adding 40 points
    // instead would give 240.
    EXPECT_EQ(viewer().imageView()->getCurrentZoomPercent(), 280);
}

TEST_F(TqImageViewWindowTest, TheMenuOpensOnlyOverADisplayedPictureOutsideTheBandAndArrows) {
    const std::string a = writePicture("a.png", {640, 480});
    const std::string b = writePicture("b.png", {640, 480}, Qt::darkRed);
    const std::string c = writePicture("c.png", {640, 480}, Qt::darkGreen);
    viewer().viewBigImages({local(a), local(b), local(c)}, 1, "李娜");
    ASSERT_TRUE(shown());
    // The arrows appear once the pointer moves over the window. Without this the click on the left
    // arrow would land on a hidden view and prove nothing.
    viewer().refreshTrackingArea();
    viewer().mouseMoved(viewer().contentView()->rect().center());
    ASSERT_FALSE(viewer().leftView()->isHidden());
    const QPoint middle = viewer().contentView()->rect().center();
    const auto rightClickAt = [&](QPoint point) {
        viewer().rightMouseDown(point, viewer().contentView()->mapToGlobal(point));
        tqUiDrain();
        QMenu* menu = viewer().contextMenu();
        // Noted before the menu is closed below. The menu object may remain from an earlier click,
        // so having one does not mean that this click opened it; in that case the result is an
        // empty list, whatever entries it holds.
        const bool opened = menu != nullptr && menu->isVisible();
        QStringList titles;
        if (menu != nullptr) {
            for (QAction* action : menu->actions()) {
                titles << action->text();
            }
            menu->close();
            tqUiDrain();
        }
        return opened ? titles : QStringList();
    };
    EXPECT_TRUE(rightClickAt({middle.x(), 20}).isEmpty()) << "in the title band";
    EXPECT_TRUE(rightClickAt(viewer().leftView()->geometry().center()).isEmpty())
        << "on the left arrow";
    EXPECT_EQ(
        rightClickAt(middle),
        (QStringList{QStringLiteral("复制"), QStringLiteral("另存为..."), QStringLiteral("转发")}));
    // A right press through the window's own input opens it too.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(middle),
                      viewer().contentView()->mapToGlobal(QPointF(middle)), Qt::RightButton,
                      Qt::RightButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewer().imageView()->viewport(), &press);
    ASSERT_NE(viewer().contextMenu(), nullptr);
    viewer().contextMenu()->close();
    tqUiDrain();

    // Forward hands the shown attachment over the viewer window.
    viewer().onMenuItemForward();
    ASSERT_EQ(services_->forwards.size(), 1U);
    // The list was opened at index 1, so b is the attachment shown.
    EXPECT_EQ(services_->forwards[0].first.fileName, b);
    EXPECT_EQ(services_->forwards[0].second, window());

    // While a picture downloads there is no menu, and nothing to forward.
    viewer().viewBigImages({remote("far")}, 0, "李娜");
    EXPECT_TRUE(rightClickAt(middle).isEmpty());
    viewer().onMenuItemForward();
    EXPECT_EQ(services_->forwards.size(), 1U);
}

TEST_F(TqImageViewWindowTest, SaveAsProposesTheNameAndCopiesTheDisplayedFile) {
    // The file on disk is named differently from the attachment, so a proposal of "合影.jpg" can
    // come only from the attachment's name, with its size cut off at the comma.
    const std::string path = writePicture("合影原图.jpg", {400, 300}, Qt::darkCyan, "JPEG");
    TqModelAttachmentFile picture(std::string("合影,2 MB"), std::string("r7"), "image/jpeg");
    viewer().viewBigImages({picture}, 0, "李娜");
    services_->downloads[0].done(0, path);
    ASSERT_TRUE(shown());
    // The copies are compared with the file's own bytes: saving must not encode the picture again.
    const std::string bytes = viewerFileText(path);
    fs::create_directories(dir_ / "chosen");

    struct Case {
        const char* what;
        fs::path chosen;
        std::vector<fs::path> refused;
        fs::path written;
        QString toast;
    };
    const fs::path chosen = dir_ / "chosen" / "合影.jpg";
    const fs::path inDownloads = dir_ / "downloads" / "合影.jpg";
    // The cases run in order and build on each other's files. In the third the chosen place is
    // refused, so "合影(1).jpg" is written beside it and the toast tells where. In the fourth that
    // name is taken, "合影(2).jpg" is refused, and the copy falls back to the download folder. The
    // first two go where asked and show no toast.
    for (const Case& c : std::vector<Case>{
             {"a new file", chosen, {}, chosen, QString()},
             {"a file replaced", chosen, {}, chosen, QString()},
             {"a free name beside it",
              chosen,
              {chosen},
              dir_ / "chosen" / "合影(1).jpg",
              QStringLiteral("已保存到") +
                  QString::fromStdString((dir_ / "chosen" / "合影(1).jpg").string())},
             {"the download folder",
              chosen,
              {chosen, dir_ / "chosen" / "合影(2).jpg"},
              inDownloads,
              QStringLiteral("已保存到") + QString::fromStdString(inDownloads.string())},
         }) {
        // The previous case left the right bytes at this path; other content is put there so that
        // finding them again proves a replacement.
        if (std::string(c.what) == "a file replaced") {
            tqviewertest::write(chosen, "an older file");
        }
        for (const fs::path& refused : c.refused) {
            services_->refuse(refused);
        }
        viewer().toolBar()->downLoad()->sendActionsForControlEvents(kTqKitEventLeftClick);
        // Pointer tracking is off while the save sheet is open and comes back with its answer, so
        // the bars do not react to the pointer behind the sheet.
        EXPECT_FALSE(viewer().hasTrackingArea()) << c.what;
        ASSERT_EQ(services_->sheetNames.back(), "合影.jpg") << c.what;
        services_->answerSheet(c.chosen.string());
        EXPECT_TRUE(viewer().hasTrackingArea()) << c.what;
        EXPECT_TRUE(viewer().toolBar()->isHidden());
        EXPECT_TRUE(viewer().titleBarBurBg()->isHidden());
        ASSERT_TRUE(tqUiRunUntil([&] { return viewerFileText(c.written) == bytes; })) << c.what;
        // The toast follows the copy's end on the main loop.
        EXPECT_TRUE(tqUiRunUntil([&] { return toastText() == c.toast; }))
            << c.what << ": " << toastText().toStdString();
        // A toast left over would be found by the next case in place of its own, or where none is
        // expected, so it is deleted at once.
        if (auto* toast = viewer().contentView()->findChild<TqToastGeneralView*>()) {
            delete toast;
        }
    }
    // Every place refused: the failure is told.
    services_->refuse(inDownloads);
    // The fake still refuses the places named in the cases above, so with both names in the
    // download folder refused as well, no candidate is left.
    services_->refuse(dir_ / "downloads" / "合影(1).jpg");
    viewer().onMenuItemSave();
    services_->answerSheet(chosen.string());
    EXPECT_TRUE(tqUiRunUntil([&] { return toastText() == QStringLiteral("保存失败"); }))
        << toastText().toStdString();
    shoot(QStringLiteral("save-failed-toast"));
}

TEST_F(TqImageViewWindowTest, NothingIsSavedWithoutADisplayedPictureOrAfterACancel) {
    viewer().viewBigImages({remote("far", "远方,1 KB")}, 0, "李娜");
    viewer().onToolBarButtonClick(TqImageViewerToolBar::kCodeDownload, true);
    ASSERT_EQ(services_->sheetNames.size(), 1U);
    // The name is proposed although nothing is displayed yet: "远方,1 KB" loses its size and gains
    // an extension, so the tool bar's save opens the sheet even during a download.
    EXPECT_EQ(services_->sheetNames[0], "远方.png");
    // A place is chosen, but there is no displayed file to copy, so the answer has no effect.
    services_->answerSheet((dir_ / "nothing.png").string());
    viewer().onMenuItemSave();  // the menu's save needs a picture
    EXPECT_EQ(services_->sheetNames.size(), 1U);

    services_->downloads[0].done(0, writePicture("far.png", {300, 200}));
    ASSERT_TRUE(shown());
    viewer().onMenuItemSave();
    // No path means the sheet was cancelled. Tracking must resume here too, or the bars would stay
    // dead after a cancel.
    services_->answerSheet(std::nullopt);
    EXPECT_TRUE(viewer().hasTrackingArea());
    tqUiDrain();
    // Covers both attempts: the one with no picture and the one that was cancelled.
    EXPECT_TRUE(services_->copiesMade().empty());
    EXPECT_FALSE(fs::exists(dir_ / "nothing.png"));
}

TEST_F(TqImageViewWindowTest, CopyPutsTheWholePictureOnTheClipboard) {
    // Emptied first, so that the size read below cannot come from an earlier copy.
    QGuiApplication::clipboard()->clear();
    viewer().viewBigImages({local(writePicture("small.png", {300, 200}, Qt::darkRed))}, 0, "李娜");
    ASSERT_TRUE(shown());
    viewer().onMenuItemCopy();
    // No drain in between: a picture already held whole is on the clipboard when the call returns.
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), QSize(300, 200));

    // A large picture: the copy waits for its whole decode.
    QGuiApplication::clipboard()->clear();
    services_->holdDecodes = true;
    viewer().viewBigImages({local(writePicture("large.png", {2400, 1800}))}, 0, "李娜");
    services_->answerDecode(0);
    ASSERT_FALSE(viewer().currentImageURL().empty());
    // Displaying the reduced picture has at once asked for the whole one. Answered decodes keep
    // their place in the list, so that one is number 1.
    ASSERT_EQ(services_->held.size(), 2U);
    viewer().onMenuItemCopy();
    // The reduced picture is not offered in the meantime: pasting it would silently give a smaller
    // image than 2400 by 1800.
    EXPECT_TRUE(QGuiApplication::clipboard()->image().isNull());
    services_->answerDecode(1);
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), QSize(2400, 1800));
}

TEST_F(TqImageViewWindowTest, TheBarsHideASecondAfterThePointerRestsOutsideTheirBands) {
    // Installed before the picture is opened, so that the timers started from here on run on it
    // and no real time has to pass.
    TqScopedVirtualClock clock;
    const std::string a = writePicture("a.png", {640, 480});
    // The same file three times, opened in the middle, gives a neighbour on both sides and so both
    // arrows.
    viewer().viewBigImages({local(a), local(a), local(a)}, 1, "李娜");
    ASSERT_TRUE(shown());
    EXPECT_TRUE(viewer().toolBar()->isHidden()) << "a picture's window opens without bars";
    const QSize size = viewer().contentView()->size();
    // The middle of the window lies outside both bands, so this move shows the bars and also
    // starts their second.
    viewer().mouseMoved({size.width() / 2, size.height() / 2});
    EXPECT_FALSE(viewer().toolBar()->isHidden());
    EXPECT_FALSE(viewer().titleBarBurBg()->isHidden());
    EXPECT_FALSE(viewer().leftView()->isHidden());
    EXPECT_FALSE(viewer().rightView()->isHidden());
    shoot(QStringLiteral("fitted-with-bars"));
    // 999 ms and then 1 ms more put the checks right on either side of the 1000 ms limit.
    advance(clock, 999ms);
    EXPECT_FALSE(viewer().toolBar()->isHidden());
    advance(clock, 1ms);
    EXPECT_TRUE(viewer().toolBar()->isHidden());
    EXPECT_TRUE(viewer().titleBarBurBg()->isHidden());
    EXPECT_TRUE(static_cast<TqResizableWindow*>(window())->closeButton()->isHidden());

    // In either band they stay.
    for (const QPoint point :
         {QPoint(size.width() / 2, 49), QPoint(size.width() / 2, size.height() - 60)}) {
        // One point lies 49 below the top, the other 60 above the bottom edge; twice the delay
        // passes at each without hiding anything.
        viewer().mouseMoved(point);
        advance(clock, 2s);
        EXPECT_FALSE(viewer().toolBar()->isHidden()) << point.y();
    }

    // Leaving: the arrows fade, the bars go a second later.
    viewer().mouseExited();
    // Ends the fades without moving the virtual clock, which is why the arrows are gone while the
    // bars still have their second to run.
    finishAnimations();
    EXPECT_TRUE(viewer().leftView()->isHidden());
    EXPECT_TRUE(viewer().rightView()->isHidden());
    EXPECT_FALSE(viewer().toolBar()->isHidden());
    advance(clock, 1s);
    EXPECT_TRUE(viewer().toolBar()->isHidden());

    // In full screen the window's buttons stay when the bars go.
    window()->showFullScreen();
    tqUiDrain();
    viewer().mouseMoved({size.width() / 2, size.height() / 2});
    advance(clock, 1s);
    EXPECT_TRUE(viewer().titleBarBurBg()->isHidden());
    // The title bar's background goes but the close button stays, unlike in the normal window
    // above, where both were hidden together.
    EXPECT_FALSE(static_cast<TqResizableWindow*>(window())->closeButton()->isHidden());
    window()->showNormal();
    tqUiDrain();
}

TEST_F(TqImageViewWindowTest, ZoomChangesShareOneOverlayThatEndsASecondAfterTheLast) {
    TqScopedVirtualClock clock;
    viewer().viewBigImages({local(writePicture("a.png", {640, 480}))}, 0, "李娜");
    ASSERT_TRUE(shown());
    EXPECT_TRUE(viewer().centerPercentView()->isHidden()) << "the automatic fit shows none";
    viewer().onToolBarButtonClick(TqImageViewerToolBar::kCodeEnlarge, true);
    EXPECT_FALSE(viewer().isNeedToFit());
    // Brings the fade-in and the scaling to their end, so that the overlay is checked at its final
    // size and place.
    finishAnimations();
    EXPECT_FALSE(viewer().centerPercentView()->isHidden());
    EXPECT_EQ(viewer().centerPercentView()->text(), QStringLiteral("125%"));
    EXPECT_EQ(viewer().centerPercentView()->size(), QSize(140, 64));
    EXPECT_EQ(viewer().centerPercentView()->geometry().center(),
              viewer().contentView()->rect().center());
    shoot(QStringLiteral("percent-overlay"));
    advance(clock, 500ms);
    viewer().onToolBarButtonClick(TqImageViewerToolBar::kCodeEnlarge, true);
    // Each step adds 25 points, so 125 becomes 150; multiplying by 1.25 again would give 156.
    EXPECT_EQ(viewer().centerPercentView()->text(), QStringLiteral("150%"));
    EXPECT_EQ(viewer().toolBar()->scaleText(), QStringLiteral("150%"));
    // 1499 ms after the first change but 999 after the second: the overlay is still up, so the
    // second change restarted its time.
    advance(clock, 999ms);
    finishAnimations();
    EXPECT_FALSE(viewer().centerPercentView()->isHidden());
    advance(clock, 1ms);
    // The overlay fades out once its time is over and counts as hidden only after that fade has
    // ended.
    finishAnimations();
    EXPECT_TRUE(viewer().centerPercentView()->isHidden());
    EXPECT_FALSE(viewer().isPercentTimerRunning());

    // The fit and actual size of the tool bar's last button.
    viewer().onToolBarButtonClick(TqImageViewerToolBar::kCodeFunction, true);
    // The button's flag picks the action: true goes to actual size and gives up fitting, false
    // fits again and keeps doing so on later resizes.
    EXPECT_EQ(viewer().imageView()->getCurrentZoomPercent(), 100);
    EXPECT_FALSE(viewer().isNeedToFit());
    viewer().onToolBarButtonClick(TqImageViewerToolBar::kCodeFunction, false);
    EXPECT_TRUE(viewer().isNeedToFit());
    const TqIKImageView* view = viewer().imageView();
    // One pixel of tolerance for rounding the scaled picture to whole pixels.
    EXPECT_NEAR(view->pictureRect().width(), viewer().contentView()->width(), 1);

    // A resize refits, enlarging, and shows the percentage.
    finishAnimations();
    advance(clock, 2s);
    finishAnimations();
    // The overlay of the button presses has to be gone first, or its presence after the resize
    // would prove nothing.
    ASSERT_TRUE(viewer().centerPercentView()->isHidden());
    // Adding 200 by 150 keeps the picture's 4:3 shape, so there is room to grow in both
    // directions.
    window()->resize(window()->width() + 200, window()->height() + 150);
    tqUiDrain();
    EXPECT_FALSE(viewer().centerPercentView()->isHidden());
    EXPECT_EQ(viewer().centerPercentView()->text(),
              QStringLiteral("%1%").arg(view->getCurrentZoomPercent()));
    // Above 100, which the first fit of a newly opened picture does not exceed: a refit on
    // resizing may enlarge.
    EXPECT_GT(view->getCurrentZoomPercent(), 100);
}
