/*
 * Drives the real card and detail window controllers against fake services and checks what the
 * user would see. The fake writes requests to a journal and holds the answers back, so a test
 * decides when an answer arrives, in which order, and whether it fails or comes too late. The
 * usual path is showCardDetail, then answerDetail, then a look at the window, its labels and its
 * field layout. Clicks outside the card are imitated by a deactivation event together with a
 * pointer position that the fake reports. Queued work has to be drained before results that depend
 * on it are read. Screenshots are saved for viewing and compared with nothing.
 */
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtGui/QPainter>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>

#include <memory>
#include <string>
#include <vector>

#include "Business/TqBuzEvents.h"
#include "TqProtocol/Util/TqNotification.h"
#include "UI/Cards/TqBizcardDetailInfoWindowController.h"
#include "UI/Cards/TqBizcardFakes.h"
#include "UI/Cards/TqBizcardViews.h"
#include "UI/Cards/TqBizcardWindowController.h"
#include "UI/NSUIControl/TqToastGeneralView.h"
#include "uisupport/TqUiPointer.h"
#include "uisupport/TqUiTestLoop.h"

using namespace tq::cards;

namespace {

// A card over a parent window of 800 × 600 at (100, 100), with the fake.
class TqBizcardWindowTest : public ::testing::Test {
protected:
    // The organisation and the parent window are set before any card is asked for, because the
    // requests and the placement build on them. The parent gets a geometry but is not shown by the
    // tests.
    void SetUp() override {
        services = std::make_shared<TqFakeBizcardServices>();
        card = std::make_unique<TqBizcardWindowController>(services);
        card->setSvrOrg(bizcard_test::account());
        parent.setGeometry(100, 100, 800, 600);
        card->setParentWindow(&parent);
    }
    void TearDown() override {
        // The card goes first, while the parent and the services still exist, and the drain then
        // handles what its destruction left in the queue. Left to the fixture's destructor, the
        // card would outlive the drain.
        card.reset();
        tqUiDrain();
    }

    // Looks at the window itself, not at the controller's state, so a card that was requested but
    // not yet answered counts as not shown.
    bool shown() const { return card->window()->isVisible(); }
    // The card stops being the active window (a click elsewhere, or on the
    // very avatar when the pointer is on it).
    void deactivate(QPoint pointer) {
        // The pointer is set before the event is sent, since the handler runs inside sendEvent and
        // may ask for it there. It is in screen coordinates, unlike the avatar rectangles.
        services->cursor = pointer;
        QEvent event(QEvent::WindowDeactivate);
        QCoreApplication::sendEvent(card->window(), &event);
        tqUiDrain();
    }
    // Opens the card of `id` at `rect` and answers it with its detail.
    void open(const std::string& id, const QRect& rect, TqModelBizcardDetail detail) {
        // Both names are passed empty, so the name on the card can come only from the detail. The
        // detail is taken by value and moved on, which leaves the caller's copy intact for a later
        // change.
        card->showCardDetail(id, "", "", rect);
        services->answerDetail(std::move(detail), true);
        tqUiDrain();
    }
    QString screenshot(const QString& name) {
        QImage image(card->window()->size(), QImage::Format_ARGB32_Premultiplied);
        // The image starts with a plain colour, so parts of the window that are transparent show
        // up against it.
        image.fill(QColor(120, 130, 150));
        QPainter painter(&image);
        card->window()->render(&painter, QPoint(), QRegion(),
                               QWidget::DrawWindowBackground | QWidget::DrawChildren);
        // The painter has to finish with the image before the image is saved.
        painter.end();
        const QString path = tqUiScreenshotPath(QStringLiteral("cards"), name);
        image.save(path);
        return path;
    }

