/*
 * Tests the article and mail cards in two stages. The first group feeds JSON to the size functions
 * with a measurer of fixed arithmetic, so expected heights can be worked out by hand. The second
 * builds real bubbles on fake services: a description fetch is held until the test answers it, and
 * the bubble then either regenerates itself in place or asks its delegate for a new size. The
 * fixture plays the table's part, measuring the row before it builds the bubble, and the fakes
 * must be installed before that. Links, questions and picture requests are recorded and compared.
 */
#include <gtest/gtest.h>

#include <QtWidgets/QWidget>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Business/Organization/LocalOrganization.h"
#include "Controls/TqKit.h"
#include "TqProtocol/Base/TqOrganization.h"
#include "UI/Chat/Bubble/TqArticleBubbleServices.h"
#include "UI/Chat/Bubble/TqArticleCards.h"
#include "UI/Chat/Bubble/TqMailBubble.h"
#include "UI/Chat/Bubble/TqRichMediaBubble.h"
#include "UI/Chat/TqBubbleFakes.h"
#include "UI/NSUIControl/TqUIUtils.h"
#include "uisupport/TqUiPointer.h"
#include "uisupport/TqUiTestLoop.h"

namespace {

// --- Sizes with a fixed measurer ------------------------------------------------

// Lines n + 4 high; every character n wide, wrapped at the width.
class FixedMeasurer final : public TqCardMeasurer {
public:
    double lineHeight(int size) const override { return size + 4; }
    // Empty text takes no height at all, not one line, so a missing field adds nothing to a card's
    // expected sum.
    double textHeight(int size, const QString& text, double width) const override {
        if (text.isEmpty()) {
            return 0;
        }
        // The product is whole but the division is by a double, so a partly filled line counts: 50
        // characters at size 13 are 650, and 650 / 300 = 2.17 gives 3 lines, 51 high.
        const double lines = std::ceil(text.size() * size / width);
        return lines * lineHeight(size);
    }
};

// The character is a single UTF-16 unit, so QString::size() equals n and the widths below are
// simply n times the font size.
QString chars(int n) { return QString(n, QChar(u'字')); }
// Each character becomes three bytes in UTF-8, so a size function that measured bytes instead of
// decoded text would give wrong line counts.
std::string chars8(int n) { return chars(n).toStdString(); }

TEST(ArticleCardSizeTest, EachLayoutMeasuresByItsFormulaAtBothWidths) {
    const FixedMeasurer m;
    const std::string title = chars8(30);    // font 15: 450 wide, 2 lines at both widths
    const std::string summary = chars8(25);  // font 13: 325 wide, 1 line at 346, 2 at 300
    // An absent cache and an empty string both mean that nothing is loaded yet, while any text
    // that yields no article gets the 96 high card instead.
    struct Case {
        const char* name;
        std::optional<std::string> cache;
        double at346;
        double at300;
    };
    // Heights are kept as sums so that the text lines stay visible: size 15 gives lines of 19,
    // size 13 lines of 17. The single article is 38 + 220 + 17 + 16 = 291 at width 346, and 308 at
    // 300, where its summary wraps once more. The two office rows differ by the archive line, the
    // second title and the summary, which add nothing when they are empty.
    const std::vector<Case> cases{
        {"not loaded", std::nullopt, 19 + 188, 19 + 188},
        {"empty cache", std::string(), 19 + 188, 19 + 188},
        {"empty array", "[]", 96, 96},
        {"not an array", R"({"title":"周报"})", 96, 96},
        {"not JSON", "<html>", 96, 96},
        {"three articles", R"([{"title":"a"},{"title":"b"},{"title":"c"}])", 276, 276},
        {"one article", R"([{"title":")" + title + R"(","summary":")" + summary + R"("}])",
         2 * 19 + 220 + 17 + 16, 2 * 19 + 220 + 2 * 17 + 16},
        // Elements that are not objects are skipped; a field of the wrong
        // type reads as empty (type "5" is no office document).
        {"skipped elements", R"([1, "x", {"title":5,"type":"5"}])", 220 + 16, 220 + 16},
        {"office, full archive line",
         R"([{"type":5,"title":"通知","archivesNo":"A","yearNo":"2017","dispatchNo":"12",)"
         R"("secTitle":"副题","summary":")" +
             summary + R"("}])",
         20 + 88 + 17 + 19 + 17, 20 + 88 + 17 + 19 + 2 * 17},
        {"office, empty archive line", R"([{"type":5,"title":"通知"}])", 20 + 88, 20 + 88},
    };
    // EXPECT does not stop the loop, so one run reports every failing row, and the name tells
    // which it was.
    for (const auto& c : cases) {
        EXPECT_EQ(tq::richMediaContentSize(c.cache, 346, m), QSizeF(346, c.at346)) << c.name;
        EXPECT_EQ(tq::richMediaContentSize(c.cache, 300, m), QSizeF(300, c.at300)) << c.name;
    }
}

