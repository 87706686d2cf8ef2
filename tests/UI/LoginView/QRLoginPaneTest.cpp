/*
 * These tests drive the QR login pane and the code renderer with no server behind them. The fake
 * services store each callback they are handed, and a test answers it later with a success, an
 * error or nothing. Pushes come in through the notification centre, while the fake container plays
 * the window that switches panes. A typical path is: the pane shows and asks for a code, a
 * confirmation push makes it ask for the server list, and that answer starts the login or raises
 * an alert. Results are read from the widgets, the recorded calls and the list of panes asked for.
 */
#include <gtest/gtest.h>

#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtWidgets/QWidget>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Business/Organization/LocalOrganization.h"
#include "Business/TqBuzEvents.h"
#include "Controls/TqKitButton.h"
#include "Controls/TqKitImageView.h"
#include "Controls/TqKitLabel.h"
#include "TqProtocol/Account/TqAccountNotifications.h"
#include "TqProtocol/Account/TqAccountResponses.h"
#include "TqProtocol/Base/TqOrgServerInfo.h"
#include "TqProtocol/Base/TqOrganization.h"
#include "TqProtocol/Util/TqNotification.h"
#include "UI/LoginView/QRLoginViewController.h"
#include "UI/LoginView/TqQrCodeRenderer.h"
#include "support/TqRunProgram.h"
#include "support/TqServiceAnswer.h"
#include "uisupport/TqUiPointer.h"
#include "uisupport/TqUiTestLoop.h"

namespace {

// The length matters: 5 + 16 + 8 = 29 bytes give the 29 modules on which the renderer's expected
// sizes rest. Another length may need another QR version and so other sizes.
const std::string kCode = "tqqr-0123456789abcdef01234567";
const std::string kQRNumber = "13800000001";

// The domain doubles as the organisation's name, so a test needs one string to tell organisations
// apart.
std::shared_ptr<TqOrganization> makeQROrg(const std::string& domain) {
    auto org = TqOrganization::organizationWithDomain(domain);
    org->updateInfo([&](TqOrgServerInfo& info) { info.orgName = domain; });
    return org;
}

// Reads a QR code back from a picture with zbarimg; nothing when the tool
// is missing or finds no code.
std::optional<std::string> readBack(const QImage& image) {
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("zbarimg"));
    if (tool.isEmpty()) {
        return std::nullopt;
    }
    // The directory and the picture in it are removed when this goes out of scope, so the tool has
    // to be done with the file before the function returns.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("code.png"));
    if (!image.save(file)) {
        return std::nullopt;
    }
    // Raw output leaves out the symbology prefix, and binary mode keeps the bytes unconverted,
    // which the UTF-8 case needs for an exact comparison.
    auto out = tqProgramOutput({tool.toStdString(), "--raw", "-q", "-Sbinary", file.toStdString()});
    // At most one line end is taken off, so the result can be compared with the encoded text byte
    // for byte.
    if (out && !out->empty() && out->back() == '\n') {
        out->pop_back();
    }
    return out;
}

bool hasZbar() { return !QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty(); }

// The side of one module: the run of the first dark pixel on the diagonal
// (the finder pattern's corner, seven modules wide).
int moduleSide(const QImage& image) {
    // The quiet zone is equally wide on the left and at the top, so the diagonal first meets black
    // at the corner of the top left finder pattern. In a 148 pixel picture with modules of 4 that
    // is pixel 16.
    int first = -1;
    for (int i = 0; i < image.width(); ++i) {
        if (qGray(image.pixel(i, i)) == 0) {
            first = i;
            break;
        }
    }
    // The count runs along the finder pattern's top edge and stops at the white separator after
    // it. With modules of 4 it gives 28, and 28 / 7 = 4.
    int run = 0;
    while (first + run < image.width() && qGray(image.pixel(first + run, first)) == 0) {
        ++run;
    }
    return run / 7;
}

// Collects the distinct grey levels. A result of just 0 and 255 proves that no edge was smoothed
// or scaled to a size between whole pixels.
std::set<int> greys(const QImage& image) {
    std::set<int> values;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            values.insert(qGray(image.pixel(x, y)));
        }
    }
    return values;
}

