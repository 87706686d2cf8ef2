/*
 * Runs the window that shows one person's card: a header, a scrolled area of fields and a bar of
 * tool buttons. showCardDetail clears the state of the last card, fills the header with what the
 * caller knows and starts the requests; the window is placed and shown when the card detail
 * answers. Answers that bring card data are matched to the card by generation_ or by the id they
 * were asked for, so a late one cannot fill another person's card. The field area is rebuilt as a
 * whole from bizcard_, while the header is updated in place. Edits go to the services first and
 * reach bizcard_ after success.
 */
#include "UI/Cards/TqBizcardWindowController.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtGui/QTextCursor>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>

#include <algorithm>
#include <cmath>
#include <functional>

#include "Business/Organization/LocalOrganization.h"
#include "Business/TqBuzEvents.h"
#include "Controls/TqKit.h"
#include "Controls/TqKitButton.h"
#include "Controls/TqKitImageView.h"
#include "TqProtocol/Util/CoreUtils.h"
#include "TqProtocol/Util/TqNotification.h"
#include "UI/Cards/TqBizcardDetailInfoWindowController.h"
#include "UI/Cards/TqBizcardEditRules.h"
#include "UI/Cards/TqBizcardServices.h"
#include "UI/Cards/TqBizcardViews.h"
#include "UI/NSUIControl/TqAlert.h"
#include "UI/NSUIControl/TqButtonResImage.h"
#include "UI/NSUIControl/TqImageCatalogue.h"
#include "UI/NSUIControl/TqImages.h"
#include "UI/NSUIControl/TqToastGeneralView.h"
#include "UI/NSUIControl/TqUIUtils.h"
#include "UI/Platform/TqApplicationObjects.h"
#include "UI/Platform/TqQtMainThread.h"

namespace {

// The top area (the rest of the 210 points that the field area's height
// gets is the bottom bar and the space above it).
constexpr int kBizcardAvatarX = 28;
constexpr int kBizcardAvatarY = 30;
constexpr int kBizcardAvatarSize = 60;
// The text column starts 16 to the right of the avatar: 28 + 60 + 16 = 104.
constexpr int kBizcardTextX = 104;
constexpr int kBizcardNameY = 32;
constexpr int kBizcardNameHeight = 22;
constexpr int kBizcardPathY = 62;
constexpr int kBizcardPositionY = 84;
constexpr int kBizcardSmallHeight = 18;
constexpr int kBizcardScrollX = 32;
constexpr int kBizcardScrollTop = 130;
constexpr int kBizcardScrollWidth = 290;
constexpr int kBizcardSexGap = 4;
constexpr int kBizcardOnlineGap = 10;
// The tool buttons in the bottom bar.
constexpr int kBizcardToolSize = 36;
// Centres a 36-high button in the 66-high bar: (66 - 36) / 2 = 15.
constexpr int kBizcardToolY = 15;
// The dynamic property by which getButtonByTag finds a view of the field area. A view without it
// reads as 0, so 0 means "no tag".
constexpr const char* kBizcardTagProperty = "tqCardTag";
constexpr int kBizcardDialogTypePerson = 2;

// A signature or remark while it is edited: a wrapping plain-text editor in
// the card's font and colour, without frame or background, that reports
// each change and the end of editing (the keyboard lost, or Return).
class BizcardEditField final : public QPlainTextEdit {
public:
    // Viewport, widget and document margins are all zero, so the text starts at the very corner of
    // the frame that onBtnEditClicked gives the editor.
    explicit BizcardEditField(QWidget* parent) : QPlainTextEdit(parent) {
        setFrameShape(QFrame::NoFrame);
        setLineWrapMode(QPlainTextEdit::WidgetWidth);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setViewportMargins(0, 0, 0, 0);
        setContentsMargins(0, 0, 0, 0);
        document()->setDocumentMargin(0);
        setFont(tq::cards::cardFont(tq::cards::kCardFontSize));
        QPalette colours = palette();
        colours.setColor(QPalette::Base, Qt::transparent);
        colours.setColor(QPalette::Text, tq::cards::valueColor());
        setPalette(colours);
        viewport()->setAutoFillBackground(false);
        // Tab leaves the field, and so ends the editing, instead of putting a tab character into
        // the text.
        setTabChangesFocus(true);
        // The callback is looked up at each signal, so it can be set after construction and
        // emptied again by the controller's destructor.
        connect(this, &QPlainTextEdit::textChanged, this, [this] {
            if (changed) {
                changed();
            }
        });
    }

    // setPlainText leaves the cursor at the start, hence the move. It also emits textChanged, so
    // changed runs from inside this call if it is already set.
    void setTextAtEnd(const QString& text) {
        setPlainText(text);
        moveCursor(QTextCursor::End);
    }

    // Both are set by onBtnEditClicked once the first text is in, and emptied by the controller's
    // destructor.
    std::function<void()> changed;
    std::function<void()> ended;
    // Editing ended once; later focus changes mean nothing.
    bool finished = false;

protected:
    // The base class handles the event before finish(), because ending may rebuild the field area
    // this editor sits in.
    void focusOutEvent(QFocusEvent* event) override {
        QPlainTextEdit::focusOutEvent(event);
        finish();
    }
    void keyPressEvent(QKeyEvent* event) override {
        // Return and the keypad's Enter end the editing and are swallowed, so no line break enters
        // the text. With Shift held they go on to the base class as ordinary keys.
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
            !(event->modifiers() & Qt::ShiftModifier)) {
            finish();
            return;
        }
        QPlainTextEdit::keyPressEvent(event);
    }

private:
    // May run more than once for one editor: Return ends the editing, and the rebuild that follows
    // hides the editor, which takes its focus away. The finished flag makes the later calls
    // harmless. The editor outlives the call because showDetailInfo drops the old area with
    // deleteLater.
    void finish() {
        if (ended) {
            ended();
        }
    }
};

// Rounds the position down and the size up, so a view is not smaller than the layout measured for
// its text: (0.5, 20.7, 40.2, 17.1) becomes (0, 20, 41, 18).
QRect bizcardRounded(const QRectF& frame) {
    return {static_cast<int>(std::floor(frame.x())), static_cast<int>(std::floor(frame.y())),
            static_cast<int>(std::ceil(frame.width())),
            static_cast<int>(std::ceil(frame.height()))};
}

// The card's window: a translucent dark fill with a white panel (alpha
// 0.89) from the top to 66 above the bottom and a white bar (alpha 0.86)
// over the bottom 66, painted as the two colours they make together, in one
// pass (three translucent layers would blend the whole window three times).
class BizcardWindow final : public TqEventView {
public:
    BizcardWindow() {
        setObjectName(QStringLiteral("TqBizcardWindow"));
        setAttribute(Qt::WA_TranslucentBackground);
        // The bar only holds the tool buttons and gives them their coordinates; the strip behind
        // it is painted by the window.
        bar_ = new QWidget(this);
        bar_->setObjectName(QStringLiteral("TqBizcardToolBar"));
    }

    QWidget* bottomBar() const { return bar_; }

