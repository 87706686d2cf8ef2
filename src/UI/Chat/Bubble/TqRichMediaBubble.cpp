/*
 * Turns a message's article description into a chat card, lays the card out and opens an article
 * when it is clicked. A build parses extraCache and picks a layout: loading when there is no
 * parsed result, single or office for one article, several otherwise. It must fill articles_ and
 * layout_ before pictures are set and placeContent runs, since both read them. Each article
 * picture carries its index as a property, and clicks on pictures and titles go through that index
 * to articles_. The size functions are static and work from the message, so a row can be measured
 * without a bubble.
 */
#include "UI/Chat/Bubble/TqRichMediaBubble.h"

#include <QtCore/QVariant>
#include <QtGui/QIcon>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>

#include <algorithm>
#include <cmath>

#include "Business/UserMessage/TqUserMessageBus.h"
#include "Controls/TqKit.h"
#include "TqProtocol/UserMessage/TqModelUserMessage.h"
#include "TqProtocol/Util/QrLog.h"
#include "UI/Chat/Bubble/TqArticleBubbleServices.h"
#include "UI/Chat/Bubble/TqArticleCards.h"
#include "UI/Chat/Bubble/TqBubbleDelegate.h"
#include "UI/Chat/Bubble/TqMailBubble.h"
#include "UI/Chat/Bubble/TqUserMsgUIModel.h"
#include "UI/NSUIControl/TqImages.h"

namespace {

// Which article of the bubble a picture button shows.
constexpr const char* kArticleProperty = "tqArticle";

// The fourth number is alpha: at 222 of 255 the red lets a little of the card show through.
QColor officeRed() { return {247, 0, 0, 222}; }
QColor bandColor() { return {0, 0, 0, 178}; }
QColor bandText() { return {255, 255, 255, 222}; }

// Rounds up, so that a label is not shorter than its measured text: 33.2 becomes 34, where a plain
// cast would cut it to 33.
int articlePoints(double value) { return static_cast<int>(std::ceil(value)); }

// A missing text becomes an empty one, so a label reused from an earlier build loses its old
// words.
QString articleText(const std::optional<std::string>& text) {
    return QString::fromStdString(text.value_or(std::string()));
}

// Top alignment is added to whatever the caller passes, so callers need to choose only the
// horizontal side.
void styleLabel(QLabel& label, int fontSize, const QColor& color, Qt::Alignment alignment) {
    label.setFont(tq::kitFont(fontSize));
    label.setAlignment(alignment | Qt::AlignTop);
    tq::setTextColor(label, color);
}

// Rules and the band paint their own colour: a palette's fill gives way to
// the application's style sheet.
TqKitView* makeRule(QWidget* parent, const QColor& color) {
    auto* line = new TqKitView(parent);
    line->setBackgroundColor(color);
    // Clicks on a line or on the band go to the widget beneath, so neither makes a dead spot on
    // the card.
    line->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Only a starting size; placeContent gives the line its real place and width, and makes the
    // band higher than one pixel.
    line->setGeometry(0, 0, static_cast<int>(tq::kArticlePictureHeight), 1);
    line->show();
    return line;
}

// An article's picture fills its frame on both axes, as the card's
// geometry is fixed whatever the picture's shape.
class TqArticlePicture final : public TqButtonResImage {
public:
    using TqButtonResImage::TqButtonResImage;

protected:
    // Stretched on both axes: the thumbnail must hold the frame's pixels
    // across and down.
    TqThumbnailFit thumbnailFit() const override { return TqThumbnailFit::kCover; }

    // The base painting is not called, so the image is all that is drawn, and a null image leaves
    // the frame blank. The image is stretched without keeping its proportions: a 100 by 100 image
    // in a 300 by 150 frame is drawn three times as wide but only one and a half times as high.
    void paintEvent(QPaintEvent* /*event*/) override {
        if (image().isNull()) {
            return;
        }
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(rect()), image());
    }
};

// The caller still has to connect the click, choose whether mouse events are forwarded and place
// the button.
TqButtonResImage* makePicture(QWidget* parent) {
    auto* button = new TqArticlePicture(parent);
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::PointingHandCursor);
    button->show();
    return button;
}

}  // namespace

TqRichMediaBubble::TqRichMediaBubble(QWidget* parent) : TqDescriptionBubble(parent) {}

