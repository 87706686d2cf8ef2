/*
 * Drives the add-contact window through its real widgets and checks what the fields accept, when
 * sending is possible, and how each answer ends or keeps the window. Typed keys and clicks go into
 * the widgets, a send lands in the fake's `invites` queue, and `answer` runs the callback stored
 * there with a chosen code. The delayed close is then reached by moving the virtual clock with
 * `advance`, so no test waits for it in real time. The helpers drain the UI loop after each input,
 * before anything is checked.
 */
#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

#include <chrono>
#include <memory>
#include <string>

#include "Controls/TqKitButton.h"
#include "Platform/TqClock.h"
#include "UI/Contacts/TqAddNewContactWindowController.h"
#include "UI/Contacts/TqContactsFakes.h"
#include "UI/NSUIControl/TqResizableWindow.h"
#include "UI/NSUIControl/TqToastGeneralView.h"
#include "uisupport/TqUiPointer.h"
#include "uisupport/TqUiTestLoop.h"

namespace {

// The add-contact window over the recording fake, on a virtual clock.
class TqAddNewContactWindowTest : public ::testing::Test {
protected:
    // The organisation is set before the window opens. A widget has no window handle until its
    // native window exists, so null is ruled out first. If the window is never exposed, the fatal
    // assertion here makes gtest skip the test body.
    void SetUp() override {
        window_.setSvrOrg(contacts_test::organisation());
        window_.viewAddNewContact();
        ASSERT_TRUE(tqUiRunUntil([&] {
            return window_.window()->windowHandle() != nullptr &&
                   window_.window()->windowHandle()->isExposed();
        }));
        tqUiDrain();
    }
    void TearDown() override { window_.window()->close(); }