// The renderer has to choose a whole number of pixels per module and return a smaller picture
// rather than stretch it to the width asked for. The last checks cover the null image: 36 pixels
// are one short of the 37 modules, and an empty text has nothing to encode.
TEST(TqQrCodeRendererTest, DrawsWholePixelModulesThatReadBackExactly) {
    struct Case {
        double width;
        std::string text;
        int side;  // expected square side in pixels
    } cases[] = {
        // 29 bytes: version 3 (29 modules) + 8 of quiet zone = 37 → 4 px.
        {160, kCode, 148},
        {100, kCode, 74},
        {37, kCode, 37},
        // Chinese text as its UTF-8 bytes.
        {160, "扫码登录：测试", 0},
    };
    for (const auto& c : cases) {
        const QImage image = TqQrCodeRenderer::generateQRCodeWidth(c.width, c.text);
        ASSERT_FALSE(image.isNull()) << c.text;
        EXPECT_EQ(image.width(), image.height());
        EXPECT_LE(image.width(), c.width);
        // A side of 0 marks a case whose size is not pinned; the other checks still apply to it.
        if (c.side != 0) {
            EXPECT_EQ(image.width(), c.side) << c.text;
        }
        EXPECT_EQ(greys(image), (std::set<int>{0, 255})) << c.text;
        // The quiet zone: four modules of white on every side.
        const int module = moduleSide(image);
        ASSERT_GE(module, 1);
        // Together with the two grey levels this shows that the picture is a whole grid of equal
        // modules.
        EXPECT_EQ(image.width() % module, 0);
        // Sampled along the middle row from the left and right edges inwards. With modules of 4
        // that is the first and the last 16 pixels.
        for (int i = 0; i < 4 * module; ++i) {
            EXPECT_EQ(qGray(image.pixel(i, image.height() / 2)), 255);
            EXPECT_EQ(qGray(image.pixel(image.width() - 1 - i, image.height() / 2)), 255);
        }
        // The reader needs modules of two pixels or more.
        if (hasZbar() && module >= 2) {
            EXPECT_EQ(readBack(image), c.text) << c.width;
        }
    }
    // Too narrow for one pixel a module, or nothing to draw.
    EXPECT_TRUE(TqQrCodeRenderer::generateQRCodeWidth(36, kCode).isNull());
    EXPECT_TRUE(TqQrCodeRenderer::generateQRCodeWidth(160, "").isNull());
}

// Answers nothing by itself: callbacks pile up until a test invokes them. That lets a test choose
// the moment and order of the answers, including one that comes after a cancel or after a newer
// query.
class FakeQRServices final : public TqQRLoginServices {
public:
    // Entries stay after they are answered, so the size is the number of fetches made so far.
    std::vector<Answer<TqRespGetQRCode>> codeQueries;
    std::vector<std::pair<std::string, Answer<TqRespQueryRealServerList>>> listQueries;
    struct Login {
        std::string code, mobile;
        std::shared_ptr<LocalOrganization> org;
        Answer<TqRespLoginWithQRCode> cb;
    };
    std::vector<Login> logins;
    // Filled by setOrganizations and searched by localOrganization, so the pane can find an
    // account only after it has handed over the server list.
    std::vector<std::shared_ptr<LocalOrganization>> accounts;
    std::vector<std::string> calls;  // success:<domain>, failed:<domain>, alert:<m>|<i>

    void queryQRCode(Answer<TqRespGetQRCode> cb) override { codeQueries.push_back(std::move(cb)); }
    void queryRealServerList(const std::string& mobile,
                             Answer<TqRespQueryRealServerList> cb) override {
        listQueries.emplace_back(mobile, std::move(cb));
    }
    void setOrganizations(const std::vector<std::shared_ptr<TqOrganization>>& list) override {
        // Each list replaces the one before; accounts from an earlier answer do not linger.
        accounts.clear();
        for (const auto& org : list) {
            accounts.push_back(std::make_shared<LocalOrganization>(org));
        }
    }
    std::shared_ptr<LocalOrganization> localOrganization(const std::string& domain) override {
        for (const auto& account : accounts) {
            if (account->domain() == domain) {
                return account;
            }
        }
        // The "organisation missing" case depends on this null: the list holds only b.test while
        // the confirmation names a.test.
        return nullptr;
    }
    void loginWithQRCode(const std::string& code, const std::string& mobile,
                         const std::shared_ptr<LocalOrganization>& org,
                         Answer<TqRespLoginWithQRCode> cb) override {
        // The organisation is kept as the same shared pointer, so a test can check that the
        // container was told of the very object that logs in.
        logins.push_back({code, mobile, org, std::move(cb)});
    }
    void onLoginSuccess(const std::shared_ptr<LocalOrganization>& org) override {
        calls.push_back("success:" + org->domain());
    }
    void onLoginFailed(const std::shared_ptr<LocalOrganization>& org) override {
        calls.push_back("failed:" + org->domain());
    }
    void showAlert(const std::string& message, const std::string& info) override {
        calls.push_back("alert:" + message + "|" + info);
    }

