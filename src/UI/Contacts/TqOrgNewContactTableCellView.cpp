/*
 * Shows one invitation as a row of child widgets, made once in setUp and refilled by each
 * loadView. loadView keeps the full name and message, sets which of the accept button and the
 * status text shows, and then calls layoutParts, which places everything and cuts the texts to the
 * room left. A resize runs the same layout again. A click on the button goes through
 * btnAcceptClicked to the handler with the id of the invitation loaded last.
 */
#include "UI/Contacts/TqOrgNewContactTableCellView.h"

#include <QtGui/QPainter>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include <algorithm>

#include "Controls/TqKit.h"
#include "UI/Contacts/TqContactsStyle.h"
#include "UI/Contacts/TqNewContactRules.h"
#include "UI/NSUIControl/TqButtonResImage.h"
#include "UI/NSUIControl/TqUIUtils.h"

namespace {

constexpr int kInvitationLeft = 18;
constexpr int kInvitationAvatar = 40;
constexpr int kInvitationTextLeft = 68;
constexpr int kInvitationRight = 20;
constexpr int kInvitationNameTop = 10;
constexpr int kInvitationNameHeight = 20;
constexpr int kInvitationInfoHeight = 16;
constexpr int kAcceptWidth = 56;
constexpr int kAcceptHeight = 24;
constexpr int kStatusWidth = 80;
constexpr int kInvitationGap = 10;
constexpr std::int32_t kInvitationPersonDialogType = 2;
const QColor kInvitationSeparator{235, 235, 239};

}  // namespace

TqOrgNewContactTableCellView::TqOrgNewContactTableCellView(TqResImageSource* source)
    : source_(source) {}

void TqOrgNewContactTableCellView::setUp() {
    btnHeader_ = tq::contacts::rowAvatar(this, source_);
    btnHeader_->setIsAspectFill(true);
    lblName_ = tq::contacts::plainLabel(this, 14, tq::contacts::kDarkGrey);
    lblName_->setObjectName(QStringLiteral("lblName"));
    lblInviteInfo_ = tq::contacts::plainLabel(this, 12, tq::contacts::kMiddleGrey);
    lblInviteInfo_->setObjectName(QStringLiteral("lblInviteInfo"));
    lblStatus_ = tq::contacts::plainLabel(this, 12, tq::contacts::kMiddleGrey);
    lblStatus_->setObjectName(QStringLiteral("lblStatus"));
    lblStatus_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    btnAccept_ = new QPushButton(tq::uiText("接受"), this);
    btnAccept_->setObjectName(QStringLiteral("btnAccept"));
    btnAccept_->setFont(tq::kitFont(12));
    btnAccept_->setCursor(Qt::PointingHandCursor);
    btnAccept_->setFocusPolicy(Qt::NoFocus);
    btnAccept_->setStyleSheet(
        QStringLiteral("QPushButton { color: white; background: rgb(30, 136, 236); border: none;"
                       " border-radius: 3px; }"
                       "QPushButton:pressed { background: rgb(24, 112, 196); }"
                       "QPushButton:disabled { background: rgb(160, 196, 236); }"));
    // The row is the connection's context object, so the lambda cannot run after the row is
    // destroyed.
    connect(btnAccept_, &QPushButton::clicked, this, [this] { btnAcceptClicked(); });
    layoutParts();
}

void TqOrgNewContactTableCellView::loadView(const TqModelContactInvitation* invitation,
                                            const std::shared_ptr<LocalOrganization>& org,
                                            bool acceptRunning) {
    // Returns before anything is touched, so the row keeps its earlier content and id.
    if (invitation == nullptr) {
        return;
    }
    invitationId_ = invitation->invitationId;
    const tq::contacts::InvitationRowContent row = tq::contacts::invitationRowContent(*invitation);
    const QImage& fallback = TqUIUtils::defaultImageByDialogType(kInvitationPersonDialogType);
    if (row.photoResId.empty()) {
        btnHeader_->setResourceId({}, {}, fallback, org);
    } else {
        btnHeader_->setResourceId(row.photoResId, "_96", fallback, org);
    }
    // The uncut texts are kept apart from the labels, which hold only what fits; the labels get
    // theirs in layoutParts.
    name_ = QString::fromStdString(row.name);
    info_ = QString::fromStdString(row.info);
    btnAccept_->setVisible(row.acceptShown);
    // Set on every load, so a row that was disabled for a running accept becomes clickable again
    // when it is reused for another invitation.
    btnAccept_->setEnabled(!acceptRunning);
    lblStatus_->setVisible(row.statusShown);
    lblStatus_->setText(row.statusText);
    // Has to follow the visibility changes above, because the width of the texts depends on which
    // of the two right-hand parts shows.
    layoutParts();
}

void TqOrgNewContactTableCellView::btnAcceptClicked() {
    // Checked here too because this method is public: a direct call while an accept is running
    // must not send a second one. Without a handler the click does nothing.
    if (acceptHandler_ && btnAccept_->isEnabled()) {
        acceptHandler_(invitationId_);
    }
}

void TqOrgNewContactTableCellView::resizeEvent(QResizeEvent* event) {
    TqTableCellView::resizeEvent(event);
    layoutParts();
}

void TqOrgNewContactTableCellView::layoutParts() {
    // There is nothing to place before setUp has made the parts; setUp itself calls this only
    // after the last of them exists.
    if (lblName_ == nullptr) {
        return;
    }
    btnHeader_->setGeometry(kInvitationLeft, (height() - kInvitationAvatar) / 2, kInvitationAvatar,
                            kInvitationAvatar);
    const int right = width() - kInvitationRight;
    btnAccept_->setGeometry(right - kAcceptWidth, (height() - kAcceptHeight) / 2, kAcceptWidth,
                            kAcceptHeight);
    lblStatus_->setGeometry(right - kStatusWidth, (height() - kInvitationNameHeight) / 2,
                            kStatusWidth, kInvitationNameHeight);
    // The texts end before whichever of the two shows.
    const int reserved = btnAccept_->isVisibleTo(this)   ? kAcceptWidth + kInvitationGap
                         : lblStatus_->isVisibleTo(this) ? kStatusWidth + kInvitationGap
                                                         : 0;
    // For a row 400 wide, right is 380: with the button 380 - 66 - 68 = 246 points remain, with
    // the status text 222, with neither 312. The reserve is chosen with isVisibleTo, which also
    // holds while the row itself is not yet on screen; isVisible would be false then and the texts
    // would run under the button. A very narrow row gets 0, not a negative width.
    const int room = std::max(0, right - reserved - kInvitationTextLeft);
    lblName_->setGeometry(kInvitationTextLeft, kInvitationNameTop, room, kInvitationNameHeight);
    // Cut from the stored name, not from the label's text, so a row that grows wider shows the
    // missing part again.
    lblName_->setText(lblName_->fontMetrics().elidedText(name_, Qt::ElideRight, room));
    lblInviteInfo_->setGeometry(kInvitationTextLeft, kInvitationNameTop + kInvitationNameHeight,
                                room, kInvitationInfoHeight);
    lblInviteInfo_->setText(lblInviteInfo_->fontMetrics().elidedText(info_, Qt::ElideRight, room));
}

void TqOrgNewContactTableCellView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(kInvitationLeft, 0, width() - kInvitationLeft, 1, kInvitationSeparator);
}

#include "moc_TqOrgNewContactTableCellView.cpp"