    // White at `alpha` over the dark fill.
    static QColor over(qreal alpha) {
        // Source-over blending of two translucent colours. Each channel is divided by the
        // resulting alpha because QColor keeps colours unpremultiplied. For alpha 0.89 over the
        // fill's 150 / 255 = 0.588, the result's alpha is 0.89 + 0.588 * 0.11 = 0.955 and its red
        // is (255 * 0.89 + 28 * 0.588 * 0.11) / 0.955, about 239.6.
        const QColor fill(28, 30, 36, 150);
        const qreal fillAlpha = fill.alphaF();
        const qreal outAlpha = alpha + fillAlpha * (1 - alpha);
        const auto channel = [&](int dark) {
            return (255 * alpha + dark * fillAlpha * (1 - alpha)) / outAlpha;
        };
        return QColor::fromRgbF(static_cast<float>(channel(fill.red()) / 255),
                                static_cast<float>(channel(fill.green()) / 255),
                                static_cast<float>(channel(fill.blue()) / 255),
                                static_cast<float>(outAlpha));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // Source mode writes colour and alpha as they are instead of blending them over what the
        // pixels held, so the mixed colours come out exactly.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        // In a window lower than the bar the bar takes the whole height and the panel gets a
        // height of 0 instead of a negative one.
        const int bar = std::min(height(), tq::cards::kCardBottomBarHeight);
        painter.fillRect(QRect(0, 0, width(), height() - bar), panel_);
        painter.fillRect(QRect(0, height() - bar, width(), bar), barColour_);
    }
    void resizeEvent(QResizeEvent* event) override {
        TqEventView::resizeEvent(event);
        // The same formula as in paintEvent; the two must stay alike, or the buttons' bar and the
        // painted strip drift apart.
        const int bar = std::min(height(), tq::cards::kCardBottomBarHeight);
        bar_->setGeometry(0, height() - bar, width(), bar);
    }

private:
    QWidget* bar_;
    const QColor panel_ = over(0.89);
    const QColor barColour_ = over(0.86);
};

}  // namespace

// The shared controller. Showing another person reuses its one window and its labels, which is why
// reset() has to clear every trace of the card before.
TqBizcardWindowController& TqBizcardWindowController::instance() {
    return tq::applicationObject<TqBizcardWindowController>(
        [] { return std::make_unique<TqBizcardWindowController>(TqBizcardServices::standard()); });
}

// Builds the fixed parts once, as children of the window, and leaves the window hidden;
// calcAndShowWindow shows it when there is something to show. The fields are not made here but by
// showDetailInfo, for each layout anew.
TqBizcardWindowController::TqBizcardWindowController(std::shared_ptr<TqBizcardServices> services)
    : services_(std::move(services)) {
    auto* window = new BizcardWindow;
    TqUIUtils::setFullSizeContentViewWindow(window);
    window->setDelegate(this);
    window->resize(tq::cards::kCardWidth, tq::cards::kCardMinHeight);

    btnHeader_ = new TqKitButton(window);
    btnHeader_->setGeometry(kBizcardAvatarX, kBizcardAvatarY, kBizcardAvatarSize,
                            kBizcardAvatarSize);
    btnHeader_->setCornerRadius(3);
    btnHeader_->setBackgroundContentMode(1);
    btnHeader_->setBackgroundImage(TqUIUtils::defaultImageByDialogType(kBizcardDialogTypePerson),
                                   kTqKitStateNormal);
    // The picture itself: decoded off the GUI thread by the button that
    // shows it; the avatar's own button takes the pointer (its hover
    // decoration and its click belong to the card's editing).
    headerPicture_ = new TqButtonResImage(btnHeader_);
    headerPicture_->setGeometry(0, 0, kBizcardAvatarSize, kBizcardAvatarSize);
    headerPicture_->setImageSource(&services_->imageSource());
    headerPicture_->enableCornerRadius(3);
    headerPicture_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // eventFilter turns this button's Enter and Leave events into onBtnHeaderMouseEntered and
    // onBtnHeaderMouseExited.
    btnHeader_->installEventFilter(this);
    btnHeader_->addTarget(
        this, [this](TqKitControl*) { onBtnHeaderClicked(); },
        static_cast<TqKitEventMask>(kTqKitEventClick));

    const QColor valueColor = tq::cards::valueColor();
    lblName_ = tq::cards::makeTextField(window, QString(), tq::kitFont(16, QFont::Medium),
                                        valueColor, true);
    lblName_->setObjectName(QStringLiteral("lblName"));
    lblName_->setGeometry(kBizcardTextX, kBizcardNameY, tq::cards::kNameLabelWidth,
                          kBizcardNameHeight);
    lblPath_ =
        tq::cards::makeTextField(window, QString(), tq::kitFont(12), tq::cards::labelColor(), true);
    lblPath_->setObjectName(QStringLiteral("lblPath"));
    lblPath_->setGeometry(kBizcardTextX, kBizcardPathY, tq::cards::kPathLabelWidth,
                          kBizcardSmallHeight);
    lblPosition_ =
        tq::cards::makeTextField(window, QString(), tq::kitFont(12), tq::cards::labelColor(), true);
    lblPosition_->setObjectName(QStringLiteral("lblPosition"));
    lblPosition_->setGeometry(kBizcardTextX, kBizcardPositionY, tq::cards::kPathLabelWidth,
                              kBizcardSmallHeight);
    imageSex_ = new TqKitImageView(window);
    imageSex_->hide();
    imageOnline_ = new TqKitImageView(window);
    imageOnline_->hide();

    scrollView_ = tq::cards::makeDocumentScroll(window);
    scrollView_->setObjectName(QStringLiteral("TqCardInfoScroll"));
    scrollView_->setGeometry(kBizcardScrollX, kBizcardScrollTop, kBizcardScrollWidth,
                             tq::cards::kFieldAreaMinHeight);

    // Delete, add, forward, send: hidden until the card's tool rules place them.
    const std::array<QImage, 4> pictures = {
        tq::images::imgOrgCardDeleteContactNormal(), tq::images::imgOrgCardAddContactNormal(),
        tq::images::imgOrgCardForwardNormal(), tq::images::imgOrgCardSendMsgNormal()};
    auto* bar = static_cast<BizcardWindow*>(window)->bottomBar();
    // The index ties several places together: the picture here, the entries of toolVisibility and
    // toolFrames in showBottomTools, and the kTool constants in onToolButtonClicked. A new tool
    // needs the same position in each of them.
    for (std::size_t i = 0; i < toolButtons_.size(); ++i) {
        auto* button = new TqKitButton(bar);
        button->setBackgroundImage(pictures[i], kTqKitStateNormal);
        button->setOpacityHighlighted(true);
        button->setGeometry(0, kBizcardToolY, kBizcardToolSize, kBizcardToolSize);
        button->hide();
        const int tool = static_cast<int>(i);
        button->addTarget(
            this, [this, tool](TqKitControl*) { onToolButtonClicked(tool); },
            static_cast<TqKitEventMask>(kTqKitEventClick));
        toolButtons_[i] = button;
    }

    setWindow(window);
    enableEscKeyClose(true);
    // The card normally goes when it loses activation. Steps that open another window over it
    // switch this off first and on again afterwards.
    enableResignKeyClose(true);
    // The handler holds a plain this, so the subscription is kept as a member and given up in the
    // destructor.
    contactListSubscription_ = TqNotification::observe<TqContactListEvent>(
        [this](const TqContactListEvent& event, const std::string& domain) {
            notifyContactUpdate(event.contactList, domain);
        });
}