    // Answers the last code query.
    void giveCode(const std::string& code, std::int32_t state = 0) {
        // The message is "busy" for each state, and the code is filled in only for state 0, so a
        // failed answer carries no code.
        auto response = tqAnswerOf<TqRespGetQRCode>(state, "busy");
        if (state == 0) {
            response->QrCode = code;
        }
        // Needs at least one query to have been made. The callback is not removed, so a second
        // call answers the same query again unless a newer one has come in.
        codeQueries.back()(response);
    }
};

// A container that shows the QR pane again when asked, as the real one.
class QRContainer final : public LoginUIProtocol {
public:
    QRLoginViewController* pane = nullptr;
    std::vector<std::int64_t> panes;
    std::shared_ptr<LocalOrganization> started;
    // Hide and show are reported only on a real change, tracked by the shown flag, while
    // showQRLogin runs on each switch to the QR pane, even when it is already up. The flag is set
    // before the pane is called, so a nested switch sees the new state.
    void switchView(std::int64_t number) override {
        panes.push_back(number);
        if (number != kPaneQRCode && shown) {
            shown = false;
            pane->paneDidHide();
        } else if (number == kPaneQRCode) {
            if (!shown) {
                shown = true;
                pane->paneDidShow();
            }
            pane->showQRLogin();
        }
    }
    void loginRegisteredWithPassword(const std::string&) override {}
    void onLoginCancel() override {}
    void onMoreWindowExtend(bool) override {}
    // Kept so that a test can compare it with the organisation passed to the login call.
    void loginDidStart(const std::shared_ptr<LocalOrganization>& org) override { started = org; }
    bool shown = false;
};

// Callers check the pane right after this returns, without running the event loop, so they rely on
// the push being delivered inside the post call.
void postStatus(const std::string& code, std::int32_t status) {
    auto notification = std::make_shared<TqPtclNotifyQRCodeStatusChanged>();
    notification->QrCode = code;
    notification->status = status;
    TqNotification::post("", TqQRCodeStatusEvent{notification});
}

void postConfirmation(const std::string& code, const std::string& domain) {
    auto notification = std::make_shared<TqPtclNotifyClientLoginWithQRCode>();
    notification->QrCode = code;
    // This number has to reappear in the server list query and then in the login; both are
    // compared with kQRNumber.
    notification->loginName = kQRNumber;
    notification->realServerInfo = makeQROrg(domain);
    TqNotification::post("", TqLoginWithQRCodeEvent{notification});
}

// The pane is expected to treat 3 as a lost connection and 2 as a restored one, which fetches a
// new code. State 1 changes nothing.
void postSocket(std::int32_t state) {
    TqNotification::post("TqDomainQrcode", TqSocketStateEvent{state, std::nullopt});
}

// What the pane shows, in one line for tables.
struct Shown {
    std::string hint;  // "" when hidden
    bool scan = false;
    bool statusPicture = false;
    bool qr = false;
    bool link = false;
    // The defaulted comparison takes in each field, so a new one joins the check by itself, but it
    // has to be added to the output operator to appear in a failure message.
    bool operator==(const Shown&) const = default;
};

// Lets the test framework print both sides when an expectation on a snapshot fails.
std::ostream& operator<<(std::ostream& out, const Shown& s) {
    return out << "{" << s.hint << ", scan " << s.scan << ", status " << s.statusPicture << ", qr "
               << s.qr << ", link " << s.link << "}";
}