TqRichMediaBubble::~TqRichMediaBubble() = default;

// A row without a message is measured as one without a description, so it still gets a size.
QSizeF TqRichMediaBubble::calcRichMediaSizeByMsg(const TqUserMsgUIModel& data,
                                                 TqBubbleDelegate* delegate) {
    return tq::richMediaContentSize(data.userMsg ? data.userMsg->extraCache : std::nullopt,
                                    getContentWidth(data, delegate));
}

// The null test must come first: it stops the evaluation before *data is read for measuring, and a
// null row answers false.
bool TqRichMediaBubble::updateRichMediaSize(const Row& data, TqBubbleDelegate* delegate) {
    return data && updateStoredContentSize(data, delegate, calcRichMediaSizeByMsg(*data, delegate));
}

// maxWidth is not used, as the width comes from getContentWidth. The measuring is handed over as a
// callback that holds references to this call's arguments, so it must not be kept after the call
// returns.
void TqRichMediaBubble::calcMsgCellHeight(TqUserMsgUIModel& data, TqBubbleDelegate* delegate,
                                          double /*maxWidth*/, double& width, double& height,
                                          const std::shared_ptr<LocalOrganization>& /*org*/) {
    addStoredContentSize(data, width, height,
                         [&] { return calcRichMediaSizeByMsg(data, delegate); });
}

// showPicture asks this before it hands a URL to a button; a URL refused here is replaced by the
// fallback picture.
bool TqRichMediaBubble::isPictureUrlAllowed(const std::string& url, const Org& org) {
    return TqUserMessageBus::isOrganizationContentUrl(url, org);
}

QString TqRichMediaBubble::failureText() const { return tq::uiText("公号加载失败"); }

bool TqRichMediaBubble::updateContentSize(const Row& data) {
    return updateRichMediaSize(data, delegate());
}

// Gives the same views that clearSeveral drops, the band first and then the rows in article order.
// The title and the first picture are left out because they outlive a rebuild. Views that are
// already gone are skipped, so the result holds no null pointers.
std::vector<QWidget*> TqRichMediaBubble::viewArrary() const {
    std::vector<QWidget*> views;
    if (band_) {
        views.push_back(band_);
    }
    for (const auto& row : rows_) {
        if (row.view) {
            views.push_back(row.view);
        }
    }
    return views;
}

// --- Building ---------------------------------------------------------------------

void TqRichMediaBubble::genBubbleCellViewWithConversation(const Conversation& conversation,
                                                          const Org& org) {
    // The base class builds first; the background and the message are read only after that.
    // Without a background nothing is built here, as it is the parent of the card's widgets.
    TqDescriptionBubble::genBubbleCellViewWithConversation(conversation, org);
    QWidget* background = bkImageView();
    if (background == nullptr) {
        return;
    }
    // The mark sits on the background widget itself, so a rebuild on the same background skips the
    // installation, while a new background gets the filter.
    if (!background->property("tqArticleClicks").toBool()) {
        background->setProperty("tqArticleClicks", true);
        background->installEventFilter(this);
    }
    // A rebuild in place starts from the message alone.
    clearSeveral();
    // Stays false for the loading and several-article layouts, where a click on the bare
    // background opens nothing.
    clickable_ = false;
    clearLoadState();
    const auto data = uiModelMsg();
    const auto articles =
        data && data->userMsg ? tq::parseArticles(data->userMsg->extraCache) : std::nullopt;
    // Must be filled before showPicture runs, which looks the article up here by index. A failed
    // parse and an empty description both leave this list empty, so the test below asks the
    // optional and not the list.
    articles_ = articles.value_or(std::vector<TqModelRichMediaData>());
    // The placeholder is created and placed before the load starts, so the card already has its
    // title and picture when loading begins.
    if (!articles) {
        removeMoreButton(Layout::kLoading);
        createDefaultContentView();
        placeContent();
        startLoad(conversation, org);
        return;
    }
    if (articles_.size() == 1) {
        if (tq::isOfficeArticle(articles_)) {
            removeMoreButton(Layout::kOffice);
            createSingleOfficeView(articles_.front());
        } else {
            removeMoreButton(Layout::kSingle);
            createSingleRichView(articles_.front(), org);
        }
        // In multi-select mode a click on the card must not open the article, so the background
        // handler is switched off.
        clickable_ = !isMultiSelectMode();
        createButtonDetail();
    } else {
        // An empty list comes here too, since this branch takes each count other than one.
        removeMoreButton(Layout::kSeveral);
        if (articles_.empty()) {
            // Nothing to show of an empty description: no title, no picture.
            tq::dropView(lblTitle_);
            tq::dropView(btnMediaImage_);
        } else {
            createFirstArticle(org);
            // Starts at 1 because article 0 has the large picture. With three articles, rows_[0]
            // shows article 1 and rows_[1] shows article 2, so a row's position is always one less
            // than its article's index.
            for (std::size_t i = 1; i < articles_.size(); ++i) {
                createButtonTitle(i, org);
            }
        }
    }
    placeContent();
}

