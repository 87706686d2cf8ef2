/*
 * Fills one row of the chosen list from a picker card, a conversation or an organisation node.
 * Each load first calls ensureSetUp, then hands picture, badge, name and flag to parts_, and last
 * works out the tool tip, which reads the name just set. Placing the parts is separate: it is done
 * once at set-up and again on each resize. Both the layout and the tool tip do nothing until the
 * remove button exists.
 */
#include "UI/Contacts/TqGroupCreateRightMemberCellView.h"

#include <QtGui/QFontMetricsF>
#include <QtWidgets/QLabel>

#include <algorithm>

#include "Business/Organization/LocalOrganization.h"
#include "Controls/TqKit.h"
#include "Controls/TqKitLabelView.h"
#include "TqDB/Conversation/TqModelConversation.h"
#include "TqProtocol/Org/TqModelOrgStruct.h"
#include "UI/NSUIControl/TqImages.h"
#include "UI/NSUIControl/TqStateButton.h"
#include "UI/NSUIControl/TqUIUtils.h"

namespace {

constexpr int kRightCellInset = 12;
constexpr int kRightCellTextGap = 10;
constexpr int kRightCellNameHeight = 20;
constexpr std::int32_t kRightCellPersonDialogType = 2;

// The shortest name that may get a tool tip (tq::pickerCard::wantsNameToolTip).
constexpr qsizetype kRightCellToolTipLength = 16;

// The name a row shows: "..." for none.
QString rightCellShownName(const QString& name) {
    return name.isEmpty() ? QStringLiteral("...") : name;
}

// A null organisation gives an empty domain, so the loads can pass the result on without a test of
// their own.
std::string rightCellDomain(const std::shared_ptr<LocalOrganization>& org) {
    return org ? org->domain() : std::string();
}

}  // namespace

TqGroupCreateRightMemberCellView::TqGroupCreateRightMemberCellView(TqResImageSource* images)
    : images_(images) {}

TqGroupCreateRightMemberCellView::~TqGroupCreateRightMemberCellView() = default;

QAbstractButton* TqGroupCreateRightMemberCellView::imgCheck() const { return imgCheck_; }

// The button is created after the parts are built, so a non-null imgCheck_ tells layoutParts and
// updateNameToolTip that the parts can be used too.
void TqGroupCreateRightMemberCellView::setUp() {
    parts_.build(this, kAvatarSize, 13, images_);
    imgCheck_ = new TqStateButton(this);
    imgCheck_->setObjectName(QStringLiteral("imgCheck"));
    imgCheck_->setImgNormal(tq::images::imgGroupCreateMemberDelete());
    imgCheck_->setImgHighlighted(tq::images::imgGroupCreateMemberDelete());
    imgCheck_->setHover(false);
    imgCheck_->setCursor(Qt::PointingHandCursor);
    // Clicking the button must not take the keyboard focus from the widget that has it.
    imgCheck_->setFocusPolicy(Qt::NoFocus);
    // A resize that came before the button existed was skipped by layoutParts, so the first
    // placement is done here.
    layoutParts();
}

void TqGroupCreateRightMemberCellView::loadRightMember(
    const TqPickerCard& card, const std::shared_ptr<LocalOrganization>& org) {
    ensureSetUp();
    parts_.setAvatar(card.photoResId,
                     TqUIUtils::defaultImageByDialogType(kRightCellPersonDialogType), org);
    // Just the value 0 shows the badge; any other value hides it.
    parts_.setBadgeVisible(card.registered == 0);
    parts_.setName(rightCellShownName(QString::fromStdString(card.name)),
                   tq::pickerCard::isOutsideOrganisation(card.userUniId, rightCellDomain(org)));
    updateNameToolTip();
}

void TqGroupCreateRightMemberCellView::loadRightOrgConversation(
    const TqModelConversation& conversation, const std::shared_ptr<LocalOrganization>& org) {
    ensureSetUp();
    parts_.setAvatar(conversation.photoResId.value_or(""),
                     TqUIUtils::defaultImageByDialogType(conversation.dialogType), org);
    // Set on every load: a cell last used for an unregistered person shows
    // no badge for a conversation.
    parts_.setBadgeVisible(false);
    parts_.setName(rightCellShownName(QString::fromStdString(conversation.name.value_or(""))),
                   tq::pickerCard::showsFlag(conversation, rightCellDomain(org)));
    updateNameToolTip();
}

void TqGroupCreateRightMemberCellView::loadRightOrgStruct(const TqModelOrgStruct& node) {
    ensureSetUp();
    parts_.setAvatarImage(tq::images::imgGroupCreateSelectedOrgstruct());
    parts_.setBadgeVisible(false);
    parts_.setName(rightCellShownName(QString::fromStdString(node.name.value_or(""))), false);
    updateNameToolTip();
}

// Changes the name alone: the flag is read back from parts_ and passed in again. The tool tip
// stays empty until a resize or a load works it out anew.
void TqGroupCreateRightMemberCellView::updateName(const QString& name) {
    ensureSetUp();
    parts_.setName(rightCellShownName(name), parts_.isFlagged());
    parts_.name()->setToolTip(QString());
}

void TqGroupCreateRightMemberCellView::resizeEvent(QResizeEvent* event) {
    TqTableCellView::resizeEvent(event);
    layoutParts();
    // The row's width decides whether the name wants a tool tip, so a resize can add or remove it.
    updateNameToolTip();
}

void TqGroupCreateRightMemberCellView::updateNameToolTip() {
    if (imgCheck_ == nullptr) {
        return;
    }
    const QString& name = parts_.fullName();
    // Only long names can want one: a short one is not measured (each
    // measure shapes the name again).
    const bool wanted =
        name.size() >= kRightCellToolTipLength &&
        tq::pickerCard::wantsNameToolTip(
            name, QFontMetricsF(parts_.name()->font()).horizontalAdvance(name), width());
    parts_.name()->setToolTip(wanted ? tq::plainToolTip(name) : QString());
}

void TqGroupCreateRightMemberCellView::layoutParts() {
    if (imgCheck_ == nullptr) {
        return;
    }
    // In a row 300 wide and 48 high the button starts at 300 - 12 - 16 = 272, the text at 12 + 30
    // + 10 = 52, and the name gets 272 - 8 - 52 = 212. Below a width of 88 that last sum is
    // negative, so it is held at 0.
    const int removeLeft = width() - kRightCellInset - kRemoveSize;
    imgCheck_->setGeometry(removeLeft, (height() - kRemoveSize) / 2, kRemoveSize, kRemoveSize);
    const int textLeft = kRightCellInset + kAvatarSize + kRightCellTextGap;
    parts_.layout(QRect(kRightCellInset, (height() - kAvatarSize) / 2, kAvatarSize, kAvatarSize),
                  QRect(textLeft, (height() - kRightCellNameHeight) / 2,
                        std::max(0, removeLeft - 8 - textLeft), kRightCellNameHeight));
}

#include "moc_TqGroupCreateRightMemberCellView.cpp"
