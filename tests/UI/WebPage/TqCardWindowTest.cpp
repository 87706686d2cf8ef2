/*
 * Checks the person card window, both as a pure placement calculation and with the card's real
 * page running in the web engine. Showing a person makes the page ask for data through
 * handleJsAction(), which passes the request to fake services. Those note calls in a journal and
 * keep the callbacks, so a test decides when an answer comes, with what content and how often.
 * Tests either let the page make its calls and read its elements back by script, or make the same
 * calls themselves with send(). The order matters: a request must have been made before it can be
 * answered.
 */
#include "UI/WebCard/TqCardWindowController.h"

#include <gtest/gtest.h>

#include <QtGui/QImage>
#include <QtWebEngineCore/QWebEngineProfile>
#include <QtWidgets/QWidget>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "Business/Organization/LocalOrganization.h"
#include "TqProtocol/Util/JsonText.h"
#include "UI/Browser/TqWebServices.h"
#include "UI/Cards/TqBizcardFakes.h"
#include "UI/WebPage/TqTestPageServer.h"
#include "UI/WebPage/TqWebEngine.h"
#include "UI/WebPage/TqWebViewPage.h"
#include "uisupport/TqUiPointer.h"
#include "uisupport/TqUiTestLoop.h"

namespace {

constexpr auto kCardWait = std::chrono::seconds(30);

// The application's pages are the source tree's resources.
class CardPageWebServices final : public TqWebServices {
public:
    std::shared_ptr<TqJsVerifyManager> jsVerifyManager(const std::string&) override {
        return nullptr;
    }
    void checkAPIConfig(const std::shared_ptr<LocalOrganization>&, const nlohmann::ordered_json&,
                        ConfigAnswer cb) override {
        // Refuses at once with a non-zero code, so the check never waits on a network.
        cb(1, std::string("no"));
    }
    std::optional<std::filesystem::path> applicationPagesFolder() override {
        return std::filesystem::path(TQ_PAGES_DIR);
    }
};

// What a call from the page got back. The code starts at -1, apart from the 0 and 1 the tests
// expect, so an unanswered call cannot pass for an answered one. The result stays empty when the
// answer carried no text.
struct CardPageAnswer {
    bool answered = false;
    std::int32_t code = -1;
    std::optional<nlohmann::ordered_json> result;
};

class TqCardWindowTest : public testing::Test {
protected:
    void SetUp() override {
        tq::web::prepareProfile(&profile_);
        // The fake services are shared with the controller, so the tests see its calls and can
        // answer them. The profile is passed as a plain pointer and must outlive the card, hence
        // the reset in TearDown.
        card_ = std::make_unique<TqCardWindowController>(
            services_, std::make_shared<TqWebViewServices>(),
            std::make_shared<CardPageWebServices>(), &profile_);
        card_->setSvrOrg(bizcard_test::account());
    }
    void TearDown() override {
        card_.reset();
        tqUiDrain();
    }

    // Shows `who` and waits until the page has asked for the card.
    void showAndWait(const std::string& who, const std::string& name = "Peer") {
        // Cleared first, so the wait below ends on this person's request and not on one left from
        // an earlier card.
        services_->journal.clear();
        services_->details.clear();
        card_->showCardDetail(who, name, "photo1", QRect(200, 200, 40, 40));
        ASSERT_TRUE(tqUiRunUntil(
            [&] { return card_->window()->isVisible() && !services_->details.empty(); },
            kCardWait));
    }
    // A call as the page makes it, with its answer noted.
    std::shared_ptr<CardPageAnswer> send(const char* catalog, const char* action,
                                         const std::string& parm = std::string()) {
        // Shared with the callback because an answer may come long after send() has returned, and
        // may come more than once. Each answer overwrites the code, but one without text leaves
        // the earlier result in place.
        auto answer = std::make_shared<CardPageAnswer>();
        TqPcJSMessage message;
        message.catalog = catalog;
        message.action = action;
        message.parm = parm;
        card_->handleJsAction(message,
                              [answer](std::int32_t code, std::optional<std::string> result) {
                                  answer->answered = true;
                                  answer->code = code;
                                  if (result) {
                                      answer->result = tq::JSONValue(*result);
                                  }
                              });
        return answer;
    }
    // Runs the event loop until the engine has called back with the script's value, keeping its
    // type so that callers can read text or a truth value.
    QVariant evaluate(const QString& script) {
        QVariant result;
        bool done = false;
        card_->webViewController()->page()->runJavaScript(script, [&](const QVariant& value) {
            result = value;
            done = true;
        });
        EXPECT_TRUE(tqUiRunUntil([&done] { return done; }, kCardWait));
        return result;
    }

