/*
 * Builds the diagnostic window and its log page, whose buttons pass their clicks to the shared
 * TqSettingsServices. The page keeps no switch state of its own: each flip goes to the services
 * and is read back to set the buttons. The window lays out a fixed toolbar strip above the page
 * and takes its size from the page. Before every display, viewMyConfig copies the organisation to
 * the page, because the forced synchronisation uses whatever organisation the page holds at the
 * click.
 */
#include "UI/Settings/TqInnerConfigWindowController.h"

#include <QtGui/QAction>
#include <QtGui/QScreen>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolBar>

#include <algorithm>

#include "Controls/TqKit.h"
#include "UI/NSUIControl/TqImages.h"
#include "UI/Platform/TqApplicationObjects.h"
#include "UI/Settings/TqSettingsServices.h"

namespace {
// The page starts below this strip, so the window is 56 + 235 = 291 high.
constexpr int kConfigToolbarHeight = 56;
}

// --- Log page -----------------------------------------------------------------

TqConfigLogViewController::TqConfigLogViewController(std::shared_ptr<TqSettingsServices> services,
                                                     QObject* parent)
    : TqViewController(parent), services_(std::move(services)) {}

TqConfigLogViewController::~TqConfigLogViewController() = default;

// Builds the buttons from a table, so a new button needs one entry and a QPointer member for the
// loop to fill. The page has a fixed size, so kHeight must grow with the table.
void TqConfigLogViewController::viewDidLoad() {
    QWidget* page = view();
    page->setFixedSize(kWidth, kHeight);
    struct Entry {
        const char* title;
        QPointer<QPushButton>* button;
        void (TqConfigLogViewController::*action)();
        bool checkable;
    };
    const Entry entries[] = {
        {"输出完整协议内容", &btnFullPtclContent_,
         &TqConfigLogViewController::onClickFullPtclContent, true},
        {"日志输出到本地文件", &btnLogOutLocalFile_,
         &TqConfigLogViewController::onClickLogOutLocalFile, true},
        {"立即上传日志", &btnPushLogAtOnce_, &TqConfigLogViewController::onClickPushLogAtOnce,
         false},
        {"强制全量同步数据", &btnForceSyncData_, &TqConfigLogViewController::onClickForceSyncData,
         false},
        {"打开数据目录", &btnOpenDataFold_, &TqConfigLogViewController::onClickOpenDataFold, false},
    };
    // The rows start at 20, 60, 100, 140 and 180; the last ends at 210 of the page's 235.
    int y = 20;
    for (const Entry& entry : entries) {
        auto* button = new QPushButton(tq::uiText(entry.title), page);
        button->setFont(tq::kitFont(13));
        button->setGeometry(115, y, 200, 30);
        button->setCheckable(entry.checkable);
        // Copied out of the entry because the lambda outlives the table, which goes when this
        // method returns.
        const auto action = entry.action;
        connect(button, &QPushButton::clicked, this, [this, action] { (this->*action)(); });
        *entry.button = button;
        y += 40;
    }
    // Needs the two switch buttons, so it must follow the loop.
    showSwitches();
}

// A checkable button flips itself on a click; setting it from the services makes it show the real
// state. setChecked does not emit clicked, so the actions are not run again.
void TqConfigLogViewController::showSwitches() {
    btnFullPtclContent_->setChecked(services_->outPutPtclBody());
    btnLogOutLocalFile_->setChecked(services_->logLocalFile());
}

void TqConfigLogViewController::onClickFullPtclContent() {
    services_->setOutPutPtclBody(!services_->outPutPtclBody());
    showSwitches();
}

// The flag is stored first and the streams are redirected only on the way to on; switching off
// just stores the flag.
void TqConfigLogViewController::onClickLogOutLocalFile() {
    const bool on = !services_->logLocalFile();
    services_->setLogLocalFile(on);
    if (on) {
        services_->redirectLogToLocalFolder();
    }
    showSwitches();
}

void TqConfigLogViewController::onClickPushLogAtOnce() { services_->forceUploadLogs(); }

void TqConfigLogViewController::onClickForceSyncData() { services_->forceFullSync(svrOrg()); }

