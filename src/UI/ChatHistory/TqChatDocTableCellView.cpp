/*
 * Shows one file of a document list: its icon, its name, a line with sender and detail, and a
 * button that downloads, reveals, cancels or retries. loadView() runs each time the recycled row
 * is given a file; it fills in the texts, and updateState() then finds the file's state, which
 * setFileState() turns into the button's picture, tool tip and ring. Clicks and service answers
 * move that same state on. Answers may come after the row has moved to another file, so loadView()
 * raises a counter, and later callbacks check it together with the resource id before they touch
 * the row. The shaped text lines are kept between paints.
 */
#include "UI/ChatHistory/TqChatDocTableCellView.h"

#include <QtCore/QtMath>
#include <QtGui/QFontMetrics>
#include <QtGui/QPainter>
#include <QtGui/QTextLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>

#include <filesystem>
#include <map>
#include <utility>

#include "Business/Organization/LocalOrganization.h"
#include "Business/TqBuzEvents.h"
#include "Controls/TqKit.h"
#include "TqProtocol/Util/CoreUtils.h"
#include "TqProtocol/Util/QrLog.h"
#include "TqProtocol/Util/TqNotification.h"
#include "TqProtocol/Util/TqSafePath.h"
#include "UI/Conversation/TqConversationItemUIModel.h"
#include "UI/NSUIControl/TqCircleProgressBar.h"
#include "UI/NSUIControl/TqImageCatalogue.h"
#include "UI/NSUIControl/TqStateButton.h"
#include "UI/NSUIControl/TqTableView.h"
#include "UI/Platform/TqQtMainThread.h"