TEST(ArticleCardSizeTest, AMailMeasuresItsFirstElementAndNothingWithoutOne) {
    const FixedMeasurer m;
    // font 13: 60 characters are 780 wide: 3 lines at 346, 3 at 300; 50
    // are 650: 2 lines at 346, 3 at 300.
    const std::string text = chars8(50);
    // The second element's text is far longer than the first's: 200 characters are 2600 wide, 8
    // lines at 346. Measuring the wrong element, or all of them, would therefore miss the expected
    // height clearly.
    const std::string mail = R"([{"title":"周报","mailFrom":"王芳","mainText":")" + text +
                             R"(","time":"09:30"},)"
                             R"({"title":"second","mainText":")" +
                             chars8(200) + R"("},{"title":"third"}])";
    struct Case {
        const char* name;
        std::optional<std::string> cache;
        QSizeF at346;
        QSizeF at300;
    };
    // The parts that do not depend on the main text add up to 92, so the mail is 92 + 34 = 126
    // high at 346 and 92 + 51 = 143 at 300.
    const double fixed = 19 + 3 + 18 + 6 + 10 + 36;
    // Unlike the article cards, a loaded mail without a first element has no size in either
    // direction, while one not yet loaded still gets its loading card of 32.
    const std::vector<Case> cases{
        {"not loaded", std::nullopt, {346, 18 + 14}, {300, 18 + 14}},
        {"three elements, the first measured", mail, {346, fixed + 2 * 17}, {300, fixed + 3 * 17}},
        {"empty array", "[]", {0, 0}, {0, 0}},
        {"not an array", R"({"title":"x"})", {0, 0}, {0, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tq::mailContentSize(c.cache, 346, m), c.at346) << c.name;
        EXPECT_EQ(tq::mailContentSize(c.cache, 300, m), c.at300) << c.name;
    }
}

TEST(ArticleCardSizeTest, TheArchiveLineJoinsWhatTheDocumentHas) {
    struct Case {
        std::optional<std::string> archives, year, dispatch;
        QString line;
    };
    // The year goes in brackets directly after the archive number and the dispatch number follows
    // a space. An empty year counts as absent, so no empty brackets appear, and with no parts the
    // line is empty.
    for (const auto& c : std::vector<Case>{{"A", "2017", "12", "A(2017) 12"},
                                           {"A", std::nullopt, std::nullopt, "A"},
                                           {"A", "", "12", "A 12"},
                                           {std::nullopt, std::nullopt, std::nullopt, ""}}) {
        TqModelRichMediaData article;
        article.archivesNo = c.archives;
        article.yearNo = c.year;
        article.dispatchNo = c.dispatch;
        EXPECT_EQ(tq::archiveLine(article), c.line) << c.line.toStdString();
    }
}

// --- Bubbles with fake services -------------------------------------------------

// The description fetches held until the test answers them, the links
// opened and the pictures asked for.
class FakeArticleServices final : public TqArticleBubbleServices {
public:
    void getUrlFromMessage(const TqModelUserMessage& message, const Org&,
                           DescriptionCallback cb) override {
        // Only noted and queued. As nothing is answered here, a bubble stays in its loading state
        // until the test calls answer().
        fetched.push_back(message.msgId);
        pending.push_back(std::move(cb));
    }
    void openLink(const std::string& url, const Org&, const TqModelUserMessage&) override {
        opened.push_back(url);
    }
    TqResImageSource* imageSource() override { return &images; }