class QRLoginPaneTest : public ::testing::Test {
protected:
    // Also called by the table tests to start each case afresh. The container outlives a pane, so
    // its records and its shown flag are reset; with the flag left true the new pane would never
    // get paneDidShow and would not observe pushes.
    void SetUp() override {
        services = std::make_shared<FakeQRServices>();
        pane = std::make_unique<QRLoginViewController>(services);
        container.panes.clear();
        container.started.reset();
        container.shown = false;
        // Has to be set before the switch below, which calls through this pointer.
        container.pane = pane.get();
        pane->setDelegate(&container);
        pane->view()->resize(300, 440);
        // This makes the first code query, so a test begins with one fetch waiting for its answer.
        container.switchView(LoginUIProtocol::kPaneQRCode);
    }
    // Asks isHidden rather than isVisible because most tests never put the pane in a shown window,
    // where isVisible would be false for each widget. The scan flag needs both the success mark
    // and its hint.
    Shown shown() const {
        return {pane->hintTextField()->isHidden() ? std::string()
                                                  : pane->hintTextField()->text().toStdString(),
                !pane->scanSuccess()->isHidden() && !pane->loginHint()->isHidden(),
                !pane->statusView()->isHidden(), !pane->qrImageView()->isHidden(),
                !pane->notifyTextField()->isHidden()};
    }

    std::shared_ptr<FakeQRServices> services;
    QRContainer container;
    // Declared last so that it is destroyed first, while the container it holds as delegate still
    // exists.
    std::unique_ptr<QRLoginViewController> pane;
};

// The steps form one story on a single pane, each starting from the state the previous one left,
// so their order cannot be changed freely. An unknown status, a foreign link and socket state 1
// must leave the pane as it was.
TEST_F(QRLoginPaneTest, EventsAndWhatThePaneShowsAfterEach) {
    const Shown fetching{"正在获取二维码...", false, false, true, false};
    const Shown waiting{"使用手机Tuqora扫一扫登录", false, false, true, false};
    const Shown scanned{"", true, true, false, false};
    const Shown expired{"您的二维码已失效", false, true, false, true};
    const Shown networkDown{"您的网络异常，请检查网络", false, true, false, true};
    struct Step {
        const char* what;
        std::function<void()> act;
        Shown after;
        std::size_t fetches;  // code queries made so far
    } steps[] = {
        {"shown", [] {}, fetching, 1},
        {"code", [&] { services->giveCode(kCode); }, waiting, 1},
        {"unknown status", [] { postStatus(kCode, 7); }, waiting, 1},
        {"scanned", [] { postStatus(kCode, 1); }, scanned, 1},
        {"expired", [] { postStatus(kCode, 2); }, expired, 1},
        {"refresh", [&] { pane->onUrlClick("click"); }, fetching, 2},
        {"other link", [&] { pane->onUrlClick("elsewhere"); }, fetching, 2},
        {"new code", [&] { services->giveCode(kCode + "2"); }, waiting, 2},
        {"connection closed", [] { postSocket(3); }, networkDown, 2},
        {"other socket state", [] { postSocket(1); }, networkDown, 2},
        {"connection back", [] { postSocket(2); }, fetching, 3},
        {"fetch failed", [&] { services->giveCode("", 7); },
         Shown{"错误码7, busy", false, true, false, true}, 3},
        {"refresh again", [&] { pane->onUrlClick("click"); }, fetching, 4},
        {"network failure", [&] { services->giveCode("", -13); },
         Shown{"网络异常，请检查您的网络设置", false, true, false, true}, 4},
    };
    for (const auto& step : steps) {
        step.act();
        // A positive error code is shown along with the server's message, as in "错误码7, busy",
        // whereas -13 gives a fixed network text without it.
        EXPECT_EQ(shown(), step.after) << step.what;
        // The count is cumulative: the two refreshes and the returning connection each add one to
        // the fetch made on showing, which ends at 4.
        EXPECT_EQ(services->codeQueries.size(), step.fetches) << step.what;
    }
}