namespace {

constexpr int kDocLineGap = 4;
// Wide enough for any one line: the small lines never wrap.
constexpr qreal kDocUnboundedLine = 0x01000000;

// A tool tip set only when it changes: each setting is an event to the
// widget and its accessible object, and a recycled row sets the same ones
// again and again.
void docSetToolTip(QWidget* widget, const QString& text) {
    if (widget->toolTip() != text) {
        widget->setToolTip(text);
    }
}
constexpr int kDocSmallFont = 12;
constexpr int kDocNameFont = 14;

QString docText(const char* key) { return tq::uiText(key); }

QString fromStd(const std::string& text) { return QString::fromStdString(text); }

// The kinds' icons made once at the icon's size, so that a recycled row
// showing another file neither converts nor scales its picture again.
const QPixmap& docIconPixmap(const char* name, qreal ratio) {
    // Keyed by the pixel ratio too, so that screens of different density each get a sharp copy. A
    // map's entries stay where they are when others are added, so the reference handed out remains
    // good; entries are never removed. There is no lock, as pixmaps belong to the main thread.
    static std::map<std::pair<std::string, qreal>, QPixmap> made;
    auto& pixmap = made[{name, ratio}];
    // A picture that could not be loaded leaves a null pixmap here, so it is tried again at the
    // next call.
    if (pixmap.isNull()) {
        const int side = qRound(tq::docrow::kIconSize * ratio);
        pixmap = QPixmap::fromImage(tq::images::loadNamed(name).scaled(
            side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        // With a ratio of 2 the picture has twice kIconSize pixels a side; marking the ratio makes
        // it still cover kIconSize units on screen.
        pixmap.setDevicePixelRatio(ratio);
    }
    return pixmap;
}

QLabel* docSmallLabel(QWidget* parent, const QColor& color) {
    auto* label = new QLabel(parent);
    // File texts and messages are shown as they stand: a label left to detect the format could
    // read some of them as markup.
    label->setTextFormat(Qt::PlainText);
    label->setFont(tq::kitFont(kDocSmallFont));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    // Inside a list's viewport the label would take the text role of the
    // viewport's base background.
    label->setForegroundRole(QPalette::WindowText);
    return label;
}

const QColor& docSmallTextColor() {
    static const QColor color(153, 153, 153);
    return color;
}

}  // namespace

// --- The name ---------------------------------------------------------------

TqChatDocNameView::TqChatDocNameView(QWidget* parent) : QWidget(parent) {
    setFont(tq::kitFont(kDocNameFont));
    // Mouse events go to the row beneath, so a press on the name counts as one on the row.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

const QColor& TqChatDocNameView::textColor() {
    static const QColor color(17, 17, 17);
    return color;
}

const QColor& TqChatDocNameView::highlightColor() {
    static const QColor color(255, 251, 170);
    return color;
}

// Defined where QTextLayout is a complete type, which the unique_ptr needs to delete it.
TqChatDocNameView::~TqChatDocNameView() = default;

int TqChatDocNameView::lineHeight() const { return QFontMetrics(font()).height(); }

// A change only drops the shaped line, and the next paint shapes it, so several changes before a
// paint cost one shaping. The highlight is compared as well because its colour is part of the
// shaped line.
void TqChatDocNameView::setName(QString name, std::optional<TqTextRange> highlight) {
    if (name == name_ && highlight == highlight_) {
        return;
    }
    name_ = std::move(name);
    highlight_ = highlight;
    layout_.reset();
    update();
}

void TqChatDocNameView::paintEvent(QPaintEvent* /*event*/) {
    // The line is shaped once per name and width: a list that moves its
    // rows paints them again without shaping them again.
    if (!layout_ || layoutWidth_ != width()) {
        layoutWidth_ = width();
        // The whole name first: when all of it fits on the line it is what
        // eliding would give back, and it is shaped once instead of twice.
        // (Trailing blanks, which the line does not measure, go the long way.)
        layOut(name_);
        // The name fits when the line took all its characters and is no wider than the view. In a
        // view 200 wide, a name measuring 180 is kept as it is, while one of 230 is laid out again
        // with an ellipsis. An empty name takes the long way too and stays empty.
        const bool fits = layoutLineLength_ == name_.size() && !name_.isEmpty() &&
                          !name_.back().isSpace() && layoutLineWidth_ <= width();
        if (!fits) {
            layOut(QFontMetrics(font()).elidedText(name_, Qt::ElideRight, width()));
        }
    }
    QPainter painter(this);
    painter.setPen(textColor());
    layout_->draw(&painter, QPointF(0, (height() - layoutLineHeight_) / 2.0));
}

// Shapes one line and records its height, width and length, from which paintEvent() judges whether
// the whole name fits and where to centre it. It may run twice in one paint, the second result
// replacing the first.
void TqChatDocNameView::layOut(const QString& shown) {
    layout_ = std::make_unique<QTextLayout>(shown, font());
    if (highlight_ && highlight_->length > 0) {
        // The cut text keeps the name's start, so the range's units stand
        // where they stood, as far as the text reaches.
        const int start = static_cast<int>(highlight_->location);
        // Say the shown text is 12 units long: a range at 10 of length 5 is cut to end at 12 and
        // colours 2 units, and a range starting at 14 colours nothing.
        const int end = std::min<int>(static_cast<int>(highlight_->location + highlight_->length),
                                      static_cast<int>(shown.size()));
        if (start < end) {
            QTextLayout::FormatRange range;
            range.start = start;
            range.length = end - start;
            range.format.setBackground(highlightColor());
            layout_->setFormats({range});
        }
    }
    // Kept shaped: without the cache the layout drops its shaping at
    // endLayout and shapes the line again at every paint.
    layout_->setCacheEnabled(true);
    layout_->beginLayout();
    QTextLine line = layout_->createLine();
    if (line.isValid()) {
        // Twice the view's width leaves room to measure a name that is a little too long. In a
        // view 200 wide the line gets 400: a name of 230 is taken whole and fails the width test,
        // while a much longer one may break and fail the length test. The minimum of 1 keeps the
        // line's width above zero in a view without width.
        line.setLineWidth(std::max(width(), 1) * 2.0);
    }
    layout_->endLayout();
    // A fallback font (the Chinese glyphs) may make the line taller than
    // the font's own height: the line is centred as laid out.
    layoutLineHeight_ = line.isValid() ? line.height() : QFontMetrics(font()).height();
    layoutLineWidth_ = line.isValid() ? line.naturalTextWidth() : 0;
    layoutLineLength_ = line.isValid() ? line.textLength() : 0;
}

// --- The small lines --------------------------------------------------------

TqChatDocTextLine::TqChatDocTextLine() = default;

TqChatDocTextLine::~TqChatDocTextLine() = default;

// Tells whether the text changed, by which setSenderText() decides on a repaint. The shaped line
// is left alone here, since layOut() finds out by itself that the texts differ.
bool TqChatDocTextLine::setText(QString text) {
    if (text == text_) {
        return false;
    }
    text_ = std::move(text);
    return true;
}

// Only the text decides whether the shaped line can be kept, not the font, so one object must be
// given the same font each time, as the row does with smallFont_.
void TqChatDocTextLine::layOut(const QFont& font) {
    // A row cleared for its next load and given the same text again (the
    // same sender) keeps the shaped line.
    if (layout_ && layout_->text() == text_) {
        return;
    }
    layout_ = std::make_unique<QTextLayout>(text_, font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout_->setTextOption(option);
    // Kept shaped: without the cache the layout drops its shaping at
    // endLayout and shapes the line again at every paint.
    layout_->setCacheEnabled(true);
    layout_->beginLayout();
    QTextLine line = layout_->createLine();
    if (line.isValid()) {
        line.setLineWidth(kDocUnboundedLine);
    }
    layout_->endLayout();
    width_ = line.isValid() ? line.naturalTextWidth() : 0;
    // Unrounded, as a label centres its text (the line's own height() is
    // rounded up): a fallback font (the Chinese glyphs) may make the line
    // taller than the font's height.
    height_ = line.isValid() ? line.ascent() + line.descent() : QFontMetricsF(font).height();
}

QSize TqChatDocTextLine::size(const QFont& font) {
    layOut(font);
    // Rounded up so that a frame of this size holds the whole line: a width of 41.2 becomes 42,
    // and draw() then paints without clipping.
    return {qCeil(width_), qCeil(height_)};
}

// Centres the line vertically in the frame and starts it at the left edge. A line wider than the
// frame is cut at the edge, without an ellipsis.
void TqChatDocTextLine::draw(QPainter& painter, const QFont& font, const QRect& frame) {
    if (text_.isEmpty() || frame.width() <= 0) {
        return;
    }
    layOut(font);
    const QPointF at(frame.x(), frame.y() + (frame.height() - height_) / 2.0);
    if (width_ <= frame.width()) {
        layout_->draw(&painter, at);
        return;
    }
    painter.save();
    // Intersecting keeps a clip already set on the painter in force, and the save and restore
    // around it keep this one from cutting whatever is painted next.
    painter.setClipRect(frame, Qt::IntersectClip);
    layout_->draw(&painter, at);
    painter.restore();
}

// --- The row ----------------------------------------------------------------

TqChatDocTableCellView::TqChatDocTableCellView(TqChatDocServices& services) : services_(services) {}

TqChatDocTableCellView::~TqChatDocTableCellView() = default;

const QColor& TqChatDocTableCellView::separatorColor() {
    static const QColor color(245, 246, 250);
    return color;
}

// Builds the child widgets. layoutViews() takes a non-null lblDocName_ as the sign that all of
// them exist, so nothing here may trigger a layout before the last one is made.
void TqChatDocTableCellView::setUp() {
    lblDocName_ = new TqChatDocNameView(this);
    smallFont_ = tq::kitFont(kDocSmallFont);

    docTypeImage_ = new QLabel(this);
    docTypeImage_->setGeometry(tq::docrow::kIconLeft, tq::docrow::kIconTop, tq::docrow::kIconSize,
                               tq::docrow::kIconSize);

    progressBar_ = new TqCircleProgressBar(this);
    progressBar_->setHintHidden(true);
    progressBar_->setStartAngle(90);
    progressBar_->setBackgroundColor(QColor(Qt::transparent));
    progressBar_->setProgressBarWidth(2);
    progressBar_->setProgressBarProgressColor(QColor(56, 208, 121));
    progressBar_->setProgressBarTrackWidth(1);
    progressBar_->setProgressBarTrackColor(QColor(222, 222, 222));
    progressBar_->hide();

    btnDownload_ = new TqStateButton(this);
    btnDownload_->setCursor(Qt::PointingHandCursor);
    // The look of a remote file, until the first setFileState() replaces it.
    const tq::docrow::StateLook look = tq::docrow::stateLook(tq::docrow::kStateRemote);
    btnDownload_->setImgNormal(tq::images::loadNamed(look.normalImage));
    btnDownload_->setImgHighlighted(tq::images::loadNamed(look.hoverImage));
    btnDownload_->setToolTip(docText(look.toolTip));
    connect(btnDownload_, &QAbstractButton::clicked, this, [this] { onClickDownload(); });

    lblError_ = docSmallLabel(this, QColor(248, 42, 42));
    lblError_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblError_->setTextInteractionFlags(Qt::NoTextInteraction);
    lblError_->hide();
    layoutViews();
}

// Gives the row another file, or the same one afresh. Everything kept from the previous file is
// cleared first, as the row is recycled and the new data may not fill each field again.
void TqChatDocTableCellView::loadView(Data data, Org org,
                                      std::shared_ptr<TqConversationItemUIModel> conversation,
                                      std::int32_t viewType) {
    ensureSetUp();
    // Callbacks still on their way for the previous file carry the old number and are ignored from
    // here on. This must come before anything is asked for the new file, since those requests
    // capture the new number.
    ++load_;
    // Gives up the observation of the previous file's upload; updateState() starts a new one if
    // this file is uploading.
    resourceState_.reset();
    svrOrg_ = std::move(org);
    conversation_ = std::move(conversation);
    viewType_ = viewType;
    userMsg_.reset();
    docUiModel_.reset();
    layoutNameTop_ = tq::docrow::kNameTop;
    tq::docrow::RowTexts texts;
    if (viewType == tq::docrow::kViewConversation) {
        // The gap between sender and detail. The document lists show no sender, so they use none.
        layoutTimeLeft_ = 10;
        // Data of another kind than the view type expects leaves userMsg_ empty: the texts stay
        // blank and resId() answers an empty string.
        if (auto* message = std::get_if<TqModelUserMessage>(&data)) {
            userMsg_ = std::move(*message);
            texts = tq::docrow::conversationTexts(*userMsg_);
        }
    } else if (viewType == tq::docrow::kViewMyDocuments ||
               viewType == tq::docrow::kViewWorkDocuments) {
        layoutTimeLeft_ = 0;
        if (auto* row = std::get_if<std::shared_ptr<TqDocumentUiModel>>(&data)) {
            docUiModel_ = *row;
        }
        if (docUiModel_ != nullptr) {
            // The texts are filled only when the kind held matches the list. docUiModel_ is kept
            // either way, so the resource id and the upload status are still read from it.
            if (const auto* document = std::get_if<TqModelDocument>(&docUiModel_->document);
                document != nullptr && viewType == tq::docrow::kViewMyDocuments) {
                texts = tq::docrow::myDocumentTexts(*document);
            } else if (const auto* file = std::get_if<TqModelFile>(&docUiModel_->document);
                       file != nullptr && viewType == tq::docrow::kViewWorkDocuments) {
                texts = tq::docrow::workDocumentTexts(*file, docUiModel_->status);
            }
        }
    }
    // A folder has no second line, so its name does not start at kNameTop but where nameTop() puts
    // it for the line's height.
    if (texts.folder) {
        layoutNameTop_ = tq::docrow::nameTop(true, lblDocName_->lineHeight());
    }
    const char* icon = tq::docrow::iconName(texts.kind);
    // The names are compared as pointers. Two equal names at different addresses merely set the
    // same cached pixmap once more.
    if (icon != iconName_ || docTypeImage_->pixmap().isNull()) {
        iconName_ = icon;
        docTypeImage_->setPixmap(docIconPixmap(iconName_, devicePixelRatioF()));
    }

    const QString name = fromStd(texts.name);
    time_.setText(fromStd(texts.detail));
    // The sender's name may come later or not at all. Without this the previous file's sender
    // would stand beside the new detail in the meantime.
    setSenderText(QString());
    if (viewType == tq::docrow::kViewConversation && userMsg_) {
        docSetToolTip(lblDocName_, QString());
        lblDocName_->setName(name, tq::docrow::highlightRange(userMsg_->searchHighlight, name));
        loadSenderName();
    } else {
        lblDocName_->setName(name, std::nullopt);
        docSetToolTip(lblDocName_, viewType == tq::docrow::kViewMyDocuments ||
                                           viewType == tq::docrow::kViewWorkDocuments
                                       ? tq::plainToolTip(name)
                                       : QString());
    }
    secondLineShown_ = !texts.folder;
    setErrorLblContent(false, false);
    // The state is worked out afresh: a recycled row starts from nothing.
    fileState_ = -1;
    // With -1 in place this call gets past the equal-state check, so picture, tip and ring are set
    // even if the last file was remote too. The remote look then stands until updateState(), or
    // the answer it waits for, corrects it.
    setFileState(tq::docrow::kStateRemote);
    updateState();
    layoutViews();
    update();
}

// Read from the data at each call and not stored, so stillShows() also notices when a document's
// model is given another resource id under the same load.
std::string TqChatDocTableCellView::resId() const {
    if (viewType_ == tq::docrow::kViewConversation && userMsg_) {
        return userMsg_->attachmentResId.value_or("");
    }
    if ((viewType_ == tq::docrow::kViewMyDocuments ||
         viewType_ == tq::docrow::kViewWorkDocuments) &&
        docUiModel_) {
        return docUiModel_->resourceId();
    }
    return {};
}

// The counter and the id must both match. An answer asked for under load 7 is refused once the row
// is at load 8, even if it shows the same file again, because that load has asked for itself.
bool TqChatDocTableCellView::stillShows(std::uint64_t load, const std::string& resId) const {
    return load == load_ && resId == this->resId();
}

// Hiding the button hides the ring with it, but showing the button does not bring the ring back.
// That is left to setFileState(), which looks at buttonShown_, so callers show the button before
// they set the state.
void TqChatDocTableCellView::showButton(bool shown) {
    buttonShown_ = shown;
    btnDownload_->setVisible(shown);
    if (!shown) {
        progressBar_->hide();
    }
}

// Works out the state from the nearest source: a message being sent counts as uploading, then a
// document's own upload status decides, and only then is the resource looked up. The first two
// settle at once, the last by a later answer.
void TqChatDocTableCellView::updateState() {
    if (viewType_ == tq::docrow::kViewConversation && userMsg_ && userMsg_->sendingState == 1) {
        showButton(true);
        setFileState(tq::docrow::kStateUploading);
        return;
    }
    if ((viewType_ == tq::docrow::kViewMyDocuments ||
         viewType_ == tq::docrow::kViewWorkDocuments) &&
        docUiModel_) {
        if (const auto state = tq::docrow::stateForUploadStatus(docUiModel_->status)) {
            showButton(true);
            resourceState_.reset();
            setFileState(*state);
            if (*state == tq::docrow::kStateUploading) {
                const std::string domain = svrOrg_ ? svrOrg_->domain() : std::string();
                resourceState_ = TqNotification::observe<TqResourceStateEvent>(
                    [this, load = load_](const TqResourceStateEvent& event) {
                        // Nothing in the registration names the file, only the domain, so each
                        // event's id is compared here. The state is checked as well, so that
                        // events arriving after a cancel leave the ring alone.
                        if (fileState_ == tq::docrow::kStateUploading && event.resId == resId() &&
                            load == load_) {
                            // Events count up to 100 while the ring takes a fraction: a progress
                            // of 45 becomes 0.45.
                            progressBar_->setProgress(event.progress / 100.0, false);
                        }
                    },
                    domain);
            } else {
                setErrorLblContent(false, true);
            }
            return;
        }
    }
    // A work document without a detail text gets no button, and its resource is not looked up.
    if (viewType_ == tq::docrow::kViewWorkDocuments && time_.text().isEmpty()) {
        showButton(false);
        return;
    }
    showButton(true);
    const std::string id = resId();
    services_.getResourceInfo(
        id, svrOrg_,
        tq::guarded(this, [this, load = load_, id](std::optional<TqModelResourceInfo> info, bool) {
            // A click may have started a download meanwhile.
            if (!stillShows(load, id) || fileState_ == tq::docrow::kStateDownloading) {
                return;
            }
            // A recorded path alone is not enough: the file may have been moved or deleted since,
            // and the row must then offer the download again.
            const bool local = info && info->localPath && !info->localPath->empty() &&
                               CoreUtils::fileIsExist(*info->localPath);
            setFileState(local ? tq::docrow::kStateLocal : tq::docrow::kStateRemote);
        }));
}

// Sets the state and everything that shows it. A call with the present state changes nothing, so
// it does not throw a running ring back to its start.
void TqChatDocTableCellView::setFileState(std::int32_t state) {
    if (state == fileState_) {
        return;
    }
    fileState_ = state;
    const tq::docrow::StateLook look = tq::docrow::stateLook(state);
    btnDownload_->setImgNormal(tq::images::loadNamed(look.normalImage));
    btnDownload_->setImgHighlighted(tq::images::loadNamed(look.hoverImage));
    docSetToolTip(btnDownload_, docText(look.toolTip));
    // The button keeps the picture it shows until told again: a row loaded
    // again in place (no move, no resize) would show its last state's.
    btnDownload_->setHover(btnDownload_->hover());
    // A ring needs a visible button, since it is drawn around it and the button is what cancels
    // the transfer.
    if (look.ring && buttonShown_) {
        startLoadingIndicator();
    } else {
        stopLoadingIndicator();
    }
}

void TqChatDocTableCellView::startLoadingIndicator() {
    // One percent as a fraction, until the first progress report replaces it.
    progressBar_->setProgress(0.01, false);
    progressBar_->show();
    // Ring and button share one rectangle, so the button has to lie on top to receive the click
    // that cancels.
    btnDownload_->raise();
}

void TqChatDocTableCellView::stopLoadingIndicator() { progressBar_->hide(); }

// The flag picks the text only when the label is shown; a call that hides it may pass either
// value.
void TqChatDocTableCellView::setErrorLblContent(bool isDownloadError, bool show) {
    if (show) {
        lblError_->setText(docText(isDownloadError ? "下载失败" : "上传失败"));
    }
    lblError_->setVisible(show);
}

// What a click does follows from the state at that moment, so the state must be right before the
// button is offered.
void TqChatDocTableCellView::onClickDownload() {
    switch (tq::docrow::buttonAction(fileState_)) {
        case tq::docrow::ButtonAction::Download:
            downloadFile(std::nullopt);
            break;
        case tq::docrow::ButtonAction::Reveal: {
            const std::string id = resId();
            // The path is asked for again instead of being kept from loading, as the file may have
            // gone since. If it has, the row turns remote and the next click downloads it.
            services_.getResourceInfo(
                id, svrOrg_,
                tq::guarded(this, [this, load = load_, id](std::optional<TqModelResourceInfo> info,
                                                           bool) {
                    if (!stillShows(load, id)) {
                        return;
                    }
                    const std::string path = info ? info->localPath.value_or("") : std::string();
                    if (!path.empty() && CoreUtils::fileIsExist(path)) {
                        services_.showInFinder(path);
                    } else {
                        setFileState(tq::docrow::kStateRemote);
                    }
                }));
            break;
        }
        case tq::docrow::ButtonAction::CancelDownload:
            services_.cancelDownload(resId(), svrOrg_);
            // The state changes at once, without waiting for the download to answer. Progress
            // still arriving is then ignored, as the row is no longer in the downloading state.
            setFileState(tq::docrow::kStateRemote);
            setErrorLblContent(true, false);
            break;
        case tq::docrow::ButtonAction::CancelUpload:
            services_.cancelUpload(resId(), svrOrg_);
            setFileState(tq::docrow::kStateUploadFailed);
            if (docUiModel_ != nullptr) {
                // The status is written to the shared model as well, because updateState() reads
                // it at the next load and would otherwise show the upload as still running.
                docUiModel_->status = tq::docrow::kStatusUploadFailed;
                setErrorLblContent(false, false);
            } else {
                // A conversation's row has nobody to upload through: the
                // cancelled send stays failed, without a retry.
                setErrorLblContent(false, true);
                showButton(false);
            }
            break;
        case tq::docrow::ButtonAction::RetryUpload:
            // The row cannot upload by itself: without a model or a delegate the click does
            // nothing and the row stays failed.
            if (docUiModel_ == nullptr || delegate_ == nullptr) {
                break;
            }
            setFileState(tq::docrow::kStateUploading);
            docUiModel_->status = tq::docrow::kStatusUploading;
            setErrorLblContent(false, false);
            // Called last, so that whatever the delegate does to the model's status is not
            // overwritten by the lines above.
            delegate_->uploadFileToMyDocument(docUiModel_);
            break;
    }
}

// Starts the transfer for the row's present file. Without a path it is a plain download; saveAs()
// passes the place chosen for the copy.
void TqChatDocTableCellView::downloadFile(std::optional<std::string> path) {
    // The state is set before the request, because progress is accepted only while downloading and
    // an early report would be lost.
    setFileState(tq::docrow::kStateDownloading);
    // Started outright, since setFileState() shows the ring only with a visible button, and a
    // save-as can also come from a row whose button is hidden.
    startLoadingIndicator();
    setErrorLblContent(true, false);
    const std::string id = resId();
    const std::uint64_t load = load_;
    services_.downloadResource(
        id, TqChatDocServices::kResFile, std::move(path), svrOrg_,
        tq::guarded(this,
                    [this, load, id](std::int32_t code, std::optional<std::string>,
                                     std::optional<TqModelResourceInfo>) {
                        if (!stillShows(load, id)) {
                            return;
                        }
                        // The present state goes in beside the code because the user may have
                        // cancelled meanwhile. No value means the row is left as it is.
                        const auto next = tq::docrow::stateAfterDownload(fileState_, code);
                        if (!next) {
                            return;
                        }
                        // Ending up remote means the file did not arrive, so the failure is shown
                        // while the button offers the download again.
                        if (*next == tq::docrow::kStateRemote) {
                            setErrorLblContent(true, true);
                        }
                        setFileState(*next);
                    }),
        tq::guarded(this, [this, load, id](double percent, std::uint64_t) {
            if (stillShows(load, id) && fileState_ == tq::docrow::kStateDownloading) {
                // A report of 37.5 percent sets the ring to 0.375.
                progressBar_->setProgress(percent / 100.0, false);
            }
        }));
}

// A conversation's row builds its own menu from the message's content type; the document lists
// leave theirs to the delegate. Null means there is no menu, for want of data or of a delegate.
QMenu* TqChatDocTableCellView::menuForEvent() {
    if (viewType_ == tq::docrow::kViewConversation && userMsg_) {
        // A child of the row, so it goes with the row at the latest.
        auto* menu = new QMenu(this);
        for (const tq::docrow::MenuItem item :
             tq::docrow::conversationMenu(userMsg_->contentType)) {
            QAction* action = menu->addAction(docText(tq::docrow::menuTitle(item)));
            // The row may show another file by the time the item is chosen.
            connect(action, &QAction::triggered, this, [this, item, load = load_, id = resId()] {
                if (!stillShows(load, id)) {
                    return;
                }
                switch (item) {
                    case tq::docrow::MenuItem::SaveAs:
                        saveAs();
                        break;
                    case tq::docrow::MenuItem::Forward:
                        forward();
                        break;
                    case tq::docrow::MenuItem::Favorite:
                        favorite();
                        break;
                }
            });
        }
        return menu;
    }
    if ((viewType_ == tq::docrow::kViewMyDocuments ||
         viewType_ == tq::docrow::kViewWorkDocuments) &&
        delegate_ != nullptr && docUiModel_ != nullptr) {
        return delegate_->menuForMyDocument(docUiModel_);
    }
    return nullptr;
}

// Asks for a place, then downloads with a copy put there. A download already running is not
// started a second time.
void TqChatDocTableCellView::saveAs() {
    if (fileState_ == tq::docrow::kStateDownloading) {
        return;
    }
    // The name comes from a peer: it is proposed as one harmless component.
    const QString proposed = fromStd(tq::sanitizedPathComponent(lblDocName_->name().toStdString()));
    services_.chooseSavePath(
        proposed, window(),
        tq::guarded(this, [this, load = load_, id = resId()](std::string chosen) {
            // The panel may stay open for long. The row can have moved to another file, or a click
            // can have started a download, so what was checked before opening it is checked again.
            if (chosen.empty() || !stillShows(load, id) ||
                fileState_ == tq::docrow::kStateDownloading) {
                return;
            }
            const std::filesystem::path path(chosen);
            // The chosen path is taken apart and joined again: "/tmp/docs/plan.pdf" gives the
            // folder "/tmp/docs" and the name "plan.pdf". When no path comes back, nothing is
            // downloaded and the row keeps its state.
            const auto inside = tq::pathInsideFolder(path.parent_path(), path.filename().string());
            if (!inside) {
                TQLOG_ERROR("doc save-as refused outside its folder");
                return;
            }
            downloadFile(inside->string());
        }));
}

void TqChatDocTableCellView::forward() {
    if (userMsg_) {
        services_.forwardMessage(*userMsg_, svrOrg_, window());
    }
}

// Climbs to the nearest table and answers the widget around it, so the toast belongs to the list's
// surroundings and not to a row that is recycled. A table without a parent is used itself, and a
// row outside any table falls back to its window.
QWidget* TqChatDocTableCellView::toastHost() const {
    for (QWidget* up = parentWidget(); up != nullptr; up = up->parentWidget()) {
        if (qobject_cast<TqTableView*>(up) != nullptr) {
            return up->parentWidget() != nullptr ? up->parentWidget() : up;
        }
    }
    return window();
}

void TqChatDocTableCellView::favorite() {
    if (!userMsg_) {
        return;
    }
    // The toast shows over the list even when this row went meanwhile.
    QPointer<QWidget> host = toastHost();
    // The answer uses this pointer and not the row, which may be gone by then. The services must
    // therefore outlive the request.
    TqChatDocServices* services = &services_;
    // Unlike the other requests this one does not check stillShows(): the outcome concerns the
    // message that was saved, whatever the row shows by then. Only a host that has been destroyed
    // silences it.
    services_.createFavorite(static_cast<std::int64_t>(userMsg_->serverId),
                             userMsg_->recordDomain.value_or(""), svrOrg_,
                             [host, services](std::int32_t code, std::optional<std::string> desc) {
                                 if (!host) {
                                     return;
                                 }
                                 QString text;
                                 if (code == 0) {
                                     text = docText("已收藏");
                                 } else if (desc && !desc->empty()) {
                                     // QString::arg() does not know the mark %@, so it is replaced
                                     // directly. A description "full" ends the text with
                                     // "原因:full".
                                     text = docText("收藏失败，请稍后重试。原因:%@")
                                                .replace(QStringLiteral("%@"), fromStd(*desc));
                                 } else {
                                     text = docText("收藏失败，请稍后重试");
                                 }
                                 services->toast(text, host, false);
                             });
}

// Finds the sender by the kind of message: one's own is settled at once, a group's member is
// looked up, and otherwise the conversation's name stands in. When none gives a name, the line
// stays blank as loadView() left it.
void TqChatDocTableCellView::loadSenderName() {
    if (!userMsg_) {
        return;
    }
    const TqModelUserMessage& message = *userMsg_;
    if (message.direction == 1) {
        setSenderText(docText("我"));
        return;
    }
    if (message.messageType == TqModelUserMessage::kMessageGroup) {
        const std::string sender = message.sender.value_or("");
        const std::string dialogId = message.dialogId.value_or("");
        const std::uint64_t serverId = message.serverId;
        // The ids are copied into the callback, as userMsg_ may hold another message by the time
        // the answer comes and the log line still needs the old ones.
        services_.groupMemberByUserUniId(
            sender, dialogId, svrOrg_,
            tq::guarded(this, [this, load = load_, id = resId(), sender, dialogId,
                               serverId](std::optional<TqModelGroupMember> member) {
                // A member with a photo but no name counts as known too; the sender then stays
                // blank and nothing is logged.
                const bool known =
                    member && ((member->photoResId && !member->photoResId->empty()) ||
                               (member->name && !member->name->empty()));
                if (!known) {
                    TQLOG_ERROR("group doc member:%s, dialog:%s, serverId:%lu", sender.c_str(),
                                dialogId.c_str(), static_cast<unsigned long>(serverId));
                    return;
                }
                if (stillShows(load, id)) {
                    setSenderText(fromStd(member->name.value_or("")));
                }
            }));
        return;
    }
    if (conversation_ != nullptr) {
        const auto& name = conversation_->conversationModel.name;
        if (name && !name->empty()) {
            setSenderText(fromStd(*name));
        }
    }
}

void TqChatDocTableCellView::setSenderText(QString text) {
    if (sender_.setText(std::move(text))) {
        update();
    }
}

// Places the children for the present width and works out where the painted second line starts. It
// runs after set-up, after each load and at each resize, and does nothing before the widgets
// exist.
void TqChatDocTableCellView::layoutViews() {
    if (lblDocName_ == nullptr) {
        return;
    }
    const int w = width();
    // The name's line starts at its top; the view leaves room around it for
    // glyphs that reach beyond the font's own height.
    constexpr int kNameSlack = 3;
    // If the name's top is 10, the view starts at 7 and is 6 taller than the font's line. The name
    // view centres its line, which brings it back to 10.
    lblDocName_->setGeometry(tq::docrow::kNameLeft, layoutNameTop_ - kNameSlack,
                             std::max(w - tq::docrow::kNameWidthMargin, 0),
                             lblDocName_->lineHeight() + 2 * kNameSlack);
    layoutSecondTop_ = tq::docrow::kNameTop + lblDocName_->lineHeight() + kDocLineGap;
    const int buttonLeft = w - tq::docrow::kButtonRight - tq::docrow::kButtonSize;
    // Centred on the icon's height, not on the row's.
    const int buttonTop =
        tq::docrow::kIconTop + (tq::docrow::kIconSize - tq::docrow::kButtonSize) / 2;
    btnDownload_->setGeometry(buttonLeft, buttonTop, tq::docrow::kButtonSize,
                              tq::docrow::kButtonSize);
    progressBar_->setGeometry(buttonLeft, buttonTop, tq::docrow::kButtonSize,
                              tq::docrow::kButtonSize);
    const int errorWidth = 80;
    const int errorHeight = lblError_->sizeHint().height();
    lblError_->setGeometry(buttonLeft - tq::docrow::kErrorGap - errorWidth,
                           buttonTop + (tq::docrow::kButtonSize - errorHeight) / 2, errorWidth,
                           errorHeight);
}

void TqChatDocTableCellView::resizeEvent(QResizeEvent* event) {
    TqTableCellView::resizeEvent(event);
    layoutViews();
}

// Paints the separator and the second line straight onto the row, which spares two labels for each
// row; the name, icon and button are child widgets and paint themselves.
void TqChatDocTableCellView::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    // In a conversation's list the separator is inset at both ends, in the document lists only at
    // the left.
    const int right = viewType_ == tq::docrow::kViewConversation
                          ? width() - tq::docrow::kSeparatorInset
                          : width();
    painter.fillRect(QRect(tq::docrow::kSeparatorInset, height() - 1,
                           std::max(right - tq::docrow::kSeparatorInset, 0), 1),
                     separatorColor());
    if (!secondLineShown_) {
        return;
    }
    // The sender at its natural width, then the detail (after a gap in a
    // conversation's list) up to the name's right edge.
    painter.setPen(docSmallTextColor());
    int senderWidth = 0;
    if (!sender_.text().isEmpty()) {
        const QSize size = sender_.size(smallFont_);
        senderWidth = size.width();
        sender_.draw(painter, smallFont_,
                     QRect(tq::docrow::kNameLeft, layoutSecondTop_, senderWidth, size.height()));
    }
    // A sender 42 wide with a gap of 10 puts the detail 52 after kNameLeft. Without a sender there
    // is no gap either, and the detail starts at kNameLeft.
    const int timeLeft =
        tq::docrow::kNameLeft + senderWidth + (senderWidth > 0 ? layoutTimeLeft_ : 0);
    // What is left up to the name's right edge. Say the name starts at 50 with a margin of 150 in
    // a row 400 wide, so it ends at 300: a detail starting at 102 gets 198. When a long sender
    // uses up the space this becomes 0, and the detail is not painted.
    const int timeWidth =
        std::max(width() - tq::docrow::kNameWidthMargin + tq::docrow::kNameLeft - timeLeft, 0);
    if (!time_.text().isEmpty() && timeWidth > 0) {
        time_.draw(painter, smallFont_,
                   QRect(timeLeft, layoutSecondTop_, timeWidth, time_.size(smallFont_).height()));
    }
}

#include "moc_TqChatDocTableCellView.cpp"
