/*
 * Shows one action of a caller's menu as a button and lets a press choose another. The menu's
 * signals drive it: triggered leads to setSelectedItem and a value-changed delivery, aboutToHide
 * ends the press. Each change of selection goes through handleStateChange, which refills the four
 * child views and lays them out. The frame methods compute from the selected item and the current
 * state's content, not from the child views, so they can be called at any time.
 */
#include "Controls/TqKitPopUpButton.h"

#include <QtGui/QAction>
#include <QtGui/QIcon>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QMenu>

#include <algorithm>
#include <cmath>

#include "Controls/TqKit.h"
#include "Controls/TqKitAccessibility.h"
#include "Controls/TqTextSize.h"

namespace {

// The room a text cell leaves on each side of its line (TqKitButtonLabel).
constexpr qreal kLabelPadding = 2;
// A menu's items start this far right of its edge, so the menu opens this
// far left of the picture it lines up with.
constexpr qreal kMenuItemIndent = 22;
// Added to the width to fit beyond the parts and their spacing.
constexpr qreal kFitSlack = 4;

// Gives the offset that centres a part, rounded to a whole number with halves away from zero: a
// part of 16 in a length of 25 gives 4.5, so 5. A part larger than the length gives a negative
// offset.
float roundedCentre(qreal length, qreal part) {
    return std::round(static_cast<float>(length) * 0.5f - static_cast<float>(part) * 0.5f);
}

}  // namespace

void TqKitPopUpButtonContent::setArrowImage(const TqKitImage& image) {
    if (image.isSameAs(arrowImage_)) {
        return;
    }
    arrowImage_ = image;
    controlContentChanged();
}

TqTextAttributes TqKitPopUpButtonContent::defaultTitleAttributes() const {
    TqTextAttributes attributes;
    attributes.paragraph = TqParagraphStyle{TqTextAlignment::Left, TqLineBreakMode::TruncatingTail};
    return attributes;
}

TqKitPopUpButton::TqKitPopUpButton(QWidget* parent)
    : TqKitControl(parent),
      label_(new TqKitPopUpButtonLabel(this)),
      imageView_(new TqKitPopUpButtonImageView(this)),
      arrowImageView_(new TqKitPopUpButtonImageView(this)),
      backgroundImageView_(new TqKitPopUpButtonImageView(this)) {
    imageView_->setContentMode(kTqKitContentCenter);
    arrowImageView_->setContentMode(kTqKitContentCenter);
    // Stacked background, picture, title, arrow.
    imageView_->stackUnder(label_);
    backgroundImageView_->lower();
    tq::installKitAccessibility();
}

TqKitPopUpButton::~TqKitPopUpButton() {
    // The menu belongs to the caller and may outlive the button, so its signals are cut before the
    // members they use are destroyed.
    for (const auto& connection : itemConnections_) {
        disconnect(connection);
    }
    disconnect(hidden_);
}

std::unique_ptr<TqKitControlContent> TqKitPopUpButton::makeContent(std::uint32_t state) {
    // setArrowImage and arrowImageForControlState cast a state's content to this type without a
    // check, so this must keep returning it or a subclass of it.
    return std::make_unique<TqKitPopUpButtonContent>(this, state);
}

// --- menu ----------------------------------------------------------------------

void TqKitPopUpButton::setBtrMenu(QMenu* menu) {
    if (menu == menu_) {
        return;
    }
    disconnect(hidden_);
    for (const auto& connection : itemConnections_) {
        disconnect(connection);
    }
    itemConnections_.clear();
    // The old menu stays with the caller, so the check mark this button put on its item is taken
    // off before the item is let go.
    if (selectedItem_ != nullptr) {
        selectedItem_->setChecked(false);
    }
    selectedItem_ = nullptr;
    menu_ = menu;
    if (menu != nullptr) {
        hidden_ = connect(menu, &QMenu::aboutToHide, this, &TqKitPopUpButton::menuClosed);
        forceMenuUpdate();
    }
    // When the new menu has items, setSelectedItem has already refreshed the views. With a null or
    // empty menu nothing has, and the old title and picture would stay.
    if (selectedItem_ == nullptr) {
        handleStateChange();
    }
}

void TqKitPopUpButton::setMenuUpdater(std::function<void(QMenu&)> updater) {
    updater_ = std::move(updater);
    if (menu_ != nullptr) {
        forceMenuUpdate();
    }
}

void TqKitPopUpButton::forceMenuUpdate() {
    // The updater runs before the items are connected, so actions it adds take part too. Without
    // an updater the items are still reconnected.
    if (menu_ != nullptr && updater_) {
        updater_(*menu_);
    }
    reconfigureMenuItems();
}

