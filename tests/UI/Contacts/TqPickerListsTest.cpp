/*
 * Checks the picker's two lists, contacts and recent conversations, over fake services and a
 * recording picker window that serves as their delegate. A click on a row turns its selectType
 * between 0 and 1 and reports it to the delegate, which may refuse; updates also come the other
 * way, from the window to a row by id. Rows that the window calls fixed carry 3 and stay so
 * whatever is clicked or sent. Contacts arrive through a callback that the test answers, while
 * conversations are read from the services as the list is set up, so a test has to fill those
 * beforehand.
 */
#include <gtest/gtest.h>

#include <QtWidgets/QLabel>

#include <memory>
#include <string>
#include <vector>

#include "Controls/TqKitLabelView.h"
#include "UI/Contacts/TqContactsFakes.h"
#include "UI/Contacts/TqGroupCreateContactCellView.h"
#include "UI/Contacts/TqGroupCreateContactViewController.h"
#include "UI/Contacts/TqGroupCreateFakes.h"
#include "UI/Contacts/TqGroupCreateForwardCellView.h"
#include "UI/Contacts/TqGroupCreateForwardViewController.h"
#include "UI/NSUIControl/TqImageCatalogue.h"
#include "UI/NSUIControl/TqTableRowView.h"
#include "uisupport/TqUiPointer.h"
#include "uisupport/TqUiTestLoop.h"

namespace {

// Its domain differs from the one contactIdOf() appends. That difference is what the tests expect
// to bring up the outside flag.
const std::string kPickerOutsideId = std::string("c9@") + "beta.example";

std::string contactIdOf(const std::string& name) { return name + "@" + contacts_test::kDomain; }

// The two lists side by side in a window of their own, each over the fake
// services and the recording picker window.
class TqPickerListsTest : public ::testing::Test {
protected:
    // Room for two lists side by side and five rows of 54 points. The white fill gives the saved
    // pictures a background of their own.
    void SetUp() override {
        services_ = std::make_shared<TqFakeContactsServices>();
        window_.resize(2 * kListWidth, 5 * 54);
        window_.setAutoFillBackground(true);
        QPalette palette = window_.palette();
        palette.setColor(QPalette::Window, Qt::white);
        window_.setPalette(palette);
    }
    // window_ is declared last and would be destroyed first, taking the lists' views with it as
    // its children. The lists are therefore released while it still stands.
    void TearDown() override {
        contacts_.reset();
        conversations_.reset();
    }

    void makeContacts() {
        contacts_ = std::make_unique<TqGroupCreateContactViewController>(services_);
        contacts_->setSvrOrg(contacts_test::organisation());
        contacts_->setDelegate(&picker_);
        // The link runs both ways: the list reports to picker_, and picker_ holds a plain pointer
        // to the list. It doesn't own the list, which belongs to the fixture.
        picker_.contacts = contacts_.get();
        place(contacts_->view(), 0);
    }
    void makeConversations() {
        conversations_ = std::make_unique<TqGroupCreateForwardViewController>(services_);
        conversations_->setSvrOrg(contacts_test::organisation());
        conversations_->setDelegate(&picker_);
        picker_.conversations = conversations_.get();
        place(conversations_->view(), kListWidth);
    }
    void place(QWidget* view, int left) {
        view->setParent(&window_);
        view->setGeometry(left, 0, kListWidth, window_.height());
        // Qt hides a widget when its parent changes, so it has to be shown again explicitly.
        view->show();
    }
    void answerContacts(std::vector<TqModelContact> contacts) {
        // A failed ASSERT leaves this helper but not the test that called it; it keeps front()
        // from being used on an empty queue.
        ASSERT_FALSE(services_->contacts.empty());
        auto cb = std::move(services_->contacts.front());
        services_->contacts.pop_front();
        cb(std::move(contacts));
        tqUiDrain();
    }
    // Null when the row has no cell or one of another kind, so a test asserts on it before the
    // first use.
    TqGroupCreateContactCellView* contactCell(int row) const {
        return dynamic_cast<TqGroupCreateContactCellView*>(
            contacts_->contactTableView()->viewAt(row));
    }
    TqGroupCreateForwardCellView* conversationCell(int row) const {
        return dynamic_cast<TqGroupCreateForwardCellView*>(
            conversations_->contactTableView()->viewAt(row));
    }
    void clickRow(TqTableView* table, int row) {
        TqUiPointer mouse(&window_);
        // Keeps two clicks on the same row apart, so they count as two single clicks and the row
        // is turned there and back.
        mouse.pause();
        const QRect rect = table->rectOfRow(row);
        mouse.click(table->viewport(), QPoint(rect.center().x() - 60, rect.center().y()));
        tqUiDrain();
    }
    // Qt gives copies that share their data the same cacheKey, so comparing keys tells which named
    // image a cell shows without comparing pixels. This holds as long as loadNamed() hands out the
    // same image for a name.
    static qint64 imageKey(const char* name) { return tq::images::loadNamed(name).cacheKey(); }

