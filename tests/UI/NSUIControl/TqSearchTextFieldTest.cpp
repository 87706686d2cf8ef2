/*
 * Drives the search box inside a real, active window and compares the exact order of its reports
 * to a recording delegate. Typing, pasting and setting the text pass through the box's cleaning,
 * and the tests read the result back from the box and from the journal. Each way of ending an edit
 * (clear button, Esc, click elsewhere, Tab) has its own sequence of reports. The remaining tests
 * cover the watch on Ctrl+F and Esc, which depends on the box being shown and its window being
 * active, and the layout on resizing. Events are drained before most checks because focus changes
 * arrive through the event loop.
 */
#include <gtest/gtest.h>

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLineEdit>

#include <memory>
#include <string>
#include <vector>

#include "UI/NSUIControl/TqSearchInnerTextField.h"
#include "UI/NSUIControl/TqSearchTextField.h"
#include "UI/NSUIControl/TqSearchTextFieldDelegate.h"
#include "uisupport/TqUiPointer.h"
#include "uisupport/TqUiTestLoop.h"

namespace {

// Every report of the box, in order: "focus", "text <text>", "blur",
// "enter", "resign".
class RecordingSearchDelegate final : public TqSearchTextFieldDelegate {
public:
    void searchFieldTextChange(const QString& text) override {
        // The prefix keeps its space even for an empty text, so an emptied box is recorded as
        // "text " and not as "text".
        journal.push_back("text " + text.toStdString());
    }
    void searchFieldFocus() override { journal.push_back("focus"); }
    void searchFieldBlur() override { journal.push_back("blur"); }
    void searchFieldDidEnter() override { journal.push_back("enter"); }
    void searchFieldDidResign() override { journal.push_back("resign"); }

    // Hands over the journal and leaves it empty, so the next expectation sees only what was
    // reported since.
    std::vector<std::string> take() { return std::exchange(journal, {}); }

    std::vector<std::string> journal;
};

// Hears only what it must.
class TextOnlySearchDelegate final : public TqSearchTextFieldDelegate {
public:
    // The class can be created with this single override, so the other reports must have bodies in
    // the base class.
    void searchFieldTextChange(const QString& text) override { texts.push_back(text); }
    std::vector<QString> texts;
};

// Activation is only a request to the window system, so the loop runs until it is granted; the
// result tells whether it was.
bool activate(QWidget& window) {
    window.activateWindow();
    return tqUiRunUntil([&] { return window.isActiveWindow(); });
}

// A window with the box at the top and another field under it.
class TqSearchTextFieldTest : public ::testing::Test {
protected:
    // The order matters: the window must be active before focus can settle, and the focus is
    // parked in the other field before the delegate is set. Otherwise a first focus of the box
    // could stand in the journal before a test begins.
    void SetUp() override {
        window_.resize(340, 90);
        window_.setAutoFillBackground(true);
        QPalette palette = window_.palette();
        palette.setColor(QPalette::Window, Qt::white);
        window_.setPalette(palette);
        box_ = new TqSearchTextField(&window_);
        box_->setGeometry(10, 10, 306, 24);
        other_ = new QLineEdit(&window_);
        other_->setGeometry(10, 50, 306, 24);
        ASSERT_TRUE(tqUiShowWindow(window_));
        ASSERT_TRUE(activate(window_));
        other_->setFocus(Qt::OtherFocusReason);
        tqUiDrain();
        // Heard from here on (the box may have had the window's first
        // focus).
        box_->setDelegate(&delegate_);
    }

    TqSearchInnerTextField* inner() const { return box_->textField(); }
    void focusBox() {
        inner()->setFocus(Qt::MouseFocusReason);
        tqUiDrain();
    }
    void shoot(const QString& name) {
        // Pending focus changes and repaints are handled before the picture is taken. The grabbed
        // strip ends at y 44, so it holds the box but not the other field at y 50.
        tqUiDrain();
        window_.grab(QRect(0, 0, 326, 44)).save(tqUiScreenshotPath(QStringLiteral("search"), name));
    }