    // Typing as a user does, into the field.
    static void type(QLineEdit* field, const QString& text) {
        field->setFocus();
        // Key by key, each carrying its character (Chinese ones too).
        for (const QChar c : text) {
            // The field inserts the event's text, not its key code, so a digit and a character
            // such as 李 take the same path. Text is added to what the field already holds, and an
            // empty string sends no key at all.
            QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
        tqUiDrain();
    }
    // Neither field is cleared first, so a test that fills twice has to reopen the window in
    // between.
    void fill(const QString& mobile, const QString& name) {
        type(window_.lblPhone(), mobile);
        type(window_.lblName(), name);
    }
    // No toast and a toast without text both come back as an empty string.
    QString toastText() const {
        auto* toast = window_.window()->findChild<TqToastGeneralView*>();
        return toast != nullptr ? toast->text() : QString();
    }
    void answer(std::int32_t code, const std::string& desc = {}) {
        // A failure here leaves only this helper; the calling test runs on.
        ASSERT_FALSE(services_->invites.empty());
        // The request leaves the queue before its callback runs, so a callback that sends again
        // finds the queue already settled.
        auto ask = std::move(services_->invites.front());
        services_->invites.pop_front();
        ask.cb(code, desc);
        tqUiDrain();
    }
    void advance(std::chrono::milliseconds by) {
        clock_->advance(by);
        tqUiDrain();
    }
    void shoot(const QString& name) {
        tqUiDrain();
        window_.window()->grab().save(tqUiScreenshotPath(QStringLiteral("contacts"), name));
    }

    // Members are built in this order and destroyed in reverse: the clock is there before the
    // window and outlives it, and `services_` must exist before `window_` is built from it.
    TqScopedVirtualClock clock_;
    std::shared_ptr<TqFakeContactsServices> services_ = std::make_shared<TqFakeContactsServices>();
    TqAddNewContactWindowController window_{services_};
};

TEST_F(TqAddNewContactWindowTest, TheWindowShowsOnlyItsCloseButtonUnderATallTitleBar) {
    TqResizableWindow* window = window_.resizableWindow();
    EXPECT_EQ(window->size(), QSize(360, 300));
    EXPECT_EQ(window->titleBarHeight(), 48);
    EXPECT_EQ(window->trafficLightButtonsLeftMargin(), 14);
    EXPECT_TRUE(window->closeButton()->isVisible());
    EXPECT_FALSE(window->miniaturizeButton()->isVisible());
    EXPECT_FALSE(window->zoomButton()->isVisible());
    EXPECT_EQ(window->closeButton()->x(), 14);
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(window_.lblPhone()->hasFocus());
    EXPECT_FALSE(window_.btnAddContact()->isEnabled());
    // Centred again at the next opening, wherever it was moved.
    const QPoint centred = window->pos();
    // The shift makes the position differ from the centred one, so the check below can pass only
    // if reopening moves the window back.
    window->move(centred + QPoint(40, 30));
    window_.viewAddNewContact();
    EXPECT_EQ(window->pos(), centred);
    fill(QStringLiteral("13900000009"), QStringLiteral("李娜"));
    type(window_.lblDescribe(), QStringLiteral("我是张伟"));
    shoot(QStringLiteral("add-contact-window"));
}

TEST_F(TqAddNewContactWindowTest, TheMobileNumberTakesElevenDigitsOnly) {
    QLineEdit* mobile = window_.lblPhone();
    type(mobile, QStringLiteral("139000000091"));
    EXPECT_EQ(mobile->text(), QStringLiteral("13900000009")) << "a twelfth digit";
    mobile->clear();
    type(mobile, QStringLiteral("139"));
    // insert() hands over the whole string as one edit, as a paste does. 139 and 12a4 make only
    // seven characters, so the letter and not the length causes the refusal, and the leading 12 is
    // not kept either.
    mobile->insert(QStringLiteral("12a4"));
    EXPECT_EQ(mobile->text(), QStringLiteral("139")) << "a pasted letter is refused";
    type(mobile, QStringLiteral("x"));
    EXPECT_EQ(mobile->text(), QStringLiteral("139"));
}

TEST_F(TqAddNewContactWindowTest, SendNeedsElevenDigitsAndAName) {
    struct Case {
        const char* mobile;
        const char* name;
        bool enabled;
    };
    // Ten digits fail even with a name, and eleven fail without one; only the last row meets both
    // conditions.
    const Case cases[] = {{"1390000000", "李娜", false},
                          {"1390000000", "", false},
                          {"13900000009", "", false},
                          {"13900000009", "李娜", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mobile + std::string("/") + c.name);
        // Reopening empties the fields; without it each row's text would be added to the previous
        // row's.
        window_.viewAddNewContact();
        fill(QString::fromUtf8(c.mobile), QString::fromUtf8(c.name));
        EXPECT_EQ(window_.btnAddContact()->isEnabled(), c.enabled);
    }
    // Deleting a digit disables it again.
    QTest::keyClick(window_.lblPhone(), Qt::Key_Backspace);
    // The last row left eleven digits and a name, so after one backspace ten digits remain and
    // only the number can be the cause.
    EXPECT_FALSE(window_.btnAddContact()->isEnabled());
}

TEST_F(TqAddNewContactWindowTest, NameAndMessageAreCutToFifty) {
    // setText bypasses the keyboard, so this shows the limit also holds for text set from code: of
    // 51 characters 50 stay.
    window_.lblName()->setText(QString(51, QChar(u'名')));
    window_.lblDescribe()->setText(QString(51, QChar(u'言')));
    EXPECT_EQ(window_.lblName()->text(), QString(50, QChar(u'名')));
    EXPECT_EQ(window_.lblDescribe()->text(), QString(50, QChar(u'言')));
}

TEST_F(TqAddNewContactWindowTest, SendGoesOnceAndASuccessClosesTheWindowLater) {
    fill(QStringLiteral("13900000009"), QStringLiteral("李娜"));
    type(window_.lblDescribe(), QStringLiteral("你好"));
    TqUiPointer pointer(window_.window());
    pointer.click(window_.btnAddContact(), window_.btnAddContact()->rect().center());
    ASSERT_EQ(services_->invites.size(), 1u);
    // This refers into the queue, so it must not be read once `answer` has removed the entry.
    const auto& ask = services_->invites.front();
    EXPECT_EQ(ask.mobile, "13900000009");
    EXPECT_EQ(ask.name, "李娜");
    EXPECT_EQ(ask.message, "你好");
    EXPECT_EQ(ask.domain, contacts_test::kDomain);
    EXPECT_FALSE(window_.btnAddContact()->isEnabled()) << "until the answer";
    // The handler is called directly because a disabled button ignores clicks; it has to refuse a
    // second send by itself while the first is unanswered.
    window_.btnAddContactClicked();
    EXPECT_EQ(services_->invites.size(), 1u);

    answer(0);
    EXPECT_EQ(toastText(),
              QStringLiteral("联系人邀请已经发送，等待对方验证中，可在新联系人中查看"));
    auto* toast = window_.window()->findChild<TqToastGeneralView*>();
    ASSERT_NE(toast, nullptr);
    // The same 48 as the title bar's height, so the toast starts right below the bar.
    EXPECT_EQ(toast->y(), 48);
    shoot(QStringLiteral("add-contact-sent"));
    // The close is due 300 ms after the answer: at 299 the window still shows, and one more
    // millisecond hides it.
    advance(std::chrono::milliseconds(299));
    EXPECT_TRUE(window_.window()->isVisible());
    advance(std::chrono::milliseconds(1));
    EXPECT_FALSE(window_.window()->isVisible());
}

TEST_F(TqAddNewContactWindowTest, WhichAnswersCloseTheWindow) {
    struct Case {
        std::int32_t code;
        const char* desc;
        const char* toast;
        bool closes;
    };
    // The code decides whether the window closes, the description what the toast says. 1103 and
    // -13 both come without a description and show the general failure text, yet only 1103 closes.
    const Case cases[] = {
        {1101, "已经是联系人", "已经是联系人", true},
        {1103, "", "联系人邀请发送失败", true},
        {1104, "已邀请", "已邀请", true},
        {110, "不能邀请自己", "不能邀请自己", false},
        {-13, "", "联系人邀请发送失败", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        window_.viewAddNewContact();
        tqUiDrain();
        fill(QStringLiteral("13900000009"), QStringLiteral("李娜"));
        window_.btnAddContactClicked();
        answer(c.code, c.desc);
        EXPECT_EQ(toastText(), QString::fromUtf8(c.toast));
        // Read before the clock moves, so it shows that the answer itself scheduled the close.
        EXPECT_EQ(window_.isCloseScheduled(), c.closes);
        advance(std::chrono::milliseconds(300));
        EXPECT_EQ(window_.window()->isVisible(), !c.closes);
        if (!c.closes) {
            EXPECT_EQ(window_.lblPhone()->text(), QStringLiteral("13900000009"))
                << "kept to correct and send again";
            EXPECT_TRUE(window_.btnAddContact()->isEnabled());
        }
    }
}

TEST_F(TqAddNewContactWindowTest, ReopeningAfterAFailureShowsEmptyFieldsAndNoToast) {
    fill(QStringLiteral("13900000009"), QStringLiteral("李娜"));
    type(window_.lblDescribe(), QStringLiteral("你好"));
    window_.btnAddContactClicked();
    answer(110, "不能邀请自己");
    // Makes sure there is a toast to lose; otherwise the empty text after reopening would prove
    // nothing.
    ASSERT_FALSE(toastText().isEmpty());
    window_.viewAddNewContact();
    tqUiDrain();
    EXPECT_TRUE(toastText().isEmpty());
    EXPECT_TRUE(window_.lblPhone()->text().isEmpty());
    EXPECT_TRUE(window_.lblName()->text().isEmpty());
    EXPECT_TRUE(window_.lblDescribe()->text().isEmpty());
    EXPECT_FALSE(window_.btnAddContact()->isEnabled());
    EXPECT_TRUE(window_.lblPhone()->hasFocus());

    // An answer to the earlier opening shows nothing and closes nothing.
    fill(QStringLiteral("13900000009"), QStringLiteral("李娜"));
    window_.btnAddContactClicked();
    // The request is still open when the window is shown again. Its answer is a success, which in
    // its own opening would show a toast and schedule the close.
    window_.viewAddNewContact();
    answer(0);
    EXPECT_TRUE(toastText().isEmpty());
    EXPECT_FALSE(window_.isCloseScheduled());
}

}  // namespace
