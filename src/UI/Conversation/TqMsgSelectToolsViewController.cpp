/*
 * Fills a bar with a centred row of image buttons and turns a click into a number for the
 * delegate. A button's index in buttons_ ties everything together: it picks the image, the place
 * from the left and the number reported, so a change of order has to be matched by the delegate.
 */
#include "UI/Conversation/TqMsgSelectToolsViewController.h"

#include "Controls/TqKitButton.h"
#include "UI/NSUIControl/TqImages.h"
#include "UI/NSUIControl/TqUIUtils.h"

TqMsgSelectToolsViewController::TqMsgSelectToolsViewController() = default;

TqMsgSelectToolsViewController::~TqMsgSelectToolsViewController() = default;

void TqMsgSelectToolsViewController::viewDidLoad() {
    QWidget* root = view();
    TqUIUtils::fillBackground(root, QColor(242, 242, 246));

    const std::array<QImage, 5> images{
        tq::images::imgMultiSelectToolForwardNormal(), tq::images::imgMultiSelectToolMergeNormal(),
        tq::images::imgMultiSelectToolFavoriteNormal(),
        tq::images::imgMultiSelectToolDeleteNormal(), tq::images::imgMultiSelectToolQuiteNormal()};
    // The index also reads images, so buttons_ must not have more entries than the five there.
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        auto* button = new TqKitButton(root);
        button->resize(kButtonSize, kButtonSize);
        button->setBackgroundColor(Qt::transparent);
        button->setBackgroundImage(images[i], kTqKitStateNormal);
        button->setOpacityHighlighted(true);
        button->addTarget(this, &TqMsgSelectToolsViewController::onButtonClicked,
                          kTqKitEventLeftClick);
        buttons_[i] = button;
    }
    // New buttons all sit at the root's corner until they are placed.
    viewDidLayout();
}

// The row centred in the bar.
void TqMsgSelectToolsViewController::viewDidLayout() {
    QWidget* root = view();
    const int count = static_cast<int>(buttons_.size());
    // Gaps lie just between buttons: five buttons have four.
    const int width = count * kButtonSize + (count - 1) * kButtonGap;
    int x = (root->width() - width) / 2;
    const int y = (root->height() - kButtonSize) / 2;
    for (TqKitButton* button : buttons_) {
        if (button) {
            button->move(x, y);
        }
        // Advances past an empty slot too, so the other buttons keep their places.
        x += kButtonSize + kButtonGap;
    }
}

// Codes start at 1: forward, the first, reports 1 and the fifth reports 5. A sender that is not in
// the row reports 0.
void TqMsgSelectToolsViewController::onButtonClicked(TqKitControl* sender) {
    std::uint32_t code = 0;
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        if (sender != nullptr && sender == buttons_[i]) {
            code = static_cast<std::uint32_t>(i + 1);
            break;
        }
    }
    if (delegate_) {
        delegate_->selectToolsButtonClicked(code);
    }
}

#include "moc_TqMsgSelectToolsViewController.cpp"