    // Members are destroyed in reverse order, so the parent, declared first, outlives the card
    // that refers to it. Keep this order when adding members.
    QWidget parent;
    std::shared_ptr<TqFakeBizcardServices> services;
    std::unique_ptr<TqBizcardWindowController> card;
};

// Relative to the parent at (100, 100), so on the screen the avatar covers x 120 to 159 and y 300
// to 339. Tests that click on it or beside it rely on these numbers.
const QRect kBizcardAvatar(20, 200, 40, 40);
const std::string kBizcardAnn = "ann@beta.example";

TEST_F(TqBizcardWindowTest, RequestsInOrderAndShowsAtTheFirstDetail) {
    card->showCardDetail(kBizcardAnn, "Ann", "", kBizcardAvatar);
    // The order matters: the organisation's entity is asked for before the detail whose hidden
    // numbers it governs.
    EXPECT_EQ(services->journal, (std::vector<std::string>{"entity", "contact " + kBizcardAnn,
                                                           "detail " + kBizcardAnn + " forced"}));
    EXPECT_FALSE(shown()) << "not before the first answer";
    // Until a detail arrives, the name handed in by the caller is used; the detail's own name then
    // replaces it.
    EXPECT_EQ(card->nameLabel()->text(), "Ann");
    services->answerDetail(bizcard_test::detail(kBizcardAnn, "Ann Lee"));
    EXPECT_TRUE(shown());
    EXPECT_EQ(card->nameLabel()->text(), "Ann Lee");
    // Placed 10 right of the avatar, centred on it vertically.
    EXPECT_EQ(card->window()->geometry(),
              placeCardWindow(parent.geometry(), kBizcardAvatar, card->windowScreenRect(),
                              card->fieldLayout().heightPoints()));
}

TEST_F(TqBizcardWindowTest, EmptyIdDoesNothingAlsoWhenOpen) {
    card->showCardDetail("", "x", "", kBizcardAvatar);
    EXPECT_TRUE(services->journal.empty());
    open(kBizcardAnn, kBizcardAvatar, bizcard_test::detail(kBizcardAnn, "Ann"));
    // The journal's size is noted after the card has opened, so any request caused by the empty id
    // would show as growth.
    const auto asked = services->journal.size();
    card->showCardDetail("", "x", "", kBizcardAvatar);
    EXPECT_TRUE(shown());
    EXPECT_EQ(services->journal.size(), asked);
    EXPECT_EQ(card->dialogId(), kBizcardAnn);
}

TEST_F(TqBizcardWindowTest, SameAvatarThreeTimesOpensClosesOpens) {
    open(kBizcardAnn, kBizcardAvatar, bizcard_test::detail(kBizcardAnn, "Ann"));
    ASSERT_TRUE(shown());
    // The click on the avatar: the card loses activation with the pointer on
    // it, then the avatar asks again.
    deactivate(parent.geometry().topLeft() + kBizcardAvatar.center());
    EXPECT_FALSE(shown());
    // The request that follows such a click is taken as the second half of closing, so nothing
    // opens and the id is cleared. Without this rule a click on the avatar would close the card
    // and open it again at once.
    card->showCardDetail(kBizcardAnn, "", "", kBizcardAvatar);
    EXPECT_FALSE(shown());
    EXPECT_EQ(card->dialogId(), "");
    // The previous request used up the remembered click, so this one opens the card as usual.
    open(kBizcardAnn, kBizcardAvatar, bizcard_test::detail(kBizcardAnn, "Ann"));
    EXPECT_TRUE(shown());
}

TEST_F(TqBizcardWindowTest, AvatarThenElsewhereThenTheAvatarAgainOpens) {
    open(kBizcardAnn, kBizcardAvatar, bizcard_test::detail(kBizcardAnn, "Ann"));
    // The point (700, 700) is outside the avatar's screen area, so the click counts as one
    // elsewhere, and the next request for the same avatar must open the card rather than be
    // swallowed.
    deactivate(QPoint(700, 700));
    EXPECT_FALSE(shown());
    EXPECT_EQ(card->mouseRect(), QRect()) << "a click elsewhere forgets the rectangle";
    open(kBizcardAnn, kBizcardAvatar, bizcard_test::detail(kBizcardAnn, "Ann"));
    EXPECT_TRUE(shown());
}

TEST_F(TqBizcardWindowTest, LaterDetailWithMoreRowsGrowsDownwardsTopEdgeFixed) {
    card->showCardDetail(kBizcardAnn, "", "", kBizcardAvatar);
    // The first answer plays the part of the stored detail and decides where the card stands; the
    // fuller one from the server follows while the card is already visible.
    auto stored = bizcard_test::detail(kBizcardAnn, "Ann");
    services->answerDetail(stored);
    const QRect first = card->window()->geometry();
    auto server = stored;
    // The reference points into the copy, so the rows are added to the server's detail only.
    auto& member = (*server.orgMemberList)[0];
    member.nation = "汉族";
    member.politicsStatus = "群众";
    member.serialNumber = "A-17";
    member.telephone = "010-1";
    member.contactExsStr = "010-2";
    member.email = "ann@beta.example";
    member.busiTagsStr = "design";
    member.birthday = 631238400000;
    services->answerDetail(server, true);
    const QRect second = card->window()->geometry();
    // Placement centres a card on the avatar, so placing it anew with the greater height would
    // move the top edge up under the user's eyes. Only the bottom edge may move.
    EXPECT_EQ(second.top(), first.top());
    EXPECT_GT(second.height(), first.height());
    EXPECT_EQ(card->scrollView()->height(), second.height() - kCardChromeHeight)
        << "the field area takes the growth";
    EXPECT_EQ(card->bizcard()->orgMemberList->front().nation, "汉族");
}

TEST_F(TqBizcardWindowTest, StoredDetailKeptAfterAFailedServerRequest) {
    card->showCardDetail(kBizcardAnn, "", "", kBizcardAvatar);
    services->answerDetail(bizcard_test::detail(kBizcardAnn, "Ann Lee"));
    // The server's answer is empty, as after a failure. It must neither clear the stored detail
    // nor close the card.
    services->answerDetail(std::nullopt, true);
    ASSERT_TRUE(card->bizcard());
    EXPECT_EQ(card->nameLabel()->text(), "Ann Lee");
    EXPECT_TRUE(shown());
}

TEST_F(TqBizcardWindowTest, DetailForAnotherPersonAndStaleAnswersDropped) {
    card->showCardDetail(kBizcardAnn, "", "", kBizcardAvatar);
    // The answer belongs to the current request but carries another person's id. It is dropped on
    // the id alone, and the card stays hidden because it still has nothing to show.
    services->answerDetail(bizcard_test::detail("bob@beta.example", "Bob"));
    EXPECT_FALSE(card->bizcard());
    EXPECT_FALSE(shown());
    // Ann's request still open when Bob's card is asked for: its answers go.
    card->showCardDetail("bob@beta.example", "", "", QRect(20, 300, 40, 40));
    // Now the id fits the answer's own request, but that request is no longer the current one.
    // Both tests are needed: one on the person, one on the request.
    services->answerDetail(bizcard_test::detail(kBizcardAnn, "Ann"), true);
    EXPECT_FALSE(card->bizcard());
    services->answerDetail(bizcard_test::detail("bob@beta.example", "Bob"), true);
    EXPECT_EQ(card->nameLabel()->text(), "Bob");
}

TEST_F(TqBizcardWindowTest, AToastOfTheCardBeforeGoesWhenAnotherPersonsCardShows) {
    // Counts only visible toasts, since a dismissed one may still be among the window's children
    // for a while.
    const auto toasts = [&] {
        int visible = 0;
        for (auto* toast : card->window()->findChildren<TqToastGeneralView*>()) {
            visible += toast->isVisible() ? 1 : 0;
        }
        return visible;
    };
    open(kBizcardAnn, kBizcardAvatar, bizcard_test::detail(kBizcardAnn, "Ann"));
    // The toast is a child of the card's window, and that window is used again for the next
    // person. Hiding the window alone would let the toast come back with it.
    TqToastGeneralView::showToast(TqToastGeneralView::kNormal, QStringLiteral("头像修改成功"),
                                  card->window(), 10);
    // The toast has to be visible first, or the zero at the end would prove nothing.
    ASSERT_EQ(toasts(), 1);
    card->hideCardDetail();
    open("bob@beta.example", QRect(20, 300, 40, 40),
         bizcard_test::detail("bob@beta.example", "Bob"));
    ASSERT_TRUE(shown());
    EXPECT_EQ(toasts(), 0) << "Ann's toast over Bob's card";
}

TEST_F(TqBizcardWindowTest, OnlineIconBesideTheNameOnlyForThePersonShown) {
    open(kBizcardAnn, kBizcardAvatar, bizcard_test::detail(kBizcardAnn, "Ann"));
    ASSERT_EQ(services->online.size(), 1u);
    // Ann's callback is copied out before the list is cleared, so it can be called late, and the
    // front of the list is then Bob's.
    auto annOnline = services->online.front();
    services->online.clear();
    // A second card before Ann's state came: Ann's answer is not Bob's.
    open("bob@beta.example", QRect(20, 300, 40, 40),
         bizcard_test::detail("bob@beta.example", "Bob"));
    // This late answer reports Ann as online on both kinds of client while Bob's card is open;
    // showing the icon now would give Bob her state.
    annOnline(0, {1, 3});
    EXPECT_FALSE(card->onlineIcon()->isVisibleTo(card->window()));
    services->online.front()(0, {1, 3});
    EXPECT_TRUE(card->onlineIcon()->isVisibleTo(card->window()));
    EXPECT_EQ(card->onlineIcon()->toolTip(), "手机电脑在线");
    const QRect name = card->nameLabel()->geometry();
    // QRect's right edge is x + width - 1, so 1 is added before the gap of 10.
    EXPECT_EQ(card->onlineIcon()->x(), name.right() + 1 + 10)
        << "no sex icon: 10 right of the name";
    EXPECT_NEAR(card->onlineIcon()->geometry().center().y(), name.center().y(), 1);
    screenshot(QStringLiteral("card-online"));
    // A failed answer changes nothing.
    services->online.front()(-12, {});
    EXPECT_TRUE(card->onlineIcon()->isVisibleTo(card->window()));
}

TEST_F(TqBizcardWindowTest, PositionWithAndWithoutSecondPositionAndTheManager) {
    auto detail = bizcard_test::detail(kBizcardAnn, "Ann");
    auto& member = (*detail.orgMemberList)[0];
    member.path = "Beta/Design";
    member.position = "经理";
    member.secondPosition = "顾问";
    member.roleCode = "ORG-MANAGER";
    open(kBizcardAnn, kBizcardAvatar, detail);
    EXPECT_EQ(card->positionLabel()->text(), "经理 顾问");
    EXPECT_EQ(card->pathLabel()->text(), "Beta/Design");
    EXPECT_TRUE(card->orgManager());
    // The earlier open received its own copy, so resetting the field changes only the detail that
    // Bob's copy is made from below.
    member.secondPosition.reset();
    // The rectangle is the same as before but the person is another and no click on the avatar
    // came in between, so the request opens Bob's card instead of closing Ann's.
    open("bob@beta.example", kBizcardAvatar, [&] {
        auto bob = detail;
        bob.userUniId = "bob@beta.example";
        return bob;
    }());
    EXPECT_EQ(card->positionLabel()->text(), "经理");
}

TEST_F(TqBizcardWindowTest, HiddenNumbersFollowTheOrganisationsEntity) {
    card->showCardDetail(kBizcardAnn, "", "", kBizcardAvatar);
    TqModelOrganization entity;
    entity.searchUnvisibleMember = 1;
    // The entity is answered before the detail, so its setting is already known when the rows are
    // laid out and the flagged address appears in full.
    services->entities.front()(entity);
    auto detail = bizcard_test::detail(kBizcardAnn, "Ann");
    (*detail.orgMemberList)[0].email = "ann@beta.example";
    (*detail.orgMemberList)[0].visibleFlag = 9000;
    services->answerDetail(detail, true);
    EXPECT_EQ(card->fieldLayout().value("邮箱")->text, "ann@beta.example");
    // The address becomes selectable once the pointer is over it.
    QLabel* address = nullptr;
    // The label is searched by its text and not by a tag, so it is found only if the address
    // really reached the screen.
    for (auto* label : card->fieldArea()->findChildren<QLabel*>()) {
        if (label->text() == "ann@beta.example") {
            address = label;
        }
    }
    ASSERT_NE(address, nullptr);
    EXPECT_FALSE(address->textInteractionFlags() & Qt::TextSelectableByMouse);
    // Sent directly to the label, the event does not depend on where the real pointer is.
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(address, &enter);
    EXPECT_TRUE(address->textInteractionFlags() & Qt::TextSelectableByMouse);
    // The address opens through the desktop opener, escaped.
    card->onLblEmailClicked();
    // The fake records the link instead of opening it, so no mail program starts during the test.
    EXPECT_EQ(services->opened, (std::vector<std::string>{"mailto:ann@beta.example"}));
}

TEST_F(TqBizcardWindowTest, LowAreaInAWrapperAndTagsFound) {
    open(kBizcardAnn, kBizcardAvatar, bizcard_test::detail(kBizcardAnn, "Ann"));
    QWidget* area = card->fieldArea();
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->objectName(), "TqCardInfoContent");
    // The rows alone are lower than 150, so a wrapper fills the scroll view's smallest height and
    // keeps them from being stretched or centred.
    EXPECT_EQ(card->scrollView()->widget()->height(), 150);
    EXPECT_EQ(area->y(), 0) << "the rows sit at the top";
    EXPECT_NE(card->getButtonByTag(kTagSignatureField), nullptr);
    EXPECT_NE(card->getButtonByTag(kTagRemarkField), nullptr);
    // A tag whose item was not laid out gives a null pointer, so callers have to check before they
    // use the result.
    EXPECT_EQ(card->getButtonByTag(kTagSummaryMore), nullptr);
}

