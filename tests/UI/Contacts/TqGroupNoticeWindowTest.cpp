/*
 * Checks the notice window by answering its stored requests by hand: first the activities of a
 * group, then the names of their creators. Each opening adds one entry to activitiesAsks, and a
 * list that is accepted adds questions to memberAsks, so the indexes in the tests follow the order
 * of openings and accepted lists. Answers may come late or out of order, and the tests fix which
 * of them may still change the table.
 */
#include "UI/Contacts/TqGroupNoticeWindowController.h"

#include <gtest/gtest.h>

#include <QtCore/QDateTime>

#include <memory>
#include <string>
#include <vector>

#include "TqFakeGroupWindowServices.h"
#include "uisupport/TqUiPointer.h"
#include "uisupport/TqUiTestLoop.h"

namespace {

// Title and content differ where a test needs to see which of the two the name column takes. The
// time is built as local time, so the expected text "03-04 09:05" holds in whatever zone the tests
// run.
TqModelActivity noticeActivity(std::int64_t id, std::int64_t category, const std::string& title,
                               const std::string& content, const std::string& creator) {
    TqModelActivity activity;
    activity.activityID = TqNumberObject(id);
    activity.category = TqNumberObject(category);
    activity.title = title;
    activity.content = content;
    activity.creatorUniId = creator;
    activity.recordDomain = "alpha.example";
    activity.createTime = TqNumberObject(
        static_cast<std::int64_t>(QDateTime(QDate(2026, 3, 4), QTime(9, 5)).toMSecsSinceEpoch()));
    return activity;
}

TqModelGroupMember noticeCreator(const std::string& name) {
    TqModelGroupMember member;
    member.name = name;
    return member;
}

class TqGroupNoticeWindowTest : public testing::Test {
protected:
    // Closes the window while the controller that owns access to it is still alive; members are
    // destroyed only after this body.
    ~TqGroupNoticeWindowTest() override { controller.window()->close(); }

    QString cell(int row, int column) const {
        const QTableWidgetItem* item = controller.groupTableView()->item(row, column);
        return item != nullptr ? item->text() : QStringLiteral("<none>");
    }

    // Must stay above the controller, whose initialiser copies this pointer; members are built in
    // the order of declaration.
    std::shared_ptr<TqFakeGroupWindowServices> services =
        std::make_shared<TqFakeGroupWindowServices>();
    TqGroupNoticeWindowController controller{services};
};

}  // namespace

