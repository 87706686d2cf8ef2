/*
 * Checks the parts a picker's rows are made of, from plain rules up to painted cells. The first
 * tests run tables through the functions for row states, the outside flag and the tool tip. The
 * cell tests then load people, groups, departments and conversations into real cells, often
 * several into one cell, because a recycled cell must drop what its last row showed. The last test
 * covers the model behind a chosen row, which hands out a card, an organisation node or a
 * conversation according to its kind.
 */
#include <gtest/gtest.h>

#include <QtGui/QFontMetricsF>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>

#include <memory>
#include <string>
#include <vector>

#include "Controls/TqKitLabelView.h"
#include "TqProtocol/Group/TqModelGroup.h"
#include "UI/Contacts/TqContactsFakes.h"
#include "UI/Contacts/TqGroupCreateContactCellView.h"
#include "UI/Contacts/TqGroupCreateFakes.h"
#include "UI/Contacts/TqGroupCreateForwardCellView.h"
#include "UI/Contacts/TqGroupCreateRightMemberCellView.h"
#include "UI/Contacts/TqGroupCreateRightUiModel.h"
#include "UI/Contacts/TqPickerCard.h"
#include "UI/Contacts/TqPickerRowState.h"
#include "UI/NSUIControl/TqButtonResImage.h"
#include "UI/NSUIControl/TqImageCatalogue.h"
#include "uisupport/TqUiPointer.h"
#include "uisupport/TqUiTestLoop.h"

namespace {

using contacts_test::kDomain;

// Its domain differs from kDomain, so a person or single chat with this id gets the outside flag.
const std::string kOutsideId = std::string("u9@") + "beta.example";

// The picture key is made from the name, so a test can tell whose picture a cell holds. With
// registered 0 the cell shows its unregistered badge, with 1 it does not.
TqPickerCard pickerPerson(const std::string& id, const std::string& name, std::int32_t registered,
                          const std::string& path = "阿尔法科技-研发部") {
    return {id, name, "photo-" + name, path, registered};
}

TEST(TqPickerRowStateTest, StatesUnderClicksUpdatesAndTheirImages) {
    struct Case {
        std::int32_t state;
        std::int32_t afterClick;
        const char* image;  // null: the image stays as it was
        bool plainRow;
    };
    // A click swaps 0 and 1, leaves 3 alone and takes anything else to 0. State 2 has an empty
    // image name while 7 and -1 have none at all: the first clears the check image, the others
    // leave it as it was.
    const Case cases[] = {
        {0, 1, "group_create_member_normal", false},
        {1, 0, "group_create_member_selected", false},
        {2, 0, "", false},
        {3, 3, "group_create_member_allways", true},
        {7, 0, nullptr, false},
        {-1, 0, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        EXPECT_EQ(tq::pickerRow::stateAfterClick(c.state), c.afterClick);
        // An optional, so that "no name" and "an empty name" stay apart; the length of the name
        // alone could not tell state 2 from state 7.
        const auto name = tq::pickerRow::checkImageName(c.state);
        EXPECT_EQ(name.has_value(), c.image != nullptr);
        if (name && c.image != nullptr) {
            EXPECT_EQ(*name, c.image);
        }
        EXPECT_EQ(tq::pickerRow::usesPlainRowView(c.state), c.plainRow);
    }
    // The window's updates: never a fixed row, never a row already there.
    EXPECT_TRUE(tq::pickerRow::takesUpdate(0, 1));
    // State 1 onto 1 is no change, and 3 refuses even a different value.
    EXPECT_FALSE(tq::pickerRow::takesUpdate(1, 1));
    EXPECT_FALSE(tq::pickerRow::takesUpdate(3, 0));
    EXPECT_EQ(tq::pickerRow::selectedBackgroundColor(), QColor(46, 46, 48, 26));
}

TEST(TqPickerCardTest, OutsidePeopleAndConversationsByTheDomainOfTheirIds) {
    struct Case {
        const char* id;
        bool outside;
    };
    const Case people[] = {
        {"u1@contacts.example", false},
        {"u1@beta.example", true},
        {"a@b@contacts.example", false},  // the part after the last "@"
        {"u1", true},                     // no "@": an empty domain
        {"", false},                      // nobody
    };
    for (const Case& c : people) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(tq::pickerCard::isOutsideOrganisation(c.id, kDomain), c.outside);
    }
    // The same "u1" that is outside kDomain is not outside when the own domain is empty.
    EXPECT_FALSE(tq::pickerCard::isOutsideOrganisation("u1", ""));
    // Conversations: only single chats carry the flag.
    for (const std::int32_t type : {0, 1, 2, 3, 4}) {
        SCOPED_TRACE(type);
        // The id is an outside one for each type, so the type alone decides here; the check after
        // the loop turns this round with an own id and type 2.
        EXPECT_EQ(tq::pickerCard::showsFlag(tqPickerConversation(kOutsideId, "x", type), kDomain),
                  type == TqModelConversation::kSinglePerson);
    }
    EXPECT_FALSE(
        tq::pickerCard::showsFlag(tqPickerConversation("u2@contacts.example", "x", 2), kDomain));
    EXPECT_EQ(tq::pickerCard::shownName(""), QStringLiteral("..."));
    // The chosen row's tool tip: 16 characters or more and wider than the
    // row plus 70.
    EXPECT_TRUE(tq::pickerCard::wantsNameToolTip(QString(16, QLatin1Char('x')), 271, 200));
    // The limit for a row of 200 is 200 + 70 = 270 and must be exceeded: 271 gives a tip, 270 does
    // not. Fifteen characters give none even at a width of 900.
    EXPECT_FALSE(tq::pickerCard::wantsNameToolTip(QString(16, QLatin1Char('x')), 270, 200));
    EXPECT_FALSE(tq::pickerCard::wantsNameToolTip(QString(15, QLatin1Char('x')), 900, 200));
}

// A cell in a window of its own, for geometry and screenshots.
template <class Cell>
struct ShownCell {
    // Builds the cell as a child of the window, which then owns and deletes it. The window is not
    // shown here, so tests ask isVisibleTo(cell), as isVisible() would be false for everything
    // inside.
    explicit ShownCell(QSize size) {
        window.resize(size);
        window.setAutoFillBackground(true);
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, Qt::white);
        window.setPalette(palette);
        cell = new Cell(&images);
        cell->setParent(&window);
        cell->ensureSetUp();
        cell->setGeometry(QRect(QPoint(0, 0), size));
        cell->show();
    }
    void shoot(const QString& name) {
        tqUiShowWindow(window);
        tqUiDrain();
        window.grab().save(tqUiScreenshotPath(QStringLiteral("picker"), name));
    }