TEST_F(TqBizcardWindowTest, MoreOpensTheDetailWindowOverTheOpenCard) {
    auto detail = bizcard_test::detail(kBizcardAnn, "Ann");
    // Three lines are needed here: with two the summary would fit and there would be no more
    // button to find.
    detail.userCard->summary = TqModelCardSummary{
        std::string("第一行的简介内容\n第二行的简介内容\n第三行的简介内容"), std::nullopt};
    open(kBizcardAnn, kBizcardAvatar, detail);
    QWidget* more = card->getButtonByTag(kTagSummaryMore);
    ASSERT_NE(more, nullptr);
    card->onBtnMoreClicked(kTagSummaryMore);
    ASSERT_NE(card->infoWindow(), nullptr);
    EXPECT_TRUE(card->infoWindow()->window()->isVisible());
    EXPECT_EQ(card->infoWindow()->window()->windowTitle(), "简介");
    const QRect frame = card->window()->geometry();
    // Half the size is added to the corner because QRect::center() rounds down: for a width of 340
    // it gives 169 instead of 170, and the window would be off by one.
    EXPECT_EQ(card->infoWindow()->window()->geometry(),
              detailWindowFrame(frame.topLeft() + QPoint(frame.width() / 2, frame.height() / 2)))
        << "centred on the card";
    // A click on the summary itself does the same.
    card->infoWindow()->window()->close();
    QWidget* summary = card->getButtonByTag(kTagSummaryField);
    ASSERT_NE(summary, nullptr);
    QTest::mouseClick(summary, Qt::LeftButton, {}, QPoint(5, 5));
    // The click's effect may arrive later through the event loop, so the test waits for it instead
    // of checking at once.
    EXPECT_TRUE(tqUiRunUntil([&] { return card->infoWindow()->window()->isVisible(); }));
    // The card does not close when the detail window takes the activation.
    deactivate(QPoint(700, 700));
    EXPECT_TRUE(shown());
}

