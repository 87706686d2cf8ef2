/*
 * Exercises the @ member picker in two layers: the mention rules as plain functions over strings,
 * and the picker driven by real key and mouse events. In the second layer a text edit reports each
 * change to the picker, which asks the fake group services for members and puts the answer in a
 * popup under the caret. The tests then read the popup, the edit's text and the fake's record of
 * searches. Keys go to the edit even while the list is open. The fake answers searches at once,
 * except in the test of late answers, which runs the stored callbacks by hand.
 */
#include <gtest/gtest.h>

#include <QtGui/QPainter>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTextEdit>
#include <QtWidgets/QVBoxLayout>

#include "Controls/TqKitLabelView.h"
#include "UI/Conversation/TqAtMemberPicker.h"
#include "UI/Conversation/TqAtMention.h"
#include "UI/Conversation/TqConversationFakes.h"
#include "UI/Conversation/TqGroupAtCellView.h"
#include "UI/Conversation/TqGroupChatFakes.h"
#include "UI/Main/TqMainWindowFakes.h"
#include "UI/NSUIControl/TqImages.h"
#include "uisupport/TqUiPointer.h"
#include "uisupport/TqUiTestLoop.h"

namespace {

namespace at = tq::atMention;

TEST(AtMentionRulesTest, TheMentionIsTheLastAtBeforeTheCaret) {
    struct Case {
        QString text;
        int caret;
        std::optional<at::Mention> mention;
    };
    // A mention is the index of the @ and the text from there to the caret. In "@a @b" caret 5
    // finds the @ at 3 and caret 2 the one at 0, while caret 0 has no @ before it. A blank does
    // not end a mention at this level: "@zh " still gives the keyword "zh ", and the list closes
    // later because that search finds nobody.
    const std::vector<Case> cases = {
        {"", 0, std::nullopt},
        {"@", 0, std::nullopt},
        {"@", 1, at::Mention{0, ""}},
        {"abc", 3, std::nullopt},
        {"hi @zh", 6, at::Mention{3, "zh"}},
        {"hi @zh tail", 6, at::Mention{3, "zh"}},
        {"@a @b", 5, at::Mention{3, "b"}},
        {"@a @b", 2, at::Mention{0, "a"}},
        {"mail li@na.com", 14, at::Mention{7, "na.com"}},
        {"@zh ", 4, at::Mention{0, "zh "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString() + " @" + std::to_string(c.caret));
        EXPECT_EQ(at::mentionBeforeCaret(c.text, c.caret), c.mention);
    }
}

TEST(AtMentionRulesTest, AChoiceReplacesTheKeywordAndKeepsWhatFollows) {
    // An insertion is the start and end of the replaced range, the new text and the caret after
    // it. Here 3 to 6 covers "@zh", and the caret lands at 3 + 4 = 7, behind the added blank, so "
    // tail" keeps its own blank too.
    EXPECT_EQ(at::insertionFor("hi @zh tail", 6, "张三"), (at::Insertion{3, 6, "@张三 ", 7}));
    EXPECT_EQ(at::insertionFor("@", 1, at::kAllMembersName),
              (at::Insertion{0, 1, "@全体成员 ", 6}));
    // Without a mention before the caret there is nothing to replace, so the result is empty. In
    // the second call the @ stands behind caret 0.
    EXPECT_FALSE(at::insertionFor("no mention", 10, "x"));
    EXPECT_FALSE(at::insertionFor("@x", 0, "x"));
}

TEST(AtMentionRulesTest, RowsAndHeights) {
    const std::vector<TqModelGroupMember> found = {tqMember("u1", "张三")};
    // An empty keyword puts the all-members row ahead of the people found. That row has no user
    // id, which tells it from a member who happens to bear the same name.
    const auto bare = at::rowsFor(found, "");
    ASSERT_EQ(bare.size(), 2u);
    EXPECT_EQ(bare[0].name, "全体成员");
    EXPECT_FALSE(bare[0].userUniId);
    EXPECT_EQ(bare[1].userUniId, "u1");
    EXPECT_EQ(at::rowsFor(found, "zh").size(), 1u);
    // A row is 36 high and the list stops growing at six rows: 2 * 36 = 72, 6 * 36 = 216, and 7 or
    // 40 rows still give 216.
    for (const auto& [rows, height] :
         std::vector<std::pair<int, int>>{{1, 36}, {2, 72}, {6, 216}, {7, 216}, {40, 216}}) {
        EXPECT_EQ(at::listHeight(rows), height) << rows;
    }
}

// Adds the pinyin that the fake search compares with the keyword. Passing 0 for registered gives a
// member whose row shows the unregistered label.
TqModelGroupMember pinyinMember(const std::string& userUniId, const std::string& name,
                                const std::string& pinyin, const std::string& branch = {},
                                std::int32_t registered = 1) {
    auto member = tqMember(userUniId, name, branch, registered);
    member.pinyinOfName = pinyin;
    return member;
}

// An input (a plain text edit standing in for the chat input, telling the
// picker of every change) in a window, over fake group services whose
// search matches the pinyin name, as the group's search does for a Latin
// keyword.
class AtMemberPickerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The rows come in this order, and the tests count on it. "zh" matches 张三 and 张伟 in that
        // order, "li" and "na" just 李娜, and 张伟 is the one unregistered member.
        services->members = {pinyinMember("u3", "李娜", "lina", "阿尔法科技/研发部"),
                             pinyinMember("u1", "张三", "zhangsan", "阿尔法科技/研发部/前端组"),
                             pinyinMember("u2", "张伟", "zhangwei", "", 0)};
        make(0);
    }
    // Replaces the picker by one for a conversation of the given type, 0 for a group and 2 for a
    // single chat. The old picker is destroyed first, so two of them do not share the input at the
    // same time.
    void make(std::int32_t dialogType) {
        picker.reset();
        auto model = tqConversation("Qun-3@a.example", 0, 100, 0, dialogType);
        picker = std::make_unique<TqAtMemberPicker>(input, services);
        picker->setConversation(std::make_shared<TqConversationItemUIModel>(model),
                                tqMakeAccount("a.example", "me"));
        // The window is set up on the first call only. The connection made here reads the picker
        // member at each change, so it reaches the new picker after a later make() without
        // connecting again.
        if (!window.isVisible()) {
            window.resize(480, 200);
            auto* layout = new QVBoxLayout(&window);
            layout->addWidget(&edit);
            QObject::connect(&edit, &QTextEdit::textChanged,
                             [this] { picker->textDidChangeByUser(); });
            ASSERT_TRUE(tqUiShowWindow(window));
            // The input needs the real keyboard focus, which a test checks while the list is open,
            // and a widget gets it only in an active window.
            window.activateWindow();
            edit.setFocus();
            tqUiDrain();
        }
    }
    // Drains the event loop after the last key, so that work posted by the picker has run before
    // the test looks at the popup.
    void type(const QString& keys) {
        QTest::keyClicks(&edit, keys);
        tqUiDrain();
    }
    void key(Qt::Key key) {
        QTest::keyClick(&edit, key);
        tqUiDrain();
    }
    TqGroupAtPopup* popup() { return TqAtMemberPicker::currentPopup(); }
    bool shown() { return popup() && popup()->isVisible(); }
    // Gives no names when the popup is hidden or absent, so an empty expected list means that the
    // list is closed.
    std::vector<std::string> rows() {
        std::vector<std::string> names;
        if (shown()) {
            for (const auto& m : popup()->content().groupMemberList()) {
                names.push_back(m.name.value_or(""));
            }
        }
        return names;
    }
    // Uses the popup without a check, so call it only while shown() holds.
    int selected() { return popup()->content().tableMember()->selectedRow(); }
    int caret() { return edit.textCursor().position(); }