TEST_F(QRLoginPaneTest, OnlyPushesForTheCodeOnScreenWhileThePaneShowsAct) {
    services->giveCode(kCode);
    const Shown waiting{"使用手机Tuqora扫一扫登录", false, false, true, false};
    postStatus("tqqr-other", 1);
    postStatus("tqqr-other", 2);
    postConfirmation("tqqr-other", "a.test");
    EXPECT_EQ(shown(), waiting);
    EXPECT_TRUE(services->listQueries.empty());

    // Another pane shows: pushes for the very code change nothing.
    container.switchView(LoginUIProtocol::kPanePassword);
    EXPECT_FALSE(pane->isObserving());
    postStatus(kCode, 1);
    postConfirmation(kCode, "a.test");
    postSocket(3);
    // Hiding the pane does not reset its widgets, so the last state is still there to compare
    // with.
    EXPECT_EQ(shown(), waiting);
    EXPECT_TRUE(services->listQueries.empty());

    // Shown, hidden and shown again: it reacts each time.
    for (int round = 0; round < 2; ++round) {
        container.switchView(LoginUIProtocol::kPaneQRCode);
        // Coming back queries a new code, which has to be answered before a status push can match
        // the code on screen.
        services->giveCode(kCode);
        postStatus(kCode, 1);
        EXPECT_TRUE(pane->scanSuccess()->isVisibleTo(pane->view())) << round;
        container.switchView(LoginUIProtocol::kPanePassword);
    }
    // A code answer that a newer fetch replaced is dropped.
    container.switchView(LoginUIProtocol::kPaneQRCode);
    // A copy, not a reference: the click below adds a query to the vector, which may move its
    // elements.
    auto stale = services->codeQueries.back();
    pane->onUrlClick("click");
    auto response = tqAnswerOf<TqRespGetQRCode>(0);
    response->QrCode = "tqqr-stale";
    stale(response);
    // The refresh cleared the old code, and the late answer must not fill the gap while the newer
    // query is still open.
    EXPECT_FALSE(pane->shownCode());
    services->giveCode(kCode);
    EXPECT_EQ(pane->shownCode(), kCode);
}

// Runs the path from a confirmed code through the server list to the login, and breaks it at each
// point. A positive error code appears in the alert with its number; a negative one leaves the
// second text empty.
TEST_F(QRLoginPaneTest, TheLoginOfAConfirmedCode) {
    struct Case {
        const char* what;
        std::int32_t listCode;  // the server list's answer
        std::vector<std::string> domains;
        std::int32_t loginCode;  // -100: no login expected
        std::vector<std::string> calls;
        std::int64_t paneAfter;
    } cases[] = {
        {"list error, positive", 7, {}, -100, {"alert:组织获取失败|busy:错误码7"}, 2},
        {"list error, negative", -12, {}, -100, {"alert:组织获取失败|"}, 2},
        {"empty list", 0, {}, -100, {"alert:组织获取失败|您未加入任何组织，请联系Tuqora管理员"}, 2},
        {"organisation missing",
         0,
         {"b.test"},
         -100,
         {"alert:组织获取失败|您未加入任何组织，请联系Tuqora管理员"},
         2},
        {"login refused",
         0,
         {"a.test", "b.test"},
         9,
         {"failed:a.test", "alert:登录失败|错误码9, busy"},
         1},
        {"login lost", 0, {"a.test"}, -13, {"failed:a.test", "alert:登录失败|"}, 1},
        {"success", 0, {"a.test"}, 0, {"success:a.test"}, 2},
    };
    for (const auto& c : cases) {
        // Gives each case new services and a new pane, so that the query counts below start from
        // one.
        SetUp();
        services->giveCode(kCode);
        postConfirmation(kCode, "a.test");
        ASSERT_EQ(container.panes.back(), LoginUIProtocol::kPaneProgress) << c.what;
        ASSERT_EQ(services->listQueries.size(), 1u) << c.what;
        EXPECT_EQ(services->listQueries[0].first, kQRNumber);
        auto list = tqAnswerOf<TqRespQueryRealServerList>(c.listCode, "busy");
        for (const auto& domain : c.domains) {
            list->serverList.push_back(makeQROrg(domain));
        }
        services->listQueries[0].second(list);
        if (c.loginCode != -100) {
            // The list may hold several organisations, but the login goes to the one the
            // confirmation named: a.test, even when b.test is there too.
            ASSERT_EQ(services->logins.size(), 1u) << c.what;
            EXPECT_EQ(services->logins[0].code, kCode);
            EXPECT_EQ(services->logins[0].mobile, kQRNumber);
            EXPECT_EQ(services->logins[0].org->domain(), "a.test");
            EXPECT_EQ(container.started, services->logins[0].org);
            services->logins[0].cb(tqAnswerOf<TqRespLoginWithQRCode>(c.loginCode, "busy"));
        } else {
            EXPECT_TRUE(services->logins.empty()) << c.what;
        }
        // Compares order as well as content: a failed login has to be reported before its alert is
        // shown.
        EXPECT_EQ(services->calls, c.calls) << c.what;
        EXPECT_EQ(container.panes.back(), c.paneAfter) << c.what;
        // The second query comes from the return to the pane; the first was made in SetUp.
        if (c.paneAfter == LoginUIProtocol::kPaneQRCode) {
            // Back with a new code being fetched.
            EXPECT_EQ(services->codeQueries.size(), 2u) << c.what;
            EXPECT_EQ(pane->hintTextField()->text(), QStringLiteral("正在获取二维码..."));
        }
    }
}

