/*
 * Drives the contacts page against a fake services object that holds the page's store request
 * until a test answers it, then checks the rows, title, empty state and click result. The fixture
 * gives the page an organisation and shows its view in a window; answerStore then completes the
 * oldest pending request. Lists also arrive as posted notifications, and both paths are followed
 * by a drain of the event loop before the page is read. Later tests set the two paths against each
 * other and against a deleted view. The sorting and the title text are checked first, without a
 * window.
 */
#include <gtest/gtest.h>

#include <QtWidgets/QLabel>

#include <memory>
#include <string>
#include <vector>

#include "Business/TqBuzEvents.h"
#include "TqProtocol/Util/TqNotification.h"
#include "UI/Contacts/TqContactContactTableCellView.h"
#include "UI/Contacts/TqContactsFakes.h"
#include "UI/Contacts/TqSubContactViewController.h"
#include "UI/NSUIControl/TqButtonResImage.h"
#include "UI/NSUIControl/TqChatHistoryBlankViewController.h"
#include "uisupport/TqUiPointer.h"
#include "uisupport/TqUiTestLoop.h"

namespace {

using contacts_test::contact;

// The darkest pixel a widget draws (a text's own colour).
QColor darkestPixelOf(QWidget* widget) {
    // Glyph edges are blended with the background, so a text yields many shades; the darkest pixel
    // is the one a glyph covers most fully. The scan starts from white, so a widget that draws
    // nothing darker gives white, and the strict comparison keeps the first of equally dark
    // pixels.
    const QImage image = widget->grab().toImage();
    QColor darkest(Qt::white);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.lightness() < darkest.lightness()) {
                darkest = pixel;
            }
        }
    }
    return darkest;
}

// Keeps the list's order, so a comparison checks the sorting as well as the content. A contact
// without a name gives an empty string and is not left out.
std::vector<std::string> contactNamesOf(const std::vector<TqModelContact>& contacts) {
    std::vector<std::string> names;
    for (const auto& c : contacts) {
        names.push_back(c.name.value_or(""));
    }
    return names;
}

TEST(TqContactsOrderTest, NamesSortAsAFileBrowserListsThem) {
    // Runs of digits compare by value: 2 comes before 10, where a comparison character by
    // character would put 张三10 ahead of 张三2 because '1' is below '2'.
    const auto sorted = tq::contacts::contactsInNameOrder(
        {contact("张三10"), contact("bob"), contact("张三2"), contact("Alice"), contact("张三1")});
    EXPECT_EQ(contactNamesOf(sorted),
              (std::vector<std::string>{"Alice", "bob", "张三1", "张三2", "张三10"}));
    // Zero gives the bare title, while three is added in full-width brackets.
    EXPECT_EQ(tq::contacts::contactListTitle(0), QStringLiteral("联系人"));
    EXPECT_EQ(tq::contacts::contactListTitle(3), QStringLiteral("联系人（3）"));
}

// The contacts page in a window of its own over the recording fake.
class TqContactsPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The test keeps a share in the services, so it can read what the page asked for and
        // answer it.
        services_ = std::make_shared<TqFakeContactsServices>();
        page_ = std::make_unique<TqSubContactViewController>(services_);
        page_->setSvrOrg(contacts_test::organisation());
        window_.resize(480, 420);
        QWidget* view = page_->view();
        view->setParent(&window_);
        view->setGeometry(window_.rect());
        ASSERT_TRUE(tqUiShowWindow(window_));
    }
    // Members are destroyed in reverse order, so window_ would go first and take its child, the
    // page's view, along while the page still existed. Resetting here ends the page while the
    // window is alive.
    void TearDown() override { page_.reset(); }

    // The store's answer.
    void answerStore(std::vector<TqModelContact> contacts) {
        // A failed assertion leaves this helper only; the test body goes on. The request is taken
        // off the queue before its callback runs, so a request made from inside the callback finds
        // the queue in order.
        ASSERT_FALSE(services_->contacts.empty());
        auto cb = std::move(services_->contacts.front());
        services_->contacts.pop_front();
        cb(std::move(contacts));
        tqUiDrain();
    }
    TqContactContactTableCellView* cellAt(int row) const {
        // Null when the row has no view or a view of another class.
        return dynamic_cast<TqContactContactTableCellView*>(page_->tableViewContact()->viewAt(row));
    }
    void shoot(const QString& name) {
        tqUiDrain();
        window_.grab().save(tqUiScreenshotPath(QStringLiteral("contacts"), name));
    }

    std::shared_ptr<TqFakeContactsServices> services_;
    std::unique_ptr<TqSubContactViewController> page_;
    QWidget window_;
};