TEST_F(TqGroupNoticeWindowTest, ColumnsByCategory) {
    controller.viewGroupNotice("Qun-1@alpha");
    ASSERT_EQ(services->activitiesAsks.size(), 1u);
    services->activitiesAsks[0].cb(0, {noticeActivity(11, 1, "t1", "明天开会", "u1"),
                                       noticeActivity(12, 2, "t2", "<b>聚餐</b>", "u2"),
                                       noticeActivity(13, 3, "t3", "投票内容", "u1"),
                                       noticeActivity(14, 4, "问卷标题", "c4", "u1"),
                                       noticeActivity(15, 5, "t5", "其他", "u2"),
                                       noticeActivity(19, 9, "t9", "位置上报", "u2")});
    ASSERT_EQ(controller.groupTableView()->rowCount(), 6);
    // Expected labels for categories 1, 2, 3, 4, 5 and 9 in row order. Category 5 has no label,
    // yet its row is still listed.
    const QString types[] = {"通知", "活动", "投票", "调查", "", "位置"};
    for (int row = 0; row < 6; ++row) {
        EXPECT_EQ(cell(row, TqGroupNoticeWindowController::kType), types[row]) << row;
        EXPECT_EQ(cell(row, TqGroupNoticeWindowController::kTime), QStringLiteral("03-04 09:05"));
        // The rows are filled before anyone has answered for the creators, so this column starts
        // out empty.
        EXPECT_EQ(cell(row, TqGroupNoticeWindowController::kCreator), QString());
    }
    // Markup in the content is shown as typed. Category 4 in row 3 takes its name from the title,
    // the others checked here from the content.
    EXPECT_EQ(cell(1, TqGroupNoticeWindowController::kName), QStringLiteral("<b>聚餐</b>"));
    EXPECT_EQ(cell(3, TqGroupNoticeWindowController::kName), QStringLiteral("问卷标题"));
    EXPECT_EQ(controller.groupTableView()->rowHeight(0), 40);

    // One question per creator; the names arrive late.
    ASSERT_EQ(services->memberAsks.size(), 2u);
    // Six rows but two creators, hence two questions; the answer for u1 serves rows 0, 2 and 3,
    // that for u2 rows 1, 4 and 5.
    for (auto& ask : services->memberAsks) {
        EXPECT_EQ(ask.dialogId, "Qun-1@alpha");
        ask.cb(noticeCreator(ask.userUniId == "u1" ? "张三" : "李四"));
    }
    EXPECT_EQ(cell(0, TqGroupNoticeWindowController::kCreator), QStringLiteral("张三"));
    EXPECT_EQ(cell(4, TqGroupNoticeWindowController::kCreator), QStringLiteral("李四"));

    // Row 3 holds activity 14 of category 4, and both numbers must reach the service unchanged.
    controller.tableClickRow(3);
    ASSERT_EQ(services->opened.size(), 1u);
    EXPECT_EQ(services->opened[0].category, 4);
    EXPECT_EQ(services->opened[0].activityId, 14);
    EXPECT_EQ(services->opened[0].recordDomain, "alpha.example");

    ASSERT_TRUE(tqUiRunUntil([&] { return controller.window()->isVisible(); }));
    controller.window()->grab().save(tqUiScreenshotPath("groups", "notices"));
}

TEST_F(TqGroupNoticeWindowTest, LateAnswersOfEarlierOpeningsDropped) {
    controller.viewGroupNotice("Qun-A@alpha");
    controller.viewGroupNotice("Qun-B@alpha");
    // The newer opening is answered first, so the stale answer comes last and would overwrite the
    // right list if it were accepted.
    services->activitiesAsks[1].cb(0, {noticeActivity(2, 1, "", "B 的通知", "ub")});
    services->activitiesAsks[0].cb(0, {noticeActivity(1, 1, "", "A 的通知", "ua")});
    ASSERT_EQ(controller.groupTableView()->rowCount(), 1);
    EXPECT_EQ(cell(0, TqGroupNoticeWindowController::kName), QStringLiteral("B 的通知"));

    // Opening the same group again empties the list and asks afresh; the
    // creator's name of the earlier list does not land in the new row.
    ASSERT_EQ(services->memberAsks.size(), 1u);
    // The only question so far is about "ub": the dropped list of Qun-A never caused one about
    // "ua".
    controller.viewGroupNotice("Qun-B@alpha");
    EXPECT_EQ(controller.groupTableView()->rowCount(), 0);
    ASSERT_EQ(services->activitiesAsks.size(), 3u);
    services->activitiesAsks[2].cb(0, {noticeActivity(3, 1, "", "新的通知", "uc")});
    // This answer belongs to "ub", while the row now on show was created by "uc", whose question
    // is memberAsks[1].
    services->memberAsks[0].cb(noticeCreator("旧的人"));
    EXPECT_EQ(cell(0, TqGroupNoticeWindowController::kCreator), QString());
    services->memberAsks[1].cb(noticeCreator("新的人"));
    EXPECT_EQ(cell(0, TqGroupNoticeWindowController::kCreator), QStringLiteral("新的人"));

    // A refused query leaves the list empty.
    controller.viewGroupNotice("Qun-C@alpha");
    // The answer carries an activity along with the result 110, so the table stays empty because
    // of the result and not for lack of data.
    services->activitiesAsks[3].cb(110, {noticeActivity(4, 1, "", "x", "")});
    EXPECT_EQ(controller.groupTableView()->rowCount(), 0);
}