TqBizcardWindowController::~TqBizcardWindowController() {
    // An editor that loses the keyboard while the window goes reaches no
    // controller any more.
    if (window() != nullptr) {
        for (auto* editor : window()->findChildren<BizcardEditField*>()) {
            editor->changed = nullptr;
            editor->ended = nullptr;
        }
    }
    // Given up before the members are destroyed, since its handler reads svrOrg() and dialogId_
    // and can start a reload.
    contactListSubscription_.reset();
    // This controller is the event filter of the detail window, so that window goes while the
    // controller is still whole. reset() empties the pointer before it deletes, so a hide event
    // sent on the way no longer matches in eventFilter.
    infoWindow_.reset();
}

// False without a card or without an organisation; the check for an empty id keeps "no card" from
// matching an empty user id. It opens up the editing of the avatar and is handed to the field and
// tool rules.
bool TqBizcardWindowController::isMyself() const {
    return !dialogId_.empty() && svrOrg() && svrOrg()->userUniId() == dialogId_;
}

// Compares the domain taken from the dialog id with that of the current organisation. The
// organisation's rule and the online state are asked for only when they agree.
bool TqBizcardWindowController::sameOrganisation() const {
    return svrOrg() && CoreUtils::recordDomainFromDialogId(dialogId_) == svrOrg()->domain();
}

// Only the first entry of the list counts. The pointer leads into bizcard_, so it must not be kept
// across a reset or a new answer.
const TqModelOrgMember* TqBizcardWindowController::member() const {
    if (bizcard_ && bizcard_->orgMemberList && !bizcard_->orgMemberList->empty()) {
        return &bizcard_->orgMemberList->front();
    }
    return nullptr;
}

// Opens a card, switches to another person or, for the same id and rectangle, toggles the card
// away. The rectangle is relative to parentWindow_ when there is one. Nothing becomes visible
// here: the answer to getBizcardInfo shows the window.
void TqBizcardWindowController::showCardDetail(const std::string& userUniId,
                                               const std::string& name,
                                               const std::string& photoResId, const QRect& rect) {
    if (userUniId.empty()) {
        return;
    }
    if (userUniId == dialogId_ && rect == mouseRect_) {
        // A second click on the same spot: the card goes.
        if (window() != nullptr && window()->isVisible()) {
            processCloseWithReturnCode(kReturnCancel);
        }
        // Forgetting the id lets the next click on the spot open the card again. When the click
        // has already closed the card by taking its activation, the window is hidden by now and
        // this line is all that happens.
        dialogId_.clear();
        return;
    }
    // A toast about the card shown before (a saved avatar, a sent
    // invitation) does not belong on this one.
    if (window() != nullptr) {
        for (auto* toast : window()->findChildren<TqToastGeneralView*>()) {
            toast->hide();
            toast->deleteLater();
        }
    }
    reset();
    // Makes refreshDetailInfo place and show the window at the next answer, instead of only
    // adjusting its height.
    inital_ = false;
    dialogId_ = userUniId;
    mouseRect_ = rect;
    showDefaultInfo(name, photoResId);
    getOrgEntity();
    getContactInfo();
    getBizcardInfo();
}

void TqBizcardWindowController::hideCardDetail() {
    if (window() != nullptr && window()->isVisible()) {
        window()->hide();
    }
}

// Clears the card's data and header. The new generation makes pending contact and detail answers
// drop out. dialogId_, mouseRect_ and inital_ are kept, so a caller can load the same person again
// in place, and the old field area stays on view until the next layout replaces it.
void TqBizcardWindowController::reset() {
    ++generation_;
    bizcard_.reset();
    contact_.reset();
    orgManager_ = false;
    searchUnvisibleMember_ = false;
    for (QLabel* label : {lblName_.data(), lblPath_.data(), lblPosition_.data()}) {
        label->clear();
        label->setToolTip(QString());
    }
    imageSex_->hide();
    imageOnline_->hide();
    imageOnline_->setToolTip(QString());
    headerPicture_->setImage(QImage());
    headerResId_.reset();
    // The pointer may still rest on the avatar, and the next card may not be the user's own, so
    // the edit decoration goes now instead of at the next Leave.
    onBtnHeaderMouseExited();
    for (TqKitButton* button : toolButtons_) {
        button->hide();
    }
}

// Fills the header at two moments: with the caller's name and picture before any answer, and from
// showTopInfo with an empty name, which leaves the name alone and only sets the picture.
void TqBizcardWindowController::showDefaultInfo(const std::string& name,
                                                const std::string& photoResId) {
    if (!name.empty()) {
        lblName_->setText(QString::fromStdString(name));
        // The label becomes just as wide as its text, up to the maximum, because the sex and
        // online icons are placed from its right edge. A text 61.3 wide gives a label of 62.
        lblName_->resize(static_cast<int>(std::ceil(std::min<qreal>(
                             tq::cards::kNameLabelWidth,
                             tq::cards::measureWidth(lblName_->font(), lblName_->text())))),
                         kBizcardNameHeight);
    }
    const QImage& fallback = TqUIUtils::defaultImageByDialogType(kBizcardDialogTypePerson);
    // Empty means the person has no picture: a click on the avatar then opens no viewer, although
    // the default picture is shown.
    headerResId_ = photoResId.empty() ? std::nullopt : std::optional<std::string>(photoResId);
    if (photoResId.empty()) {
        headerPicture_->setImage(fallback);
        return;
    }
    // The suffix goes only into this request. headerResId_ keeps the plain id, which the viewer,
    // the invitation and the chat record use.
    headerPicture_->setResourceId(photoResId, "_96", fallback, svrOrg());
}

void TqBizcardWindowController::getOrgEntity() {
    if (!sameOrganisation()) {
        return;
    }
    services_->queryOrgEntity(svrOrg(),
                              tq::guarded(this, [this](std::optional<TqModelOrganization> entity) {
                                  // The organisation's rule, whichever card asked: it counts at the
                                  // next layout.
                                  if (entity) {
                                      searchUnvisibleMember_ = entity->searchUnvisibleMember == 1;
                                  }
                              }));
}

void TqBizcardWindowController::getContactInfo() {
    // The id alone would not do: after a reload of the same person an answer to the earlier
    // request still carries the right id, and only the generation tells it apart.
    const std::uint64_t generation = generation_;
    services_->getContact(
        svrOrg(), dialogId_,
        tq::guarded(this, [this, generation](std::optional<TqModelContact> contact) {
            if (generation != generation_ || !contact ||
                contact->userUniId().value_or("") != dialogId_) {
                return;
            }
            // Only stored here. showBottomTools reads it when the card detail answers, and the
            // delete and forward tools read it when they are clicked.
            contact_ = std::move(contact);
        }));
}

// Loads the detail and lays out the whole card. An answer of an earlier load or about another id
// is dropped. A request that brings no detail still goes through the layout: the card then opens
// with the name and picture the caller gave.
void TqBizcardWindowController::getBizcardInfo() {
    const std::uint64_t generation = generation_;
    services_->getBizcardDetail(
        dialogId_, svrOrg(), true,
        tq::guarded(this, [this, generation](std::optional<TqModelBizcardDetail> detail) {
            if (generation != generation_) {
                return;
            }
            if (detail && detail->userUniId.value_or("") != dialogId_) {
                return;
            }
            if (detail) {
                bizcard_ = std::move(detail);
            }
            // The order matters: showTopInfo finds out orgManager_, which the tool rules need, and
            // refreshDetailInfo gives the window its frame, whose width places the tool buttons.
            showTopInfo();
            refreshDetailInfo();
            showBottomTools();
        }));
}

