/*
 * Builds the settings window by hand, a fixed-height toolbar above a content area, and swaps the
 * views of four page controllers in that area. A toolbar click is matched to a page by its label,
 * the page's view replaces the shown one, and the window is then resized by the difference between
 * the two sizes. The page on show is remembered in one pointer, which decides what to hide at the
 * next switch. The window has to be filled before it is placed, because its position depends on
 * its final height.
 */
#include "UI/Settings/TqSettingsWindowController.h"

#include <QtGui/QAction>
#include <QtGui/QActionGroup>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QWidget>

#include <iterator>

#include "Controls/TqKit.h"
#include "UI/NSUIControl/TqImages.h"
#include "UI/Platform/TqApplicationObjects.h"
#include "UI/Settings/TqSettingsHotkeyViewController.h"
#include "UI/Settings/TqSettingsPages.h"
#include "UI/Settings/TqSettingsServices.h"

namespace {

// Used both as the top of the content area and as the part of the window's height that does not
// belong to the page, so the first layout and later resizes agree.
constexpr int kToolbarHeight = 56;

// The image is held as a function, not as a picture, so the static table below loads no image
// before the application object exists.
struct PageItem {
    const char* label;
    const char* identifier;
    const QImage& (*image)();
};

// The order is tied to the pages array in toolbarItemSwitch, and the first entry must stay the
// account page, because windowDidLoad checks the first action and shows that page.
const PageItem kPageItems[] = {
    {"账户", "account", &tq::images::imgSettingsToolbarAccount},
    {"通用", "general", &tq::images::imgSettingsToolbarGeneral},
    {"快捷键", "hotkey", &tq::images::imgSettingsToolbarHotkey},
    {"通知", "notice", &tq::images::imgSettingsToolbarNotice},
};

}  // namespace

TqSettingsWindowController& TqSettingsWindowController::instance() {
    return tq::applicationObject<TqSettingsWindowController>([] {
        return std::unique_ptr<TqSettingsWindowController>(
            new TqSettingsWindowController(TqSettingsServices::standard()));
    });
}

TqSettingsWindowController::TqSettingsWindowController(std::shared_ptr<TqSettingsServices> services)
    : services_(std::move(services)) {
    // CustomizeWindowHint switches off the default set of title bar hints, so the window gets a
    // title and a close button but no minimise or maximise button.
    auto* window = new QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                            Qt::WindowCloseButtonHint);
    // Closing just hides the window, so its widgets and the chosen page are still there for the
    // next viewMySetting().
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    setWindow(window);
    // Runs after setWindow because it builds into window(), and before the placement below, which
    // reads the size it sets.
    windowDidLoad();

    // 80 right of the main window's left edge, the bottom edge 10 above its
    // bottom edge; at (80, 10) from the screen's bottom left without it.
    const QSize size = window->size();
    QPoint topLeft;
    if (auto frame = services_->mainWindow().mainWindowFrame()) {
        // Qt counts y downwards, so the bottom edge is y plus height. With the main window at
        // (100, 50), 1000 × 700, and a settings window 291 high, the result is (180, 449).
        topLeft = {frame->x() + 80, frame->y() + frame->height() - 10 - size.height()};
    } else {
        const QScreen* screen = QApplication::primaryScreen();
        // Without a screen an area of 1280 × 800 is assumed, so that a position can still be
        // worked out.
        const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
        topLeft = {area.x() + 80, area.y() + area.height() - 10 - size.height()};
    }
    window->move(topLeft);
}

// Defined here, where the page classes are complete; the header merely declares them, and
// unique_ptr cannot delete an incomplete type.
TqSettingsWindowController::~TqSettingsWindowController() = default;

