#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

#include <cstdint>
#include <memory>

#include "Platform/TqClock.h"
#include "UI/NSUIControl/TqWindowController.h"

class TqContactsServices;
class TqResizableWindow;

// The window that invites a person by mobile number to become a personal
// contact, with the person's name and a message. One for the application
// (instance()); every viewAddNewContact empties it and brings it forward
// for the organisation the opener set.
//
// - The mobile number takes digits only (TqNumberFormatter) and is cut to
//   11 after each change; the name and the message are cut to 50 UTF-16
//   units. Send is enabled with 11 digits and a name, and disabled from its
//   click until the answer, so that one invitation goes once.
// - The answer shows as a toast 48 below the top; for a sent invitation, or
//   a person who is a contact or invited already (0, 1101, 1103, 1104), the
//   window closes 0.3 s later (on the clock seam). An answer to an earlier
//   opening is dropped.
//
// Layout (points): 360 x 300, the title bar 48 high with its close button
// 14 from the left and the title centred in it; the three fields 300 x 32
// from (30, 68), 48 apart; the send button 300 x 34 at (30, 232).
class TqAddNewContactWindowController : public TqWindowController {
    Q_OBJECT

public:
    static constexpr int kWidth = 360;
    static constexpr int kHeight = 300;
    static constexpr int kTitleBarHeight = 48;
    static constexpr int kButtonsLeftMargin = 14;
    static constexpr int kToastTop = 48;
    static constexpr std::chrono::milliseconds kCloseDelay{300};

    static TqAddNewContactWindowController& instance();
    // `services`: none takes the standard ones.
    explicit TqAddNewContactWindowController(
        std::shared_ptr<TqContactsServices> services = nullptr);
    ~TqAddNewContactWindowController() override;

    // Empties the fields and the toasts, focuses the mobile number and shows
    // the window in front.
    void viewAddNewContact();
    // Removes every toast of the window.
    void clearToastView();
    // Applies the limits to the fields and the send button's state.
    void controlTextDidChange();
    void btnAddContactClicked();

    TqResizableWindow* resizableWindow() const;
    QLineEdit* lblPhone() const { return lblPhone_; }
    QLineEdit* lblName() const { return lblName_; }
    QLineEdit* lblDescribe() const { return lblDescribe_; }
    QPushButton* btnAddContact() const { return btnAddContact_; }
    QLabel* lblTitle() const { return lblTitle_; }
    bool isCloseScheduled() const { return pendingClose_.isScheduled(); }

private:
    std::shared_ptr<TqContactsServices> services_;
    QPointer<QLabel> lblTitle_;
    QPointer<QLineEdit> lblPhone_;
    QPointer<QLineEdit> lblName_;
    QPointer<QLineEdit> lblDescribe_;
    QPointer<QPushButton> btnAddContact_;
    // Counts the openings: an answer belongs to the one it was sent from.
    std::uint64_t opening_ = 0;
    bool sending_ = false;
    TqTimerHandle pendingClose_;
};