    // Declared before the window and so destroyed after it: the cell keeps a pointer to this
    // source and is deleted together with the window.
    TqSilentImageSource images;
    QWidget window;
    Cell* cell = nullptr;
};

TEST(TqPickerCellTest, TheFlagFollowsAShortNameAndStaysInsideForALongOne) {
    ShownCell<TqGroupCreateContactCellView> shown({300, 54});
    auto* cell = shown.cell;
    const auto org = contacts_test::organisation();
    cell->loadContact(pickerPerson(kOutsideId, "李雷", 1), 0, org);
    const QRect field = cell->lblName()->geometry();
    const QRect flag = cell->outFlagView()->geometry();
    ASSERT_TRUE(cell->outFlagView()->isVisibleTo(cell));
    EXPECT_EQ(flag.size(), QSize(11, 11));
    // The flag hangs on the painted width of the text, not on the label's: field left + text width
    // + 6. The tolerance of 1.5 allows for rounding to whole pixels.
    const qreal textWidth = QFontMetricsF(cell->lblName()->font()).horizontalAdvance("李雷");
    EXPECT_NEAR(flag.left(), field.left() + textWidth + 6, 1.5);
    // QRect::center() is in whole pixels. For the flag, 11 high, it gives top + 5, and the added
    // half makes the true middle of 5.5. The flag is expected about one pixel below the middle of
    // the name.
    EXPECT_NEAR(flag.center().y() + 0.5, field.center().y() + 0.5 + 1, 1);

    // A name longer than the field: the flag stops 23 points before the
    // field's end, the name is cut before it.
    const std::string longName(60, 'W');
    cell->loadContact(pickerPerson(kOutsideId, longName, 1), 0, org);
    const QRect longFlag = cell->outFlagView()->geometry();
    EXPECT_LE(longFlag.right(), field.right());
    // The name gets at most width - 23. The flag then starts at width - 17 and, being 11 wide,
    // ends at width - 6, still inside the field.
    EXPECT_NEAR(longFlag.left(), field.left() + (field.width() - 23) + 6, 1.5);
    EXPECT_TRUE(cell->lblName()->text().endsWith(QChar(0x2026)));
    // Only the label's text is shortened; shownName() keeps the whole name for those who need it.
    EXPECT_EQ(cell->shownName(), QString::fromStdString(longName));

    // Own people and ids of the organisation: no flag.
    cell->loadContact(pickerPerson("u1@" + std::string(kDomain), "韩梅梅", 1), 0, org);
    EXPECT_FALSE(cell->outFlagView()->isVisibleTo(cell));
}