    QWebEngineProfile profile_;
    std::shared_ptr<TqFakeBizcardServices> services_ = std::make_shared<TqFakeBizcardServices>();
    std::unique_ptr<TqCardWindowController> card_;
};

}  // namespace

// Needs no window or page, since the frame follows from the page's size, the rectangle and the
// screen alone.
TEST(TqCardWindowFrame, PlacesBesideTheRectangleWithinTheScreen) {
    const QRect screen(0, 0, 1000, 800);
    struct Case {
        QSizeF page;
        QRect anchor;
        QRect screen;
        QRect frame;
    };
    // The gap to the rectangle is 10. In the first case x is 100 + 40 + 10 = 150 and y is 300 + 20
    // - 420 / 2 = 110. In the second the right side would end at 850 + 300 = 1150, past 1000, so x
    // becomes 800 - 10 - 300 = 490. Near the top y would be 20 - 210 = -190 and is raised to 0. On
    // the second screen the right edge is 2000, so 1950 + 300 does not fit and x is 1900 - 310 =
    // 1590.
    const std::vector<Case> cases = {
        // Right of the rectangle, centred on it.
        {{300, 420}, {100, 300, 40, 40}, screen, {150, 110, 300, 420}},
        // Left when the right side would leave the screen.
        {{300, 420}, {800, 300, 40, 40}, screen, {490, 110, 300, 420}},
        // Too large: the screen's size; too small: 200 × 150.
        {{5000, 5000}, {100, 300, 40, 40}, screen, {0, 0, 1000, 800}},
        {{10, 10}, {100, 300, 40, 40}, screen, {150, 245, 200, 150}},
        // Near the top: kept on the screen.
        {{300, 420}, {100, 0, 40, 40}, screen, {150, 0, 300, 420}},
        // A second screen right of the first: its own origin counts.
        {{300, 420}, {1900, 300, 40, 40}, {1000, 0, 1000, 800}, {1590, 110, 300, 420}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TqCardWindowController::cardFrame(c.page, c.anchor, c.screen), c.frame)
            << c.anchor.x() << "," << c.anchor.y();
    }
}

TEST_F(TqCardWindowTest, ThePageIsAnsweredAndTheCardShowsThePersonBesideTheRectangle) {
    showAndWait("peer@beta.example");
    // The first call for a newly shown person must be the forced detail request.
    EXPECT_EQ(services_->journal.front(), "detail peer@beta.example forced");
    // The page asks the online state too (same organisation).
    ASSERT_TRUE(tqUiRunUntil([&] { return !services_->online.empty(); }, kCardWait));

    auto detail = bizcard_test::detail("peer@beta.example", "Peer Card");
    // Markup in the signature must appear as plain characters. Had the page parsed it, textContent
    // below would read only "hello".
    detail.userCard->sign = "<b>hello</b>";
    detail.remarkDescr = "met at the fair";
    services_->answerDetail(detail);
    // The online request was awaited above, so front() exists; code 0 with state 1 is what the
    // page shows as online.
    services_->online.front()(0, {1});
    ASSERT_TRUE(tqUiRunUntil(
        [&] {
            return evaluate(QStringLiteral("document.getElementById('sign').textContent"))
                       .toString() == QStringLiteral("<b>hello</b>");
        },
        kCardWait));
    EXPECT_EQ(evaluate(QStringLiteral("document.getElementById('name').textContent")).toString(),
              QStringLiteral("Peer Card"));
    EXPECT_EQ(evaluate(QStringLiteral("document.getElementById('remark').textContent")).toString(),
              QStringLiteral("met at the fair"));
    EXPECT_EQ(evaluate(QStringLiteral("document.getElementById('online').textContent")).toString(),
              QStringLiteral("在线"));
    ASSERT_TRUE(card_->card());
    EXPECT_EQ(card_->card()->userCard->name, "Peer Card");

    const QRect frame = card_->window()->geometry();
    EXPECT_EQ(frame.size(), QSize(300, 420));
    // The rectangle starts at 200 and is 40 wide, so with the gap of 10 the card begins at 250.
    EXPECT_EQ(frame.x(), 250);
    // The page's blue head drawn: the engine has painted the card.
    QImage shot;
    // Grabbed again until the colour is there, because the elements can be filled before the
    // engine has drawn them. The last grab is the one saved.
    EXPECT_TRUE(tqUiRunUntil(
        [&] {
            shot = card_->window()->grab().toImage();
            return shot.pixelColor(10, 10) == QColor(0x3d, 0x8e, 0xf0);
        },
        kCardWait));
    shot.save(tqUiScreenshotPath("web", "web-person-card"));

    // Esc on the page closes the card.
    evaluate(
        QStringLiteral("document.dispatchEvent(new KeyboardEvent('keydown', {key: 'Escape'}))"));
    EXPECT_TRUE(tqUiRunUntil([&] { return !card_->window()->isVisible(); }, kCardWait));
}