// Also runs after a change of the avatar. Empty values are skipped, so the label keeps what
// reset() or showDefaultInfo left in it.
void TqBizcardWindowController::showTopInfo() {
    if (!bizcard_) {
        return;
    }
    if (const auto& card = bizcard_->userCard) {
        if (card->name && !card->name->empty()) {
            const QString name = QString::fromStdString(*card->name);
            lblName_->setText(name);
            lblName_->setToolTip(tq::plainToolTip(name));
            lblName_->resize(
                static_cast<int>(std::ceil(std::min<qreal>(
                    tq::cards::kNameLabelWidth, tq::cards::measureWidth(lblName_->font(), name)))),
                kBizcardNameHeight);
        }
        const QImage sex = card->sex == 1   ? tq::images::imgOrgCardSexMale()
                           : card->sex == 2 ? tq::images::imgOrgCardSexFemale()
                                            : QImage();
        if (sex.isNull()) {
            imageSex_->hide();
        } else {
            imageSex_->setImage(sex);
            const QSize size = sex.deviceIndependentSize().toSize();
            // QRect::right() is x + width - 1, hence the + 1. A name 62 wide at x 104 ends at 166,
            // and the icon starts 4 further, at 170. The label must have its final width before
            // this.
            imageSex_->setGeometry(lblName_->geometry().right() + 1 + kBizcardSexGap,
                                   lblName_->geometry().center().y() - size.height() / 2,
                                   size.width(), size.height());
            imageSex_->show();
        }
        // The empty name keeps the one set above; the card's own picture replaces the caller's,
        // and a card without one falls back to the default picture.
        showDefaultInfo(std::string(), card->photoResId.value_or(""));
    }
    if (const TqModelOrgMember* entry = member()) {
        if (entry->path && !entry->path->empty()) {
            const QString path = QString::fromStdString(*entry->path);
            lblPath_->setText(path);
            lblPath_->setToolTip(tq::plainToolTip(path));
        }
        const QString position = QString::fromStdString(tq::cards::positionText(*entry));
        if (!position.isEmpty()) {
            lblPosition_->setText(position);
            lblPosition_->setToolTip(tq::plainToolTip(position));
        }
        // A missing role code reads as empty and so counts as no manager. showBottomTools hands
        // the result to the tool rules.
        orgManager_ = entry->roleCode.value_or("") == "ORG-MANAGER";
    }
    if (sameOrganisation()) {
        getOnlineStatus();
    }
}

void TqBizcardWindowController::getOnlineStatus() {
    // Matched by id, not by generation: the state belongs to the person, so an answer stays useful
    // when the same card was reloaded in the meantime.
    const std::string asked = dialogId_;
    services_->queryOnlineStatus(
        svrOrg(), asked,
        tq::guarded(this, [this, asked](std::int32_t code, std::vector<std::int64_t> types) {
            // Only for the person still shown.
            if (code != 0 || asked != dialogId_) {
                return;
            }
            const auto icon = tq::cards::onlineIcon(types);
            if (!icon) {
                imageOnline_->hide();
                imageOnline_->setToolTip(QString());
                return;
            }
            imageOnline_->setImage(tq::images::loadNamed(icon->image.c_str()));
            imageOnline_->setToolTip(tq::uiText(icon->toolTipKey.c_str()));
            // Must be set before placeOnlineIcon, which loads the image by this name to learn its
            // size.
            imageOnline_->setProperty("tqImageName", QString::fromStdString(icon->image));
            placeOnlineIcon();
            imageOnline_->show();
        }));
}

void TqBizcardWindowController::placeOnlineIcon() {
    // 10 right of the sex icon, or of the name without one; centred on the name.
    const QImage image = tq::images::loadNamed(
        imageOnline_->property("tqImageName").toString().toStdString().c_str());
    const QSize size = image.deviceIndependentSize().toSize();
    // isVisibleTo instead of isVisible: on the first layout the window may not be shown yet, and
    // isVisible would then be false for a sex icon that is going to appear. Without that icon, a
    // name ending at 166 puts this one at 176.
    const QRect beside =
        imageSex_->isVisibleTo(window()) ? imageSex_->geometry() : lblName_->geometry();
    imageOnline_->setGeometry(beside.right() + 1 + kBizcardOnlineGap,
                              lblName_->geometry().center().y() - size.height() / 2, size.width(),
                              size.height());
}

// The first layout after showCardDetail places and shows the window; later ones change only its
// height. A document that goes from 150 to 210 makes both the scroll view and the window 60
// taller, while fields growing from 100 to 140 change nothing, as both sit in the 150 wrapper. A
// card closed in the meantime is not brought back by the later path.
void TqBizcardWindowController::refreshDetailInfo() {
    if (!inital_) {
        calcAndShowWindow(showDetailInfo());
        inital_ = true;
        return;
    }
    const int before = documentHeight();
    showDetailInfo();
    const int change = documentHeight() - before;
    if (change != 0 && window() != nullptr) {
        // The top edge stays; the card grows or shrinks downwards.
        QRect frame = window()->geometry();
        frame.setHeight(frame.height() + change);
        scrollView_->resize(scrollView_->width(), scrollView_->height() + change);
        window()->setGeometry(frame);
    }
}

// Decides which tools are visible and where. It needs the window's final width, so it runs after
// the layout. The pointers in the input lead into contact_ and bizcard_ and hold only for this
// call.
void TqBizcardWindowController::showBottomTools() {
    tq::cards::TqToolInput input;
    input.isMyself = isMyself();
    input.contact = contact_ ? &*contact_ : nullptr;
    input.member = member();
    input.orgManager = orgManager_;
    input.domain = svrOrg() ? svrOrg()->domain() : std::string();
    const tq::cards::TqToolVisibility visible = tq::cards::toolVisibility(input);
    const auto frames = tq::cards::toolFrames(visible, window()->width());
    for (std::size_t i = 0; i < toolButtons_.size(); ++i) {
        // A hidden button keeps its frame.
        if (frames[i]) {
            toolButtons_[i]->setGeometry(*frames[i]);
        }
        toolButtons_[i]->setVisible(visible[i]);
    }
}

// The height of what is scrolled: for a low field area that is the wrapper's, not the fields' own.
int TqBizcardWindowController::documentHeight() const {
    const QWidget* document = scrollView_->widget();
    return document != nullptr ? document->height() : 0;
}

// The scrolled widget is either the field area itself or the wrapper around a low one; the object
// name tells which, and in a wrapper the area is a direct child.
QWidget* TqBizcardWindowController::fieldArea() const {
    QWidget* document = scrollView_->widget();
    if (document == nullptr || document->objectName() == QLatin1String("TqCardInfoContent")) {
        return document;
    }
    return document->findChild<QWidget*>(QStringLiteral("TqCardInfoContent"),
                                         Qt::FindDirectChildrenOnly);
}