// Sets the layout for placeContent and drops the widgets this layout has no use for; the others
// stay and are filled again. Going from loading to single, for example, keeps the title and the
// picture, while going to office drops the picture. A widget added to one layout must be dropped
// here for the others, or it stays on the card after a rebuild.
void TqRichMediaBubble::removeMoreButton(Layout layout) {
    layout_ = layout;
    if (layout != Layout::kOffice) {
        tq::dropView(lblArchives_);
        tq::dropView(titleHLine_);
        tq::dropView(lblSecTitle_);
    }
    if (layout == Layout::kOffice) {
        tq::dropView(lblTitleTime_);
        tq::dropView(btnMediaImage_);
    }
    if (layout == Layout::kLoading || layout == Layout::kSeveral) {
        tq::dropView(lblTitleTime_);
        tq::dropView(lblSummary_);
        tq::dropView(btnDetail_);
        tq::dropView(bottomHLine_);
    }
}

void TqRichMediaBubble::clearSeveral() {
    tq::dropView(band_);
    for (auto& row : rows_) {
        // The row's title and thumbnail are children of this view and go with it.
        tq::dropView(row.view);
    }
    rows_.clear();
    if (lblTitle_) {
        // Undoes what createFirstArticle may have set. In a one-article card the title must let
        // clicks through to the background, which is what opens the article there.
        lblTitle_->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    }
}

QLabel* TqRichMediaBubble::ensureTitle() {
    if (!lblTitle_) {
        lblTitle_ = makeLabel(15, tq::cardDarkText(), Qt::AlignLeft);
        // Installed once at creation although the filter acts on the title only in the
        // several-article layout; the title is reused across layouts.
        lblTitle_->installEventFilter(this);
    }
    // Reset on each call, because an earlier layout may have turned wrapping on. Callers that need
    // several lines turn it on after this call; the loading text stays on one line.
    lblTitle_->setWordWrap(false);
    return lblTitle_;
}

TqButtonResImage* TqRichMediaBubble::ensureMediaImage() {
    if (!btnMediaImage_) {
        btnMediaImage_ = makePicture(bkImageView());
        // Connected only when the button is made, so rebuilds that reuse it do not add a second
        // connection and open the article twice.
        connect(btnMediaImage_.data(), &QAbstractButton::clicked, this,
                [this] { urlClicked(btnMediaImage_); });
    }
    return btnMediaImage_;
}

// The index must be within articles_; it is not checked here.
void TqRichMediaBubble::showPicture(TqButtonResImage& button, std::size_t index,
                                    const QImage& fallback, const Org& org) {
    // Set before the URL is examined, so an article whose picture is missing or refused can still
    // be opened by clicking the fallback.
    button.setProperty(kArticleProperty, static_cast<qulonglong>(index));
    const std::string url = articles_[index].img.value_or(std::string());
    if (url.empty() || !isPictureUrlAllowed(url, org)) {
        if (!url.empty()) {
            // Only a refused URL is logged, not a missing one, and the log names the message's id
            // rather than the URL. The id is 0 when there is no message.
            TQLOG_INFO("article picture outside the organisation's servers not loaded, msg:%llu",
                       static_cast<unsigned long long>(uiModelMsg() && uiModelMsg()->userMsg
                                                           ? uiModelMsg()->userMsg->msgId
                                                           : 0));
        }
        // The fallback is set explicitly because the button may be reused and still hold the
        // picture of an earlier build.
        button.setImageUrl(std::string(), fallback, org);
        return;
    }
    // The source goes in before the URL, so that a load begun by setImageUrl can use it.
    button.setImageSource(TqArticleBubbleServices::shared().imageSource());
    button.setImageUrl(url, fallback, org);
}