    static constexpr int kListWidth = 320;
    std::shared_ptr<TqFakeContactsServices> services_;
    TqRecordingPickerWindow picker_;
    std::unique_ptr<TqGroupCreateContactViewController> contacts_;
    std::unique_ptr<TqGroupCreateForwardViewController> conversations_;
    QWidget window_;
};

TEST_F(TqPickerListsTest, ContactsInTheGivenOrderWithFixedRowsThatNeitherToggleNorHighlight) {
    // Set before the list is made; the row for b then arrives as 3 instead of 0.
    picker_.fixed = {contactIdOf("b")};
    makeContacts();
    ASSERT_TRUE(tqUiShowWindow(window_));
    answerContacts({tqPickerContact(contactIdOf("c"), "丙"),
                    tqPickerContact(contactIdOf("b"), "乙"),
                    tqPickerContact(kPickerOutsideId, "外部甲", 0)});
    // A reference into the list's own array, so the checks after each click read the current state
    // without fetching it again.
    const auto& rows = contacts_->contactArray();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].baseCard.name, "丙") << "the bus's order, not re-sorted";
    EXPECT_EQ(rows[0].selectType, 0);
    EXPECT_EQ(rows[1].selectType, 3);
    EXPECT_EQ(contacts_->contactTableView()->rectOfRow(1).height(), 54);
    ASSERT_NE(contactCell(2), nullptr);
    // isVisibleTo() asks about the flag relative to its cell, so the answer doesn't depend on what
    // the window currently shows. The contact has a foreign domain and a 0 as its last argument,
    // hence both marks.
    EXPECT_TRUE(contactCell(2)->outFlagView()->isVisibleTo(contactCell(2)));
    EXPECT_TRUE(contactCell(2)->lblRegistered()->isVisibleTo(contactCell(2)));

    // A click turns 0 into 1 and back, each reported.
    clickRow(contacts_->contactTableView(), 0);
    EXPECT_EQ(rows[0].selectType, 1);
    EXPECT_EQ(contactCell(0)->imgCheck()->image().cacheKey(),
              imageKey("group_create_member_selected"));
    clickRow(contacts_->contactTableView(), 0);
    EXPECT_EQ(rows[0].selectType, 0);
    // The fixed row: nothing reported, its image kept, no highlight.
    clickRow(contacts_->contactTableView(), 1);
    EXPECT_EQ(rows[1].selectType, 3);
    EXPECT_EQ(contactCell(1)->imgCheck()->image().cacheKey(),
              imageKey("group_create_member_allways"));
    TqTableRowView* fixedRow = contacts_->contactTableView()->rowViewAt(1);
    ASSERT_NE(fixedRow, nullptr);
    // A colour is set but fully transparent. An unset one would be a different thing, so the
    // presence and the alpha are checked separately.
    ASSERT_TRUE(fixedRow->selectedBackgroundColor().has_value());
    EXPECT_EQ(fixedRow->selectedBackgroundColor()->alpha(), 0);
    EXPECT_EQ(contacts_->contactTableView()->rowViewAt(0)->selectedBackgroundColor(),
              std::optional<QColor>(QColor(46, 46, 48, 26)));
    // Two entries for three clicks: the click on the fixed row is not reported.
    EXPECT_EQ(picker_.journal, (std::vector<std::string>{"selected " + contactIdOf("c"),
                                                         "unselected " + contactIdOf("c")}));

    // A chosen and an unchosen row beside the fixed one.
    clickRow(contacts_->contactTableView(), 2);
    window_.grab(QRect(0, 0, kListWidth, window_.height()))
        .save(tqUiScreenshotPath(QStringLiteral("picker"), QStringLiteral("contacts-list")));
}