TEST_F(TqCardWindowTest, InitFinishedDescribesThePersonForTheOwnOrganisationAndAnother) {
    showAndWait("peer@beta.example");
    struct Case {
        std::string who;
        std::string name;
        bool sameOrganisation;
    };
    // The first person belongs to the account's organisation; the second belongs to another and
    // has no name, which must come out as "...".
    for (const Case& c :
         {Case{"peer@beta.example", "Peer", true}, Case{"guest@other.example", "", false}}) {
        // Emptied in each round, so the wait proves that the page asked again for the person now
        // shown.
        services_->details.clear();
        card_->showCardDetail(c.who, c.name, "", QRect(200, 200, 40, 40));
        ASSERT_TRUE(tqUiRunUntil([&] { return !services_->details.empty(); }, kCardWait));
        const auto answer = send("PersonCard", "InitFinished");
        // InitFinished needs nothing from the services, so its answer is already there when send()
        // returns.
        ASSERT_TRUE(answer->answered && answer->result);
        const auto& json = *answer->result;
        EXPECT_EQ(answer->code, 0);
        EXPECT_EQ(json.value("code", ""), "person_card");
        EXPECT_EQ(json.value("curUserUniID", ""), "me@beta.example");
        EXPECT_EQ(json.value("dialogId", ""), c.who);
        EXPECT_EQ(json.value("dialogType", 0), 2);
        EXPECT_EQ(json.value("orgDomain", ""), "beta.example");
        EXPECT_EQ(json.value("name", ""), c.name.empty() ? "..." : c.name);
        // Both persons are shown with an empty photo id, and the key is then left out instead of
        // being sent empty.
        EXPECT_FALSE(json.contains("photoResId"));
        // The online switch is offered only within the own organisation.
        EXPECT_EQ(json.contains("enableOnlineSwitch"), c.sameOrganisation) << c.who;
    }
}

TEST_F(TqCardWindowTest, DetailAnswersGoOnlyToTheAskedPerson) {
    showAndWait("peer@beta.example");
    const auto first = send("PersonCard", "GetCardDetail");
    // One request came from the page itself during showAndWait(), the other from the call above,
    // so back() is the latter.
    ASSERT_EQ(services_->details.size(), 2U);
    // The stored card, then the server's: both answered.
    auto stored = services_->details.back();
    stored(bizcard_test::detail("peer@beta.example", "Stored"));
    ASSERT_TRUE(first->answered);
    EXPECT_EQ((*first->result)["bizcardDetail"]["userCard"]["name"], "Stored");
    // Reset so that the second answer is seen on its own; the newer card must also replace the one
    // the controller keeps.
    first->answered = false;
    stored(bizcard_test::detail("peer@beta.example", "Server"));
    EXPECT_TRUE(first->answered);
    EXPECT_EQ(card_->card()->userCard->name, "Server");

    // No card: the domain alone.
    const auto none = send("PersonCard", "GetCardDetail");
    services_->details.back()(std::nullopt);
    ASSERT_TRUE(none->answered);
    // The whole text is compared, so an empty card key beside the domain would fail too.
    EXPECT_EQ(none->result->dump(), R"({"orgDomain":"beta.example"})");

    // An answer for the person shown before is dropped.
    const auto late = send("PersonCard", "GetCardDetail");
    // Copied before the next person is shown, as that adds requests of its own and back() would
    // then be another one.
    auto pending = services_->details.back();
    card_->showCardDetail("other@beta.example", "Other", "", QRect(200, 200, 40, 40));
    pending(bizcard_test::detail("peer@beta.example", "Late"));
    EXPECT_FALSE(late->answered);
    // The late card must not be kept either, and the new person has not been answered yet, so
    // there is no card at all.
    EXPECT_FALSE(card_->card());
}

