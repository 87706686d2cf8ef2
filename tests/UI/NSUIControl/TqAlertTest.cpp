/*
 * Checks how alerts are answered, on which thread and with what modality they show, and how a
 * loading indicator is placed in a view. Where an alert blocks its caller in an event loop, an
 * Answerer made beforehand polls from that loop, finds the alert among the top-level windows and
 * clicks a button or sends Esc. Sheets return at once, so their test clicks by itself. Answers
 * arrive as numbers in a block, 1000 for the first button and 1001 for the second. The search
 * covers the whole application, so an alert must be gone before the next one is looked for.
 */
#include <gtest/gtest.h>

#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QPushButton>

#include <atomic>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "UI/NSUIControl/TqAlert.h"
#include "UI/NSUIControl/TqKitScreenshot.h"
#include "UI/NSUIControl/TqViewIndicatorController.h"
#include "uisupport/TqUiTestLoop.h"

namespace {

// Returns the first visible alert, or null. Qt promises no order for the top-level widgets, so the
// result is definite only while one alert is showing. A sheet is found too, since a dialog with a
// parent is still a window.
TqAlert* shownAlert() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* alert = qobject_cast<TqAlert*>(widget); alert != nullptr && alert->isVisible()) {
            return alert;
        }
    }
    return nullptr;
}

// Compares the whole title and returns null if none matches, so callers pass the exact title of a
// button the alert has.
QAbstractButton* buttonTitled(TqAlert& alert, const QString& title) {
    for (QAbstractButton* button : alert.buttons()) {
        if (button->text() == title) {
            return button;
        }
    }
    return nullptr;
}

// Answers the next alert that shows, with the button of that title or Esc,
// from the event loop the alert runs.
class Answerer : public QObject {
public:
    // An empty title stands for Esc. Create the object before the call that shows the alert,
    // because a modal call does not return until something has answered it.
    explicit Answerer(QString title) : title_(std::move(title)) {
        // The timer belongs to the thread that creates it, here the main thread, and also fires in
        // the nested loop of a modal alert.
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { tryAnswer(); });
        timer_.start();
    }
    TqAlert* answered = nullptr;
    QThread* shownOn = nullptr;

private:
    // Does nothing until an alert is visible, then answers exactly one. A later alert needs a new
    // Answerer.
    void tryAnswer() {
        TqAlert* alert = shownAlert();
        if (alert == nullptr || answered != nullptr) {
            return;
        }
        // Noted, and the timer stopped, before the answer is given, because the answer may end the
        // alert and its loop.
        answered = alert;
        shownOn = alert->thread();
        timer_.stop();
        if (title_.isEmpty()) {
            // sendEvent() delivers straight to the alert, so Esc works without keyboard focus. It
            // does not take ownership, so the event can live on the stack.
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(alert, &escape);
        } else {
            buttonTitled(*alert, title_)->click();
        }
    }

    QString title_;
    QTimer timer_;
};

TEST(TqAlertTest, AConfirmationAnswers1000ForOkAnd1001ForCancel) {
    // The empty title is the Esc case, which has to give the same 1001 as a click on Cancel.
    const std::vector<std::pair<QString, int>> cases = {
        {QStringLiteral("确定"), 1000}, {QStringLiteral("取消"), 1001}, {QString(), 1001}};
    for (const auto& [title, expected] : cases) {
        Answerer answerer(title);
        std::optional<int> response;
        TqAlert::confirmInfoRunModal(QStringLiteral("删除"), QStringLiteral("确定删除吗？"),
                                     [&](int value) { response = value; });
        // On the main thread the call returns only after the block ran.
        ASSERT_TRUE(response.has_value()) << title.toStdString();
        EXPECT_EQ(*response, expected) << (title.isEmpty() ? "Esc" : title.toStdString());
    }
}