void TqSettingsWindowController::windowDidLoad() {
    QWidget* w = window();
    w->setObjectName(QStringLiteral("SettingsWindow"));
    toolbar_ = new QToolBar(w);
    toolbar_->setMovable(false);
    toolbar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    toolbar_->setIconSize(QSize(24, 24));
    auto* group = new QActionGroup(toolbar_);
    // Checking one action unchecks the one before it, so the switching code never has to clear a
    // mark.
    group->setExclusive(true);
    for (const PageItem& item : kPageItems) {
        QAction* action = toolbar_->addAction(tq::uiText(item.label));
        action->setObjectName(QString::fromLatin1(item.identifier));
        action->setCheckable(true);
        action->setToolTip(action->text());
        action->setIcon(QIcon(QPixmap::fromImage(item.image())));
        group->addAction(action);
        // The signal triggered comes from a user's click and not from setChecked, so marking an
        // action in code does not start another switch.
        connect(action, &QAction::triggered, this, [this, action] { toolbarItemSwitch(action); });
    }
    toolbar_->actions().front()->setChecked(true);

    account_ = std::make_unique<TqSettingsAccountViewController>(services_);
    general_ = std::make_unique<TqSettingsGeneralViewController>(services_);
    hotkey_ = std::make_unique<TqSettingsHotkeyViewController>(services_);
    notice_ = std::make_unique<TqSettingsNoticeViewController>(services_);

    contentView_ = new QWidget(w);
    // Just the account view is put in place here; the other pages' views are asked for when they
    // are first switched to.
    QWidget* page = account_->view();
    const QSize size = page->size();
    toolbar_->setGeometry(0, 0, size.width(), kToolbarHeight);
    contentView_->setGeometry(0, kToolbarHeight, size.width(), size.height());
    page->setParent(contentView_);
    page->move(0, 0);
    // setParent hides a widget, so it has to be shown again after the move into the content area.
    page->show();
    // The user cannot resize the window; it changes size through fitFrameForChildViewController.
    w->setFixedSize(size.width(), kToolbarHeight + size.height());
    w->setWindowTitle(tq::uiText("账户"));
    // A plain pointer into one of the unique_ptr members, so it owns nothing and must never be
    // deleted through.
    current_ = account_.get();
}

// The account page gets the organisation before it is refreshed, on each call, even when another
// page is on show. That page stays the current one.
void TqSettingsWindowController::viewMySetting() {
    account_->setSvrOrg(svrOrg());
    account_->showAccountSettings();
    QWidget* w = window();
    w->show();
    // show() has no effect on a window that is already visible, so raising and activating are what
    // bring it out from behind others.
    w->raise();
    w->activateWindow();
}

void TqSettingsWindowController::toolbarItemSwitch(QAction* item) {
    window()->setWindowTitle(item->text());
    // Parallel to kPageItems: the index of the matching label picks the page.
    TqViewController* pages[] = {account_.get(), general_.get(), hotkey_.get(), notice_.get()};
    TqViewController* next = nullptr;
    for (std::size_t i = 0; i < std::size(kPageItems); ++i) {
        // Both sides are the translated text, since the action was given its label through uiText.
        // If two labels translated alike, the first would win.
        if (item->text() == tq::uiText(kPageItems[i].label)) {
            next = pages[i];
            break;
        }
    }
    if (next != nullptr) {
        if (item->isCheckable()) {
            // A clicked item is checked already; this serves a caller that passes an item
            // directly.
            item->setChecked(true);
        }
        transitionFromOldViewController(current_, next);
    }
}

// The page to hide is taken from current_, not from the first argument, so what a caller passes
// there has no effect.
void TqSettingsWindowController::transitionFromOldViewController(TqViewController* /*oldPage*/,
                                                                 TqViewController* newPage) {
    QWidget* next = newPage->view();
    if (next->parentWidget() != contentView_) {
        next->setParent(contentView_);
    }
    // Top-aligned in the content (y down: at the top).
    next->move(0, 0);
    // Choosing the page already on show must not hide it; its size then gives differences of zero
    // and the window stays as it is.
    if (current_ != nullptr && current_ != newPage) {
        current_->view()->hide();
    }
    next->show();
    fitFrameForChildViewController(newPage);
    current_ = newPage;
}

void TqSettingsWindowController::fitFrameForChildViewController(TqViewController* page) {
    // The content takes the page's size; the window's top edge stays.
    QWidget* w = window();
    const QSize pageSize = page->view()->size();
    // The differences are taken before the content is resized; afterwards they would be zero.
    // Going from a 430 × 235 page to a 430 × 120 one gives dh = -115, and a window 291 high
    // becomes 176.
    const int dw = pageSize.width() - contentView_->width();
    const int dh = pageSize.height() - contentView_->height();
    const QRect frame = w->geometry();
    contentView_->resize(pageSize);
    toolbar_->resize(pageSize.width(), kToolbarHeight);
    // The fixed size is replaced first, because setGeometry is held to the window's minimum and
    // maximum size and would otherwise keep the old one.
    w->setFixedSize(frame.width() + dw, frame.height() + dh);
    w->setGeometry(frame.x(), frame.y(), frame.width() + dw, frame.height() + dh);
}

#include "moc_TqSettingsWindowController.cpp"