TEST_F(TqBizcardWindowTest, ContactListChangeForThePersonAsksAgainInPlace) {
    open(kBizcardAnn, kBizcardAvatar, bizcard_test::detail(kBizcardAnn, "Ann"));
    services->journal.clear();
    TqModelContact other;
    // A contact without the shown person's id must cause no request, otherwise each change of the
    // list would load the card again.
    TqNotification::post(bizcard_test::kDomain, TqContactListEvent{{other}});
    tqUiDrain();
    EXPECT_TRUE(services->journal.empty());
    TqModelContact ann;
    ann.contactUniId = kBizcardAnn;
    TqNotification::post(bizcard_test::kDomain, TqContactListEvent{{ann}});
    tqUiDrain();
    // Contact and detail are asked for again, but not the entity, which belongs to the
    // organisation and not to the contact.
    EXPECT_EQ(services->journal, (std::vector<std::string>{"contact " + kBizcardAnn,
                                                           "detail " + kBizcardAnn + " forced"}));
    const QRect before = card->window()->geometry();
    services->answerDetail(bizcard_test::detail(kBizcardAnn, "Ann"), true);
    // The refreshed detail is filled in where the card stands; it must not be placed again as a
    // newly opened card would be.
    EXPECT_EQ(card->window()->geometry().topLeft(), before.topLeft());
}