    // Answers the oldest fetch.
    void answer(std::int32_t code, std::optional<std::string> text) {
        // A failed ASSERT leaves only this function, so the calling test carries on after the
        // failure is recorded.
        ASSERT_FALSE(pending.empty());
        // The callback is taken out of the queue before it runs, because it may start another
        // fetch, and a push into the vector would invalidate a reference to its front element.
        auto cb = std::move(pending.front());
        pending.erase(pending.begin());
        cb(code, std::move(text));
    }

    // Pictures are asked and never come.
    TqRecordingImageSource images;

    // Grows with each fetch and is not reduced by answer(), so tests that count fetches clear it
    // between rounds; pending holds just the unanswered ones.
    std::vector<std::uint64_t> fetched;
    std::vector<DescriptionCallback> pending;
    std::vector<std::string> opened;
};

// The tests that preset a display size measure their card at 346 for a row of this width, so the
// two numbers have to change together.
constexpr int kArticleWidth = 560;
// SetUp makes this the organisation's web base URL, which is what lets pictures under it load.
const std::string kOwn = "https://web.a.example";

std::string article(const std::string& title, const std::string& link,
                    const std::string& img = kOwn + "/pic/a.png") {
    // The values are pasted in without JSON escaping, so they must not contain quotes or
    // backslashes. The result is one bare object; callers add the array brackets and commas.
    return R"({"title":")" + title + R"(","summary":"摘要","link":")" + link + R"(","img":")" +
           img + R"("})";
}

class ArticleBubblesTest : public ::testing::Test {
protected:
    void SetUp() override {
        services = std::make_shared<FakeArticleServices>();
        // Installed before any bubble exists, since bubbles reach their services through these
        // global hooks. The fixture keeps its own pointer to read the records afterwards.
        TqArticleBubbleServices::install(services);
        bubbleServices = std::make_shared<TqFakeBubbleServices>();
        TqBubbleServices::install(bubbleServices);
        auto profile = TqOrganization::organizationWithDomain("a.example");
        profile->updateInfo([](TqOrgServerInfo& info) { info.serverAttr.webBaseUrl = kOwn; });
        delegate.org = std::make_shared<LocalOrganization>(profile);
        window.resize(kArticleWidth, 600);
        window.setAutoFillBackground(true);
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, QColor(242, 242, 246));
        window.setPalette(palette);
    }
    // The hooks are global, so they are emptied to keep the next test from reaching this one's
    // fakes.
    void TearDown() override {
        TqArticleBubbleServices::install(nullptr);
        TqBubbleServices::install(nullptr);
    }

    // A received message of the type, measured and built in the window.
    template <class Bubble>
    Bubble* build(std::int32_t contentType, std::optional<std::string> cache) {
        // Each call starts from a fresh row, so a failure or a preset size left on the previous
        // row does not carry over. An absent cache makes the new bubble start a fetch.
        row = tqMessageRow(contentType, 2, "u2");
        row->userMsg->msgId = 7;
        row->userMsg->dialogId = "gh@a.example";
        row->userMsg->sendTime = 1500000000000;
        row->userMsg->message = "文章 " + kOwn + "/a/b";
        row->userMsg->extraCache = std::move(cache);
        return rebuild<Bubble>();
    }
    // A new bubble for the row, as the table makes after a re-measure.
    template <class Bubble>
    Bubble* rebuild() {
        // On the first call the pointer is null and the delete does nothing. Later it also takes
        // the old bubble out of the window's children.
        delete bubble;
        // Measuring comes first because it fills in the row's height, which sets the bubble's
        // geometry below.
        TqBubbleView::calcHeightWithTableView(kArticleWidth, *row, delegate.org, &delegate);
        bubble = TqBubbleView::bubbleViewWithTableView(row, delegate.conversation(), delegate.org,
                                                       &delegate);
        bubble->setParent(&window);
        bubble->setGeometry(0, 0, kArticleWidth, static_cast<int>(row->msgHeight));
        bubble->show();
        // Gives null when the row produced another kind of bubble. Tests that serve both kinds
        // pass the common base TqDescriptionBubble.
        return dynamic_cast<Bubble*>(bubble);
    }
    // Regenerates the content of the existing bubble without measuring the row or replacing the
    // widget, as opposed to rebuild().
    void inPlace() {
        bubble->genBubbleCellViewWithConversation(delegate.conversation(), delegate.org);
    }
    // A point of (0, 0) counts as not given and clicks the centre, so the exact top left corner
    // cannot be requested.
    void click(QWidget* widget, QPoint at = {}) {
        ASSERT_TRUE(widget != nullptr);
        // The window grows with the bubble, so that a part near the bottom of a tall card can
        // still be hit.
        window.resize(kArticleWidth, std::max(200, bubble->height()));
        ASSERT_TRUE(tqUiShowWindow(window));
        // Events are drained once so the shown window is laid out before the pointer aims, and
        // again at the end so that whatever the click queued has run before the test looks.
        tqUiDrain();
        TqUiPointer pointer(&window);
        pointer.pause();
        pointer.click(widget, at.isNull() ? widget->rect().center() : at);
        tqUiDrain();
    }
    void save(const QString& name) {
        window.resize(kArticleWidth, std::max(200, bubble->height()));
        ASSERT_TRUE(tqUiShowWindow(window));
        tqUiDrain();
        ASSERT_TRUE(window.grab().save(tqUiScreenshotPath(QStringLiteral("chat"), name)));
    }
    bool showsRetry() const {
        auto* description = dynamic_cast<TqDescriptionBubble*>(bubble);
        // Asks isHidden() and not isVisible(), because a child of a window that has not been shown
        // yet is never visible. The label may also be missing altogether, which counts as no
        // retry. The current bubble must be a TqDescriptionBubble.
        return description->lblReLoad() != nullptr && !description->lblReLoad()->isHidden();
    }

    std::shared_ptr<FakeArticleServices> services;
    std::shared_ptr<TqFakeBubbleServices> bubbleServices;
    TqFakeBubbleDelegate delegate;
    // Owns the current bubble as its parent. It is declared after the delegate and so destroyed
    // before it, which means the bubble goes while its delegate still exists.
    QWidget window;
    std::shared_ptr<TqUserMsgUIModel> row;
    TqBubbleView* bubble = nullptr;
};