void TqRichMediaBubble::createDefaultContentView() {
    QLabel* title = ensureTitle();
    styleLabel(*title, 15, tq::cardDarkText(), Qt::AlignLeft);
    title->setText(loadingText());
    TqButtonResImage* picture = ensureMediaImage();
    picture->setMouseEventForward(true);
    // An invalid QVariant removes the dynamic property. A reused picture would otherwise keep the
    // index of an earlier article; without it articleOf answers nothing and a click does nothing.
    picture->setProperty(kArticleProperty, QVariant());
    picture->setImageUrl(std::string(), tq::images::imgRichmediaDefaultPicture(), svrOrg());
}

void TqRichMediaBubble::createSingleRichView(const TqModelRichMediaData& article, const Org& org) {
    QLabel* title = ensureTitle();
    styleLabel(*title, 15, tq::cardDarkText(), Qt::AlignLeft);
    title->setWordWrap(true);
    title->setText(articleText(article.title));
    if (!lblTitleTime_) {
        lblTitleTime_ = makeLabel(12, tq::cardGreyText(), Qt::AlignLeft);
    }
    const auto data = uiModelMsg();
    // The date is the message's sending time, not a date of the article.
    lblTitleTime_->setText(data && data->userMsg ? tq::articleDate(data->userMsg->sendTime)
                                                 : QString());
    TqButtonResImage* picture = ensureMediaImage();
    // The whole card is one click target: the picture hands its clicks on.
    picture->setMouseEventForward(true);
    showPicture(*picture, 0, tq::images::imgRichmediaDefaultPicture(), org);
    // The office layout shares this label and creates it with the same style, so it does not
    // matter which layout made it first.
    if (!lblSummary_) {
        lblSummary_ = makeLabel(13, tq::cardGreyText(), Qt::AlignLeft);
        lblSummary_->setWordWrap(true);
    }
    lblSummary_->setText(articleText(article.summary));
}

// This form has no picture: removeMoreButton has already dropped it, and placeContent does not
// wait for one here.
void TqRichMediaBubble::createSingleOfficeView(const TqModelRichMediaData& article) {
    QLabel* title = ensureTitle();
    styleLabel(*title, 16, officeRed(), Qt::AlignHCenter);
    title->setWordWrap(true);
    title->setText(articleText(article.title));
    if (!lblArchives_) {
        lblArchives_ = makeLabel(13, tq::cardGreyText(), Qt::AlignHCenter | Qt::AlignTop);
        lblArchives_->setWordWrap(true);
    }
    // The line may be empty; placeContent then moves the rule up under the title.
    lblArchives_->setText(tq::archiveLine(article));
    if (!titleHLine_) {
        titleHLine_ = makeRule(bkImageView(), officeRed());
    }
    if (!lblSecTitle_) {
        lblSecTitle_ = makeLabel(15, tq::cardDarkText(), Qt::AlignHCenter | Qt::AlignTop);
        lblSecTitle_->setWordWrap(true);
    }
    lblSecTitle_->setText(articleText(article.secTitle));
    if (!lblSummary_) {
        lblSummary_ = makeLabel(13, tq::cardGreyText(), Qt::AlignLeft);
        lblSummary_->setWordWrap(true);
    }
    lblSummary_->setText(articleText(article.summary));
}

void TqRichMediaBubble::createButtonDetail() {
    if (!btnDetail_) {
        btnDetail_ = new QPushButton(tq::uiText("阅读全文"), bkImageView());
        btnDetail_->setFlat(true);
        btnDetail_->setFont(tq::kitFont(13));
        btnDetail_->setFocusPolicy(Qt::NoFocus);
        // No action of its own: a click reaches the card's recognizer.
        btnDetail_->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Right-to-left direction puts the arrow on the right of the text.
        btnDetail_->setLayoutDirection(Qt::RightToLeft);
        btnDetail_->setIcon(QIcon(QPixmap::fromImage(tq::images::imgOrgStructArrow())));
        btnDetail_->setIconSize(QSize(12, 12));
        btnDetail_->setStyleSheet(
            QStringLiteral("QPushButton { text-align: left; border: none; padding: 0;"
                           " color: rgb(17, 17, 17); background: transparent; }"));
        btnDetail_->show();
    }
    if (!bottomHLine_) {
        // Created after the button and dropped together with it, so it lies above the button. That
        // matters because placeContent gives both the same top edge.
        bottomHLine_ = makeRule(bkImageView(), tq::cardStripLine());
    }
}