TEST(TqPickerCellTest, ARecycledCellShowsNothingOfItsLastRow) {
    const auto org = contacts_test::organisation();
    ShownCell<TqGroupCreateContactCellView> person({360, 54});
    auto* cell = person.cell;
    // An unregistered outside person, chosen, with a department line.
    cell->loadContact(pickerPerson(kOutsideId, "外部张三", 0), 1, org);
    // All the optional parts are switched on first, so that the group loaded next has something to
    // clear.
    EXPECT_TRUE(cell->lblRegistered()->isVisibleTo(cell));
    EXPECT_TRUE(cell->outFlagView()->isVisibleTo(cell));
    EXPECT_TRUE(cell->lblPosition()->isVisibleTo(cell));
    EXPECT_EQ(cell->lblPosition()->text(), QStringLiteral("阿尔法科技-研发部"));
    EXPECT_EQ(cell->imgCheck()->image().cacheKey(),
              tq::images::loadNamed("group_create_member_selected").cacheKey());
    // Names come from outside the program and may look like markup. As plain text the "<b>" of the
    // group below is shown as typed, not made bold.
    EXPECT_EQ(cell->lblName()->textFormat(), Qt::PlainText);
    // The cell adds "_96" to the card's picture key.
    EXPECT_EQ(cell->btnHeader()->resourceId(), "photo-外部张三_96");

    // A group in the same cell: its picture, no badge, flag or line.
    TqModelGroup group;
    group.groupId = 7;
    group.name = "<b>项目群</b>";
    cell->loadGroup(group, 0, org);
    EXPECT_FALSE(cell->lblRegistered()->isVisibleTo(cell));
    EXPECT_FALSE(cell->outFlagView()->isVisibleTo(cell));
    EXPECT_FALSE(cell->lblPosition()->isVisibleTo(cell));
    EXPECT_EQ(cell->lblName()->text(), QStringLiteral("<b>项目群</b>"));
    EXPECT_EQ(cell->imgCheck()->image().cacheKey(),
              tq::images::loadNamed("group_create_member_normal").cacheKey());

    // State 2: no check box; a state outside 0 to 3 leaves the image.
    cell->updateSelectType(2);
    EXPECT_FALSE(cell->imgCheck()->isVisibleTo(cell));
    // State 3 puts its image up and 9, which has no image name, must leave it there.
    cell->updateSelectType(3);
    cell->updateSelectType(9);
    EXPECT_EQ(cell->imgCheck()->image().cacheKey(),
              tq::images::loadNamed("group_create_member_allways").cacheKey());

    // The chosen row: a person, a department, a conversation.
    ShownCell<TqGroupCreateRightMemberCellView> chosen({260, 48});
    auto* right = chosen.cell;
    right->loadRightMember(pickerPerson(kOutsideId, "外部李四", 0), org);
    EXPECT_TRUE(right->lblRegistered()->isVisibleTo(right));
    EXPECT_TRUE(right->outFlagView()->isVisibleTo(right));
    // Loaded over an unregistered outside person: a department has neither badge nor flag, and its
    // empty picture key must replace the person's.
    right->loadRightOrgStruct(contacts_test::department(5, "研发部", "阿尔法科技-研发部", "1-5"));
    EXPECT_FALSE(right->lblRegistered()->isVisibleTo(right));
    EXPECT_FALSE(right->outFlagView()->isVisibleTo(right));
    EXPECT_EQ(right->btnHeader()->resourceId(), "");
    EXPECT_EQ(right->lblName()->text(), QStringLiteral("研发部"));
    // An empty conversation name is shown as "...", and the picture key here follows the id "g1",
    // not the name.
    right->loadRightOrgConversation(tqPickerConversation("g1", "", 0), org);
    EXPECT_FALSE(right->outFlagView()->isVisibleTo(right));
    EXPECT_EQ(right->lblName()->text(), QStringLiteral("..."));
    EXPECT_EQ(right->btnHeader()->resourceId(), "photo-g1_96");
    right->loadRightOrgConversation(tqPickerConversation(kOutsideId, "王五", 2), org);
    EXPECT_TRUE(right->outFlagView()->isVisibleTo(right));

    // The forward cell after an outside single chat: a group has no flag.
    ShownCell<TqGroupCreateForwardCellView> forward({360, 54});
    forward.cell->loadConversation(tqPickerConversation(kOutsideId, "王五", 2), 1, org);
    EXPECT_TRUE(forward.cell->outFlagView()->isVisibleTo(forward.cell));
    // The id is still the outside one; the flag goes because type 0 is not a single chat.
    forward.cell->loadConversation(tqPickerConversation(kOutsideId, "群", 0), 0, org);
    EXPECT_FALSE(forward.cell->outFlagView()->isVisibleTo(forward.cell));
}