TEST_F(ArticleBubblesTest, ALoadThatKeepsTheSizeRebuildsInPlaceAndOneThatChangesItReMeasures) {
    const std::string one = "[" + article("周报", kOwn + "/r/1") + "]";
    struct Case {
        const char* name;
        std::string answer;
        bool sizeChanged;
    };
    // Three articles measure 276, as the loading card does in neither
    // table; an empty array's 96 is not the loading card's height either.
    for (const auto& c : {Case{"one article", one, true}, Case{"empty array", "[]", true}}) {
        auto* rich = build<TqRichMediaBubble>(TqModelUserMessage::kContentRichMedia, std::nullopt);
        ASSERT_TRUE(rich != nullptr);
        EXPECT_EQ(rich->lblTitle()->text(), "正在加载...");
        EXPECT_EQ(services->fetched.size(), 1u);
        // Clears what building the bubble may have asked, so that the list below holds only the
        // effect of the answer.
        delegate.asked.clear();
        services->answer(0, c.answer);
        EXPECT_EQ(row->userMsg->extraCache, c.answer) << c.name;
        // A height of 0 marks the row as unmeasured. The bubble itself is not replaced here; it
        // only asks the delegate for the new size.
        EXPECT_EQ(row->msgHeight, 0) << c.name;
        EXPECT_EQ(delegate.asked, std::vector<std::string>{"size"}) << c.name;
        services->fetched.clear();
    }

    // The same size: the bubble is rebuilt in place without the table.
    auto* rich = build<TqRichMediaBubble>(TqModelUserMessage::kContentRichMedia, std::nullopt);
    const std::string same = R"([{"title":"a"},{"title":"b"}])";
    // Presets the row to the size the answer will have. The comparison then finds no change, and
    // the bubble regenerates itself without involving the delegate.
    row->setDisplaySize(tq::richMediaContentSize(same, 346));
    rich->genBubbleCellViewWithConversation(delegate.conversation(), delegate.org);
    delegate.asked.clear();
    services->answer(0, same);
    EXPECT_TRUE(delegate.asked.empty());
    EXPECT_EQ(rich->layout(), TqRichMediaBubble::Layout::kSeveral);
    EXPECT_EQ(rich->lblTitle()->text(), "a");
    EXPECT_FALSE(showsRetry());
}