TEST(TqAlertTest, AnEmptyMessageShowsTheApplicationsName) {
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Tuqora"));
    auto alert = TqAlert::alertInfoWithMessage(QString(), QString());
    EXPECT_EQ(alert->text(), "Tuqora");
    EXPECT_EQ(alert->informativeText(), "");
    EXPECT_EQ(alert->icon(), QMessageBox::Information);
    auto titled = TqAlert::alertInfoWithMessage(QStringLiteral("提示"), QStringLiteral("内容"));
    EXPECT_EQ(titled->text(), "提示");
    EXPECT_EQ(titled->informativeText(), "内容");

    titled->addOKButton();
    titled->addCancelButton();
    titled->show();
    tqUiDrain();
    tqSaveScreenshot(*titled, "uikit", "alert-confirmation");
}

TEST(TqAlertTest, CalledFromAWorkerItReturnsAtOnceAndShowsOnTheMainThread) {
    Answerer answerer(QStringLiteral("确定"));
    std::atomic<bool> returned{false};
    std::atomic<int> response{0};
    std::atomic<bool> blockOnMain{false};
    std::thread worker([&] {
        TqAlert::confirmInfoRunModal(QStringLiteral("提示"), QString(), [&](int value) {
            // Set before the response: the main test waits for a response other than 0 and may
            // read this flag as soon as it sees one.
            blockOnMain = QThread::currentThread() == QCoreApplication::instance()->thread();
            response = value;
        });
        returned = true;
    });
    // While the main thread waits here it handles no events, so the alert cannot show yet. A call
    // that waited for its answer would never let the worker finish. That is why the response is
    // still 0 below and changes only once the loop runs.
    worker.join();
    EXPECT_TRUE(returned);
    EXPECT_EQ(response, 0);
    ASSERT_TRUE(tqUiRunUntil([&] { return response != 0; }));
    EXPECT_EQ(response, 1000);
    EXPECT_TRUE(blockOnMain);
    EXPECT_EQ(answerer.shownOn, QCoreApplication::instance()->thread());
}

TEST(TqAlertTest, ASheetIsModalToItsWindowAndWithoutOneToTheApplication) {
    QWidget window;
    window.resize(400, 300);
    window.show();
    std::optional<int> response;
    // Returns with the sheet showing and no answer yet, so the test can look at it and click
    // without an Answerer.
    TqAlert::confirmInfoSheetModal(QStringLiteral("提示"), QString(), &window,
                                   [&](int value) { response = value; });
    TqAlert* sheet = shownAlert();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_EQ(sheet->parentWidget(), &window);
    EXPECT_FALSE(response.has_value());
    buttonTitled(*sheet, QStringLiteral("取消"))->click();
    EXPECT_EQ(response, 1001);
    tqUiDrain();
    // Deferred deletions are sent explicitly, as handling ordinary events need not run them. The
    // old sheet is then gone before shownAlert() searches again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // No window is active here: the "sheet" is modal to the application.
    response.reset();
    TqAlert::confirmInfoSheetModal(QStringLiteral("提示"), QString(),
                                   [&](int value) { response = value; });
    TqAlert* modal = shownAlert();
    ASSERT_NE(modal, nullptr);
    EXPECT_EQ(modal->windowModality(), Qt::ApplicationModal);
    buttonTitled(*modal, QStringLiteral("确定"))->click();
    EXPECT_EQ(response, 1000);
    tqUiDrain();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(shownAlert(), nullptr);
}

TEST(TqAlertTest, AddedButtonsAnswerInTheirOrder) {
    auto alert = TqAlert::alertInfoWithMessage(QStringLiteral("重连"), QString());
    alert->addButtonWithTitle(QStringLiteral("重连"));
    alert->addButtonWithTitle(QStringLiteral("退出"));
    // Adding order decides the number, whatever the title says: the first button gives 1000, the
    // second 1001.
    EXPECT_EQ(alert->responseOf(buttonTitled(*alert, QStringLiteral("重连"))), 1000);
    EXPECT_EQ(alert->responseOf(buttonTitled(*alert, QStringLiteral("退出"))), 1001);
}