TEST(TqPickerCellTest, AChosenRowsLongNameGetsItsToolTipAndTheRemoveButtonClicks) {
    const auto org = contacts_test::organisation();
    ShownCell<TqGroupCreateRightMemberCellView> shown({200, 48});
    auto* right = shown.cell;
    // Over 16 characters and wider than 200 + 70, so both conditions for the tool tip are met.
    const std::string longName = "很长很长很长很长很长很长很长很长很长很长很长的名字";
    right->loadRightMember(pickerPerson("u1@" + std::string(kDomain), longName, 1), org);
    EXPECT_EQ(right->lblName()->toolTip().isEmpty(), false);
    // The tip has to be worked out again with each new name, or the long one would stay on a short
    // row. The load that follows checks the same by the usual way in.
    right->updateName(QStringLiteral("短名"));
    EXPECT_TRUE(right->lblName()->toolTip().isEmpty());
    right->loadRightMember(pickerPerson("u1@" + std::string(kDomain), "短名", 1), org);
    EXPECT_TRUE(right->lblName()->toolTip().isEmpty());

    int removed = 0;
    // In the chosen row imgCheck() is a button. The cell only reports the click; taking the row
    // out is left to whoever listens.
    QObject::connect(right->imgCheck(), &QAbstractButton::clicked, [&] { ++removed; });
    // The earlier checks work on a hidden window, but the mouse click needs it on screen.
    ASSERT_TRUE(tqUiShowWindow(shown.window));
    TqUiPointer mouse(&shown.window);
    mouse.click(right->imgCheck(), right->imgCheck()->rect().center());
    EXPECT_EQ(removed, 1);
}

TEST(TqPickerCellTest, ScreenshotsOfTheChosenRowInItsThreeKinds) {
    const auto org = contacts_test::organisation();
    QWidget window;
    window.resize(260, 3 * 48);
    window.setAutoFillBackground(true);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, QColor(250, 250, 250));
    window.setPalette(palette);
    TqSilentImageSource images;
    std::vector<TqGroupCreateRightMemberCellView*> rows;
    for (int i = 0; i < 3; ++i) {
        auto* row = new TqGroupCreateRightMemberCellView(&images);
        row->setParent(&window);
        row->ensureSetUp();
        // Rows are 48 high and placed by hand at 0, 48 and 96, which fills the window's height of
        // 3 * 48 exactly.
        row->setGeometry(0, i * 48, 260, 48);
        rows.push_back(row);
    }
    // One row of each kind: an unregistered outside person with badge and flag, a department, and
    // a group conversation with neither.
    rows[0]->loadRightMember(pickerPerson(kOutsideId, "外部未注册的张三", 0), org);
    rows[1]->loadRightOrgStruct(contacts_test::department(5, "研发部", "阿尔法科技-研发部", "1-5"));
    rows[2]->loadRightOrgConversation(tqPickerConversation("g1", "项目讨论群", 0), org);
    ASSERT_TRUE(tqUiShowWindow(window));
    window.grab().save(tqUiScreenshotPath(QStringLiteral("picker"), QStringLiteral("chosen-rows")));
    EXPECT_EQ(rows[2]->lblName()->text(), QStringLiteral("项目讨论群"));
}

TEST(TqGroupCreateRightUiModelTest, EachKindOffersItsPartsOnly) {
    const auto member = contacts_test::memberEntry(11, "张三");
    // A member is the kind with two sides: a card as a person, with the id "u11@" and the domain
    // made from structId 11, and a node in the organisation.
    const auto byMember = TqGroupCreateRightUiModel::orgMember(member);
    ASSERT_TRUE(byMember.baseCard().has_value());
    EXPECT_EQ(byMember.baseCard()->userUniId, "u11@" + std::string(kDomain));
    EXPECT_NE(byMember.orgStruct(), nullptr);
    EXPECT_EQ(byMember.conversation(), nullptr);

    const auto byContact = TqGroupCreateRightUiModel::contact(tqPickerContact("c1", "李四", 0));
    EXPECT_EQ(byContact.rightType(), TqGroupCreateRightUiModel::kContact);
    ASSERT_TRUE(byContact.baseCard().has_value());
    // The value 0 given to the contact must arrive in the card, since the row's badge depends on
    // it.
    EXPECT_EQ(byContact.baseCard()->registered, 0);
    EXPECT_EQ(byContact.orgStruct(), nullptr);

    const auto byDepartment = TqGroupCreateRightUiModel::department(
        contacts_test::department(5, "研发部", "阿尔法科技-研发部", "1-5"));
    // A department has a node but no card, so code that needs a person must test baseCard() first.
    EXPECT_FALSE(byDepartment.baseCard().has_value());
    EXPECT_NE(byDepartment.orgStruct(), nullptr);

    const auto byConversation =
        TqGroupCreateRightUiModel::conversation(tqPickerConversation("g1", "群", 0));
    EXPECT_FALSE(byConversation.baseCard().has_value());
    // Asserted rather than expected, because the next line follows the pointer.
    ASSERT_NE(byConversation.conversation(), nullptr);
    EXPECT_EQ(byConversation.conversation()->dialogId, "g1");
}

}  // namespace