// Finds any tagged view, not only buttons, among the direct children of the field area. The tag
// must not be 0, since each untagged child reads as 0 and the first would match.
QWidget* TqBizcardWindowController::getButtonByTag(int tag) const {
    QWidget* area = fieldArea();
    if (area == nullptr) {
        return nullptr;
    }
    for (QObject* child : area->children()) {
        auto* view = qobject_cast<QWidget*>(child);
        if (view != nullptr && view->property(kBizcardTagProperty).toInt() == tag) {
            return view;
        }
    }
    return nullptr;
}

// Builds a new field area from the current data and swaps it for the old one. It works with or
// without bizcard_, and it is also the way back from editing: the editor goes with the old area,
// and label and pencil are made again. Returns the height of the fields, which can be below that
// of the wrapper.
int TqBizcardWindowController::showDetailInfo() {
    // The layout measures with the same font that the labels get below; with different ones the
    // frames would not fit the texts.
    const QFont font = tq::cards::cardFont(tq::cards::kCardFontSize);
    tq::cards::TqCardFieldInput input;
    input.detail = bizcard_ ? &*bizcard_ : nullptr;
    input.isMyself = isMyself();
    input.searchUnvisibleMember = searchUnvisibleMember_;
    input.lineHeight = tq::cards::cardLineHeight(tq::cards::kCardFontSize);
    input.measureHeight = [font](const std::string& text, qreal width) {
        return tq::cards::measureHeight(font, QString::fromStdString(text), width);
    };
    input.measureWidth = [font](const std::string& text) {
        return tq::cards::measureWidth(font, QString::fromStdString(text));
    };
    input.formatBirthday = [](std::int64_t millis) {
        return CoreUtils::toStringDateTime(static_cast<std::uint64_t>(millis), "yyyy-MM-dd");
    };
    // Kept beyond this call: onBtnEditClicked takes the whole text of a field from it, since the
    // label may hold a shortened one.
    fieldLayout_ = tq::cards::layoutFieldArea(input);

    const int width = scrollView_->width();
    // Made inside the viewport it goes to: a tree made apart and moved in
    // afterwards costs a second polish of every label.
    auto* area = new QWidget(scrollView_->viewport());
    area->hide();
    area->setObjectName(QStringLiteral("TqCardInfoContent"));
    const qreal line = input.lineHeight;
    for (const auto& item : fieldLayout_.items) {
        const QString text =
            item.isKey ? tq::uiText(item.text.c_str()) : QString::fromStdString(item.text);
        // Each kind has to set this, as it is used without a check after the switch. A new kind
        // needs a case of its own.
        QWidget* view = nullptr;
        switch (item.kind) {
            case tq::cards::TqCardItemKind::Label:
                view = tq::cards::makeTextField(area, text, font, tq::cards::labelColor());
                break;
            case tq::cards::TqCardItemKind::Value: {
                // Turns the frame's height back into a number of lines, rounding because heights
                // can be fractional: with a line height of 17, a frame of 51 gives 3. At least one
                // line is kept for a very low frame.
                const int lines =
                    std::max(1, static_cast<int>(std::lround(item.frame.height() / line)));
                // Three ways to fit the text: cut at the end of the last visible line, cut at the
                // width of a single line, or shown whole because the layout made room for it.
                const QString shown =
                    item.truncates ? tq::cards::elidedToLines(text, font, item.frame.width(), lines)
                    : item.singleLine
                        ? QFontMetricsF(font).elidedText(text, Qt::ElideRight, item.frame.width())
                        : text;
                QLabel* field = tq::cards::makeTextField(
                    area, shown, font, item.link ? tq::cards::linkColor() : tq::cards::valueColor(),
                    item.singleLine);
                if (!item.toolTip.empty()) {
                    field->setToolTip(tq::plainToolTip(QString::fromStdString(item.toolTip)));
                }
                if (item.selectable) {
                    tq::cards::selectableOnHover(field);
                }
                // A link wins over a click tag: a field with both opens the mail link and not the
                // detail window.
                if (item.link) {
                    tq::cards::onPlainClick(field,
                                            tq::guarded(this, [this] { onLblEmailClicked(); }));
                } else if (item.clickTag != 0) {
                    // Copied, because item refers into fieldLayout_, which the next layout
                    // replaces while a click can come at any time. The buttons below copy their
                    // tags for the same reason.
                    const int tag = item.clickTag;
                    tq::cards::onPlainClick(
                        field, tq::guarded(this, [this, tag] { onBtnMoreClicked(tag); }));
                }
                view = field;
                break;
            }
            case tq::cards::TqCardItemKind::More: {
                auto* button = new TqKitButton(area);
                button->setImage(tq::images::imgGroupManagerDetail(), kTqKitStateNormal);
                button->setImageContentMode(0);
                const int tag = item.tag;
                button->addTarget(
                    this, [this, tag](TqKitControl*) { onBtnMoreClicked(tag); },
                    static_cast<TqKitEventMask>(kTqKitEventClick));
                view = button;
                break;
            }
            case tq::cards::TqCardItemKind::Edit: {
                auto* button = new TqKitButton(area);
                button->setImage(tq::images::imgGroupManagerNameeditNormal(), kTqKitStateNormal);
                button->setImage(tq::images::imgGroupManagerNameeditHover(), kTqKitStateHover);
                const int tag = item.tag;
                button->addTarget(
                    this, [this, tag](TqKitControl*) { onBtnEditClicked(tag); },
                    static_cast<TqKitEventMask>(kTqKitEventClick));
                view = button;
                break;
            }
            case tq::cards::TqCardItemKind::Separator:
                view = tq::cards::makeSeparator(area);
                break;
        }
        view->setGeometry(bizcardRounded(item.frame));
        // Untagged views such as plain labels get no property, so getButtonByTag passes them by.
        if (item.tag != 0) {
            view->setProperty(kBizcardTagProperty, item.tag);
        }
    }
    const int height = fieldLayout_.heightPoints();
    area->setGeometry(0, 0, width, static_cast<int>(std::ceil(fieldLayout_.height)));
    QWidget* document = area;
    if (height < tq::cards::kFieldAreaMinHeight) {
        // A low area sits at the top of a 150-point wrapper.
        auto* wrapper = new QWidget(scrollView_->viewport());
        wrapper->hide();
        wrapper->resize(width, tq::cards::kFieldAreaMinHeight);
        area->setParent(wrapper);
        area->move(0, 0);
        // The area was hidden explicitly above and would stay hidden inside a wrapper that is
        // shown.
        area->show();
        document = wrapper;
    }
    // This may run inside an event handler of the old area's editor, hence deleteLater. takeWidget
    // clears the scroll view's widget first, so when an open editor loses its focus here,
    // getButtonByTag finds nothing and controlTextDidEndEditing returns without saving.
    if (QWidget* old = scrollView_->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    scrollView_->setWidget(document);
    // The scroll view fills what it is given; the card shows through.
    document->setAutoFillBackground(false);
    // A new layout starts at its top, even if the old one was scrolled down.
    scrollView_->verticalScrollBar()->setValue(0);
    return height;
}

// Works out the frame from the parent's global position, the clicked rectangle, the screen and the
// height of the fields. Without a parent, parentFrame stays a null rectangle and the window's own
// screen counts.
void TqBizcardWindowController::calcAndShowWindow(int fieldHeight) {
    QWidget* window = this->window();
    if (window == nullptr) {
        return;
    }
    QRect parentFrame;
    QRect screen = windowScreenRect();
    if (parentWindow_) {
        parentFrame = QRect(parentWindow_->mapToGlobal(QPoint(0, 0)), parentWindow_->size());
        // The card stays on its parent's screen.
        if (QScreen* parentScreen = parentWindow_->screen()) {
            screen = parentScreen->geometry();
        }
    }
    const QRect frame = tq::cards::placeCardWindow(parentFrame, mouseRect_, screen, fieldHeight);
    // The scroll view gets what the placed height leaves beside the fixed parts, not the height of
    // the fields. If the frame is lower than the fields need, the rest is reached by scrolling.
    scrollView_->resize(scrollView_->width(), frame.height() - tq::cards::kCardChromeHeight);
    window->setGeometry(frame);
    // A new showing begins, so the next close may decide about mouseRect_ again.
    closeNoted_ = false;
    window->show();
    window->raise();
    window->activateWindow();
}

// The "more" button and the shortened field itself lead to the same content. Summary and signature
// go over as text, the resume as the whole card.
void TqBizcardWindowController::onBtnMoreClicked(int tag) {
    if (!bizcard_ || !bizcard_->userCard) {
        return;
    }
    const TqModelOrgCard& card = *bizcard_->userCard;
    QString title;
    TqBizcardDetailInfoWindowController::Content content;
    switch (tag) {
        case tq::cards::kTagSummaryMore:
        case tq::cards::kTagSummaryField:
            title = tq::uiText("简介");
            content = card.summary ? card.summary->summary.value_or("") : std::string();
            break;
        case tq::cards::kTagSignatureMore:
        case tq::cards::kTagSignatureField:
            title = tq::uiText("签名");
            content = card.sign.value_or("");
            break;
        case tq::cards::kTagResumeMore:
        case tq::cards::kTagResumeField:
            title = tq::uiText("简历");
            content = card;
            break;
        default:
            // Leaves before the closing on loss of activation is switched off, so an unknown tag
            // cannot leave the card stuck open.
            return;
    }
    // The card stays open behind the detail window: its closing on the loss
    // of activation is off until it is active again or the detail window
    // goes (activation changes arrive after this returns).
    enableResignKeyClose(false);
    if (!infoWindow_) {
        // Made once and reused, so the event filter is installed once too. eventFilter needs it to
        // hear that the detail window goes.
        infoWindow_ = std::make_unique<TqBizcardDetailInfoWindowController>();
        infoWindow_->window()->installEventFilter(this);
    }
    const QRect frame = window()->geometry();
    infoWindow_->showDetailInfo(title, content,
                                frame.topLeft() + QPoint(frame.width() / 2, frame.height() / 2));
}

// Does nothing without an address or when mailtoUrl yields no link for it.
void TqBizcardWindowController::onLblEmailClicked() {
    const TqModelOrgMember* entry = member();
    if (entry == nullptr || !entry->email) {
        return;
    }
    if (const auto url = tq::cards::mailtoUrl(*entry->email)) {
        services_->openLink(*url);
    }
}

// Only watches: each event is still passed to the base class, so moving the window and the
// button's own hover handling go on as usual.
bool TqBizcardWindowController::eventFilter(QObject* watched, QEvent* event) {
    // The window's background mover takes the presses that reach the
    // window (to move it): a press on the background ends editing first.
    if (watched == window() && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        viewMouseDown(static_cast<QMouseEvent*>(event));
    }
    if (watched == btnHeader_) {
        if (event->type() == QEvent::Enter) {
            onBtnHeaderMouseEntered();
        } else if (event->type() == QEvent::Leave) {
            onBtnHeaderMouseExited();
        }
    }
    if (infoWindow_ && watched == infoWindow_->window() &&
        (event->type() == QEvent::Hide || event->type() == QEvent::Close)) {
        enableResignKeyClose(true);
    }
    return TqWindowController::eventFilter(watched, event);
}

// Back in front, the card closes at the next loss of activation again, whichever step had switched
// that off.
void TqBizcardWindowController::windowDidBecomeKey() {
    enableResignKeyClose(true);
    TqWindowController::windowDidBecomeKey();
}

// Ignores the deactivation that a hidden window still gets, which would otherwise start a second
// close.
void TqBizcardWindowController::windowDidResignKey() {
    if (window() == nullptr || !window()->isVisible()) {
        return;
    }
    // Set only around the base call. A windowWillClose that runs inside it can then tell a close
    // by lost activation from one by Esc or a tool button.
    closingOnResign_ = resignKeyClose();
    TqWindowController::windowDidResignKey();
    closingOnResign_ = false;
}

// Decides whether the rectangle that opened the card is remembered after it closes, which is what
// showCardDetail needs to see a second click as a toggle.
void TqBizcardWindowController::windowWillClose() {
    TqWindowController::windowWillClose();
    // A close sends its close and hide events (and the window system its
    // deactivation): the first one decides.
    if (closeNoted_) {
        return;
    }
    closeNoted_ = true;
    // A click on the very rectangle that opened the card closed it: the
    // request of that click that follows finds the same rectangle and ends
    // as a toggle. Any other close forgets the rectangle.
    QRect clicked = mouseRect_;
    // The rectangle is relative to the parent, the cursor position is global. With the parent's
    // corner at (100, 50), a rectangle at (20, 30) moves to (120, 80) before the test.
    if (parentWindow_) {
        clicked.translate(parentWindow_->mapToGlobal(QPoint(0, 0)));
    }
    if (!closingOnResign_ || !clicked.contains(services_->cursorPosition())) {
        // With a null rectangle the comparison in showCardDetail fails for a real one, so the next
        // click opens the card instead of counting as a toggle.
        mouseRect_ = QRect();
    }
}

// The event is not used, and onBtnHeaderClicked passes null for it. Clearing the focus makes an
// open editor end through its focusOutEvent, which saves a changed text.
void TqBizcardWindowController::viewMouseDown(QMouseEvent*) {
    // A click on the background ends any editing of a field.
    if (QWidget* focus = window()->focusWidget(); focus != nullptr) {
        focus->clearFocus();
    }
    // A card that is not the active window hears no loss of the keyboard:
    // its editor ends here too (a second end does nothing).
    for (const int tag : {tq::cards::kTagSignatureField, tq::cards::kTagRemarkField}) {
        // While a field is not being edited its tag belongs to a label, and the cast gives null.
        if (auto* editor = dynamic_cast<BizcardEditField*>(getButtonByTag(tag))) {
            controlTextDidEndEditing(editor);
        }
    }
}

// Reloads the card when the updated contacts of its organisation include the person shown. Lists
// of other domains, and updates while no card is set, are ignored.
void TqBizcardWindowController::notifyContactUpdate(const std::vector<TqModelContact>& contacts,
                                                    const std::string& domain) {
    if (!svrOrg() || domain != svrOrg()->domain() || dialogId_.empty()) {
        return;
    }
    const bool listed = std::any_of(contacts.begin(), contacts.end(), [&](const auto& contact) {
        return contact.userUniId().value_or("") == dialogId_;
    });
    if (!listed) {
        return;
    }
    // Laid out again in place (inital_ stays).
    reset();
    getContactInfo();
    getBizcardInfo();
}

// Puts an editor in the place of the signature or remark and hides the pencil. Other tags map to 0
// and do nothing, as does a layout that lacks the button or the field. Both come back when
// showDetailInfo rebuilds the area.
void TqBizcardWindowController::onBtnEditClicked(int tag) {
    const int fieldTag = tag == tq::cards::kTagOwnSignatureEdit ? tq::cards::kTagSignatureField
                         : tag == tq::cards::kTagRemarkEdit     ? tq::cards::kTagRemarkField
                                                                : 0;
    QWidget* button = fieldTag != 0 ? getButtonByTag(tag) : nullptr;
    QWidget* shown = fieldTag != 0 ? getButtonByTag(fieldTag) : nullptr;
    if (button == nullptr || shown == nullptr) {
        return;
    }
    button->hide();
    // The whole value, not what the field shows of it (a long one is cut
    // at its last visible line).
    QString text;
    if (const tq::cards::TqCardFieldItem* item = fieldLayout_.byTag(fieldTag)) {
        text = item->isKey ? tq::uiText(item->text.c_str()) : QString::fromStdString(item->text);
    }
    auto* editor = new BizcardEditField(shown->parentWidget());
    editor->setObjectName(QStringLiteral("TqCardEditField"));
    editor->setGeometry(shown->x(), shown->y(), tq::cards::kEditFieldWidth, shown->height());
    editor->setTextAtEnd(tq::cards::limitedEditText(text));
    // The tag moves from the label to the editor, so getButtonByTag now finds the editor;
    // controlTextDidEndEditing relies on that to know that the editor belongs to the current area.
    shown->setProperty(kBizcardTagProperty, 0);
    shown->hide();
    editor->setProperty(kBizcardTagProperty, fieldTag);
    QPointer<BizcardEditField> field = editor;
    // Set after the first text is in, so filling the editor does not count as a change. The
    // QPointer turns null if the editor is deleted.
    editor->changed = [this, field] { controlTextDidChange(field); };
    editor->ended = [this, field] { controlTextDidEndEditing(field); };
    editor->show();
    editor->setFocus(Qt::OtherFocusReason);
}

// Keeps the text within the limit while it is typed or pasted. The cursor goes to the end when
// something had to be cut.
void TqBizcardWindowController::controlTextDidChange(QWidget* field) {
    auto* editor = dynamic_cast<BizcardEditField*>(field);
    if (editor == nullptr) {
        return;
    }
    const QString text = editor->toPlainText();
    const QString limited = tq::cards::limitedEditText(text);
    if (limited != text) {
        // Emits textChanged and so comes back here once more; that round ends because the limited
        // text is no longer changed by the limit.
        editor->setTextAtEnd(limited);
    }
}

// Saves the text of an editor once. An editor that has already finished, or that sits in an area
// replaced since, is ignored. The new value goes to the service and the editor stays in place
// until the answer arrives.
void TqBizcardWindowController::controlTextDidEndEditing(QWidget* field) {
    auto* editor = dynamic_cast<BizcardEditField*>(field);
    if (editor == nullptr || editor->finished) {
        return;
    }
    const int tag = editor->property(kBizcardTagProperty).toInt();
    if ((tag != tq::cards::kTagSignatureField && tag != tq::cards::kTagRemarkField) ||
        getButtonByTag(tag) != editor) {
        return;
    }
    // Set before anything that may rebuild the area: hiding the editor takes its focus away and
    // leads back here.
    editor->finished = true;
    const std::string text = editor->toPlainText().toStdString();
    const std::string asked = dialogId_;
    const bool signature = tag == tq::cards::kTagSignatureField;
    // A signature needs the user card, a remark only the detail. Without them there is nothing to
    // save to, so the area is just restored.
    if (signature ? !bizcard_ || !bizcard_->userCard : !bizcard_) {
        showDetailInfo();
        return;
    }
    const char* placeholder =
        signature ? tq::cards::kSignaturePlaceholder : tq::cards::kRemarkPlaceholder;
    // An empty field can open with its placeholder as text, so the comparison gets the placeholder
    // both as a key and as shown. No value means that nothing has to be saved.
    const auto value =
        tq::cards::editedValue(text, signature ? bizcard_->userCard->sign : bizcard_->remarkDescr,
                               placeholder, tq::uiText(placeholder).toStdString());
    if (!value) {
        // Unchanged: the field area again, with its pencil.
        showDetailInfo();
        return;
    }
    auto answered = [this, asked, signature, value = *value](std::int32_t code,
                                                             const std::string& desc) {
        // Another card is shown by now: neither its data nor its layout may change, and no toast
        // appears on it.
        if (asked != dialogId_) {
            return;
        }
        if (code == 0 && bizcard_) {
            if (!signature) {
                bizcard_->remarkDescr = value;
            } else if (bizcard_->userCard) {
                bizcard_->userCard->sign = value;
            }
        }
        // Runs for both results. After success the field shows the new value, after a failure the
        // old one still in bizcard_; either way the finished editor makes room for label and
        // pencil.
        refreshDetailInfo();
        if (code == 0) {
            showToast(tq::uiText(signature ? "签名修改成功" : "备注修改成功"));
        } else {
            showToast(tq::cards::failureText(signature ? "签名修改失败" : "备注修改失败", desc));
        }
    };
    // modifyCard takes signature and picture together, so the unchanged picture id is sent along;
    // the remark likewise goes with its unchanged name.
    if (signature) {
        services_->modifyCard(dialogId_, svrOrg(), *value,
                              bizcard_->userCard->photoResId.value_or(std::string()),
                              tq::guarded(this, std::move(answered)));
    } else {
        services_->modifyRemark(dialogId_, svrOrg(), bizcard_->remarkName.value_or(std::string()),
                                *value, tq::guarded(this, std::move(answered)));
    }
}

// Shows the edit decoration on the user's own avatar only. Mask and pencil are made at the first
// hover and then just shown and hidden.
void TqBizcardWindowController::onBtnHeaderMouseEntered() {
    if (!isMyself()) {
        return;
    }
    if (!viewMask_) {
        const QRect bounds = btnHeader_->rect();
        auto* mask = new QWidget(btnHeader_);
        mask->setObjectName(QStringLiteral("TqCardAvatarMask"));
        mask->setGeometry(bounds);
        mask->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Grey 34 at opacity 0.4 over the picture.
        QPalette colours = mask->palette();
        colours.setColor(QPalette::Window, QColor(34, 34, 34, 102));
        mask->setPalette(colours);
        mask->setAutoFillBackground(true);
        viewMask_ = mask;
        auto* icon = new TqKitImageView(btnHeader_);
        icon->setObjectName(QStringLiteral("TqCardAvatarEdit"));
        icon->setImage(tq::images::loadNamed("org_card_header_edit_normal"));
        // 6 from the top and right edges: on the 60-wide avatar x is 60 - 16 - 6 = 38.
        icon->setGeometry(bounds.width() - 16 - 6, 6, 16, 16);
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        imageEdit_ = icon;
        viewMask_->stackUnder(imageEdit_);
    }
    viewMask_->show();
    imageEdit_->show();
}

// Also called by reset(), possibly before any hover has made the two views, hence the checks.
void TqBizcardWindowController::onBtnHeaderMouseExited() {
    if (viewMask_) {
        viewMask_->hide();
    }
    if (imageEdit_) {
        imageEdit_->hide();
    }
}

// A click means one of three things: change the picture on the user's own card, view it on another
// person's, or, without a picture, the same as a click on the background.
void TqBizcardWindowController::onBtnHeaderClicked() {
    if (isMyself()) {
        onBtnModifyHeaderClicked();
        return;
    }
    if (!headerResId_) {
        viewMouseDown(nullptr);
        return;
    }
    // The viewer comes forward; the card stays open behind it.
    enableResignKeyClose(false);
    // The placeholder in the translated title is replaced by the name the card shows at this
    // moment.
    const QString title = tq::uiText("%@的头像").replace(QStringLiteral("%@"), lblName_->text());
    services_->viewImages(
        svrOrg(), {TqModelAttachmentFile(std::nullopt, *headerResId_, std::nullopt)}, title);
    enableResignKeyClose(true);
}

// Fetches the current picture first, so the dialog can start from it. Closing on loss of
// activation stays on during the fetch and goes off just before the dialog opens;
// pictureTakerDidEnd switches it on again.
void TqBizcardWindowController::onBtnModifyHeaderClicked() {
    services_->getAvatarImage(tq::cards::avatarBaseResId(headerResId_.value_or(std::string())),
                              svrOrg(), tq::guarded(this, [this](QImage current) {
                                  // The card stays open behind its dialog.
                                  enableResignKeyClose(false);
                                  services_->pickAvatar(
                                      window(), current,
                                      tq::guarded(this, [this](int code, QImage picture) {
                                          pictureTakerDidEnd(code, std::move(picture));
                                      }));
                              }));
}

// Goes on only with code 1 and a real picture. The closing is switched on first, so the early
// return restores it too. Then come two steps: the upload yields a resource id, and modifyCard
// puts that id on the card.
void TqBizcardWindowController::pictureTakerDidEnd(int code, QImage picture) {
    enableResignKeyClose(true);
    if (code != 1 || picture.isNull()) {
        return;
    }
    services_->uploadAvatar(
        std::move(picture), svrOrg(),
        tq::guarded(this, [this](std::int32_t result, const std::string& error,
                                 const std::string& resId) {
            if (result != 0) {
                showToast(tq::cards::failureText("头像修改失败", error));
                return;
            }
            const std::string asked = dialogId_;
            // modifyCard takes the signature along with the picture, so the present one is sent
            // back with the new id.
            const std::string sign = bizcard_ && bizcard_->userCard
                                         ? bizcard_->userCard->sign.value_or(std::string())
                                         : std::string();
            services_->modifyCard(
                asked, svrOrg(), sign, resId,
                tq::guarded(this, [this, asked, resId](std::int32_t code, const std::string& desc) {
                    if (asked != dialogId_) {
                        return;
                    }
                    if (code != 0) {
                        showToast(tq::cards::failureText("头像修改失败", desc));
                        return;
                    }
                    if (bizcard_ && bizcard_->userCard) {
                        // Must come before showTopInfo, which takes the picture id from bizcard_.
                        bizcard_->userCard->photoResId = resId;
                    }
                    showTopInfo();
                    showToast(tq::uiText("头像修改成功"));
                }));
        }));
}

// The number is the button's index in toolButtons_, used here as one of the kTool constants.
void TqBizcardWindowController::onToolButtonClicked(int tool) {
    switch (tool) {
        case tq::cards::kToolDelete: {
            if (!contact_) {
                return;
            }
            enableResignKeyClose(false);
            services_->confirm(tq::uiText("Bizcard"), tq::uiText("确定删除该联系人？"),
                               tq::guarded(this, [this](int response) {
                                   // Comes before the choice is looked at, so a refusal restores
                                   // the closing as well.
                                   enableResignKeyClose(true);
                                   if (response == TqAlert::kFirstButton) {
                                       deleteContactConfirmed();
                                   }
                               }));
            return;
        }
        case tq::cards::kToolAdd: {
            services_->inviteContact(
                svrOrg(), lblName_->text().toStdString(), headerResId_.value_or(std::string()),
                dialogId_, tq::guarded(this, [this](std::int32_t code, const std::string& desc) {
                    // The service's own explanation comes before the general failure text. The
                    // toast goes to the card itself, not to whichever window is active.
                    const QString text =
                        code == 0
                            ? tq::uiText("联系人邀请已经发送，等待对方验证中，可在新联系人中查看")
                        : !desc.empty() ? QString::fromStdString(desc)
                                        : tq::uiText("联系人邀请发送失败");
                    showToast(text, window());
                }));
            return;
        }
        case tq::cards::kToolForward: {
            tq::cards::TqForwardCardInput input;
            // Any of these may be missing; the id and the name shown are passed as well, so the
            // record has something to name the person by.
            input.detail = bizcard_ ? &*bizcard_ : nullptr;
            input.contact = contact_ ? &*contact_ : nullptr;
            input.member = member();
            input.dialogId = dialogId_;
            input.shownName = lblName_->text().toStdString();
            TqModelUserMessage message = TqModelUserMessage::createUserMessageDialogId("", 0);
            message.contentType = TqModelUserMessage::kContentBizcard;
            message.message = std::string();
            message.setExtraContent(tq::cards::forwardedCardRecord(input));
            services_->forwardMessage(std::move(message), svrOrg(), parentWindow_);
            return;
        }
        case tq::cards::kToolSend: {
            // Built from the id, the label and the picture shown, so it does not depend on the
            // detail having arrived.
            services_->openChat(tq::cards::chatOpeningRecord(
                                    dialogId_, lblName_->text().toStdString(), headerResId_),
                                svrOrg());
            if (window() != nullptr && window()->isVisible()) {
                processCloseWithReturnCode(kReturnCancel);
            }
            return;
        }
        default:
            return;
    }
}

// Checks the contact again, because a contact update may have reset the card while the question
// was open.
void TqBizcardWindowController::deleteContactConfirmed() {
    if (!contact_) {
        return;
    }
    const std::string asked = dialogId_;
    services_->deleteContact(
        svrOrg(), contact_->contactId,
        tq::guarded(this, [this, asked](std::int32_t code, const std::string& desc) {
            // The result is told even if another card is shown by now; only the reload below is
            // tied to the person asked about.
            if (code != 0) {
                showToast(tq::cards::failureText("删除联系人失败", desc));
                return;
            }
            if (asked == dialogId_) {
                // Laid out again in place, without the contact.
                reset();
                getContactInfo();
                getBizcardInfo();
            }
            showToast(tq::uiText("联系人删除成功"));
        }));
}

// Looks for a place in this order: the given view, the active window, the card's window. Without
// any of them the text is dropped.
void TqBizcardWindowController::showToast(const QString& text, QWidget* superView) {
    QWidget* target = superView;
    if (target == nullptr) {
        target = QApplication::activeWindow();
    }
    if (target == nullptr) {
        target = window();
    }
    if (target != nullptr) {
        TqToastGeneralView::showToast(TqToastGeneralView::kNormal, text, target, 10);
    }
}

#include "moc_TqBizcardWindowController.cpp"
