/*
 * Keeps a column of buttons and one selected index. Adding an item gives it a fixed slot measured
 * from the bottom, and placeButtons turns the slots into widget positions on each addition and
 * resize. A click is traced from its button back to an index and goes through setSelectedIndex, as
 * does showing the view, so one method updates the buttons and tells the delegate.
 */
#include "UI/NSUIControl/TqTabView.h"

#include <algorithm>

#include "Controls/TqKit.h"
#include "Controls/TqKitButton.h"
#include "Controls/TqKitTypes.h"

namespace {

constexpr qreal kTabSpacing = 64;

}  // namespace

TqTabItem::TqTabItem(const QString& title, const QImage& image, const QImage& selectedImage,
                     QObject* parent)
    : QObject(parent), tabView_(new TqKitButton) {
    tabView_->setGeometry(0, 0, 70, 30);
    tabView_->setImage(image, kTqKitStateNormal);
    tabView_->setImage(selectedImage, kTqKitStateSelected);
    tabView_->setOpacityHighlighted(true);
    tabView_->setToolTip(title);
}

// If the view destroys the button first, as its child widget, the QPointer is null and the delete
// does nothing.
TqTabItem::~TqTabItem() {
    // The button lives in the tab view's widgets; it goes with its item.
    delete tabView_.data();
}

void TqTabItem::setTabItemState(std::int32_t state) {
    const bool selected = state == 1;
    const auto picture =
        tabView_->imageForControlState(selected ? kTqKitStateSelected : kTqKitStateNormal);
    // The picture of the new selection is copied over these states, so pressing or hovering
    // doesn't swap it.
    for (const std::uint32_t shown :
         {std::uint32_t(kTqKitStateHighlighted), std::uint32_t(kTqKitStateHover),
          std::uint32_t(kTqKitStateSelected | kTqKitStateHover)}) {
        tabView_->setImage(picture, shown);
    }
    tabView_->setSelected(selected);
}

TqTabView::TqTabView(QWidget* parent) : QWidget(parent) {}

TqTabView::~TqTabView() = default;

void TqTabView::addTab(TqTabItem* item) {
    if (!item || std::find(tabs_.begin(), tabs_.end(), item) != tabs_.end()) {
        return;
    }
    // An item that already has a parent stays with that owner, and removeTab then won't delete it.
    if (!item->parent()) {
        item->setParent(this);
    }
    tabs_.push_back(item);
    // The size already counts the new item: the first gets 0, the second 64, the third 128.
    slots_.push_back({item, kTabSpacing * qreal(tabs_.size() - 1)});
    TqKitButton* button = item->tabView();
    button->setParent(this);
    button->setNeedsOneClickEvent(true);
    button->addTarget(this, &TqTabView::onTabBtnClicked, kTqKitEventLeftClick);
    // Reparenting hides a widget, so the button has to be shown again.
    button->show();
    placeButtons();
}

TqTabItem* TqTabView::findTabByIdentifier(const QString& identifier) const {
    const auto found = std::find_if(tabs_.begin(), tabs_.end(), [&](const TqTabItem* item) {
        return item->identifier() == identifier;
    });
    return found == tabs_.end() ? nullptr : *found;
}

void TqTabView::removeTab(TqTabItem* item) {
    const auto found = std::find(tabs_.begin(), tabs_.end(), item);
    if (found == tabs_.end()) {
        return;
    }
    tabs_.erase(found);
    std::erase_if(slots_, [item](const Slot& slot) { return slot.item == item; });
    item->tabView()->hide();
    item->tabView()->setParent(nullptr);
    // Deletion waits for the event loop, so callers still running can finish with the item.
    if (item->parent() == this) {
        item->deleteLater();
    }
}

void TqTabView::removeTabAtIndex(std::int32_t index) {
    if (index >= 0 && std::size_t(index) < tabs_.size()) {
        removeTab(tabs_[std::size_t(index)]);
    }
}

void TqTabView::setSelectedIndex(std::int32_t index) {
    if (index < 0 || std::size_t(index) >= tabs_.size()) {
        return;
    }
    const std::int32_t previous = selectedIndex_;
    // Stored before the delegate is told, so a delegate that asks for the index gets the new one.
    selectedIndex_ = index;
    if (index != previous) {
        if (previous >= 0 && std::size_t(previous) < tabs_.size()) {
            tabs_[std::size_t(previous)]->setTabItemState(0);
        }
        tabs_[std::size_t(index)]->setTabItemState(1);
    }
    if (delegate_) {
        delegate_->tabItemDidChanged(tabs_[std::size_t(index)], index);
    }
}

void TqTabView::setVisible(bool visible) {
    QWidget::setVisible(visible);
    if (visible) {
        // With nothing selected the index is -1, which setSelectedIndex ignores, so no report is
        // sent.
        setSelectedIndex(selectedIndex_);
    }
}

void TqTabView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeButtons();
}

void TqTabView::onTabBtnClicked(TqKitControl* sender) {
    const auto found = std::find_if(tabs_.begin(), tabs_.end(), [sender](const TqTabItem* item) {
        return item->tabView() == sender;
    });
    if (found != tabs_.end()) {
        setSelectedIndex(std::int32_t(found - tabs_.begin()));
    }
}

void TqTabView::placeButtons() {
    for (const Slot& slot : slots_) {
        TqKitButton* button = slot.item->tabView();
        // Qt's y grows downwards: in a view 300 high, a button 30 high at yUp 64 gets its top at
        // 206.
        const QRectF up(0, slot.yUp, button->width(), button->height());
        button->setGeometry(tq::flippedRect(up, height()).toRect());
    }
}

#include "moc_TqTabView.cpp"