TEST_F(TqCardWindowTest, CardActionsGoThroughTheServicesWithTheirChecks) {
    showAndWait("peer@beta.example", "Peer");
    // Answers the page's own request, which gives the controller the card that forwarding uses
    // below.
    services_->answerDetail(bizcard_test::detail("peer@beta.example", "Peer Card"));

    // Other catalogs are dropped unanswered, the empty one of closing too.
    const auto other = send("Browser", "InitFinished");
    const auto empty = send("", "closewnd");
    EXPECT_FALSE(other->answered);
    EXPECT_FALSE(empty->answered);
    // Had "closewnd" under the empty catalog been obeyed, the window would be gone here.
    EXPECT_TRUE(card_->window()->isVisible());

    // Forward: the card message from the stored card.
    services_->journal.clear();
    // The call carries only the code, no person, so the address found in the record must come from
    // the kept card.
    send("Transmit", "SelectPeople", R"({"code":"person_card"})");
    ASSERT_EQ(services_->forwarded.size(), 1U);
    EXPECT_EQ(services_->forwarded[0].contentType, TqModelUserMessage::kContentBizcard);
    const auto record = tq::JSONValue(services_->forwarded[0].extraContent().value_or(""));
    ASSERT_TRUE(record);
    EXPECT_NE(record->dump().find("peer@beta.example"), std::string::npos);

    // Mail: escaped into a mailto link; a query or a second line opens nothing.
    struct MailCase {
        const char* parm;
        std::int32_t code;
        const char* opened;
    };
    // A space becomes %20 and the link opens. A "?" would start the link's query, here adding a
    // cc, and a line break would start another line, so both give code 1. The raw literal keeps
    // \r\n as escapes, which the JSON parser turns into real line breaks. A null `opened` means
    // that nothing may be opened.
    for (const MailCase& c :
         {MailCase{R"({"email":"a b@beta.example"})", 0, "mailto:a%20b@beta.example"},
          MailCase{R"({"email":"a@beta.example?cc=x@evil.example"})", 1, nullptr},
          MailCase{R"({"email":"a@beta.example\r\nBcc: x"})", 1, nullptr},
          MailCase{R"({"email":""})", 1, nullptr}}) {
        // Emptied for each case, or the link of the first would still be there for the later ones.
        services_->opened.clear();
        const auto answer = send("PersonCard", "SendEmail", c.parm);
        EXPECT_EQ(answer->code, c.code) << c.parm;
        if (c.opened != nullptr) {
            ASSERT_EQ(services_->opened.size(), 1U);
            EXPECT_EQ(services_->opened[0], c.opened);
        } else {
            EXPECT_TRUE(services_->opened.empty()) << c.parm;
        }
    }

    // Remark and own card edits with their codes.
    const auto remark =
        send("PersonCard", "ModifyRemark", R"({"remarkName":"P","remarkDescr":"new"})");
    // The edit is answered only when the service answers, so the test releases it before reading
    // the code.
    services_->answer(0);
    EXPECT_EQ(remark->code, 0);
    const auto modify = send("PersonCard", "ModifyCard", R"({"sign":"hi","photoResId":"r1"})");
    services_->answer(7, "no");
    // The service's own code 7 is not passed on: the page gets 1 for a failure.
    EXPECT_EQ(modify->code, 1);
    // The edit goes to the signed-in account, although the card on show is that of the peer.
    EXPECT_EQ(services_->journal.back(), "modifyCard me@beta.example sign=hi photo=r1");

    // A chat of another organisation is not opened; one of ours is, and the card closes.
    send("PersonCard", "OpenDialogWnd", R"({"dialogId":"x@other.example"})");
    EXPECT_TRUE(services_->chats.empty());
    EXPECT_TRUE(card_->window()->isVisible());
    send("PersonCard", "OpenDialogWnd", R"({"dialogId":"peer@beta.example"})");
    ASSERT_EQ(services_->chats.size(), 1U);
    EXPECT_EQ(services_->chats[0].dialogType, 2);
    // The chat carries the name given when the card was shown, not "Peer Card" from the detail.
    EXPECT_EQ(services_->chats[0].name, "Peer");
    EXPECT_FALSE(card_->window()->isVisible());
}