// The stacking order counts: picture at the bottom, then the band, then the title. The band is new
// on each build because clearSeveral dropped the old one.
void TqRichMediaBubble::createFirstArticle(const Org& org) {
    TqButtonResImage* picture = ensureMediaImage();
    const bool multiSelect = isMultiSelectMode();
    // In multi-select mode the picture forwards its mouse events and the title ignores them, so
    // neither opens an article.
    picture->setMouseEventForward(multiSelect);
    showPicture(*picture, 0, tq::images::imgRichmediaDefaultPicture(), org);
    band_ = makeRule(bkImageView(), bandColor());
    QLabel* title = ensureTitle();
    styleLabel(*title, 14, bandText(), Qt::AlignLeft);
    title->setWordWrap(true);
    title->setText(articleText(articles_.front().title));
    title->setAttribute(Qt::WA_TransparentForMouseEvents, multiSelect);
    // A title reused from an earlier build is older than the new band and would lie beneath it.
    title->raise();
}

void TqRichMediaBubble::createButtonTitle(std::size_t index, const Org& org) {
    ArticleRow row;
    row.view = new QWidget(bkImageView());
    auto* separator = makeRule(row.view, TqBubbleView::separatorColor());
    // placeContent finds the line again by this name, so the two strings must stay the same.
    separator->setObjectName(QStringLiteral("separator"));
    row.title = new QLabel(row.view);
    // The title comes from the message; as plain text, any markup in it is shown as characters and
    // not rendered.
    row.title->setTextFormat(Qt::PlainText);
    styleLabel(*row.title, 14, tq::cardDarkSolid(), Qt::AlignLeft);
    // Kept whole because the label only ever gets a shortened copy; its text stays empty until
    // placeContent runs.
    row.fullTitle = articleText(articles_[index].title);
    const bool multiSelect = isMultiSelectMode();
    row.title->setAttribute(Qt::WA_TransparentForMouseEvents, multiSelect);
    row.title->installEventFilter(this);
    row.thumbnail = makePicture(row.view);
    row.thumbnail->setMouseEventForward(multiSelect);
    showPicture(*row.thumbnail, index, QImage(), org);
    // The thumbnail pointer is captured by value: row is a local that is moved into rows_ below,
    // so a reference to it would dangle.
    connect(row.thumbnail.data(), &QAbstractButton::clicked, this,
            [this, thumbnail = row.thumbnail] { urlClicked(thumbnail); });
    row.view->show();
    rows_.push_back(std::move(row));
}

// --- Placing ----------------------------------------------------------------------

