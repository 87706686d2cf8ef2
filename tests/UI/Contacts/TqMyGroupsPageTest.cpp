/*
 * Runs the my-groups page in a real window over a fake service and checks what it lists, counts,
 * draws and opens. The fixture seeds the fake's conversations before the page exists, so the first
 * load already works on them. The page then queues a member-count request in the fake, and nothing
 * answers it until a test does, which lets a test look at rows both before and after the counts
 * arrive. Results are read back through the page's current list, its filter titles and the cells
 * of its table. The expected values hang on the seeded order and on which groups belong to the
 * session user.
 */
#include <gtest/gtest.h>

#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "UI/Contacts/TqContactsFakes.h"
#include "UI/Contacts/TqOrgGroupTableCellView.h"
#include "UI/Contacts/TqSubMyGroupsViewController.h"
#include "UI/NSUIControl/TqBackgroundColorView.h"
#include "UI/NSUIControl/TqButtonResImage.h"
#include "UI/NSUIControl/TqChatHistoryBlankViewController.h"
#include "uisupport/TqUiPointer.h"
#include "uisupport/TqUiTestLoop.h"

namespace {

// Serves both as the session user and as the creator of some seeded groups. The split into created
// and joined groups rests on these two being equal.
constexpr const char* kMyGroupsMe = "me@contacts.example";

// The id decides more than the dialog id: even ids also get a picture, so 2 yields "group-photo-2"
// while 3 leaves photoResId untouched. The owner's display name follows from the creator, 张伟 for
// the session user and 王芳 for anybody else.
TqModelConversation myGroupsChat(int id, const std::string& name, const std::string& creator,
                                 std::int32_t memberCount = 0, std::int32_t mode = 3) {
    TqModelConversation conversation;
    conversation.dialogId = "Qun-" + std::to_string(id) + "@contacts.example";
    conversation.dialogType = 0;
    conversation.name = name;
    auto group = std::make_shared<TqModelGroup>();
    group->dialogId = conversation.dialogId;
    group->name = name;
    group->creatorUniId = creator;
    group->creatorName = creator == kMyGroupsMe ? "张伟" : "王芳";
    group->memberCount = memberCount;
    group->mode = mode;
    if (id % 2 == 0) {
        group->photoResId = "group-photo-" + std::to_string(id);
    }
    conversation.group = group;
    return conversation;
}

// The my-groups page in a window of its own over the recording fake.
class TqMyGroupsPageTest : public ::testing::Test {
protected:
    // The session user and the conversations must be in place before the page is created and
    // shown, because the tests expect the first load to have sorted them already.
    void SetUp() override {
        auto org = contacts_test::organisation();
        TqOrgSession session;
        session.userUniId = kMyGroupsMe;
        org->organization()->setSession(session);
        TqModelConversation person;
        person.dialogId = "u2@contacts.example";
        person.dialogType = 2;
        // Built as a complete group of the session user and then stripped of its group object, so
        // that the missing object is the only thing that can keep it out of the counts.
        TqModelConversation orphan = myGroupsChat(9, "无群", kMyGroupsMe);
        orphan.group.reset();
        // Six conversations give four groups: the person is no group chat and the orphan has no
        // group object. Groups 1 and 4 are the user's own, 2 and 3 are joined. The two to be
        // skipped sit between real groups, so a slip in the order would show.
        services_->conversations = {myGroupsChat(1, "研发部", kMyGroupsMe, 0),
                                    person,
                                    myGroupsChat(2, "产品讨论", "other@contacts.example", 0),
                                    orphan,
                                    myGroupsChat(3, "", "other@contacts.example", 0),
                                    myGroupsChat(4, "周报", kMyGroupsMe, 120, 1)};
        page_ = std::make_unique<TqSubMyGroupsViewController>(services_);
        page_->setSvrOrg(org);
        window_.resize(520, 420);
        QWidget* view = page_->view();
        view->setParent(&window_);
        view->setGeometry(window_.rect());
        // A fatal failure here makes gtest skip the test body, so no test runs against a window
        // that never appeared.
        ASSERT_TRUE(tqUiShowWindow(window_));
    }
    // Members die in reverse order of declaration, so window_ would go first and, as the Qt
    // parent, delete the page's view while the page still exists. Resetting the page here avoids
    // that.
    void TearDown() override { page_.reset(); }