TEST_F(TqCardWindowTest, APageFromOutsideTheResourcesIsRefused) {
    TqTestPageServer server{QHostAddress(QStringLiteral("127.0.0.1"))};
    server.setPage("/card", "<html><head width='300' height='300'></head><body>x</body></html>");
    showAndWait("peer@beta.example");
    // The same window answers while its own page is loaded, so the refusal below comes from the
    // change of address.
    ASSERT_TRUE(send("PersonCard", "InitFinished")->answered);

    card_->webViewController()->loadUrl(server.origin().toStdString() + "/card");
    // Waits for the address only, as it is what the refusal depends on.
    ASSERT_TRUE(tqUiRunUntil(
        [&] {
            return card_->webViewController()->page()->url().toString().endsWith(
                QStringLiteral("/card"));
        },
        kCardWait));
    services_->journal.clear();
    const auto answer = send("PersonCard", "GetCardDetail");
    EXPECT_TRUE(answer->answered);
    // Refused with a code, unlike a call of an unknown catalog, which gets no answer. The empty
    // journal shows that no service was asked.
    EXPECT_EQ(answer->code, 1);
    EXPECT_TRUE(services_->journal.empty());
}

TEST_F(TqCardWindowTest, ThePageEditsTheOwnSignatureAndForwardsTheCard) {
    // The person shown is the signed-in account itself, which is what makes the signature
    // editable.
    showAndWait("me@beta.example", "Me");
    auto detail = bizcard_test::detail("me@beta.example", "Me");
    detail.userCard->sign = "old";
    detail.userCard->photoResId = "head1";
    services_->answerDetail(detail);
    ASSERT_TRUE(tqUiRunUntil(
        [&] {
            return evaluate(QStringLiteral("document.getElementById('sign').textContent"))
                       .toString() == QStringLiteral("old");
        },
        kCardWait));
    // The own card offers no invitation and no remark.
    EXPECT_TRUE(evaluate(QStringLiteral(
                             "document.getElementById('add').classList.contains('hidden') && "
                             "document.getElementById('remarkRow').classList.contains('hidden')"))
                    .toBool());

    services_->journal.clear();
    // Leaving the field is what submits the edit. The blanks around the text are cut off before it
    // is sent, as the journal entry shows.
    evaluate(
        QStringLiteral("document.getElementById('signEdit').click();"
                       "document.getElementById('sign').textContent = '  new sign  ';"
                       "document.getElementById('sign').blur();"));
    ASSERT_TRUE(tqUiRunUntil([&] { return !services_->answers.empty(); }, kCardWait));
    // The photo id comes from the card answered above: changing the signature sends the current
    // photo along, so it is not lost.
    EXPECT_EQ(services_->journal.back(), "modifyCard me@beta.example sign=new sign photo=head1");
    services_->answer(0);
    // The element held the text with its blanks, so reading it trimmed shows that the page took
    // over the saved value.
    EXPECT_TRUE(tqUiRunUntil(
        [&] {
            return evaluate(QStringLiteral("document.getElementById('sign').textContent"))
                       .toString() == QStringLiteral("new sign");
        },
        kCardWait));

    // Pressed in the page, so this covers the way from the button to the services that send()
    // skips.
    evaluate(QStringLiteral("document.getElementById('forward').click()"));
    ASSERT_TRUE(tqUiRunUntil([&] { return !services_->forwarded.empty(); }, kCardWait));
    EXPECT_EQ(services_->forwarded[0].contentType, TqModelUserMessage::kContentBizcard);
}