void TqRichMediaBubble::placeContent() {
    QWidget* background = bkImageView();
    if (background == nullptr) {
        return;
    }
    const TqCardMeasurer& measure = TqCardMeasurer::kit();
    // Text is measured at w, while the frames use the whole-pixel width left on the background
    // between the two side offsets.
    const double w = contentWidth();
    const int left = contentLeftOffset();
    const int width = std::max(0, background->width() - left - contentRightOffset());
    const int top = contentTopOffset();
    const int picture = static_cast<int>(tq::kArticlePictureHeight);
    // A null label counts as height 0. The size passed must match the font size the label was
    // styled with, or the height will not fit its text.
    const auto textHeight = [&](int size, const QLabel* label, double at) {
        return label != nullptr ? articlePoints(measure.textHeight(size, label->text(), at)) : 0;
    };
    switch (layout_) {
        case Layout::kLoading:
            if (lblTitle_ && btnMediaImage_) {
                lblTitle_->setGeometry(left, top, width, articlePoints(measure.lineHeight(15)));
                // QRect's bottom() is top plus height minus 1, hence the + 1 before each gap. A
                // title at 10 with height 20 has bottom 29, so the picture starts at 29 + 1 + 11 =
                // 41.
                btnMediaImage_->setGeometry(left, lblTitle_->geometry().bottom() + 1 + 11, width,
                                            picture);
            }
            break;
        case Layout::kSingle:
            // Each frame is placed from the bottom of the one above, so the order of these calls
            // matters, and nothing is placed unless all four widgets exist.
            if (lblTitle_ && lblTitleTime_ && btnMediaImage_ && lblSummary_) {
                lblTitle_->setGeometry(left, top, width, textHeight(15, lblTitle_, w));
                lblTitleTime_->setGeometry(left, lblTitle_->geometry().bottom() + 1 + 2, width,
                                           articlePoints(measure.lineHeight(12)));
                btnMediaImage_->setGeometry(left, lblTitleTime_->geometry().bottom() + 1 + 6, width,
                                            picture);
                lblSummary_->setGeometry(left, btnMediaImage_->geometry().bottom() + 1 + 10, width,
                                         textHeight(13, lblSummary_, w));
            }
            break;
        case Layout::kOffice:
            if (lblTitle_ && lblArchives_ && titleHLine_ && lblSecTitle_ && lblSummary_) {
                lblTitle_->setGeometry(left, top, width, textHeight(16, lblTitle_, w));
                const int archivesTop = lblTitle_->geometry().bottom() + 1 + 4;
                lblArchives_->setGeometry(left, archivesTop, width,
                                          textHeight(13, lblArchives_, w));
                const int ruleTop =
                    (lblArchives_->text().isEmpty() ? lblTitle_->geometry().bottom()
                                                    : lblArchives_->geometry().bottom()) +
                    1 + 12;
                titleHLine_->setGeometry(left, ruleTop, width, 1);
                // Measured 4 narrower than the content width, so text that nearly fills a line is
                // given the height of its wrapped form.
                lblSecTitle_->setGeometry(left, ruleTop + 1 + 12, width,
                                          textHeight(15, lblSecTitle_, w - 4));
                lblSummary_->setGeometry(left, lblSecTitle_->geometry().bottom() + 1 + 14, width,
                                         textHeight(13, lblSummary_, w));
            }
            break;
        case Layout::kSeveral:
            if (btnMediaImage_ && lblTitle_ && band_) {
                btnMediaImage_->setGeometry(left, top, width, picture);
                // The 10 taken from the width matches the inset of 5 on each side below. The band
                // is 12 higher than the text, so a title 34 high gets a band of 46, set against
                // the picture's lower edge.
                const int titleHeight = textHeight(14, lblTitle_, w - 10);
                const int bandHeight = titleHeight + 12;
                band_->setGeometry(left, top + picture - bandHeight, width, bandHeight);
                lblTitle_->setGeometry(left + 5, band_->geometry().center().y() - titleHeight / 2,
                                       std::max(0, width - 10), titleHeight);
            }
            for (std::size_t i = 0; i < rows_.size(); ++i) {
                ArticleRow& row = rows_[i];
                if (!row.view) {
                    continue;
                }
                // The last article's row lies at the bottom, each earlier one
                // a row above it.
                const int rowHeight = static_cast<int>(tq::kArticleRowHeight);
                // Counted up from the bottom: with two rows, row 0 starts two row heights above
                // the lower edge and row 1 one row height. The difference is at least 1 because i
                // stays below the size.
                const int rowTop =
                    background->height() - static_cast<int>(rows_.size() - i) * rowHeight;
                row.view->setGeometry(left, rowTop, width, rowHeight);
                const int thumb = static_cast<int>(tq::kArticleThumbSize);
                row.thumbnail->setGeometry(width - thumb, 10, thumb, thumb);
                if (auto* separator =
                        row.view->findChild<TqKitView*>(QStringLiteral("separator"))) {
                    separator->setGeometry(0, 0, width, 1);
                }
                // At most two lines high, but a short title keeps its one-line height, so it is
                // centred on the thumbnail's middle instead of sitting high beside it.
                const int titleHeight = std::min(
                    articlePoints(measure.textHeight(14, row.fullTitle, tq::kArticleRowTitleWidth)),
                    articlePoints(2 * measure.lineHeight(14)));
                const int titleWidth = std::max(0, width - thumb - 10);
                row.title->setGeometry(0, 10 + thumb / 2 - titleHeight / 2, titleWidth,
                                       titleHeight);
                // Shortened afresh from the full title on each placing, so words cut at a narrow
                // width return when the bubble gets wider.
                row.title->setText(tq::elidedLines(row.fullTitle, row.title->font(), titleWidth, 2,
                                                   QTextOption::WrapAtWordBoundaryOrAnywhere));
            }
            break;
    }
    // Both exist only on one-article cards, as removeMoreButton drops them for the other layouts.
    // The strip is fixed to the bottom edge, independent of the text above.
    if (btnDetail_ && bottomHLine_) {
        const int strip = static_cast<int>(tq::kCardStripHeight);
        btnDetail_->setGeometry(left, background->height() - strip, width, strip);
        bottomHLine_->setGeometry(left, background->height() - strip, width, 1);
    }
    placeReloadLabel();
}

