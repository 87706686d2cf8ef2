/*
 * Builds one small window with three text fields and a send button, and carries an invitation from
 * typing to answer. Each change of a field runs through controlTextDidChange, which cuts the texts
 * and decides whether sending is possible; btnAddContactClicked checks the same rule again and
 * hands the texts to the services object. The answer comes back through a callback that shows a
 * toast and may schedule the closing. Three members tie these steps together: opening_ tells a
 * late answer from a current one, sending_ blocks a second invitation, and pendingClose_ lets a
 * new opening cancel the old closing.
 */
#include "UI/Contacts/TqAddNewContactWindowController.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

#include <string>

#include "Controls/TqKit.h"
#include "Controls/TqKitButton.h"
#include "Platform/TqExecutor.h"
#include "UI/Contacts/TqContactsServices.h"
#include "UI/Contacts/TqContactsStyle.h"
#include "UI/Contacts/TqGroupWindowPlacement.h"
#include "UI/Contacts/TqNewContactRules.h"
#include "UI/NSUIControl/TqNumberFormatter.h"
#include "UI/NSUIControl/TqResizableWindow.h"
#include "UI/NSUIControl/TqToastGeneralView.h"
#include "UI/NSUIControl/TqUIUtils.h"
#include "UI/Platform/TqApplicationObjects.h"
#include "UI/Platform/TqQtMainThread.h"

namespace {

// The fields start at 68, 116 and 164, so the last one ends at 196, and the button covers 232 to
// 266 of the window's 300. With 30 on the left and a width of 300, the right margin is 30 as well.
constexpr int kAddFieldLeft = 30;
constexpr int kAddFieldTop = 68;
constexpr int kAddFieldWidth = 300;
constexpr int kAddFieldHeight = 32;
constexpr int kAddFieldStep = 48;
constexpr int kAddSendTop = 232;
constexpr int kAddSendHeight = 34;

QLineEdit* addContactField(QWidget* parent, const char* placeholder, const char* name) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(QString::fromLatin1(name));
    field->setFont(tq::kitFont(13));
    field->setPlaceholderText(tq::uiText(placeholder));
    field->setStyleSheet(
        QStringLiteral("QLineEdit { border: 1px solid rgb(220, 220, 226); border-radius: 3px;"
                       " padding: 0 8px; background: white; color: rgb(17, 17, 17); }"
                       "QLineEdit:focus { border-color: rgb(30, 136, 236); }"));
    return field;
}

}  // namespace

TqAddNewContactWindowController& TqAddNewContactWindowController::instance() {
    return tq::applicationObject<TqAddNewContactWindowController>(
        [] { return std::make_unique<TqAddNewContactWindowController>(); });
}

TqAddNewContactWindowController::TqAddNewContactWindowController(
    std::shared_ptr<TqContactsServices> services)
    : services_(services ? std::move(services) : TqContactsServices::standard()) {
    // resizableWindow() casts window() without a check, so the window set here must stay a
    // TqResizableWindow.
    auto* window = new TqResizableWindow;
    setWindow(window);
    window->setObjectName(QStringLiteral("AddNewContactWindow"));
    window->setWindowTitle(tq::uiText("添加联系人"));
    // Closing only hides it: the one window lives as long as the process.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->setFixedSize(kWidth, kHeight);
    TqUIUtils::fillBackground(window, Qt::white);
    TqUIUtils::setFullSizeContentViewWindow(window);
    window->setTitleBarHeight(kTitleBarHeight);
    window->setTrafficLightButtonsLeftMargin(kButtonsLeftMargin);
    window->miniaturizeButton()->hide();
    window->zoomButton()->hide();

    lblTitle_ = tq::contacts::plainLabel(window, 14, tq::contacts::kDarkGrey);
    lblTitle_->setObjectName(QStringLiteral("lblAddContactTitle"));
    lblTitle_->setAlignment(Qt::AlignCenter);
    lblTitle_->setText(tq::uiText("添加联系人"));
    lblTitle_->setGeometry(0, 0, kWidth, kTitleBarHeight);
    // The label spans the whole width of the title bar, so it goes to the bottom of the stacking
    // order and does not cover what else stands there, such as the close button.
    lblTitle_->lower();

    lblPhone_ = addContactField(window, "手机号", "lblPhone");
    lblName_ = addContactField(window, "姓名", "lblName");
    lblDescribe_ = addContactField(window, "验证消息", "lblDescribe");
    // The field's own formatter refuses what is not digits.
    lblPhone_->setValidator(new TqNumberFormatter(lblPhone_));
    int top = kAddFieldTop;
    for (QLineEdit* field : {lblPhone_.data(), lblName_.data(), lblDescribe_.data()}) {
        field->setGeometry(kAddFieldLeft, top, kAddFieldWidth, kAddFieldHeight);
        top += kAddFieldStep;
        // textChanged also fires for setText() and clear(), not just for typing, so the limits and
        // the button follow changes made by the code too.
        connect(field, &QLineEdit::textChanged, this, [this] { controlTextDidChange(); });
    }

    btnAddContact_ = new QPushButton(tq::uiText("发送"), window);
    btnAddContact_->setObjectName(QStringLiteral("btnAddContact"));
    btnAddContact_->setFont(tq::kitFont(14));
    btnAddContact_->setAutoDefault(false);
    btnAddContact_->setStyleSheet(
        QStringLiteral("QPushButton { color: white; background: rgb(30, 136, 236); border: none;"
                       " border-radius: 3px; }"
                       "QPushButton:pressed { background: rgb(24, 112, 196); }"
                       "QPushButton:disabled { background: rgb(160, 196, 236); }"));
    btnAddContact_->setGeometry(kAddFieldLeft, kAddSendTop, kAddFieldWidth, kAddSendHeight);
    btnAddContact_->setEnabled(false);
    connect(btnAddContact_, &QPushButton::clicked, this, [this] { btnAddContactClicked(); });
}