// An alert ended without a click (another window ended the session, or the
// application quit) answers as cancelled, never as its first button.
TEST(TqAlertTest, AnAlertClosedWithoutAClickAnswersAsCancelled) {
    // With no titles, the case gets the standard OK button and, if withCancel is set, Cancel.
    // Otherwise it gets just the titled buttons.
    struct Case {
        const char* name;
        std::vector<QString> titles;
        bool withCancel;
        int expected;
    };
    // Confirmation and update prompt both have two buttons but differ: only the confirmation's
    // second one is a real Cancel, so only there does closing count as kSecondButton.
    const std::vector<Case> cases = {
        {"confirmation", {}, true, TqAlert::kSecondButton},
        {"information", {}, false, TqAlert::kCancelled},
        {"update prompt",
         {QStringLiteral("立即更新"), QStringLiteral("以后提醒")},
         false,
         TqAlert::kCancelled},
        {"forced update", {QStringLiteral("立即更新")}, false, TqAlert::kCancelled},
    };
    for (const Case& c : cases) {
        auto alert = TqAlert::alertInfoWithMessage(QStringLiteral("提示"), QString());
        if (c.titles.empty()) {
            alert->addOKButton();
            if (c.withCancel) {
                alert->addCancelButton();
            }
        }
        for (const QString& title : c.titles) {
            alert->addButtonWithTitle(title);
        }
        // A null button stands for no click at all. The same answer must then come out of a real
        // modal run below.
        EXPECT_EQ(alert->responseOf(nullptr), c.expected) << c.name;
        // Queued before runModal() blocks, so it fires inside the alert's own loop and ends it
        // with no button clicked. With the alert as context, the call is dropped if the alert is
        // destroyed first.
        QTimer::singleShot(0, alert.get(), [&alert] { alert->done(0); });
        EXPECT_EQ(alert->runModal(), c.expected) << c.name;
    }
}

TEST(TqAlertTest, OneLoadingIndicatorAtATimeCentredInTheFirstView) {
    QWidget window;
    window.resize(300, 200);
    // A fixed white background keeps the saved picture independent of the desktop's palette.
    QPalette white = window.palette();
    white.setColor(QPalette::Window, Qt::white);
    window.setPalette(white);
    window.setAutoFillBackground(true);
    auto* first = new QWidget(&window);
    first->setGeometry(0, 0, 300, 120);
    auto* second = new QWidget(&window);
    second->setGeometry(0, 120, 300, 80);
    window.show();

    // Declared after the window, so it is destroyed while the views it worked on still exist.
    TqViewIndicatorController controller;
    controller.stopLoadingIndicator();  // none: nothing happens
    EXPECT_EQ(controller.progressIndicator(), nullptr);
    controller.startLoadingIndicator(first);
    TqBusyIndicator* indicator = controller.progressIndicator();
    ASSERT_NE(indicator, nullptr);
    // A start while one is running changes nothing: the same indicator stays in the first view and
    // the second gets none.
    controller.startLoadingIndicator(second);
    EXPECT_EQ(controller.progressIndicator(), indicator);
    EXPECT_EQ(first->findChildren<TqBusyIndicator*>().size(), 1);
    EXPECT_TRUE(second->findChildren<TqBusyIndicator*>().empty());
    EXPECT_TRUE(indicator->isVisible());
    EXPECT_TRUE(indicator->isAnimating());
    // Centred, also after the view resized.
    EXPECT_EQ(indicator->geometry().center(), first->rect().center());
    // The view is 300 by 120, centre (149, 59), and becomes 200 by 100, centre (99, 49). Nothing
    // calls the controller in between, so the indicator has to follow the resize by itself.
    first->resize(200, 100);
    EXPECT_EQ(indicator->geometry().center(), first->rect().center());
    tqSaveScreenshot(window, "uikit", "loading-indicator");

    controller.stopLoadingIndicator();
    // Checked without running the event loop, so stopping must remove the indicator from the view
    // at once.
    EXPECT_EQ(controller.progressIndicator(), nullptr);
    EXPECT_TRUE(first->findChildren<TqBusyIndicator*>().empty());
    // After a stop the controller can be used again, and this time the second view gets the
    // indicator.
    controller.startLoadingIndicator(second);
    EXPECT_EQ(second->findChildren<TqBusyIndicator*>().size(), 1);
}

}  // namespace