    // A group with no name set and one with an empty name both come out as "", which is how group
    // 3 appears in the expected lists.
    std::vector<std::string> listed() const {
        std::vector<std::string> names;
        for (const auto& group : page_->currentGroupList()) {
            names.push_back(group.name.value_or(""));
        }
        return names;
    }
    // The order is fixed as all, created, joined; the expected title lists rely on it.
    QStringList titles() const {
        return {page_->filterButton(tq::contacts::GroupFilter::kAll)->text(),
                page_->filterButton(tq::contacts::GroupFilter::kCreated)->text(),
                page_->filterButton(tq::contacts::GroupFilter::kJoined)->text()};
    }
    // Gives null when the row has no view or a view of another type.
    TqOrgGroupTableCellView* cellAt(int row) const {
        return dynamic_cast<TqOrgGroupTableCellView*>(page_->tableViewGroups()->viewAt(row));
    }
    // Answers the oldest open count request with these counts.
    void answerCounts(std::map<std::string, std::int32_t> counts) {
        // A failed assertion leaves only this helper, not the calling test. The request is taken
        // off the queue before its callback runs, so a new request made from inside the callback
        // cannot be confused with the one being answered.
        ASSERT_FALSE(services_->memberCounts.empty());
        auto ask = std::move(services_->memberCounts.front());
        services_->memberCounts.pop_front();
        ask.cb(std::move(counts));
        tqUiDrain();
    }
    static std::string dialog(int id) { return "Qun-" + std::to_string(id) + "@contacts.example"; }
    void shoot(const QString& name) {
        tqUiDrain();
        window_.grab().save(tqUiScreenshotPath(QStringLiteral("contacts"), name));
    }