TEST_F(QRLoginPaneTest, ACancelStopsTheLoginAtEitherStep) {
    for (const bool duringLogin : {false, true}) {
        SetUp();
        services->giveCode(kCode);
        postConfirmation(kCode, "a.test");
        if (duringLogin) {
            auto list = tqAnswerOf<TqRespQueryRealServerList>(0);
            list->serverList = {makeQROrg("a.test")};
            services->listQueries[0].second(list);
            ASSERT_EQ(services->logins.size(), 1u);
        }
        // The request already under way is not withdrawn, so its answer still arrives below. The
        // pane has to ignore it.
        pane->loginWasCancelled();
        if (duringLogin) {
            services->logins[0].cb(tqAnswerOf<TqRespLoginWithQRCode>(0));
        } else {
            auto list = tqAnswerOf<TqRespQueryRealServerList>(0);
            list->serverList = {makeQROrg("a.test")};
            services->listQueries[0].second(list);
        }
        // A login sent before the cancel stays on record, hence 1. Cancelled while the list was
        // pending, none may follow.
        EXPECT_EQ(services->logins.size(), duringLogin ? 1u : 0u);
        EXPECT_TRUE(services->calls.empty()) << duringLogin;
    }
}

TEST_F(QRLoginPaneTest, LayoutAndAScreenshotThatReadsBackAsTheCode) {
    QWidget window;
    ASSERT_TRUE(tqUiShowPane(window, pane->view(), QSize(300, 440)));
    services->giveCode(kCode);
    // Lets pending layout and paint events run before geometry is read.
    tqUiDrain();
    EXPECT_EQ(pane->toPwdLogin()->geometry(), QRect(256, 10, 34, 20));
    EXPECT_EQ(pane->qrImageView()->geometry(), QRect(70, 80, 160, 160));
    // Centred on the code: (160 - 72) / 2 = 44, so 70 + 44 = 114 and 80 + 44 = 124.
    EXPECT_EQ(pane->statusView()->geometry(), QRect(114, 124, 72, 72));
    EXPECT_EQ(pane->hintTextField()->y(), 260);
    EXPECT_EQ(pane->hintTextField()->height(), 21);
    // The text's width varies with the font, so only its centre is checked, with one pixel allowed
    // for rounding.
    EXPECT_NEAR(pane->hintTextField()->x() + pane->hintTextField()->width() / 2.0, 150, 1);
    const QImage code = pane->qrImageView()->displayedContents();
    EXPECT_LE(code.width(), 160);

    const QImage shot = window.grab().toImage();
    EXPECT_TRUE(shot.save(tqUiScreenshotPath("login", "qrcode-pane")));
    if (hasZbar()) {
        EXPECT_EQ(readBack(shot), kCode);
    }
    // The drawn code itself: black and white only, within its view.
    const QImage drawn = pane->qrImageView()->grab().toImage();
    // The 148 pixel code sits centred in the 160 pixel view, which leaves (160 - 148) / 2 = 6 on
    // each side. The crop keeps that margin out of the check.
    EXPECT_EQ(greys(drawn.copy(QRect(6, 6, 148, 148))), (std::set<int>{0, 255}));

    postStatus(kCode, 1);
    tqUiDrain();
    EXPECT_TRUE(window.grab().save(tqUiScreenshotPath("login", "qrcode-pane-scanned")));
    postStatus(kCode, 2);
    tqUiDrain();
    EXPECT_TRUE(window.grab().save(tqUiScreenshotPath("login", "qrcode-pane-expired")));
}

}  // namespace