TEST_F(TqContactsPageTest, TheStoredContactsListInNameOrderUnderTheirCount) {
    // The input is out of order and mixes two domains: alice and Bob come from beta.example, and
    // 张三2 is the one contact with an image id. The expected order puts alice before Bob, so case
    // is ignored; compared by character code, the capital B would come first.
    answerStore({contact("张三10"), contact("Bob 钱", "beta.example"),
                 contact("张三2", contacts_test::kDomain, "photo-z2"),
                 contact("alice 周玉霞玉霞玉霞", "beta.example")});
    EXPECT_EQ(contactNamesOf(page_->contactList()),
              (std::vector<std::string>{"alice 周玉霞玉霞玉霞", "Bob 钱", "张三2", "张三10"}));
    EXPECT_EQ(page_->lblContactTitle()->text(), QStringLiteral("联系人（4）"));
    EXPECT_FALSE(page_->isNoResultShown());
    EXPECT_EQ(page_->tableViewContact()->rectOfRow(0).height(), 60);

    // Another organisation's people carry the mark right after their names,
    // whatever their length; the organisation's own none.
    for (const int row : {0, 1}) {
        auto* cell = cellAt(row);
        ASSERT_NE(cell, nullptr);
        EXPECT_TRUE(cell->imgOuter()->isVisible()) << row;
        const QRect name = cell->lblName()->geometry();
        const QRect mark = cell->imgOuter()->geometry();
        EXPECT_EQ(mark.size(), QSize(13, 13));
        // QRect::right() is left + width - 1, so + 1 gives the first pixel past the name and 6 is
        // the gap. A name at 10 with a width of 50 has right() 59, which puts the mark at 66.
        EXPECT_EQ(mark.left(), name.right() + 1 + 6) << row;
        // One pixel below the name's centre, with one pixel of tolerance for the rounding of odd
        // and even heights.
        EXPECT_NEAR(mark.center().y(), name.center().y() + 1, 1) << row;
    }
    EXPECT_LT(cellAt(1)->lblName()->width(), cellAt(0)->lblName()->width())
        << "the name is as wide as its text";
    EXPECT_FALSE(cellAt(2)->imgOuter()->isVisible());
    EXPECT_EQ(cellAt(2)->lblInfo()->text(), QStringLiteral("阿尔法科技-研发部"));
    // Plain text keeps a name that contains markup characters from being rendered as rich text.
    EXPECT_EQ(cellAt(2)->lblName()->textFormat(), Qt::PlainText);
    // The texts in their colours, also inside the table's viewport (whose
    // base role would otherwise draw them black).
    EXPECT_EQ(darkestPixelOf(cellAt(2)->lblName()), QColor(17, 17, 17));
    EXPECT_EQ(darkestPixelOf(cellAt(2)->lblInfo()), QColor(153, 153, 153));
    // A picture is asked for by its id only; none for a contact without one.
    EXPECT_EQ(services_->images.asked.size(), 1u);
    // rfind with position 0 looks at the start of the string alone, so this is a prefix test and
    // leaves open what follows the id.
    EXPECT_EQ(services_->images.asked.front().rfind("photo-z2", 0), 0u);
    EXPECT_EQ(cellAt(3)->btnHeader()->loadState(), TqButtonResImage::LoadState::kNone);
    shoot(QStringLiteral("contacts-page"));
}