    // The flag has to be set before a picker can search. With it off, searches wait in the fake's
    // queue until the test calls them back.
    std::shared_ptr<TqFakeGroupChatServices> services = [] {
        auto fake = std::make_shared<TqFakeGroupChatServices>();
        fake->answerSearches = true;
        return fake;
    }();
    // Members are destroyed from the last to the first: the picker goes before the input it works
    // on, and the edit leaves its parent window before the window would delete it as a child.
    QWidget window;
    QTextEdit edit{&window};
    TqTextEditMentionInput input{&edit};
    std::unique_ptr<TqAtMemberPicker> picker;
};

TEST_F(AtMemberPickerTest, TypingOffersTheMatchingMembersUnderTheCaret) {
    struct Case {
        const char* what;
        QString before;
        QString typed;
        std::vector<std::string> rows;
        std::string lastKeyword;
    };
    const std::vector<Case> cases = {
        {"a bare @: everybody after the all-members row",
         "",
         "@",
         {"全体成员", "李娜", "张三", "张伟"},
         ""},
        {"a keyword narrows and drops the all-members row", "", "@zh", {"张三", "张伟"}, "zh"},
        {"no match closes", "", "@zhx", {}, "zhx"},
        {"a blank after the keyword closes", "", "@zh ", {}, "zh "},
        {"an @ inside an address takes what follows", "mail li", "@na", {"李娜"}, "na"},
        {"text without @ asks nothing", "", "zh", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        edit.setPlainText(c.before);
        edit.moveCursor(QTextCursor::End);
        tqUiDrain();
        // Setting the starting text is a change too and may search, so the record is emptied here
        // and holds just what the typed keys asked for.
        services->searched.clear();
        type(c.typed);
        EXPECT_EQ(rows(), c.rows);
        // An empty last keyword stands both for no search and for the search of a bare @. The
        // expected rows tell the two apart.
        EXPECT_EQ(services->searched.empty() ? std::string() : services->searched.back(),
                  c.lastKeyword);
        if (!c.rows.empty()) {
            EXPECT_EQ(selected(), 0);
            // Under the caret, the keyboard still in the input.
            const QRect caretRect(edit.viewport()->mapToGlobal(edit.cursorRect().topLeft()),
                                  edit.cursorRect().size());
            // The bottom of a QRect is its last row of pixels, so a popup that touches the caret
            // starts at bottom + 1. One more pixel is allowed.
            EXPECT_GT(popup()->geometry().top(), caretRect.bottom());
            EXPECT_LE(popup()->geometry().top(), caretRect.bottom() + 2);
            EXPECT_EQ(popup()->width(), 160);
            EXPECT_TRUE(edit.hasFocus());
        }
        // Esc is pressed in the cases without a list as well. It leaves the picker closed for the
        // next case, which uses the same edit.
        key(Qt::Key_Escape);
        EXPECT_FALSE(shown());
    }
}

TEST_F(AtMemberPickerTest, ASingleChatOffersNothing) {
    // SetUp built a group picker. This replaces it by one for a single chat over the same input
    // and services.
    make(2);
    type("@");
    EXPECT_FALSE(shown());
    EXPECT_TRUE(services->searched.empty());
}

TEST_F(AtMemberPickerTest, KeysOfTheInputWorkTheList) {
    struct Case {
        const char* what;
        QString before;
        int caretAt;
        QString typed;
        std::vector<Qt::Key> keys;
        QString text;
        int caret;
    };
    // Carets count characters after the choice: "@张三 " is 4 long. In "hello world" the keys go in
    // at 6, giving "hello @liworld"; the range 6 to 9 becomes "@李娜 " and the caret ends at 6 + 4 =
    // 10.
    const std::vector<Case> cases = {
        {"Return takes the first row", "", 0, "@zh", {Qt::Key_Return}, "@张三 ", 4},
        {"Enter on the keypad too", "", 0, "@zh", {Qt::Key_Enter}, "@张三 ", 4},
        {"Down then Return", "", 0, "@zh", {Qt::Key_Down, Qt::Key_Return}, "@张伟 ", 4},
        {"Up on the first row stays", "", 0, "@zh", {Qt::Key_Up, Qt::Key_Return}, "@张三 ", 4},
        {"Down on the last row stays",
         "",
         0,
         "@zh",
         {Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Return},
         "@张伟 ",
         4},
        {"the all-members row", "", 0, "@", {Qt::Key_Return}, "@全体成员 ", 6},
        {"text after the caret stays after the blank",
         "hello world",
         6,
         "@li",
         {Qt::Key_Return},
         "hello @李娜 world",
         10},
        {"Esc closes and Return then breaks the line",
         "",
         0,
         "@zh",
         {Qt::Key_Escape, Qt::Key_Return},
         "@zh\n",
         4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        edit.setPlainText(c.before);
        // textCursor() returns a copy, so the new position counts only after setTextCursor().
        QTextCursor cursor = edit.textCursor();
        cursor.setPosition(c.caretAt);
        edit.setTextCursor(cursor);
        tqUiDrain();
        type(c.typed);
        ASSERT_TRUE(shown());
        for (const Qt::Key k : c.keys) {
            key(k);
        }
        EXPECT_EQ(edit.toPlainText(), c.text);
        EXPECT_EQ(caret(), c.caret);
        // The inserted mention starts no new check.
        EXPECT_FALSE(shown());
    }
}

TEST_F(AtMemberPickerTest, AClickOnARowChoosesItAndAClickInTheInputCloses) {
    type("@zh");
    ASSERT_TRUE(shown());
    TqTableView* table = popup()->content().tableMember();
    // The table takes a row at the press.
    TqUiPointer(popup()).press(table->viewport(), QPoint(80, 36 + 18));
    tqUiDrain();
    EXPECT_EQ(edit.toPlainText(), "@张伟 ");
    EXPECT_FALSE(shown());

    // The text is now "@张伟 @". The last @ before the caret has an empty keyword, so a finished
    // mention does not keep a new list from opening.
    type("@");
    ASSERT_TRUE(shown());
    TqUiPointer(&window).click(edit.viewport(), QPoint(5, 5));
    EXPECT_FALSE(shown());
}

TEST_F(AtMemberPickerTest, TheListIsAsHighAsItsRowsUpToSix) {
    struct Case {
        std::vector<TqModelGroupMember> members;
        QString typed;
        int height;
        int rows;
    };
    std::vector<TqModelGroupMember> six;
    for (int i = 0; i < 6; ++i) {
        six.push_back(pinyinMember("u" + std::to_string(i), "成员" + std::to_string(i),
                                   "chengyuan" + std::to_string(i)));
    }
    // A bare @ adds the all-members row, so five members make six rows and six make seven. The
    // popup stays at 216 for seven, while the table's content grows to 7 * 36 = 252.
    const std::vector<Case> cases = {
        {{pinyinMember("u1", "张三", "zhangsan")}, "@zh", 36, 1},
        {{pinyinMember("u1", "张三", "zhangsan")}, "@", 72, 2},
        {{six.begin(), six.begin() + 5}, "@", 216, 6},
        {six, "@", 216, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString() + " " + std::to_string(c.rows));
        // The fake answers from this list when it is asked, so it has to be set before the typing.
        services->members = c.members;
        edit.clear();
        tqUiDrain();
        type(c.typed);
        ASSERT_TRUE(shown());
        EXPECT_EQ(popup()->height(), c.height);
        EXPECT_EQ(popup()->content().tableMember()->numberOfRows(), c.rows);
        EXPECT_EQ(popup()->content().tableMember()->contentHeight(), 36 * c.rows);
        key(Qt::Key_Escape);
    }
    // Seven rows scroll: the last one can be reached.
    type("@");
    for (int i = 0; i < 6; ++i) {
        key(Qt::Key_Down);
    }
    EXPECT_EQ(selected(), 6);
    EXPECT_GT(popup()->content().tableMember()->verticalScrollBar()->value(), 0);
}

TEST_F(AtMemberPickerTest, AnAnswerForAListReplacedMeanwhileIsDropped) {
    services->answerSearches = false;
    // Both searches wait unanswered. No list is on screen yet, so the first answer may still open
    // one although the text has moved on to "@z".
    type("@");
    type("z");
    ASSERT_EQ(services->searches.size(), 2u);
    EXPECT_EQ(services->searches[0].keyword, "");
    EXPECT_EQ(services->searches[1].keyword, "z");
    // The entry is moved out of the queue before the pop destroys it, and its callback is then run
    // from the local copy.
    auto first = std::move(services->searches.front());
    services->searches.pop_front();
    first.cb(services->members);
    ASSERT_TRUE(shown());
    // Kept for comparing addresses and not used as a popup again, since it may be gone after the
    // next change.
    TqGroupAtPopup* replaced = popup();

    // The next change closes the list on screen and asks a new one.
    type("h");
    EXPECT_FALSE(shown());
    // The queue holds the unanswered "z" and the new "zh". Answering "z" first must not open a
    // list, or its rows would stand beside the text "@zh".
    ASSERT_EQ(services->searches.size(), 2u);
    EXPECT_NE(popup(), replaced);
    auto late = std::move(services->searches.front());
    services->searches.pop_front();
    late.cb(services->members);
    tqUiDrain();
    EXPECT_FALSE(shown());
    auto current = std::move(services->searches.front());
    services->searches.pop_front();
    current.cb(services->matching("zh"));
    ASSERT_TRUE(shown());
    EXPECT_EQ(rows(), (std::vector<std::string>{"张三", "张伟"}));
}

TEST_F(AtMemberPickerTest, ScreenshotOfTheList) {
    type("@");
    ASSERT_TRUE(shown());
    tqUiDrain();
    const QImage list = popup()->grab().toImage();
    list.save(tqUiScreenshotPath("conversation", "at-member-picker"));
    EXPECT_EQ(list.size(), QSize(160, 4 * 36));
    // The first row is selected, in the list's selection blue.
    EXPECT_EQ(list.pixelColor(150, 18), QColor(86, 128, 206));
    EXPECT_EQ(list.pixelColor(150, 36 + 18), QColor(Qt::white));
    auto* allRow = dynamic_cast<TqGroupAtCellView*>(popup()->content().tableMember()->viewAt(0));
    ASSERT_TRUE(allRow);
    EXPECT_EQ(allRow->avatar()->image(), tq::images::imgGroupAtMemberAt());
    EXPECT_FALSE(allRow->unregistered()->isVisible());
    auto* unregistered =
        dynamic_cast<TqGroupAtCellView*>(popup()->content().tableMember()->viewAt(3));
    ASSERT_TRUE(unregistered);
    EXPECT_EQ(unregistered->name()->text(), "张伟");
    EXPECT_TRUE(unregistered->unregistered()->isVisibleTo(unregistered));
    // Texts are dark and middle grey, both white in the selected style.
    EXPECT_EQ(unregistered->name()->palette().color(QPalette::WindowText), QColor(17, 17, 17));
    EXPECT_EQ(unregistered->branchPath()->palette().color(QPalette::WindowText),
              QColor(136, 136, 136));
    unregistered->setBackgroundStyle(TqTableCellView::kBackgroundDark);
    EXPECT_EQ(unregistered->name()->palette().color(QPalette::WindowText), QColor(Qt::white));
    EXPECT_EQ(unregistered->branchPath()->palette().color(QPalette::WindowText), QColor(Qt::white));
    // The row gets its unselected style back, since the checks above changed a live cell of the
    // open popup.
    unregistered->setBackgroundStyle(TqTableCellView::kBackgroundLight);
    // Three members ask for an avatar. The all-members row shows a fixed image and asks for none,
    // so the first request belongs to 李娜.
    EXPECT_EQ(services->images.asked.size(), 3u);
    EXPECT_EQ(services->images.asked[0], "p-u3_96");

    // The picker beside its input, for the reviewer.
    QImage scene(window.size().width(), window.size().height() + 4 * 36, QImage::Format_RGB32);
    scene.fill(Qt::white);
    QPainter painter(&scene);
    painter.drawImage(0, 0, window.grab().toImage());
    painter.drawImage(popup()->geometry().topLeft() - window.geometry().topLeft(), list);
    painter.end();
    scene.save(tqUiScreenshotPath("conversation", "at-member-picker-input"));
}

}  // namespace
