#pragma once

#include <array>
#include <cstdint>

#include "UI/NSUIControl/TqViewController.h"

class TqKitButton;
class TqKitControl;

// Whoever carries out the multi-select actions: told the code of the
// button pressed (1 forward one by one, 2 forward merged, 3 favourites,
// 4 delete, 5 leave multi-select).
class TqMsgSelectToolsViewControllerDelegate {
public:
    virtual ~TqMsgSelectToolsViewControllerDelegate() = default;
    virtual void selectToolsButtonClicked(std::uint32_t code) = 0;
};

// The tool bar that takes the place of the input while messages are
// ticked: five buttons in a row on a light grey ground. It only reports
// which button was pressed. GUI thread.
class TqMsgSelectToolsViewController : public TqViewController {
    Q_OBJECT

public:
    static constexpr int kHeight = 160;
    static constexpr int kButtonSize = 50;
    static constexpr int kButtonGap = 40;

    TqMsgSelectToolsViewController();
    ~TqMsgSelectToolsViewController() override;

    // Not owned; the owner clears it before it goes.
    void setDelegate(TqMsgSelectToolsViewControllerDelegate* delegate) { delegate_ = delegate; }
    TqMsgSelectToolsViewControllerDelegate* delegate() const { return delegate_; }

    TqKitButton* btnPieceFoward() const { return buttons_[0]; }
    TqKitButton* btnMergeFoward() const { return buttons_[1]; }
    TqKitButton* btnFavorite() const { return buttons_[2]; }
    TqKitButton* btnDelete() const { return buttons_[3]; }
    TqKitButton* btnQuite() const { return buttons_[4]; }

    // The code of `sender` (0 for any other control), told to the delegate.
    void onButtonClicked(TqKitControl* sender);

protected:
    void viewDidLoad() override;
    void viewDidLayout() override;

private:
    TqMsgSelectToolsViewControllerDelegate* delegate_ = nullptr;
    std::array<TqKitButton*, 5> buttons_{};
};
