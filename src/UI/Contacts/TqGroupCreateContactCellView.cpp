/*
 * Shows one person or group as a picker row: avatar, badge, name, an optional department path and
 * a check image. Each load fills the parts, sets the check and ends in layoutParts(), which does
 * all the placing and also shows, hides and cuts the path. The check has to be set before the
 * layout, because the text's width depends on whether it is visible. updateSelectType() changes
 * the check alone and keeps the loaded content.
 */
#include "UI/Contacts/TqGroupCreateContactCellView.h"

#include <QtWidgets/QLabel>

#include <algorithm>

#include "Business/Organization/LocalOrganization.h"
#include "Controls/TqKitLabelView.h"
#include "TqProtocol/Group/TqModelGroup.h"
#include "TqProtocol/Group/TqModelGroupMember.h"
#include "UI/Contacts/TqContactsStyle.h"
#include "UI/Contacts/TqPickerRowState.h"
#include "UI/NSUIControl/TqUIUtils.h"

namespace {

constexpr int kContactCellInset = 16;
constexpr int kContactCellTextGap = 10;
constexpr int kContactCellNameHeight = 20;
constexpr int kContactCellPathHeight = 16;
// The dialog type handed over for a person's default avatar; a group passes its own type instead.
constexpr std::int32_t kContactCellPersonDialogType = 2;

std::string organisationDomain(const std::shared_ptr<LocalOrganization>& org) {
    return org ? org->domain() : std::string();
}

}  // namespace

TqGroupCreateContactCellView::TqGroupCreateContactCellView(TqResImageSource* images)
    : images_(images) {}

TqGroupCreateContactCellView::~TqGroupCreateContactCellView() = default;

void TqGroupCreateContactCellView::setUp() {
    parts_.build(this, kAvatarSize, 14, images_);
    lblPosition_ = tq::contacts::plainLabel(this, 12, tq::contacts::kMiddleGrey);
    lblPosition_->setObjectName(QStringLiteral("lblPosition"));
    // Made after the other parts: layoutParts() tests only this pointer and then uses lblPosition_
    // and parts_ as well.
    imgCheck_ = new TqPickerImageView(this);
    imgCheck_->setObjectName(QStringLiteral("imgCheck"));
    layoutParts();
}

void TqGroupCreateContactCellView::loadContact(const TqPickerCard& card, std::int32_t selectType,
                                               const std::shared_ptr<LocalOrganization>& org) {
    // Has to come first, as the lines below use the parts that setUp() builds.
    ensureSetUp();
    parts_.setAvatar(card.photoResId,
                     TqUIUtils::defaultImageByDialogType(kContactCellPersonDialogType), org);
    parts_.setBadgeVisible(card.registered == 0);
    // The whole path is kept here and only the label gets a cut copy, so a wider cell can show
    // more of it again.
    fullPath_ = QString::fromStdString(card.branchPath);
    parts_.setName(tq::pickerCard::shownName(card.name),
                   tq::pickerCard::isOutsideOrganisation(card.userUniId, organisationDomain(org)));
    // With `false` an unknown type clears the check, so a reused row does not keep the one of its
    // previous content.
    setCheckImage(selectType, false);
    layoutParts();
}

void TqGroupCreateContactCellView::loadContact(const TqModelGroupMember& member, int selectType,
                                               const std::shared_ptr<LocalOrganization>& org) {
    loadContact(TqPickerCard::of(member), selectType, org);
}

void TqGroupCreateContactCellView::loadGroup(const TqModelGroup& group, std::int32_t selectType,
                                             const std::shared_ptr<LocalOrganization>& org) {
    ensureSetUp();
    parts_.setAvatar(group.photoResId.value_or(""),
                     TqUIUtils::defaultImageByDialogType(group.getDialogType()), org);
    parts_.setBadgeVisible(false);
    // Also drops the path of a person shown here before, which gives the group a single centred
    // line.
    fullPath_.clear();
    parts_.setName(tq::pickerCard::shownName(group.name.value_or("")), false);
    setCheckImage(selectType, false);
    layoutParts();
}

void TqGroupCreateContactCellView::updateSelectType(std::int32_t selectType) {
    ensureSetUp();
    // With `true` an unknown type leaves the present check as it is.
    setCheckImage(selectType, true);
    layoutParts();
}

void TqGroupCreateContactCellView::setCheckImage(std::int32_t selectType, bool leaveOnUnknown) {
    const std::optional<QImage> image = tq::pickerRow::checkImage(selectType);
    if (!image && leaveOnUnknown) {
        return;
    }
    // No image becomes a null one and hides the view, which in turn gives its space to the text in
    // layoutParts().
    imgCheck_->setImage(image.value_or(QImage()));
    imgCheck_->setVisible(!imgCheck_->image().isNull());
}

void TqGroupCreateContactCellView::resizeEvent(QResizeEvent* event) {
    TqMemberCellView::resizeEvent(event);
    layoutParts();
}

void TqGroupCreateContactCellView::layoutParts() {
    if (imgCheck_ == nullptr) {
        return;  // not set up yet: laid out once it is
    }
    const int checkLeft = width() - kContactCellInset - kCheckSize;
    imgCheck_->setGeometry(checkLeft, (height() - kCheckSize) / 2, kCheckSize, kCheckSize);
    const int textLeft = kContactCellInset + kAvatarSize + kContactCellTextGap;
    // isVisibleTo() rather than isVisible(), which is false for every child while the cell itself
    // is not shown; the text would then be laid out under the check. A visible check costs the
    // text kCheckSize + 8 pixels.
    const int textRight =
        imgCheck_->isVisibleTo(this) ? checkLeft - 8 : width() - kContactCellInset;
    // A cell narrower than its fixed parts would give a negative width; the text gets 0 instead.
    const int textWidth = std::max(0, textRight - textLeft);
    const bool twoLines = !fullPath_.isEmpty();
    lblPosition_->setVisible(twoLines);
    // In a cell 60 high with a path, the name starts at 30 - 20 + 1 = 11 and ends at 31, and the
    // path starts at 32. Without a path the name starts at (60 - 20) / 2 = 20.
    const int nameTop = twoLines ? height() / 2 - kContactCellNameHeight + 1
                                 : (height() - kContactCellNameHeight) / 2;
    parts_.layout(QRect(kContactCellInset, (height() - kAvatarSize) / 2, kAvatarSize, kAvatarSize),
                  QRect(textLeft, nameTop, textWidth, kContactCellNameHeight));
    lblPosition_->setGeometry(textLeft, height() / 2 + 2, textWidth, kContactCellPathHeight);
    // The department path is cut at the end like the name.
    lblPosition_->setText(
        lblPosition_->fontMetrics().elidedText(fullPath_, Qt::ElideRight, textWidth));
}

#include "moc_TqGroupCreateContactCellView.cpp"