void TqKitPopUpButton::reconfigureMenuItems() {
    // Starts from no connections, since an item connected twice would deliver value-changed twice
    // for one choice.
    for (const auto& connection : itemConnections_) {
        disconnect(connection);
    }
    itemConnections_.clear();
    if (menu_ == nullptr) {
        return;
    }
    const auto items = menu_->actions();
    for (QAction* item : items) {
        itemConnections_.push_back(connect(item, &QAction::triggered, this,
                                           [this, item] { popUpMenuSelectedItem(item); }));
    }
    // selectedItem_ is a weak pointer: if the updater deleted the selected action it is null here
    // and the first item takes over. A selected action that still exists is kept.
    if (!items.isEmpty() && selectedItem_ == nullptr) {
        setSelectedItem(items.front());
    }
}

void TqKitPopUpButton::setSelectedItem(QAction* item) {
    if (item == selectedItem_) {
        return;
    }
    if (selectedItem_ != nullptr) {
        selectedItem_->setChecked(false);
    }
    if (item != nullptr) {
        // Checkable comes first because an action shows a check mark only when it is checkable.
        item->setCheckable(true);
        item->setChecked(true);
    }
    selectedItem_ = item;
    // Refreshes the views but delivers no value-changed; that is left to popUpMenuSelectedItem, so
    // a selection made by code stays silent.
    handleStateChange();
    setAccessibleName(item != nullptr ? item->text() : QString());
}

void TqKitPopUpButton::selectItemAtIndex(int index) {
    // An index out of range is ignored and the selection stays as it was.
    if (menu_ == nullptr || index < 0 || index >= menu_->actions().size()) {
        return;
    }
    setSelectedItem(menu_->actions().at(index));
}

int TqKitPopUpButton::indexOfSelectedItem() const {
    if (menu_ == nullptr || selectedItem_ == nullptr) {
        return -1;
    }
    // Also -1 when the selected action is not in the menu, which setSelectedItem does not check.
    return static_cast<int>(menu_->actions().indexOf(selectedItem_.data()));
}

void TqKitPopUpButton::popUpMenuSelectedItem(QAction* item) {
    setSelectedItem(item);
    // Delivered even when the chosen item was already selected. After a false result the button is
    // not touched again.
    if (!deliver(kTqKitEventValueChanged)) {
        return;
    }
    // Reads the item once more, so a title or icon changed by a value-changed handler shows.
    handleStateChange();
}

void TqKitPopUpButton::showMenu() {
    if (menu_ == nullptr || !shouldHandleEvents()) {
        return;
    }
    // popup returns at once; the outcome arrives later through the triggered and aboutToHide
    // signals.
    menu_->popup(mapToGlobal(menuAnchor().toPoint()));
}

void TqKitPopUpButton::menuClosed() {
    // The press that opened the menu ends here: its release went to the menu.
    const QPointer<TqKitPopUpButton> self(this);
    mouseUpWithoutEvent();
    if (self != nullptr) {
        mouseExited();
    }
}

void TqKitPopUpButton::mousePressEvent(QMouseEvent* event) {
    TqKitControl::mousePressEvent(event);
    // The base handles the press first, and the menu opens only for a left press that it left
    // accepted.
    if (event->button() == Qt::LeftButton && event->isAccepted()) {
        showMenu();
    }
}

// --- content -------------------------------------------------------------------

void TqKitPopUpButton::setArrowImage(const TqKitImage& image, std::uint32_t state) {
    static_cast<TqKitPopUpButtonContent&>(contentForControlState(state)).setArrowImage(image);
}

TqKitImage TqKitPopUpButton::arrowImageForControlState(std::uint32_t state) const {
    const auto it = content().find(state);
    if (it == content().end()) {
        return {};
    }
    return static_cast<const TqKitPopUpButtonContent&>(*it->second).arrowImage();
}

TqKitImage TqKitPopUpButton::currentArrowImage() const {
    TqKitImage image = arrowImageForControlState(state());
    // A state without its own arrow borrows the normal state's.
    return image.isNull() ? arrowImageForControlState(kTqKitStateNormal) : image;
}

TqKitImage TqKitPopUpButton::selectedImage() const {
    if (selectedItem_ == nullptr || selectedItem_->icon().isNull()) {
        return {};
    }
    const QIcon icon = selectedItem_->icon();
    const auto sizes = icon.availableSizes();
    // Takes the icon's first listed size; an icon that lists none is asked for 16 by 16.
    const QSize size = sizes.isEmpty() ? QSize(16, 16) : sizes.front();
    return icon.pixmap(size).toImage();
}

// Used both for display and by labelTextWidth, so the width is measured with the font that is
// drawn.
TqAttributedString TqKitPopUpButton::labelText() const {
    if (selectedItem_ == nullptr || selectedItem_->text().isEmpty()) {
        return {};
    }
    TqTextAttributes attributes;
    attributes.paragraph = TqParagraphStyle{TqTextAlignment::Left, TqLineBreakMode::TruncatingTail};
    attributes.font = currentTitleFont().value_or(tq::kitFont(13));
    attributes.color = currentTitleColor();
    attributes.shadow = currentTitleShadow();
    return TqAttributedString(selectedItem_->text(), attributes);
}

