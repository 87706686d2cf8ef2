/*
 * Draws a group member as a round avatar with the name above the department. The subviews are made
 * in setUp(), which loadContact() makes sure has run before it writes to them, while resizeEvent()
 * places them and tolerates being called earlier. Rows are recycled, so loadContact() sets every
 * visible part on each call, even when the member lacks a value.
 */
#include "UI/Conversation/TqMemberCellView.h"

#include <QtWidgets/QLabel>

#include <algorithm>

#include "Controls/TqKit.h"
#include "TqProtocol/Group/TqModelGroupMember.h"
#include "UI/NSUIControl/TqButtonResImage.h"
#include "UI/NSUIControl/TqUIUtils.h"

namespace {

constexpr int kMemberAvatarLeft = 16;
constexpr int kMemberAvatarSide = 36;
constexpr int kMemberTextLeft = kMemberAvatarLeft + kMemberAvatarSide + 12;

// name() yields "#rrggbb", so QColor(17, 17, 17) becomes "color: #111111;" and any transparency is
// dropped.
void colourLabel(QLabel* label, const QColor& color) {
    // A style sheet rather than the palette: in the window's table the label
    // drew with the inherited text colour whatever its palette said.
    label->setStyleSheet(QStringLiteral("color: %1;").arg(color.name()));
}

}  // namespace

TqMemberRowCell::TqMemberRowCell(TqResImageSource* images) : images_(images) {}

void TqMemberRowCell::setUp() {
    header_ = new TqButtonResImage(this);
    header_->setObjectName(QStringLiteral("memberAvatar"));
    if (images_ != nullptr) {
        header_->setImageSource(images_);
    }
    // Half the side, 18 of 36, turns the square into a circle.
    header_->enableCornerRadius(kMemberAvatarSide / 2.0);
    header_->setCursor(Qt::PointingHandCursor);
    name_ = new QLabel(this);
    name_->setTextFormat(Qt::PlainText);
    name_->setFont(tq::kitFont(14));
    colourLabel(name_, QColor(17, 17, 17));
    department_ = new QLabel(this);
    department_->setTextFormat(Qt::PlainText);
    department_->setFont(tq::kitFont(12));
    colourLabel(department_, QColor(153, 153, 153));
}

void TqMemberRowCell::resizeEvent(QResizeEvent* event) {
    TqMemberCellView::resizeEvent(event);
    if (header_ == nullptr) {
        return;  // not set up yet: placed once it is
    }
    // A row 300 wide leaves 300 - 64 - 16 = 220 for the texts.
    const int textWidth = std::max(0, width() - kMemberTextLeft - 16);
    header_->setGeometry(kMemberAvatarLeft, (height() - kMemberAvatarSide) / 2, kMemberAvatarSide,
                         kMemberAvatarSide);
    // Both lines are placed from the middle: in a row 60 high the name takes 10 to 30 and the
    // department 32 to 50.
    name_->setGeometry(kMemberTextLeft, height() / 2 - 20, textWidth, 20);
    department_->setGeometry(kMemberTextLeft, height() / 2 + 2, textWidth, 18);
}

void TqMemberRowCell::loadContact(const TqModelGroupMember& member, int /*selectType*/,
                                  const std::shared_ptr<LocalOrganization>& org) {
    // Select type 2 has no tick box, and this row has none at all.
    ensureSetUp();
    const std::string name = member.name.value_or("");
    name_->setText(name.empty() ? QStringLiteral("...") : QString::fromStdString(name));
    const QString department = QString::fromStdString(member.department().value_or(""));
    department_->setText(department);
    // The label does not shorten a long path, so the tool tip is where it can be read in full.
    department_->setToolTip(tq::plainToolTip(department));
    header_->setResourceId(member.photoResId.value_or(""), "_96",
                           TqUIUtils::defaultImageByDialogType(2), org);
}