TEST_F(TqContactsPageTest, NoContactsShowTheEmptyStateAndTheBareTitle) {
    answerStore({});
    EXPECT_EQ(page_->lblContactTitle()->text(), QStringLiteral("联系人"));
    ASSERT_TRUE(page_->isNoResultShown());
    EXPECT_EQ(page_->viewNoResult()->lblWelcomeTip()->text(), QStringLiteral("暂无联系人"));
    // The empty state takes exactly the table's rectangle, so the title above it stays where it
    // was.
    EXPECT_EQ(page_->viewNoResult()->view()->geometry(), page_->tableViewContact()->geometry());
    shoot(QStringLiteral("contacts-empty"));
}

TEST_F(TqContactsPageTest, TheNotificationOfTheOrganisationReplacesTheList) {
    answerStore({contact("王芳")});
    // Lists for all organisations travel over the same notification and are told apart by the
    // domain they are posted under.
    TqNotification::post("other.example", TqContactListEvent{{contact("别人")}});
    tqUiDrain();
    EXPECT_EQ(contactNamesOf(page_->contactList()), std::vector<std::string>{"王芳"})
        << "another organisation's list";
    // A notified list is sorted like a stored one: it arrives as 10, 2 and shows as 2, 10.
    TqNotification::post(contacts_test::kDomain,
                         TqContactListEvent{{contact("张三10"), contact("张三2")}});
    tqUiDrain();
    EXPECT_EQ(contactNamesOf(page_->contactList()), (std::vector<std::string>{"张三2", "张三10"}));
    EXPECT_EQ(page_->lblContactTitle()->text(), QStringLiteral("联系人（2）"));
    // A notification without a list empties the page.
    TqNotification::post(contacts_test::kDomain, TqContactListEvent{});
    tqUiDrain();
    EXPECT_TRUE(page_->contactList().empty());
    EXPECT_TRUE(page_->isNoResultShown());
    EXPECT_EQ(page_->lblContactTitle()->text(), QStringLiteral("联系人"));
}

TEST_F(TqContactsPageTest, AStoreAnswerAfterTheNotificationIsIgnored) {
    // The store's request from the set-up is still open here, so the notified list arrives first.
    // The late answer holds two names, and the count alone would show if it had got through.
    TqNotification::post(contacts_test::kDomain, TqContactListEvent{{contact("新的")}});
    tqUiDrain();
    answerStore({contact("旧的"), contact("更旧的")});
    EXPECT_EQ(contactNamesOf(page_->contactList()), std::vector<std::string>{"新的"});
}

TEST_F(TqContactsPageTest, ListsAfterTheViewWentChangeNothing) {
    // The page object lives on without its widgets, as it would if a parent had destroyed the
    // view. The store's callback and the notification both still reach it, and neither may touch
    // the deleted labels and table.
    delete page_->view();
    answerStore({});
    TqNotification::post(contacts_test::kDomain, TqContactListEvent{{contact("王芳")}});
    tqUiDrain();
    EXPECT_FALSE(page_->isNoResultShown());
}

TEST_F(TqContactsPageTest, AClickShowsThatContactsCardBesideItsPicture) {
    answerStore({contact("李娜"), contact("王芳")});
    TqUiPointer pointer(&window_);
    TqTableView* table = page_->tableViewContact();
    // The row's rectangle is used in the viewport's coordinates, so the click goes to the viewport
    // and not to the table around it.
    pointer.click(table->viewport(), table->rectOfRow(1).center());
    ASSERT_EQ(services_->cards.size(), 1u);
    const auto& card = services_->cards.front();
    EXPECT_EQ(card.userUniId, "c-王芳@contacts.example");
    EXPECT_EQ(card.name, "王芳");
    EXPECT_EQ(card.parentWindow, &window_);
    const QWidget* header = cellAt(1)->btnHeader();
    // The card's rectangle is given in the coordinates of its parent window, so the picture's top
    // left corner is mapped there from the cell.
    EXPECT_EQ(card.rect, QRect(header->mapTo(&window_, QPoint(0, 0)), QSize(40, 40)));
    EXPECT_EQ(table->selectedRow(), 1);
}

}  // namespace
