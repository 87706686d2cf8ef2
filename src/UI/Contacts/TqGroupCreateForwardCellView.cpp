/*
 * Shows one conversation as a picker row: avatar, name with optional flag, and a check image at
 * the right. Loading fills the shared parts first, then sets the check image, then lays everything
 * out, because the width left for the name depends on whether the check image is visible. A later
 * state change repeats only the last two steps.
 */
#include "UI/Contacts/TqGroupCreateForwardCellView.h"

#include <QtWidgets/QLabel>

#include <algorithm>

#include "Business/Organization/LocalOrganization.h"
#include "Controls/TqKitLabelView.h"
#include "TqDB/Conversation/TqModelConversation.h"
#include "UI/Contacts/TqPickerCard.h"
#include "UI/Contacts/TqPickerRowState.h"
#include "UI/NSUIControl/TqUIUtils.h"

namespace {

constexpr int kForwardCellInset = 16;
constexpr int kForwardCellTextGap = 10;
constexpr int kForwardCellNameHeight = 20;

}  // namespace

TqGroupCreateForwardCellView::TqGroupCreateForwardCellView(TqResImageSource* images)
    : images_(images) {}

TqGroupCreateForwardCellView::~TqGroupCreateForwardCellView() = default;

void TqGroupCreateForwardCellView::setUp() {
    parts_.build(this, kAvatarSize, 14, images_);
    imgCheck_ = new TqPickerImageView(this);
    imgCheck_->setObjectName(QStringLiteral("imgCheck"));
    layoutParts();
}

void TqGroupCreateForwardCellView::loadConversation(const TqModelConversation& conversation,
                                                    std::int32_t selectType,
                                                    const std::shared_ptr<LocalOrganization>& org) {
    ensureSetUp();
    parts_.setAvatar(conversation.photoResId.value_or(""),
                     TqUIUtils::defaultImageByDialogType(conversation.dialogType), org);
    // Conversations carry no registration: the badge of a recycled person
    // row goes.
    parts_.setBadgeVisible(false);
    parts_.setName(tq::pickerCard::shownName(conversation.name.value_or("")),
                   tq::pickerCard::showsFlag(conversation, org ? org->domain() : std::string()));
    // With false, a state that has no image clears the check, so a recycled cell does not keep the
    // one of its former row.
    setCheckImage(selectType, false);
    layoutParts();
}

void TqGroupCreateForwardCellView::updateSelectType(std::int32_t selectType) {
    ensureSetUp();
    setCheckImage(selectType, true);
    layoutParts();
}

void TqGroupCreateForwardCellView::setCheckImage(std::int32_t selectType, bool leaveOnUnknown) {
    const std::optional<QImage> image = tq::pickerRow::checkImage(selectType);
    if (!image && leaveOnUnknown) {
        return;
    }
    imgCheck_->setImage(image.value_or(QImage()));
    // layoutParts reads this visibility, so both callers lay out again after this method.
    imgCheck_->setVisible(!imgCheck_->image().isNull());
}

void TqGroupCreateForwardCellView::resizeEvent(QResizeEvent* event) {
    TqTableCellView::resizeEvent(event);
    layoutParts();
}

void TqGroupCreateForwardCellView::layoutParts() {
    // A resize can arrive before setUp has made the parts; there is nothing to place then.
    if (imgCheck_ == nullptr) {
        return;
    }
    const int checkLeft = width() - kForwardCellInset - kCheckSize;
    imgCheck_->setGeometry(checkLeft, (height() - kCheckSize) / 2, kCheckSize, kCheckSize);
    const int textLeft = kForwardCellInset + kAvatarSize + kForwardCellTextGap;
    // isVisibleTo answers for the check image itself even while the cell is not on screen yet. In
    // a cell 300 wide, checkLeft is 300 - 16 - 22 = 262 and textLeft is 16 + 36 + 10 = 62, so the
    // name gets 254 - 62 = 192 with a check and 284 - 62 = 222 without. In a very narrow cell the
    // difference turns negative, and the width is held at 0.
    const int textRight =
        imgCheck_->isVisibleTo(this) ? checkLeft - 8 : width() - kForwardCellInset;
    parts_.layout(QRect(kForwardCellInset, (height() - kAvatarSize) / 2, kAvatarSize, kAvatarSize),
                  QRect(textLeft, (height() - kForwardCellNameHeight) / 2,
                        std::max(0, textRight - textLeft), kForwardCellNameHeight));
}

#include "moc_TqGroupCreateForwardCellView.cpp"