// --- Clicks -----------------------------------------------------------------------

std::optional<std::size_t> TqRichMediaBubble::articleOf(const QWidget* button) const {
    if (button == nullptr) {
        return std::nullopt;
    }
    // A missing property has to be told apart from index 0, which is a real article; toULongLong
    // alone would give 0 for both.
    const QVariant value = button->property(kArticleProperty);
    if (!value.isValid()) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(value.toULongLong());
}

void TqRichMediaBubble::openArticle(std::optional<std::size_t> index) {
    // No index, or one beyond the current list, opens nothing.
    if (index && *index < articles_.size()) {
        openDescriptionLink(articles_[*index].link);
    }
}

// Serves both one-article layouts, not just the office one, since clickable_ is set for each. It
// parses the message again instead of using articles_, and opens nothing if that no longer gives
// exactly one article.
void TqRichMediaBubble::officeViewClicked() {
    const auto data = uiModelMsg();
    if (!data || !data->userMsg) {
        return;
    }
    const auto articles = tq::parseArticles(data->userMsg->extraCache);
    if (articles && articles->size() == 1) {
        openDescriptionLink(articles->front().link);
    }
}

void TqRichMediaBubble::urlClicked(TqButtonResImage* sender) { openArticle(articleOf(sender)); }

void TqRichMediaBubble::detailViewClicked(QWidget* title) {
    QWidget* parent = title != nullptr ? title->parentWidget() : nullptr;
    if (parent == nullptr) {
        return;
    }
    // The picture beside the title names the article: the first picture
    // for the band's title, the thumbnail for a row's.
    for (QObject* child : parent->children()) {
        if (auto* button = qobject_cast<TqButtonResImage*>(child)) {
            openArticle(articleOf(button));
            return;
        }
    }
}

// The background is tried first, but clickable_ is false with several articles, so there the
// titles decide. They are tried only outside multi-select mode. A handled event stops here; the
// rest goes on to the base class.
bool TqRichMediaBubble::eventFilter(QObject* watched, QEvent* event) {
    const bool multiSelect = isMultiSelectMode();
    if (tq::filterBackgroundClick(watched, bkImageView(), event, clickable_,
                                  [this] { officeViewClicked(); })) {
        return true;
    }
    if (layout_ == Layout::kSeveral && !multiSelect) {
        if (tq::filterBackgroundClick(watched, lblTitle_, event, true,
                                      [this] { detailViewClicked(lblTitle_); })) {
            return true;
        }
        for (const auto& row : rows_) {
            if (row.title && tq::filterBackgroundClick(
                                 watched, row.title, event, true,
                                 [this, title = row.title] { detailViewClicked(title); })) {
                return true;
            }
        }
    }
    return TqDescriptionBubble::eventFilter(watched, event);
}

// Each class needs both entries: one to measure a row and one to build its bubble. The build
// functions return bubbles without a parent, so the caller has to take ownership.
void tq::registerArticleBubbles(TqBubbleClasses& classes) {
    classes.setSizeFunction(TqBubbleClass::kRichMedia, &TqRichMediaBubble::calcMsgCellHeight);
    classes.setBuildFunction(TqBubbleClass::kRichMedia, [] { return new TqRichMediaBubble; });
    classes.setSizeFunction(TqBubbleClass::kMail, &TqMailBubble::calcMsgCellHeight);
    classes.setBuildFunction(TqBubbleClass::kMail, [] { return new TqMailBubble; });
}

#include "moc_TqRichMediaBubble.cpp"