TEST_F(TqBizcardWindowTest, Screenshots) {
    // The default card: no detail at all.
    card->showCardDetail(kBizcardAnn, "Ann Lee", "", kBizcardAvatar);
    // An empty final answer with nothing stored leaves the default card, which has only the name
    // given by the caller.
    services->answerDetail(std::nullopt, true);
    tqUiDrain();
    screenshot(QStringLiteral("card-default"));

    // A colleague's card with every row.
    auto detail = bizcard_test::detail("cai@beta.example", "蔡明");
    detail.remarkDescr = "项目合作伙伴";
    auto& member = (*detail.orgMemberList)[0];
    member.path = "Beta/研发中心/设计部";
    member.position = "设计经理";
    member.secondPosition = "顾问";
    member.birthday = 631238400000;
    member.nation = "汉族";
    member.politicsStatus = "群众";
    member.busiTagsStr = "交互设计 视觉";
    member.serialNumber = "A-17";
    member.email = "cai@beta.example";
    member.telephone = "010-62000001";
    member.contactExsStr = "010-62000002";
    member.mobile = "13800000000";
    member.visibleFlag = 1000;
    detail.userCard->sex = 1;
    detail.userCard->sign = "把每件小事做好";
    detail.userCard->summary = TqModelCardSummary{
        std::string("负责产品的交互与视觉设计，\n带领五人的小组，\n也写一些前端代码。"),
        std::nullopt};
    TqModelCardCareer career;
    career.orgName = "Beta 科技";
    career.position = "设计经理";
    TqModelCardEducation school;
    school.eduName = "美术学院";
    detail.userCard->careerList = std::vector<TqModelCardCareer>{career};
    detail.userCard->educationList = std::vector<TqModelCardEducation>{school};
    open("cai@beta.example", QRect(20, 100, 40, 40), detail);
    // The newest query is answered, since earlier entries in the list can belong to the card
    // before.
    services->online.back()(0, {3});
    // With every row filled the area exceeds the 150 that a low card is padded to, so the picture
    // shows a card that has grown.
    EXPECT_GT(card->fieldLayout().heightPoints(), 150);
    screenshot(QStringLiteral("card-colleague"));

    // The own card.
    auto own = bizcard_test::detail("me@beta.example", "我自己");
    own.userCard->sign = "今天也要加油";
    open("me@beta.example", QRect(20, 150, 40, 40), own);
    // The missing remark row is the sign that the card was recognised as the user's own.
    EXPECT_EQ(card->getButtonByTag(kTagRemarkField), nullptr);
    screenshot(QStringLiteral("card-own"));
}