TEST_F(TqPickerListsTest, TheWindowsRefusalAndUpdatesTurnRowsButNeverFixedOrUnknownOnes) {
    picker_.fixed = {contactIdOf("b")};
    makeContacts();
    ASSERT_TRUE(tqUiShowWindow(window_));
    answerContacts(
        {tqPickerContact(contactIdOf("a"), "甲"), tqPickerContact(contactIdOf("b"), "乙")});
    picker_.refuse = true;
    clickRow(contacts_->contactTableView(), 0);
    // The click turned the row to 1 and reported it, and the refusing window set it back, so both
    // the state and the image must end where they began.
    EXPECT_EQ(contacts_->contactArray()[0].selectType, 0) << "turned back by the window";
    EXPECT_EQ(contactCell(0)->imgCheck()->image().cacheKey(),
              imageKey("group_create_member_normal"));

    // Sent by the window's side, not by a click, and it takes effect although refuse is still set.
    contacts_->updateContact(contactIdOf("a"), 1);
    EXPECT_EQ(contacts_->contactArray()[0].selectType, 1);
    EXPECT_EQ(contactCell(0)->imgCheck()->image().cacheKey(),
              imageKey("group_create_member_selected"));
    contacts_->updateContact(contactIdOf("b"), 0);
    contacts_->updateContact("nobody@" + std::string(contacts_test::kDomain), 1);
    // Neither the 0 sent to the fixed row nor the unknown id had an effect: the first stays at 3,
    // and no row is added for the second.
    EXPECT_EQ(contacts_->contactArray()[1].selectType, 3);
    EXPECT_EQ(contacts_->contactArray().size(), 2u);
}

TEST_F(TqPickerListsTest, RecentConversationsOfEveryKindInTheTabsOrder) {
    // The last argument is the kind, and all four from 0 to 3 occur. The two of kind 2 differ in
    // their domain, so just the first of them may show the outside flag.
    services_->conversations = {tqPickerConversation("g1", "项目讨论群", 0),
                                tqPickerConversation(kPickerOutsideId, "外部王五", 2),
                                tqPickerConversation("b1", "群发", 1),
                                tqPickerConversation("p1", "公众号", 3),
                                tqPickerConversation("u2@contacts.example", "赵六", 2)};
    makeConversations();
    ASSERT_TRUE(tqUiShowWindow(window_));
    EXPECT_EQ(services_->journal, (std::vector<std::string>{"conversations"}));
    EXPECT_EQ(conversations_->progressIndicator(), nullptr) << "the spinner went after the read";
    const auto& rows = conversations_->contactArray();
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[3].cvs.dialogId, "p1");
    ASSERT_NE(conversationCell(1), nullptr);
    EXPECT_TRUE(conversationCell(1)->outFlagView()->isVisibleTo(conversationCell(1)));
    EXPECT_FALSE(conversationCell(4)->outFlagView()->isVisibleTo(conversationCell(4)));

    clickRow(conversations_->contactTableView(), 1);
    clickRow(conversations_->contactTableView(), 3);
    clickRow(conversations_->contactTableView(), 3);
    // The clicks on row 3 give a selection and its undoing, while the single click on row 1 leaves
    // that row chosen.
    EXPECT_EQ(picker_.journal, (std::vector<std::string>{"selected " + kPickerOutsideId,
                                                         "selected p1", "unselected p1"}));
    conversations_->updateConversation("g1", 1);
    // An id without a row is passed over; g1 alone changes.
    conversations_->updateConversation("nothing", 1);
    EXPECT_EQ(rows[0].selectType, 1);
    EXPECT_EQ(conversationCell(0)->imgCheck()->image().cacheKey(),
              imageKey("group_create_member_selected"));
    window_.grab(QRect(kListWidth, 0, kListWidth, window_.height()))
        .save(tqUiScreenshotPath(QStringLiteral("picker"), QStringLiteral("conversations-list")));
}

TEST_F(TqPickerListsTest, AContactsAnswerAfterTheListWentIsDropped) {
    makeContacts();
    ASSERT_EQ(services_->contacts.size(), 1u);
    // Taken out before the list is destroyed, so the answer can still be given afterwards, as a
    // slow service would.
    auto cb = std::move(services_->contacts.front());
    contacts_.reset();
    cb({tqPickerContact(contactIdOf("a"), "甲")});
    tqUiDrain();
    // There is no state left to compare. The check is that the callback runs to its end without
    // reaching for the destroyed list.
    SUCCEED() << "nothing reached the gone list";
}

}  // namespace
