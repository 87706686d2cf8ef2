/*
 * Shows one group as an avatar with two lines of text beside it. loadView keeps the full texts,
 * and layoutTexts cuts them to the present width, both after a load and after a resize. setUp has
 * to run before loadView, which uses the avatar button without a check.
 */
#include "UI/Contacts/TqOrgGroupTableCellView.h"

#include <QtGui/QPainter>
#include <QtWidgets/QLabel>

#include <algorithm>

#include "Controls/TqKit.h"
#include "UI/Contacts/TqContactsStyle.h"
#include "UI/Contacts/TqMyGroupsRules.h"
#include "UI/NSUIControl/TqButtonResImage.h"
#include "UI/NSUIControl/TqUIUtils.h"

namespace {

constexpr int kGroupRowLeft = 18;
constexpr int kGroupRowAvatarTop = 8;
constexpr int kGroupRowAvatar = 44;
constexpr int kGroupRowTextGap = 8;
constexpr int kGroupRowTextInset = 5;
constexpr int kGroupRowRight = 10;
constexpr int kGroupRowNameHeight = 18;
constexpr int kGroupRowCreatorHeight = 16;
constexpr std::int32_t kGroupRowDialogType = 0;
const QColor kGroupRowSecondLine{136, 136, 136};
const QColor kGroupRowSeparator{235, 235, 239};

}  // namespace

TqOrgGroupTableCellView::TqOrgGroupTableCellView(TqResImageSource* source) : source_(source) {}

void TqOrgGroupTableCellView::setUp() {
    btnHeader_ = tq::contacts::rowAvatar(this, source_);
    btnHeader_->setGeometry(kGroupRowLeft, kGroupRowAvatarTop, kGroupRowAvatar, kGroupRowAvatar);
    lblName_ = tq::contacts::plainLabel(this, 13, tq::contacts::kDarkGrey);
    lblName_->setObjectName(QStringLiteral("lblName"));
    lblCreator_ = tq::contacts::plainLabel(this, 12, kGroupRowSecondLine);
    lblCreator_->setObjectName(QStringLiteral("lblCreator"));
}

void TqOrgGroupTableCellView::loadView(const TqModelGroup& group, std::int32_t memberCount,
                                       const std::shared_ptr<LocalOrganization>& org) {
    dialogId_ = group.dialogId.value_or(std::string());
    const QImage& fallback = TqUIUtils::defaultImageByDialogType(kGroupRowDialogType);
    const std::string photo = group.photoResId.value_or(std::string());
    // The button is set even without a photo; otherwise a row loaded a second time would keep the
    // previous group's resource id.
    if (photo.empty()) {
        btnHeader_->setResourceId({}, {}, fallback, org);
    } else {
        btnHeader_->setResourceId(photo, "_96", fallback, org);
    }
    name_ = tq::contacts::groupRowName(group);
    creator_ = tq::contacts::groupRowOwnerLine(memberCount, group);
    layoutTexts();
}

void TqOrgGroupTableCellView::resizeEvent(QResizeEvent* event) {
    TqTableCellView::resizeEvent(event);
    layoutTexts();
}

void TqOrgGroupTableCellView::layoutTexts() {
    // A resize can come before setUp has made the labels; loadView lays the texts out later.
    if (lblName_ == nullptr) {
        return;
    }
    const int left = kGroupRowLeft + kGroupRowAvatar + kGroupRowTextGap;
    // The text starts at 18 + 44 + 8 = 70, so a row 300 wide leaves 300 - 70 - 10 = 220. Below a
    // width of 80 the room would be negative and is held at 0.
    const int room = std::max(0, width() - left - kGroupRowRight);
    lblName_->setGeometry(left, kGroupRowAvatarTop + kGroupRowTextInset, room, kGroupRowNameHeight);
    // Cut from name_, not from the label's own text, which may already be shortened: a row that
    // grows wider gets its characters back.
    lblName_->setText(lblName_->fontMetrics().elidedText(name_, Qt::ElideRight, room));
    // The foot is at 8 + 44 - 5 = 47 and the line starts at 47 - 16 = 31, just where the name ends
    // (13 + 18). A taller font needs both heights changed together, or the lines overlap.
    const int creatorBottom = kGroupRowAvatarTop + kGroupRowAvatar - kGroupRowTextInset;
    lblCreator_->setGeometry(left, creatorBottom - kGroupRowCreatorHeight, room,
                             kGroupRowCreatorHeight);
    lblCreator_->setText(lblCreator_->fontMetrics().elidedText(creator_, Qt::ElideRight, room));
}

void TqOrgGroupTableCellView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(kGroupRowLeft, 0, width() - kGroupRowLeft, 1, kGroupRowSeparator);
}

#include "moc_TqOrgGroupTableCellView.cpp"