// --- The detail window ---

TEST(TqBizcardDetailWindowTest, ResumeAtTheTopTextScrollsCentredOnThePoint) {
    TqBizcardDetailInfoWindowController detail;
    TqModelOrgCard empty;
    // The title is set even though the window stays hidden, so the title alone does not tell
    // whether there was something to show.
    detail.showDetailInfo("简历", empty, QPoint(600, 400));
    EXPECT_FALSE(detail.window()->isVisible()) << "an empty résumé is not shown";
    EXPECT_EQ(detail.window()->windowTitle(), "简历");

    TqModelOrgCard card;
    TqModelCardCareer first, second;
    first.orgName = "Beta 科技";
    first.position = "设计经理";
    second.orgName = "Alpha 工作室";
    TqModelCardEducation school;
    school.eduName = "美术学院";
    school.position = "视觉传达 2008 级";
    card.careerList = std::vector<TqModelCardCareer>{first};
    card.educationList = std::vector<TqModelCardEducation>{school};
    detail.showDetailInfo("简历", card, QPoint(600, 400));
    EXPECT_TRUE(detail.window()->isVisible());
    // The window is 300 by 340 around the point: 600 - 150 = 450 and 400 - 170 = 230.
    EXPECT_EQ(detail.window()->geometry(), QRect(450, 230, 300, 340));
    QWidget* content = detail.documentContent();
    ASSERT_NE(content, nullptr);
    // Mapping into the scroll view's widget measures the real offset of the content, whatever
    // widgets lie between the two. An offset above 0 would mean the short résumé is centred or
    // sits at the bottom.
    EXPECT_EQ(content->mapTo(detail.scrollView()->widget(), QPoint(0, 0)), QPoint(0, 0))
        << "a short résumé hangs from the top";
    detail.window()->grab().save(tqUiScreenshotPath(QStringLiteral("cards"), "detail-resume"));
    // A longer one opens at its top.
    card.careerList = std::vector<TqModelCardCareer>{first, second, first};
    // The window is already open and gets new content, so the scroll position has to suit the new
    // height rather than the old one.
    detail.showDetailInfo("简历", card, QPoint(600, 400));
    // First make sure that there is something to scroll; with content that fits, a position of 0
    // would be trivially true.
    EXPECT_GT(detail.scrollView()->widget()->height(), detail.scrollView()->height());
    EXPECT_EQ(detail.scrollView()->verticalScrollBar()->value(), 0);
    detail.window()->grab().save(tqUiScreenshotPath(QStringLiteral("cards"), "detail-resume-long"));

    std::string text;
    // Repeated without a single newline, so the height can come only from wrapping at the window's
    // width.
    for (int i = 0; i < 40; ++i) {
        text += "很长的一段个人简介，会在窗口里折行并且可以滚动。";
    }
    detail.showDetailInfo("简介", text, QPoint(300, 300));
    // The text's wrapped height may settle only in queued layout work, so the events are drained
    // before sizes and scroll position are read.
    tqUiDrain();
    EXPECT_EQ(detail.window()->geometry(), QRect(150, 130, 300, 340));
    EXPECT_GT(detail.scrollView()->widget()->height(), detail.scrollView()->viewport()->height());
    EXPECT_EQ(detail.scrollView()->verticalScrollBar()->value(), 0) << "opened at its top";
    detail.window()->grab().save(tqUiScreenshotPath(QStringLiteral("cards"), "detail-text"));
}

}  // namespace