TqAddNewContactWindowController::~TqAddNewContactWindowController() = default;

TqResizableWindow* TqAddNewContactWindowController::resizableWindow() const {
    return static_cast<TqResizableWindow*>(window());
}

// Raising opening_ first makes every answer still on its way stale; the invitation itself is not
// withdrawn. sending_ must fall back here, because a stale answer returns without resetting it and
// the button would stay disabled.
void TqAddNewContactWindowController::viewAddNewContact() {
    ++opening_;
    sending_ = false;
    // A close still due from the last opening would close this one.
    pendingClose_.cancel();
    clearToastView();
    for (QLineEdit* field : {lblPhone_.data(), lblName_.data(), lblDescribe_.data()}) {
        field->clear();
    }
    // Clearing a field that is already empty emits no textChanged, so the button is set here and
    // not left to the handler.
    btnAddContact_->setEnabled(false);
    // Centred at every opening, wherever the last one was left.
    const QRect screen = windowScreenRect();
    if (!screen.isEmpty()) {
        // move() places the frame's corner, so the frame's rectangle is centred and not the
        // content's. A 360 x 300 frame on a 1440 x 900 screen at the origin lands at (540, 300).
        QRect frame = window()->frameGeometry();
        frame.moveCenter(screen.center());
        window()->move(frame.topLeft());
    }
    tq::groupwindows::bringToFront(window());
    lblPhone_->setFocus(Qt::OtherFocusReason);
}

void TqAddNewContactWindowController::clearToastView() {
    // findChildren returns a list of its own, so deleting a toast, which takes it out of the
    // window's children, does not disturb the loop. Toasts nested deeper than the window's direct
    // children are not found.
    for (auto* toast : window()->findChildren<TqToastGeneralView*>(Qt::FindDirectChildrenOnly)) {
        delete toast;
    }
}

void TqAddNewContactWindowController::controlTextDidChange() {
    const struct {
        QLineEdit* field;
        int limit;
    } limits[] = {{lblPhone_, tq::contacts::kMobileLength},
                  {lblName_, tq::contacts::kNameLength},
                  {lblDescribe_, tq::contacts::kMessageLength}};
    for (const auto& limit : limits) {
        const QString text = limit.field->text();
        const QString cut = tq::contacts::cutText(text, limit.limit);
        // setText() emits textChanged and so enters this method again; the comparison ends that
        // recursion once the text fits. A name of 53 letters is cut to 50, and the nested call
        // finds nothing more to cut. Leaving a fitting text alone also keeps the cursor in place,
        // since setText() moves it to the end.
        if (cut != text) {
            limit.field->setText(cut);
        }
    }
    // The message does not count here, so an invitation may go without one.
    btnAddContact_->setEnabled(
        !sending_ && tq::contacts::canSendInvitation(lblPhone_->text(), lblName_->text()));
}

void TqAddNewContactWindowController::btnAddContactClicked() {
    // The method is public and can be called without the button, so the button's disabled state
    // alone would not keep the rule.
    if (sending_ || !tq::contacts::canSendInvitation(lblPhone_->text(), lblName_->text())) {
        return;
    }
    // Set before the request, because a service may answer before it returns, as the base
    // TqContactsServices does. Set afterwards, it would overwrite the answer's reset and block
    // sending until the next opening.
    sending_ = true;
    btnAddContact_->setEnabled(false);
    const std::uint64_t opening = opening_;
    services_->inviteContactByMobile(
        svrOrg(), lblPhone_->text().toStdString(), lblName_->text().toStdString(),
        lblDescribe_->text().toStdString(),
        tq::guarded(this, [this, opening](std::int32_t stateCode, std::string stateDesc) {
            // This comes before any change of state, as the new opening may have an invitation of
            // its own under way. If opening 3 sends and the window is opened again as 4, the
            // answer carrying 3 changes nothing.
            if (opening != opening_) {
                return;  // the window was opened anew meanwhile
            }
            // controlTextDidChange reads sending_, so the reset has to come first for the button
            // to be enabled again. The fields keep their texts, so a failed invitation can be sent
            // once more.
            sending_ = false;
            controlTextDidChange();
            TqToastGeneralView::showToast(TqToastGeneralView::kNormal,
                                          tq::contacts::invitationToastText(stateCode, stateDesc),
                                          window(), kToastTop);
            if (tq::contacts::invitationAnswerCloses(stateCode)) {
                pendingClose_ = TqClock::shared().scheduleAfter(
                    kCloseDelay, TqMainThread::executor(),
                    tq::guarded(this, [this] { window()->close(); }));
            }
        }));
}

#include "moc_TqAddNewContactWindowController.cpp"