void TqConfigLogViewController::onClickOpenDataFold() { services_->showDataFolder(); }

// --- Window -------------------------------------------------------------------

TqInnerConfigWindowController& TqInnerConfigWindowController::instance() {
    return tq::applicationObject<TqInnerConfigWindowController>([] {
        return std::unique_ptr<TqInnerConfigWindowController>(
            new TqInnerConfigWindowController(TqSettingsServices::standard()));
    });
}

// The order matters: the page must exist before the toolbar, the content view and the window can
// take their sizes from it.
TqInnerConfigWindowController::TqInnerConfigWindowController(
    std::shared_ptr<TqSettingsServices> services)
    : services_(std::move(services)) {
    auto* window = new QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                            Qt::WindowCloseButtonHint);
    setWindow(window);
    window->setWindowTitle(tq::uiText("日志"));

    toolbar_ = new QToolBar(window);
    toolbar_->setMovable(false);
    toolbar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    toolbar_->setIconSize(QSize(24, 24));
    QAction* logItem = toolbar_->addAction(tq::uiText("日志"));
    // The tag that toolbarItemSwitch looks for; an item with another tag is ignored there.
    logItem->setData(1);
    logItem->setCheckable(true);
    logItem->setChecked(true);
    logItem->setToolTip(logItem->text());
    logItem->setIcon(QIcon(QPixmap::fromImage(tq::images::imgSettingsToolbarAccount())));
    connect(logItem, &QAction::triggered, this, [this, logItem] { toolbarItemSwitch(logItem); });

    log_ = std::make_unique<TqConfigLogViewController>(services_);
    contentView_ = new QWidget(window);
    QWidget* page = log_->view();
    toolbar_->setGeometry(0, 0, page->width(), kConfigToolbarHeight);
    contentView_->setGeometry(0, kConfigToolbarHeight, page->width(), page->height());
    page->setParent(contentView_);
    page->move(0, 0);
    window->setFixedSize(page->width(), kConfigToolbarHeight + page->height());
    current_ = log_.get();
}

TqInnerConfigWindowController::~TqInnerConfigWindowController() = default;

void TqInnerConfigWindowController::viewMyConfig(QWidget* opener) {
    log_->setSvrOrg(svrOrg());
    QWidget* w = window();
    w->setObjectName(QStringLiteral("DiagnosticWindow"));
    // A window already on screen keeps its place; only a hidden one is moved to the opener.
    if (!w->isVisible() && opener != nullptr) {
        QWidget* host = opener->window();
        // A window never shown has no frame yet: it will get the opener's.
        const QSize decoration = host->frameGeometry().size() - host->geometry().size();
        // With an opener framed 800x628 around 800x600, the decoration is 0x28, so a 430x291
        // window without a frame is centred as 430x319.
        const QSize framed = w->frameGeometry().size();
        QRect frame(w->pos(), framed != w->size() ? framed : w->size() + decoration);
        frame.moveCenter(host->frameGeometry().center());
        if (const QScreen* screen = host->screen()) {
            const QRect area = screen->availableGeometry();
            // On an area from 0 to 1919 a 430 wide frame may start at 1490 at most, since right()
            // is the last pixel inside. The max keeps the upper bound from falling below the lower
            // one when the frame is larger than the screen, which std::clamp does not allow.
            frame.moveLeft(std::clamp(frame.left(), area.left(),
                                      std::max(area.left(), area.right() + 1 - frame.width())));
            frame.moveTop(std::clamp(frame.top(), area.top(),
                                     std::max(area.top(), area.bottom() + 1 - frame.height())));
        }
        w->move(frame.topLeft());
    }
    w->show();
    // show() changes nothing for a window already visible, so raising and activating bring it
    // forward.
    w->raise();
    w->activateWindow();
}

// An action without data reads as 0 and is ignored as well.
void TqInnerConfigWindowController::toolbarItemSwitch(QAction* item) {
    if (item->data().toInt() != 1) {
        return;
    }
    QWidget* page = log_->view();
    page->show();
    current_ = log_.get();
}

#include "moc_TqInnerConfigWindowController.cpp"