    QWidget window_;
    // Both fields are children of window_, which deletes them; the pointers here own nothing.
    TqSearchTextField* box_ = nullptr;
    QLineEdit* other_ = nullptr;
    RecordingSearchDelegate delegate_;
};

TEST_F(TqSearchTextFieldTest, TypingAndPastingAreCleanedAndReportedAfterTheFocus) {
    shoot(QStringLiteral("search-empty"));
    focusBox();
    EXPECT_TRUE(box_->isActive());
    EXPECT_TRUE(box_->isFocus());
    EXPECT_EQ(delegate_.take(), (std::vector<std::string>{"focus"}));
    shoot(QStringLiteral("search-focused"));

    // The keys arrive one by one and the text is cleaned as it grows: leading spaces never stay,
    // and the second space after "a" folds into the first. Only the last report is compared, not
    // how many came before it.
    QTest::keyClicks(inner(), QStringLiteral("  a  b"));
    EXPECT_EQ(box_->stringValue(), QStringLiteral("a b"));
    ASSERT_FALSE(delegate_.journal.empty());
    EXPECT_EQ(delegate_.journal.back(), "text a b");
    delegate_.take();

    // A paste of 150 characters at a limit of 100 keeps the first 100.
    box_->setStringMaxLength(100);
    // Emptying the inner field from code gives no report: the journal below holds the paste alone.
    inner()->clear();
    QGuiApplication::clipboard()->setText(QString(150, QLatin1Char('x')));
    inner()->paste();
    EXPECT_EQ(box_->stringValue(), QString(100, QLatin1Char('x')));
    EXPECT_EQ(delegate_.take(), (std::vector<std::string>{"text " + std::string(100, 'x')}));

    // A line feed pasted into the middle goes; the caret stays after what
    // was pasted.
    box_->setStringMaxLength(0);
    inner()->setText(QStringLiteral("ab"));
    // The raw text after the paste is "a\n xb" with the caret at 4. The line feed and the space
    // fold into one space, which leaves "a xb" and moves the caret to 3, still after the pasted x.
    inner()->setCursorPosition(1);
    QGuiApplication::clipboard()->setText(QStringLiteral("\n x"));
    inner()->paste();
    EXPECT_EQ(box_->stringValue(), QStringLiteral("a xb"));
    EXPECT_EQ(inner()->cursorPosition(), 3);
    EXPECT_TRUE(inner()->cancelButton()->isVisible());
    shoot(QStringLiteral("search-text"));
}

TEST_F(TqSearchTextFieldTest, SetStringValueOfAnInactiveBoxReportsTheFocusFirst) {
    // The leading space and the trailing line feed are cleaned away before the text is stored and
    // reported.
    box_->setStringValue(QStringLiteral(" 张三\n"));
    EXPECT_EQ(box_->stringValue(), QStringLiteral("张三"));
    EXPECT_EQ(delegate_.take(), (std::vector<std::string>{"focus", "text 张三"}));
    // The first call has made the box active, so no second "focus" comes, although the keyboard
    // focus is still in the other field.
    box_->setStringValue(QStringLiteral("李四"));
    EXPECT_EQ(delegate_.take(), (std::vector<std::string>{"text 李四"}));
    EXPECT_FALSE(box_->isFocus()) << "setting the text gives no focus";
}

TEST_F(TqSearchTextFieldTest, TheClearButtonAndEscapeWhileEditedEmptyTheBoxAndEndEditing) {
    struct Case {
        const char* what;
        bool escape;
    };
    for (const Case c : {Case{"the clear button", false}, Case{"Esc", true}}) {
        SCOPED_TRACE(c.what);
        focusBox();
        QTest::keyClicks(inner(), QStringLiteral("ab"));
        // Drops the focus and typing reports, so only the ending of the edit is compared below.
        delegate_.take();
        if (c.escape) {
            QTest::keyClick(inner(), Qt::Key_Escape);
        } else {
            TqUiPointer mouse(&window_);
            QWidget* clear = inner()->cancelButton();
            // The button has to be showing, as it does while the box holds text, or the click
            // would prove nothing.
            ASSERT_TRUE(clear->isVisible());
            mouse.click(clear, clear->rect().center());
        }
        tqUiDrain();
        EXPECT_EQ(box_->stringValue(), QString());
        EXPECT_FALSE(box_->isActive());
        EXPECT_FALSE(box_->isFocus());
        // The clear action ended the editing (a blur), then reports the
        // empty text once.
        EXPECT_EQ(delegate_.take(), (std::vector<std::string>{"resign", "blur", "text "}));
    }
}

TEST_F(TqSearchTextFieldTest, EscapeOutsideTheBoxAndCtrlFInAnotherWindowPassOn) {
    // Not being edited: Esc reaches the window's other field.
    EXPECT_EQ(tqUiKeysReaching(other_, {Qt::Key_Escape}), (std::vector<int>{Qt::Key_Escape}));
    EXPECT_TRUE(delegate_.journal.empty());

    // Ctrl+F in the box's window focuses the box and is consumed.
    QTest::keyClick(other_, Qt::Key_F, Qt::ControlModifier);
    // The key was sent to the other field, so the focus can only have come through the box's watch
    // on its window.
    tqUiDrain();
    EXPECT_TRUE(box_->isFirstResponder());
    EXPECT_EQ(delegate_.take(), (std::vector<std::string>{"focus"}));

    // Another window of the application keeps its Ctrl+F.
    QWidget second;
    second.resize(200, 60);
    auto* field = new QLineEdit(&second);
    ASSERT_TRUE(tqUiShowWindow(second));
    // Only one window is active at a time, so this also takes the activity away from the box's
    // window.
    ASSERT_TRUE(activate(second));
    field->setFocus();
    int reached = 0;
    QObject::connect(field, &QLineEdit::textChanged, [&] { ++reached; });
    struct Recorder final : QObject {
        int finds = 0;
        // Returning false lets the key travel on to the field; the filter only counts it.
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::KeyPress &&
                static_cast<QKeyEvent*>(event)->matches(QKeySequence::Find)) {
                ++finds;
            }
            return false;
        }
    } recorder;
    field->installEventFilter(&recorder);
    QTest::keyClick(field, Qt::Key_F, Qt::ControlModifier);
    field->removeEventFilter(&recorder);
    EXPECT_EQ(recorder.finds, 1);
    EXPECT_FALSE(box_->isWatchingKeys()) << "the watch ends with its window's activity";
}