qreal TqKitPopUpButton::labelTextWidth() const {
    return tq::sizeWithFont(labelText(), QFont(), tq::unlimitedSize()).width();
}

void TqKitPopUpButton::handleStateChange() {
    label_->setAttributedStringValue(labelText());
    arrowImageView_->setImage(currentArrowImage());
    backgroundImageView_->setImage(currentBackgroundImage());
    imageView_->setImage(selectedImage());
    // Comes with every refresh because the sizes of the title, picture and arrow decide the
    // frames.
    layoutSubviews();
}

void TqKitPopUpButton::setTextAlignment(int alignment) {
    if (alignment == textAlignment_) {
        return;
    }
    textAlignment_ = alignment;
    layoutSubviews();
}

// --- geometry (worked out with y up, in single precision) -------------------

QRectF TqKitPopUpButton::imageFrame() const {
    // Without a picture the width is 0 but x is still 6, so a left-aligned title starts at 6 + 0 +
    // 3 = 9.
    const QSizeF size = selectedImage().size();
    const float y = roundedCentre(height(), size.height());
    return tq::flippedRect(QRectF(kEdgeInset, y, size.width(), size.height()), height());
}

QRectF TqKitPopUpButton::arrowFrame() const {
    const QSizeF size = currentArrowImage().size();
    const qreal x = width() - size.width() - kEdgeInset;
    const float y = roundedCentre(height(), size.height());
    return tq::flippedRect(QRectF(x, y, size.width(), size.height()), height());
}

QRectF TqKitPopUpButton::labelFrame() const {
    const QRectF image = imageFrame();
    const QRectF arrow = arrowFrame();
    // Space left for the title. In a button 120 wide with a picture of 16 and an arrow of 8, it is
    // 120 - 22 - 8 - 6 = 84, less 3 for each of the two gaps: 78.
    qreal available = width() - (image.x() + image.width()) - arrow.width() - kEdgeInset;
    if (image.width() != 0) {
        available -= kInterElementSpacing;
    }
    if (arrow.width() != 0) {
        available -= kInterElementSpacing;
    }
    const qreal fitted = labelTextWidth() + 2 * kLabelPadding;
    // A title 50 wide gets 54 with its padding; one too long for the space gets the available
    // width and is truncated at the tail.
    const auto labelWidth = static_cast<float>(std::min(available, fitted));
    qreal x = 0;
    switch (textAlignment_) {
        case 2:
            // Centres on the whole button, not on the gap between picture and arrow: 60 - 27 = 33
            // in the example above. Right alignment gives 106 - 3 - 54 = 49, left 25.
            x = std::floor(width() * 0.5 - labelWidth * 0.5);
            break;
        case 1:
            x = arrow.x() - kInterElementSpacing - labelWidth;
            break;
        default:
            x = image.x() + image.width() + kInterElementSpacing;
            break;
    }
    return {x, 0, labelWidth, static_cast<qreal>(height())};
}

qreal TqKitPopUpButton::widthToFit() const {
    // With a picture of 16, a title of 50 and an arrow of 8 this is 16 + 50 + 8 + 12 + 6 + 4 = 96.
    // labelFrame then has exactly 54 available, so the slack covers the label's padding and must
    // grow with it.
    return selectedImage().size().width() + std::ceil(labelTextWidth()) +
           currentArrowImage().size().width() + 2 * kEdgeInset + 2 * kInterElementSpacing +
           kFitSlack;
}

void TqKitPopUpButton::sizeToFit() {
    resize(static_cast<int>(std::ceil(widthToFit())), height());
    // Called directly because resize sends no immediate resize event when the size is unchanged or
    // the button is hidden.
    layoutSubviews();
}

QPointF TqKitPopUpButton::menuAnchor() const {
    const QRectF image = imageFrame();
    // A picture at x = 6 gives -16, so the menu's left edge lies outside the button while its
    // items line up with the picture. Without a picture the title's x is used with no indent.
    const qreal x = image.width() != 0 ? image.x() - kMenuItemIndent : labelFrame().x();
    // The bottom edge (y = 0 with y up): the menu opens below the button.
    return {x, static_cast<qreal>(height())};
}

void TqKitPopUpButton::layoutSubviews() {
    imageView_->setGeometry(imageFrame().toRect());
    // Rounds outwards, unlike the pictures' toRect, so a fractional width such as 54.3 does not
    // cut the title short.
    label_->setGeometry(labelFrame().toAlignedRect());
    arrowImageView_->setGeometry(arrowFrame().toRect());
    backgroundImageView_->setGeometry(rect());
}

void TqKitPopUpButton::resizeEvent(QResizeEvent* event) {
    TqKitControl::resizeEvent(event);
    layoutSubviews();
}

#include "moc_TqKitPopUpButton.cpp"