// The description's answer comes after the pane's model (the bubbles'
// delegate) ended: the bubble shows it and asks the gone table nothing.
TEST_F(ArticleBubblesTest, ADescriptionAnsweredAfterItsTableEndedReachesOnlyTheBubble) {
    struct Case {
        std::int32_t contentType;
        std::int32_t code;
        std::optional<std::string> text;
    };
    const std::vector<Case> cases = {
        {TqModelUserMessage::kContentRichMedia, 0, "[" + article("周报", kOwn + "/r/1") + "]"},
        {TqModelUserMessage::kContentRichMedia, -13, std::nullopt},
        {TqModelUserMessage::kContentMail, -13, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::int32_t contentType = c.contentType;
        // The table has its own lifetime here, so build() cannot be used: it would tie the bubble
        // to the fixture's delegate, which lives to the end of the test.
        auto table = std::make_unique<TqFakeBubbleDelegate>();
        table->org = delegate.org;
        row = tqMessageRow(contentType, 2, "u2");
        row->userMsg->msgId = 8;
        row->userMsg->dialogId = "gh@a.example";
        TqBubbleView::calcHeightWithTableView(kArticleWidth, *row, table->org, table.get());
        std::unique_ptr<TqBubbleView> held(TqBubbleView::bubbleViewWithTableView(
            row, table->conversation(), table->org, table.get()));
        ASSERT_NE(held, nullptr);
        // Exactly one fetch is waiting, so the answer below reaches this bubble and not one left
        // from an earlier case.
        ASSERT_EQ(services->pending.size(), 1u) << contentType;
        // Ended between the request and its answer. In the successful case the card's size
        // changes, which is just when a bubble would turn to its table.
        table.reset();
        services->answer(c.code, c.text);
        EXPECT_EQ(held->delegate(), nullptr);
        // The fixture's delegate still holds the organisation, so the null here follows from the
        // end of the table, not of the organisation.
        EXPECT_EQ(held->svrOrg(), nullptr);
        services->fetched.clear();
    }
}

TEST_F(ArticleBubblesTest, AFailedLoadOffersRetryWhichLoadsAgain) {
    struct Case {
        std::int32_t code;
        std::optional<std::string> text;
    };
    // A failure code, and a success without text (as the bus answers one
    // that gave no JSON text).
    for (const auto& c :
         {Case{-13, std::nullopt}, Case{0, std::string()}, Case{-14, std::nullopt}}) {
        auto* rich = build<TqRichMediaBubble>(TqModelUserMessage::kContentRichMedia, std::nullopt);
        services->answer(c.code, c.text);
        EXPECT_EQ(rich->lblTitle()->text(), "公号加载失败") << c.code;
        EXPECT_TRUE(showsRetry()) << c.code;
        // A failure leaves the cache absent. Even the empty text that came with code 0 is not
        // stored, so the row still counts as not loaded.
        EXPECT_FALSE(row->userMsg->extraCache) << c.code;

        click(rich->lblReLoad());
        EXPECT_EQ(rich->lblTitle()->text(), "正在加载...");
        EXPECT_FALSE(showsRetry());
        // The click on the label has queued a new request, and the title is back to the loading
        // text before any answer arrives.
        EXPECT_EQ(services->pending.size(), 1u);
        delegate.asked.clear();
        services->answer(0, "[" + article("周报", kOwn + "/r/1") + "]");
        EXPECT_EQ(delegate.asked, std::vector<std::string>{"size"});
        services->fetched.clear();
    }
    save(QStringLiteral("article-loading"));
}

TEST_F(ArticleBubblesTest, EachPartOpensItsArticleOncePerClickAfterRebuilds) {
    const std::string three = "[" + article("第一篇", kOwn + "/r/1") + "," +
                              article("第二篇", kOwn + "/r/2") + "," +
                              article("第三篇", "ftp://files.a.example/r/3") + "]";
    auto* rich = build<TqRichMediaBubble>(TqModelUserMessage::kContentRichMedia, three);
    // Regenerating several times would show up as doubled click handlers or leftover rows, which
    // the exact lists and counts below rule out.
    for (int i = 0; i < 3; ++i) {
        inPlace();
    }
    save(QStringLiteral("article-three"));
    // Each row once: the band and two rows.
    EXPECT_EQ(rich->viewArrary().size(), 3u);
    // Only direct children are searched, so a picture button nested in a row is not counted as a
    // row of its own. Rows left from an earlier build would raise the count above 2.
    const auto children =
        rich->bkImageView()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    EXPECT_EQ(std::count_if(
                  children.begin(), children.end(),
                  [](QWidget* w) { return w->isVisible() && w->findChild<TqButtonResImage*>(); }),
              2);

    click(rich->btnMediaImage());
    click(rich->lblTitle());
    QWidget* second = rich->viewArrary()[1];
    click(second->findChild<TqButtonResImage*>());
    click(second->findChild<QLabel*>());
    // The third article's ftp link is refused before any question.
    click(rich->viewArrary()[2]->findChild<TqButtonResImage*>());
    // Each address appears twice, once for the picture and once for the text of its article. The
    // third article is absent from the list.
    EXPECT_EQ(services->opened, (std::vector<std::string>{kOwn + "/r/1", kOwn + "/r/1",
                                                          kOwn + "/r/2", kOwn + "/r/2"}));
    // One question per opened link. A fifth would mean that the ftp link had got as far as asking.
    ASSERT_EQ(bubbleServices->confirmations.size(), 4u);
    EXPECT_TRUE(bubbleServices->confirmations[0].contains("web.a.example"));

    // One article: the background, the picture and the strip each open it.
    services->opened.clear();
    const std::string one = "[" + article("周报", kOwn + "/r/9") + "]";
    rich = build<TqRichMediaBubble>(TqModelUserMessage::kContentRichMedia, one);
    inPlace();
    inPlace();
    click(rich->btnMediaImage());
    click(rich->bkImageView(), QPoint(rich->bkImageView()->width() / 2, 30));
    click(rich->btnDetail());
    EXPECT_EQ(services->opened, std::vector<std::string>(3, kOwn + "/r/9"));
    save(QStringLiteral("article-one"));
}

TEST_F(ArticleBubblesTest, NothingOpensInMultiSelectMode) {
    // Set before the bubbles are built and left on for all of them, so it covers the several,
    // single and mail layouts alike.
    delegate.multiSelect = true;
    const std::string two =
        "[" + article("第一篇", kOwn + "/r/1") + "," + article("第二篇", kOwn + "/r/2") + "]";
    auto* rich = build<TqRichMediaBubble>(TqModelUserMessage::kContentRichMedia, two);
    click(rich->btnMediaImage());
    click(rich->lblTitle());
    click(rich->viewArrary()[1]->findChild<TqButtonResImage*>());
    rich = build<TqRichMediaBubble>(TqModelUserMessage::kContentRichMedia,
                                    "[" + article("周报", kOwn + "/r/9") + "]");
    click(rich->bkImageView(), QPoint(rich->bkImageView()->width() / 2, 30));
    auto* mail = build<TqMailBubble>(TqModelUserMessage::kContentMail,
                                     R"([{"title":"t","link":"https://web.a.example/m"}])");
    click(mail->bkImageView(), QPoint(mail->bkImageView()->width() / 2, 10));
    EXPECT_TRUE(services->opened.empty());
    // The click is dropped before the question is put, not merely left unanswered.
    EXPECT_TRUE(bubbleServices->confirmations.empty());
}

TEST_F(ArticleBubblesTest, PicturesLoadOnlyFromTheOrganisationsServers) {
    const std::string two = "[" + article("第一篇", kOwn + "/r/1", kOwn + "/pic/1.png") + "," +
                            article("第二篇", kOwn + "/r/2", "https://elsewhere.example/2.png") +
                            "]";
    auto* rich = build<TqRichMediaBubble>(TqModelUserMessage::kContentRichMedia, two);
    // The whole list is compared, so it also proves that the picture from the other host was not
    // requested. The second article keeps its row, and its button simply has no address.
    EXPECT_EQ(services->images.keys, std::vector<std::string>{kOwn + "/pic/1.png"});
    EXPECT_TRUE(rich->viewArrary()[1]->findChild<TqButtonResImage*>()->resourceUrl().empty());
}

TEST_F(ArticleBubblesTest, AnOfficeDocumentShowsItsArchiveLineAndRule) {
    auto* rich = build<TqRichMediaBubble>(
        TqModelUserMessage::kContentRichMedia,
        R"([{"type":5,"title":"关于年度安排的通知","archivesNo":"图科","yearNo":"2017",)"
        R"("dispatchNo":"12号","secTitle":"各部门","summary":"请各部门按时提交。","link":"https://web.a.example/o"}])");
    EXPECT_EQ(rich->layout(), TqRichMediaBubble::Layout::kOffice);
    EXPECT_EQ(rich->lblArchives()->text(), "图科(2017) 12号");
    // QRect::bottom() is the last row inside the rectangle, so one is added to reach the edge
    // below it; the rule then sits 12 further down.
    EXPECT_EQ(rich->titleHLine()->geometry().top(),
              rich->lblArchives()->geometry().bottom() + 1 + 12);
    EXPECT_EQ(rich->btnMediaImage(), nullptr);
    // With the same correction, the detail strip ends exactly at the lower edge of the background.
    EXPECT_EQ(rich->btnDetail()->geometry().bottom() + 1, rich->bkImageView()->height());
    save(QStringLiteral("article-office"));
}

TEST_F(ArticleBubblesTest, AMailShowsItsFirstElementCutToItsLines) {
    // Sixty characters are too many for the title's and sender's lines, so both labels must be
    // cut.
    const std::string longTitle = chars8(60);
    const std::string mailJson =
        R"([{"title":")" + longTitle + R"(","mailFrom":")" + chars8(60) +
        R"(","mainText":"本周例会改到周四下午三点，请准时参加。","time":"2017-07-14 09:30","link":"https://web.a.example/m/1"},)"
        R"({"title":"second"},{"title":"third"}])";
    auto* mail = build<TqMailBubble>(TqModelUserMessage::kContentMail, std::nullopt);
    ASSERT_TRUE(mail != nullptr);
    EXPECT_EQ(mail->lblTitle()->text(), "正在加载...");
    services->answer(-13, std::nullopt);
    EXPECT_EQ(mail->lblTitle()->text(), "Bizmail加载失败");
    EXPECT_TRUE(showsRetry());
    click(mail->lblReLoad());
    EXPECT_FALSE(showsRetry());
    delegate.asked.clear();
    services->answer(0, mailJson);
    // The size changed: the table builds a new bubble.
    EXPECT_EQ(delegate.asked, std::vector<std::string>{"size"});
    // Stands in for the table, which would measure the row and replace the bubble after the size
    // request. The old pointer is deleted by this call, so it is reassigned.
    mail = rebuild<TqMailBubble>();
    EXPECT_FALSE(showsRetry());
    // The label shows a shortened title ending in an ellipsis (0x2026), while the full one stays
    // available from the bubble.
    EXPECT_EQ(mail->fullTitle().toStdString(), longTitle);
    EXPECT_TRUE(mail->lblTitle()->text().endsWith(QChar(0x2026)));
    EXPECT_TRUE(mail->lblSender()->text().endsWith(QChar(0x2026)));
    EXPECT_EQ(mail->lblTime()->text(), "2017-07-14 09:30");
    save(QStringLiteral("mail"));
    click(mail->bkImageView(), QPoint(mail->bkImageView()->width() / 2, 30));
    EXPECT_EQ(services->opened, std::vector<std::string>{"https://web.a.example/m/1"});

    // Rebuilt in the loading state: nothing of the loaded build stays.
    row->userMsg->extraCache.reset();
    inPlace();
    EXPECT_EQ(mail->lblTitle()->text(), "正在加载...");
    // The accessors must return null after the rebuild, otherwise they would still point at parts
    // of the loaded card.
    EXPECT_EQ(mail->lblSender(), nullptr);
    EXPECT_EQ(mail->lblText(), nullptr);
    EXPECT_EQ(mail->detailView(), nullptr);
}

