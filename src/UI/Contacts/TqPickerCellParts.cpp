/*
 * Builds and fills the avatar, badge, name and flag that picker cells have in common, and prepares
 * the row views behind them. A cell calls build once, then sets the contents for each row and
 * gives the frames through layout. Name and flag depend on both the text and the field's size, so
 * setName and layout each store their part and end in placeName, which works from the stored
 * values; the two can therefore come in either order.
 */
#include "UI/Contacts/TqPickerCellParts.h"

#include <QtGui/QPainter>
#include <QtWidgets/QLabel>

#include <algorithm>

#include "Controls/TqKit.h"
#include "Controls/TqKitLabelView.h"
#include "UI/Contacts/TqContactsStyle.h"
#include "UI/Contacts/TqPickerCard.h"
#include "UI/Contacts/TqPickerRowState.h"
#include "UI/NSUIControl/TqButtonResImage.h"
#include "UI/NSUIControl/TqImages.h"
#include "UI/NSUIControl/TqTableView.h"
#include "UI/NSUIControl/TqUIUtils.h"

TqPickerImageView::TqPickerImageView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TqPickerImageView::setImage(const QImage& image) {
    // Copies of one QImage share a cache key, so setting the same picture again causes no repaint.
    if (image.cacheKey() == image_.cacheKey() && image.isNull() == image_.isNull()) {
        return;
    }
    image_ = image;
    update();
}

void TqPickerImageView::paintEvent(QPaintEvent* /*event*/) {
    if (image_.isNull()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(rect()), image_);
}

// Must run before the other setters and layout, which use the pointers unchecked; only setName
// tolerates an unbuilt cell, through the check in placeName.
void TqPickerCellParts::build(QWidget* cell, int avatarSize, qreal nameFontSize,
                              TqResImageSource* images) {
    avatar_ = new TqButtonResImage(cell);
    avatar_->setObjectName(QStringLiteral("btnHeader"));
    if (images != nullptr) {
        avatar_->setImageSource(images);
    }
    avatar_->setMouseEventForward(true);
    avatar_->enableCornerRadius(2);
    avatar_->resize(avatarSize, avatarSize);
    badge_ = new TqKitLabelView(avatar_);
    badge_->setObjectName(QStringLiteral("lblRegistered"));
    badge_->setText(tq::uiText("未注册"));
    badge_->setDefaultRegisteredProperty(avatarSize);
    // The badge lies on the avatar, so without this it would catch presses meant for the avatar,
    // which forwards them.
    badge_->setAttribute(Qt::WA_TransparentForMouseEvents);
    badge_->hide();
    name_ = tq::contacts::plainLabel(cell, nameFontSize, tq::contacts::kDarkGrey);
    name_->setObjectName(QStringLiteral("lblName"));
    flag_ = new TqPickerImageView(cell);
    flag_->setObjectName(QStringLiteral("outFlagView"));
    flag_->setImage(tq::images::imgOrgOuterContactFlag());
    flag_->hide();
}

void TqPickerCellParts::setAvatar(const std::string& photoResId, const QImage& defaultImage,
                                  const std::shared_ptr<LocalOrganization>& org) {
    avatar_->setResourceId(photoResId, "_96", defaultImage, org);
}

void TqPickerCellParts::setAvatarImage(const QImage& image) {
    // Forgets the resource the avatar showed, so that a later person's
    // picture is asked for even when it is the same one.
    avatar_->setResourceId({}, {}, image, nullptr);
}

void TqPickerCellParts::setName(const QString& shownName, bool flagged) {
    // Kept uncut, because the label holds only the shortened text and a wider field must be able
    // to show more of the name again.
    fullName_ = shownName;
    flagged_ = flagged;
    placeName();
}

void TqPickerCellParts::setBadgeVisible(bool visible) { badge_->setVisible(visible); }

void TqPickerCellParts::layout(const QRect& avatarFrame, const QRect& nameField) {
    avatar_->setGeometry(avatarFrame);
    nameField_ = nameField;
    name_->setGeometry(nameField);
    placeName();
}

void TqPickerCellParts::placeName() {
    if (name_ == nullptr) {
        return;
    }
    // Before the first layout the field is an empty rectangle with width 0, so the name has no
    // room until layout runs this again.
    qreal room = nameField_.width();
    if (flagged_) {
        const qreal cap = tq::pickerCard::flagTextWidthCap(nameField_.width());
        const qreal textWidth =
            std::max<qreal>(0, TqUIUtils::getTextFieldContentWidth(fullName_, cap, name_->font()));
        flag_->setGeometry(tq::pickerCard::outFlagRect(nameField_, textWidth));
        // The name is cut where the flag begins.
        room = std::max<qreal>(0, cap);
    }
    // Set both ways, since a cell filled again for an unflagged person must lose the flag.
    flag_->setVisible(flagged_);
    name_->setText(
        name_->fontMetrics().elidedText(fullName_, Qt::ElideRight, static_cast<int>(room)));
}

namespace tq::pickerCell {

TqTableRowView* rowView(TqTableView& table, std::int32_t state) {
    auto* row =
        table.makeRowView<TqTableRowView>(QString::fromLatin1(tq::pickerRow::kRowViewIdentifier));
    // A fixed row shows no selection.
    row->setSelectedBackgroundColor(tq::pickerRow::usesPlainRowView(state)
                                        ? QColor(Qt::transparent)
                                        : tq::pickerRow::selectedBackgroundColor());
    row->update();
    return row;
}

}  // namespace tq::pickerCell

#include "moc_TqPickerCellParts.cpp"