TEST_F(TqSearchTextFieldTest, AClickElsewhereBlursTabDoesNotReturnAndEnterReport) {
    // An empty box losing the focus to a click reports the empty text, then
    // the blur.
    focusBox();
    delegate_.take();
    other_->setFocus(Qt::MouseFocusReason);
    tqUiDrain();
    // Here the empty text comes before the blur; after the clear button or Esc it comes after it.
    EXPECT_EQ(delegate_.take(), (std::vector<std::string>{"resign", "text ", "blur"}));
    EXPECT_FALSE(box_->isActive());

    // With text: the blur alone, the text kept.
    focusBox();
    QTest::keyClicks(inner(), QStringLiteral("x"));
    delegate_.take();
    other_->setFocus(Qt::MouseFocusReason);
    tqUiDrain();
    // No "text " entry this time, because the box still holds "x".
    EXPECT_EQ(delegate_.take(), (std::vector<std::string>{"resign", "blur"}));
    EXPECT_EQ(box_->stringValue(), QStringLiteral("x"));

    // Tab out: no blur.
    focusBox();
    delegate_.take();
    QTest::keyClick(inner(), Qt::Key_Tab);
    tqUiDrain();
    EXPECT_FALSE(box_->isFocus());
    // The inner field has lost the focus, yet the delegate hears no "blur", unlike after a click
    // elsewhere.
    EXPECT_EQ(delegate_.take(), (std::vector<std::string>{"resign"}));

    // Return and keypad Enter report on release.
    focusBox();
    delegate_.take();
    QTest::keyPress(inner(), Qt::Key_Return);
    EXPECT_TRUE(delegate_.journal.empty()) << "nothing on the press";
    QTest::keyRelease(inner(), Qt::Key_Return);
    // keyClick is a press and a release, so it adds exactly one "enter" to the one from the Return
    // key above.
    QTest::keyClick(inner(), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(delegate_.take(), (std::vector<std::string>{"enter", "enter"}));
}

TEST_F(TqSearchTextFieldTest, ADelegateWithOnlyTheTextChangeHearsOnlyTextChanges) {
    TextOnlySearchDelegate textOnly;
    box_->setDelegate(&textOnly);
    focusBox();
    QTest::keyClicks(inner(), QStringLiteral("ab"));
    QTest::keyClick(inner(), Qt::Key_Return);
    other_->setFocus(Qt::MouseFocusReason);
    tqUiDrain();
    // The box is no longer being edited and still holds "ab". Leaving it reported no text, so the
    // empty string in the list comes from this call.
    box_->cancelButtonClick();
    EXPECT_EQ(textOnly.texts,
              (std::vector<QString>{QStringLiteral("a"), QStringLiteral("ab"), QString()}));
}

TEST_F(TqSearchTextFieldTest, ABoxGoneWhileItsWindowLivesIsNeverReachedByTheWatch) {
    // The watch runs while the box is merely visible in an active window; it needs no focus in the
    // box.
    EXPECT_TRUE(box_->isWatchingKeys());
    box_->hide();
    EXPECT_FALSE(box_->isWatchingKeys());
    box_->show();
    EXPECT_TRUE(box_->isWatchingKeys());
    // Deleting a child takes it out of its parent's list, so window_ will not delete it again. The
    // pointer is cleared because the fixture lives on.
    delete box_;
    box_ = nullptr;
    // Ctrl+F and Esc in the window reach its field as any key does.
    EXPECT_EQ(tqUiKeysReaching(other_, {Qt::Key_Escape}), (std::vector<int>{Qt::Key_Escape}));
    QTest::keyClick(other_, Qt::Key_F, Qt::ControlModifier);
    // With the box gone nothing moves the focus on Ctrl+F.
    EXPECT_TRUE(other_->hasFocus());
}

TEST_F(TqSearchTextFieldTest, TheBoxFollowsItsParentsWidth) {
    // The window grows from 340 to 440, and the box takes over the whole 100: 306 becomes 406. Its
    // height stays 24.
    window_.resize(440, 90);
    tqUiDrain();
    EXPECT_EQ(box_->width(), 406);
    EXPECT_EQ(inner()->width(), 406);
    EXPECT_EQ(inner()->height(), TqSearchInnerTextField::kFittingHeight);
    EXPECT_EQ(inner()->y(), 1);
}

}  // namespace