// A row's description is fetched once at a time: bubbles built for it while
// it loads (the row scrolled out and back, or was rebuilt in place) wait for
// the one answer. A failure stays through layouts and rebuilds until "重试".
TEST_F(ArticleBubblesTest, ADescriptionIsFetchedOnceAtATimeAndItsFailureStays) {
    // Looks up the current bubble on each call, because rebuild() replaces the object several
    // times in one round.
    const auto title = [this] { return dynamic_cast<TqDescriptionBubble*>(bubble)->lblTitle(); };
    for (const bool mail : {true, false}) {
        const QString failure = mail ? "Bizmail加载失败" : "公号加载失败";
        // Each kind counts its own fetches from zero; the previous round has left none pending.
        services->fetched.clear();
        if (mail) {
            build<TqMailBubble>(TqModelUserMessage::kContentMail, std::nullopt);
        } else {
            build<TqRichMediaBubble>(TqModelUserMessage::kContentRichMedia, std::nullopt);
        }
        rebuild<TqDescriptionBubble>();
        inPlace();
        EXPECT_EQ(services->fetched.size(), 1u) << mail;
        EXPECT_EQ(title()->text(), "正在加载...") << mail;

        services->answer(-13, std::nullopt);
        EXPECT_EQ(title()->text(), failure) << mail;
        // Laid out again at another width, and its row built again.
        bubble->setGeometry(0, 0, kArticleWidth - 60, bubble->height());
        // Neither a new layout nor a new bubble may restart the load. The failure therefore has to
        // outlast the bubble that received it, and the count of fetches stays at 1.
        bubble->reUpdateBubbleSize();
        EXPECT_EQ(title()->text(), failure) << mail;
        rebuild<TqDescriptionBubble>();
        EXPECT_EQ(title()->text(), failure) << mail;
        EXPECT_TRUE(showsRetry()) << mail;
        EXPECT_EQ(services->fetched.size(), 1u) << mail;

        // Retry is the one step here that fetches again. A bubble rebuilt during that load joins
        // it, so the count stays at 2.
        click(dynamic_cast<TqDescriptionBubble*>(bubble)->lblReLoad());
        EXPECT_EQ(services->fetched.size(), 2u) << mail;
        EXPECT_EQ(title()->text(), "正在加载...") << mail;
        rebuild<TqDescriptionBubble>();
        EXPECT_EQ(services->fetched.size(), 2u) << mail;
        delegate.asked.clear();
        services->answer(0, mail ? R"([{"title":"t","mainText":"m"}])"
                                 : "[" + article("周报", kOwn + "/r/1") + "]");
        EXPECT_EQ(delegate.asked, std::vector<std::string>{"size"}) << mail;
        // The single answer has served the bubbles built meanwhile, so no second request is left
        // waiting.
        EXPECT_TRUE(services->pending.empty()) << mail;
    }
}

TEST_F(ArticleBubblesTest, ASuccessfulRetryOfTheSameSizeShowsNoRetry) {
    auto* mail = build<TqMailBubble>(TqModelUserMessage::kContentMail, std::nullopt);
    services->answer(-13, std::nullopt);
    ASSERT_TRUE(showsRetry());
    const std::string json = R"([{"title":"t","mainText":"m","link":"https://web.a.example/m"}])";
    // With the row already at the size of the coming answer, the retry ends in an in-place
    // rebuild. No new bubble is made, so the retry label of the failed state has to be cleared by
    // the same bubble that showed it.
    row->setDisplaySize(tq::mailContentSize(json, 346));
    click(mail->lblReLoad());
    delegate.asked.clear();
    services->answer(0, json);
    EXPECT_TRUE(delegate.asked.empty());
    EXPECT_FALSE(showsRetry());
    EXPECT_EQ(mail->lblTitle()->text(), "t");
    // The detail part belongs to the loaded card, so its presence shows that the content was
    // really rebuilt and not just the title changed.
    ASSERT_TRUE(mail->detailView() != nullptr);
}

}  // namespace