namespace {

// The width of 194 is that of the card's value column, and the last argument is the greatest
// number of lines that may be shown.
TEST(TqBizcardViewsTest, LongTextsCutAtTheirLastVisibleLine) {
    const QFont font = tq::cards::cardFont();
    const QString ellipsis(QChar(0x2026));
    // "Beta" fits the width by itself; the ellipsis is there because a further line was dropped.
    EXPECT_EQ(tq::cards::elidedToLines("Beta\nTech", font, 194, 1), "Beta" + ellipsis);
    // Nothing is cut, so there is no ellipsis, but the newline comes back as a Unicode line
    // separator. Code that compares the shown text with the source has to allow for that.
    EXPECT_EQ(tq::cards::elidedToLines("Beta\nTech", font, 194, 2),
              QString("Beta") + QChar::LineSeparator + "Tech");
    EXPECT_EQ(tq::cards::elidedToLines("one\ntwo\nthree", font, 194, 2),
              QString("one") + QChar::LineSeparator + "two" + ellipsis);
    // To fit into two lines of 194, sixty characters would have to be about 6 wide each, so the
    // text is cut. It holds no newline, so the one separator comes from wrapping and shows that
    // exactly two lines were made.
    const QString wide = tq::cards::elidedToLines(QString(60, QChar(0x4E2D)), font, 194, 2);
    EXPECT_TRUE(wide.endsWith(ellipsis)) << wide.toStdString();
    EXPECT_EQ(wide.count(QChar::LineSeparator), 1);
}

}  // namespace