    std::shared_ptr<TqFakeContactsServices> services_ = std::make_shared<TqFakeContactsServices>();
    std::unique_ptr<TqSubMyGroupsViewController> page_;
    QWidget window_;
};

TEST_F(TqMyGroupsPageTest, FiltersCountAndKeepTheConversationOrder) {
    EXPECT_EQ(listed(), (std::vector<std::string>{"研发部", "产品讨论", "", "周报"}));
    EXPECT_EQ(titles(),
              (QStringList{QStringLiteral("全部群组（4）"), QStringLiteral("我创建的（2）"),
                           QStringLiteral("我加入的（2）")}))
        << "the conversation without its group counts nowhere";
    // The request was queued during SetUp and has not been answered yet, so titles and order are
    // shown not to depend on it.
    ASSERT_EQ(services_->memberCounts.size(), 1u) << "one request for every group";
    EXPECT_EQ(services_->memberCounts.front().groups.size(), 4u);
    EXPECT_TRUE(page_->underline(tq::contacts::GroupFilter::kAll)->isVisible());
    EXPECT_FALSE(page_->underline(tq::contacts::GroupFilter::kCreated)->isVisible());
    EXPECT_EQ(page_->tableViewGroups()->rectOfRow(0).height(), 60);

    // Counts are matched by dialog id. Group 1 was seeded with 0 members, so the 12 expected in
    // its row can only come from this answer.
    answerCounts({{dialog(1), 12}, {dialog(2), 5}, {dialog(3), 3}, {dialog(4), 120}});
    ASSERT_NE(cellAt(0), nullptr);
    EXPECT_EQ(cellAt(0)->lblName()->text(), QStringLiteral("研发部"));
    EXPECT_EQ(cellAt(0)->lblCreator()->text(), QStringLiteral("(12)  群主：张伟"));
    EXPECT_EQ(cellAt(2)->lblName()->text(), QStringLiteral("...")) << "a group without a name";
    // In a row 60 high, a picture 44 high starting at 8 ends at 52 and leaves 8 below it. The name
    // starts at 70, which is 18 + 44 plus a gap of 8.
    EXPECT_EQ(cellAt(0)->btnHeader()->geometry(), QRect(18, 8, 44, 44));
    EXPECT_EQ(cellAt(0)->lblName()->x(), 70);
    EXPECT_EQ(cellAt(0)->lblName()->y(), 13);
    // QRect::bottom() is top + height - 1, so one is added to get the real lower edge.
    EXPECT_EQ(cellAt(0)->lblCreator()->geometry().bottom() + 1, 47);
    // Plain text keeps markup typed into a group name from being rendered.
    EXPECT_EQ(cellAt(0)->lblName()->textFormat(), Qt::PlainText);
    std::set<std::string> pictures;
    for (const auto& asked : services_->images.asked) {
        // Cuts each requested name at its first underscore to leave the picture id; a name without
        // one stays whole. The set folds repeated requests for the same picture into one entry.
        pictures.insert(asked.substr(0, asked.find('_')));
    }
    EXPECT_EQ(pictures, (std::set<std::string>{"group-photo-2", "group-photo-4"}))
        << "only groups with a picture ask for one";
    shoot(QStringLiteral("mygroups-all"));

    page_->filterButton(tq::contacts::GroupFilter::kJoined)->click();
    tqUiDrain();
    EXPECT_EQ(listed(), (std::vector<std::string>{"产品讨论", ""}));
    EXPECT_TRUE(page_->underline(tq::contacts::GroupFilter::kJoined)->isVisible());
    EXPECT_FALSE(page_->underline(tq::contacts::GroupFilter::kAll)->isVisible());
    // The chosen filter is marked twice, by its underline and by its text colour, and both have to
    // move when the choice changes.
    EXPECT_TRUE(
        page_->filterButton(tq::contacts::GroupFilter::kJoined)->styleSheet().contains("#1e88ec"));
    EXPECT_TRUE(
        page_->filterButton(tq::contacts::GroupFilter::kAll)->styleSheet().contains("#111111"));
    page_->filterButton(tq::contacts::GroupFilter::kCreated)->click();
    tqUiDrain();
    EXPECT_EQ(listed(), (std::vector<std::string>{"研发部", "周报"}));
    shoot(QStringLiteral("mygroups-created"));
}

TEST_F(TqMyGroupsPageTest, ALateCountRedrawsItsRowAndIsKept) {
    ASSERT_EQ(services_->memberCounts.size(), 1u);
    // The count request is still open, so the row shows the seeded count of 0.
    EXPECT_EQ(cellAt(1)->lblCreator()->text(), QStringLiteral("(0)  群主：王芳"));
    // The counts come late, after the rows were drawn.
    answerCounts({{dialog(2), 7}});
    EXPECT_EQ(cellAt(1)->lblCreator()->text(), QStringLiteral("(7)  群主：王芳"));
    // The answer named only group 2, so a group missing from it keeps the count it had.
    EXPECT_EQ(cellAt(0)->lblCreator()->text(), QStringLiteral("(0)  群主：张伟"));
    // Kept for the group at the next rebuild, until the new count comes.
    page_->btnGroupClicked(tq::contacts::GroupFilter::kJoined);
    // Under the joined filter group 2 moves from row 1 to row 0 and takes its 7 along, so the
    // count belongs to the group and not to the row.
    EXPECT_EQ(cellAt(0)->lblCreator()->text(), QStringLiteral("(7)  群主：王芳"));
}

TEST_F(TqMyGroupsPageTest, ReturningReappliesTheLastFilterAndRecounts) {
    page_->btnGroupClicked(tq::contacts::GroupFilter::kCreated);
    services_->conversations.push_back(myGroupsChat(5, "新群", kMyGroupsMe));
    // Drops the requests made so far, so that the size checked at the end counts only what showing
    // the page again causes.
    services_->memberCounts.clear();
    // Hiding and showing the view stands for leaving the page and coming back. Group 5 was added
    // to the fake without any notice, so only a reload on showing can bring it in.
    page_->view()->hide();
    page_->view()->show();
    tqUiDrain();
    EXPECT_EQ(page_->chosenFilter(), tq::contacts::GroupFilter::kCreated);
    EXPECT_TRUE(page_->underline(tq::contacts::GroupFilter::kCreated)->isVisible());
    EXPECT_EQ(listed(), (std::vector<std::string>{"研发部", "周报", "新群"}));
    EXPECT_EQ(page_->filterButton(tq::contacts::GroupFilter::kCreated)->text(),
              QStringLiteral("我创建的（3）"));
    ASSERT_EQ(services_->memberCounts.size(), 1u);
    // The request covers all five groups although the created filter lists just three of them.
    EXPECT_EQ(services_->memberCounts.front().groups.size(), 5u);
}

TEST_F(TqMyGroupsPageTest, AClickOrReturnOpensTheGroupsChat) {
    TqUiPointer pointer(&window_);
    TqTableView* table = page_->tableViewGroups();
    // Row 1 holds group 2. The point is given relative to the viewport because that is the widget
    // being clicked.
    pointer.click(table->viewport(), table->rectOfRow(1).center());
    ASSERT_EQ(services_->chatsOpened.size(), 1u);
    // This refers to the entry inside chatsOpened, so its fields are read before Return adds a
    // second one.
    const auto& opened = services_->chatsOpened.front();
    EXPECT_EQ(opened.dialogId, "Qun-2@contacts.example");
    EXPECT_EQ(opened.name, "产品讨论");
    EXPECT_EQ(opened.dialogType, 0);
    EXPECT_TRUE(opened.isNeedScrollToVisible);
    table->setFocus();
    // The event goes straight to the table with no second click, so Return has to act on the row
    // the click left current.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(table, &enter);
    EXPECT_EQ(services_->chatsOpened.size(), 2u);
}

TEST_F(TqMyGroupsPageTest, NoGroupConversationsShowTheEmptyState) {
    services_->conversations.clear();
    // The filter for all groups is already the chosen one; pressing it again must still read the
    // conversations afresh.
    page_->btnGroupClicked(tq::contacts::GroupFilter::kAll);
    EXPECT_EQ(titles(),
              (QStringList{QStringLiteral("全部群组（0）"), QStringLiteral("我创建的（0）"),
                           QStringLiteral("我加入的（0）")}));
    ASSERT_TRUE(page_->isNoResultShown());
    EXPECT_EQ(page_->viewNoResult()->lblWelcomeTip()->text(), QStringLiteral("暂无群组"));
    // The empty state has to cover exactly the area of the table it stands in for.
    EXPECT_EQ(page_->viewNoResult()->view()->geometry(), page_->tableViewGroups()->geometry());
    shoot(QStringLiteral("mygroups-empty"));
}

}  // namespace
