/*
 * Builds the single browser window by hand and joins its parts: a click on a tool bar button goes
 * through btnBarClicked to the web view controller, the font popover or the forward picker.
 * showBrowserWindow stores the link's source and message, resets the zoom step and starts the
 * load. The result comes back in webViewLoadFinished, which sets the back button and zooms the new
 * page again. The zoom step lives in fontSize_, shared by the popover and the load report. The
 * organization has to be set before a link is shown, because the page asks for it through
 * serverOrg().
 */
#include "UI/WebPage/TqBrowserWindowController.h"

#include <QtGui/QResizeEvent>
#include <QtWidgets/QVBoxLayout>

#include <filesystem>
#include <functional>
#include <utility>

#include "Controls/TqKitButton.h"
#include "Controls/TqKitPopover.h"
#include "Controls/TqKitPopoverWindow.h"
#include "Platform/TqMainBundle.h"
#include "TqProtocol/Util/QrLog.h"
#include "UI/Browser/TqWebViewRules.h"
#include "UI/Chat/Table/TqForwardPicker.h"
#include "UI/NSUIControl/TqBackgroundColorView.h"
#include "UI/NSUIControl/TqImages.h"
#include "UI/NSUIControl/TqResizableWindow.h"
#include "UI/Platform/TqApplicationObjects.h"

namespace {

constexpr int kBrowserWidth = 1000;
constexpr int kBrowserHeight = 720;
constexpr int kBrowserMinWidth = 600;
constexpr int kBrowserMinHeight = 400;
// The tool bar's buttons start right of the window's own buttons.
constexpr int kBrowserToolsX = 90;
// Buttons follow each other at 24 + 14 = 38 points, so the seven stand at x 90, 128, 166, 204,
// 242, 280 and 318.
constexpr int kBrowserToolsGap = 14;
const QColor kBrowserToolsColour(245, 246, 248);
const QColor kBrowserToolsLine(222, 226, 232);

// The window places the tool bar and the page again whenever it is resized.
class TqBrowserWindow final : public TqResizableWindow {
public:
    // Stays empty until windowDidLoad has made all the views it moves; resizeEvent checks for
    // that.
    std::function<void()> resized;

protected:
    void resizeEvent(QResizeEvent* event) override {
        TqResizableWindow::resizeEvent(event);
        if (resized) {
            resized();
        }
    }
};

// A null `disabled` image means the button has no picture of its own for that state.
struct BrowserButtonImages {
    QImage normal;
    QImage hover;
    QImage disabled;
};

// The parent widget owns the button. A pressed button shows the hover picture, so no third picture
// is needed for it.
TqKitButton* browserButton(QWidget* parent, const char* name, const BrowserButtonImages& images) {
    auto* button = new TqKitButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setBackgroundColor(Qt::transparent);
    button->resize(TqBrowserWindowController::kButtonSize, TqBrowserWindowController::kButtonSize);
    button->setBackgroundImage(images.normal, kTqKitStateNormal);
    button->setBackgroundImage(images.hover, kTqKitStateHover);
    button->setBackgroundImage(images.hover, kTqKitStateHighlighted);
    if (!images.disabled.isNull()) {
        button->setBackgroundImage(images.disabled, kTqKitStateDisabled);
    }
    return button;
}

}  // namespace

// The web view controller has to exist before windowDidLoad runs, which takes its view and sets
// its delegate.
TqBrowserWindowController::TqBrowserWindowController(std::shared_ptr<TqWebViewServices> services,
                                                     std::shared_ptr<TqWebServices> webServices,
                                                     QWebEngineProfile* profile)
    : webViewController_(std::make_unique<TqWebViewController>(std::move(services),
                                                               std::move(webServices), profile)) {
    windowDidLoad();
}

// The body runs before the members are destroyed. The popover goes first because it was built on
// the content that fontSet_ owns; left to the QObject base as a child, it would be deleted after
// that content. The delegate is cleared so that the web view controller, destroyed after this
// body, cannot report to a half-destroyed window controller.
TqBrowserWindowController::~TqBrowserWindowController() {
    delete fontSettingPopover_;
    webViewController_->delegte = nullptr;
}

TqBrowserWindowController& TqBrowserWindowController::instance() {
    return tq::applicationObject<TqBrowserWindowController>(
        [] { return std::make_unique<TqBrowserWindowController>(); });
}

void TqBrowserWindowController::installInApp() {
    TqInAppBrowser::install(std::make_shared<TqBrowserInApp>());
}

// The cast holds because windowDidLoad sets a TqBrowserWindow, which derives from
// TqResizableWindow.
TqResizableWindow* TqBrowserWindowController::browserWindow() const {
    return static_cast<TqResizableWindow*>(window());
}

void TqBrowserWindowController::windowDidLoad() {
    using namespace tq::images;
    auto* window = new TqBrowserWindow;
    window->setObjectName(QStringLiteral("browserWindow"));
    window->setTitleBarHeight(kTitleBarHeight);
    window->resize(kBrowserWidth, kBrowserHeight);
    window->setMinimumSize(kBrowserMinWidth, kBrowserMinHeight);
    // The window outlives its closing: the process has one browser.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    setWindow(window);

    viewTools_ = new TqBackgroundColorView(window);
    viewTools_->setObjectName(QStringLiteral("viewTools"));
    viewTools_->setBackgroundColor(kBrowserToolsColour);
    viewTools_->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    viewContent_ = new TqBackgroundColorView(window);
    viewContent_->setObjectName(QStringLiteral("viewContent"));
    viewContent_->setBackgroundColor(Qt::white);
    // A child of the content view, not of the window: it fills the 1-point top margin that the
    // page's layout leaves free below.
    auto* line = new TqBackgroundColorView(viewContent_);
    line->setObjectName(QStringLiteral("toolsLine"));
    line->setBackgroundColor(kBrowserToolsLine);

    btnBack_ =
        browserButton(window, "btnBack",
                      {imgBrowserBackNormal(), imgBrowserBackHover(), imgBrowserBackDisable()});
    btnRefresh_ = browserButton(window, "btnRefresh",
                                {imgBrowserRefreshNomal(), imgBrowserRefreshHover(), {}});
    btnFont_ =
        browserButton(window, "btnFont", {imgBrowserFontNormal(), imgBrowserFontHover(), {}});
    btnLink_ =
        browserButton(window, "btnLink", {imgBrowserLinkNormal(), imgBrowserLinkHover(), {}});
    btnBrowser_ = browserButton(window, "btnBrowser",
                                {imgBrowserBrowserNormal(), imgBrowserBrowserHover(), {}});
    btnFoward_ = browserButton(
        window, "btnFoward",
        {imgBrowserFowardNormal(), imgBrowserFowardHover(), imgBrowserFowardDisable()});
    btnFavorite_ = browserButton(window, "btnFavorite",
                                 {imgBrowserFavoriteNormal(), imgBrowserFavoriteHover(), {}});
    // One handler serves all the buttons and tells them apart by pointer, so a new button needs an
    // entry here, in place() and a branch in btnBarClicked.
    for (TqKitButton* button :
         {btnBack_, btnRefresh_, btnFont_, btnLink_, btnBrowser_, btnFoward_, btnFavorite_}) {
        button->addBlock([this, button](TqKitEventMask) { btnBarClicked(button); },
                         kTqKitEventLeftClick);
    }
    // There is no history yet; webViewLoadFinished enables the button once a load reports that the
    // page can go back.
    btnBack_->setEnabled(false);
    btnFavorite_->hide();

    QWidget* page = webViewController_->view();
    page->setParent(viewContent_);
    auto* layout = new QVBoxLayout(viewContent_);
    layout->setContentsMargins(0, 1, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(page);
    // Set after the view is built and before any load, since loads start only in
    // showBrowserWindow; no report is missed.
    webViewController_->delegte = this;

    // Kept in window->resized after this method returns, so it captures the local pointers by
    // value. The tool bar strip and the buttons are siblings: the buttons are raised and the strip
    // lowered, or it would cover them.
    const auto place = [this, window, line] {
        const int w = window->width();
        viewTools_->setGeometry(0, 0, w, kTitleBarHeight);
        viewContent_->setGeometry(0, kTitleBarHeight, w, window->height() - kTitleBarHeight);
        line->setGeometry(0, 0, w, 1);
        // The hidden favourite button comes last in the row, so it leaves no gap. The y is (42 -
        // 24) / 2 = 9.
        int x = kBrowserToolsX;
        const int y = (kTitleBarHeight - kButtonSize) / 2;
        for (TqKitButton* button :
             {btnBack_, btnRefresh_, btnFont_, btnLink_, btnBrowser_, btnFoward_, btnFavorite_}) {
            button->move(x, y);
            button->raise();
            x += kButtonSize + kBrowserToolsGap;
        }
        viewTools_->lower();
    };
    window->resized = place;
    // Storing the function does not run it; this call gives the views their first places.
    place();
}

// Source and message are stored first because isCanFoward() reads both. The step is reset without
// touching the page: the old document is about to be replaced, and a new one starts unzoomed.
void TqBrowserWindowController::showBrowserWindow(
    const std::string& url, std::int32_t source, const std::optional<TqModelUserMessage>& message) {
    linkSource_ = source;
    orginMessage_ = message;
    btnFoward_->setEnabled(isCanFoward());
    fontSize_ = tq::webview::kDefaultFontStep;
    QWidget* shown = window();
    shown->show();
    shown->raise();
    shown->activateWindow();
    if (!url.empty()) {
        webViewController_->loadUrl(url);
        return;
    }
    // With no address, a start page link opens the bundled page; any other source leaves the path
    // empty, for which loadFileUrl shows about:blank.
    std::string path;
    if (source == tq::webview::kSourceStartPage) {
        path = (TqMainBundle::resourcesDirectory() / "html" / "tuqora.html").string();
    }
    webViewController_->loadFileUrl(path);
}

// Without a message the rule gets no content type and decides by the source alone.
bool TqBrowserWindowController::isCanFoward() const {
    return tq::webview::isCanFoward(
        linkSource_, orginMessage_ ? std::optional(orginMessage_->contentType) : std::nullopt);
}

void TqBrowserWindowController::btnBarClicked(TqKitControl* sender) {
    TqWebViewController& page = *webViewController_;
    if (sender == btnBack_) {
        page.browserButtonClick(TqWebViewController::kButtonBack, std::nullopt);
    } else if (sender == btnRefresh_) {
        page.browserButtonClick(TqWebViewController::kButtonRefresh, std::nullopt);
    } else if (sender == btnFont_) {
        toggleFontPopover();
    } else if (sender == btnLink_) {
        page.browserButtonClick(TqWebViewController::kButtonCopyLink, std::nullopt);
    } else if (sender == btnBrowser_) {
        page.browserButtonClick(TqWebViewController::kButtonSystemBrowser, std::nullopt);
    } else if (sender == btnFoward_) {
        forward();
    }
    // The favourite button (hidden) and anything else do nothing.
}

// A click finds one of three states: a popover on show, which is closed and dropped; one that was
// closed by other means, such as Esc, whose pointer is still set and which is replaced; or none.
// The last two go on to build a new popover.
void TqBrowserWindowController::toggleFontPopover() {
    if (fontSettingPopover_ && fontSettingPopover_->isShown()) {
        fontSettingPopover_->close();
        fontSettingPopover_->deleteLater();
        fontSettingPopover_ = nullptr;
        return;
    }
    if (fontSettingPopover_) {
        fontSettingPopover_->deleteLater();
    }
    // The delegate and the step are set before the popover gets the content, so the slider opens
    // at the step in force.
    auto content = std::make_unique<TqBrowserFontSetViewController>();
    content->delegete = this;
    content->fontSize = fontSize_;
    auto* popover = new TqKitPopover(content.get(), this);
    popover->setBehavior(TqKitPopover::kNever);
    popover->setIsCloseWhenEsc(true);
    // The old content goes with its popover, later.
    if (fontSet_) {
        // Released first, because the assignment below would otherwise delete the old content at
        // once, while the old popover built on it is still waiting for its own queued deletion.
        fontSet_.release()->deleteLater();
    }
    fontSet_ = std::move(content);
    fontSettingPopover_ = popover;
    // Moving the 24-point rectangle down by 2 puts its lower edge at 26, so the popover stands
    // slightly clear of the button.
    popover->showRelativeToRect(QRectF(btnFont_->rect()).translated(0, 2), btnFont_,
                                kTqKitPopoverEdgeBelow);
}

// The step is kept as well as applied, since the zoom is a script run in the current document and
// is lost with it.
void TqBrowserWindowController::fontSizeChange(std::int32_t step) {
    fontSize_ = step;
    webViewController_->browserButtonClick(TqWebViewController::kButtonZoom, step);
}

// Called for failed loads too; the result code is not used. A step other than the default is
// applied again here, which keeps the zoom while the user follows links. At the default step a
// fresh document needs nothing.
void TqBrowserWindowController::webViewLoadFinished(std::int32_t, bool canGoBack) {
    btnBack_->setEnabled(canGoBack);
    if (fontSize_ != tq::webview::kDefaultFontStep) {
        webViewController_->browserButtonClick(TqWebViewController::kButtonZoom, fontSize_);
    }
}

// A link from a chat message forwards a copy of that message. Other sources, or a message source
// without its message, forward a new link message made from the address the page is at now, which
// may differ from the one first opened.
void TqBrowserWindowController::forward() {
    TqModelUserMessage message = TqModelUserMessage::createUserMessageDialogId("", 0);
    if (linkSource_ == tq::webview::kSourceMessage && orginMessage_) {
        message.copyForwardMsg(*orginMessage_);
    } else {
        message.contentType = TqModelUserMessage::kContentLink;
        message.message = tq::webview::forwardText(webViewController_->getRequestUrl());
    }
    tq::forwardPicker::showWindowForwardMessage(std::move(message), svrOrg(), window());
}

// The organization is set before the load starts, as signing and downloads ask for it through the
// delegate. The answer is true whatever becomes of the load.
bool TqBrowserInApp::showBrowserWindow(const std::shared_ptr<LocalOrganization>& org,
                                       const std::string& url, std::int32_t source,
                                       const std::optional<TqModelUserMessage>& message) {
    TqBrowserWindowController& browser = TqBrowserWindowController::instance();
    browser.setSvrOrg(org);
    browser.showBrowserWindow(url, source, message);
    return true;
}

#include "moc_TqBrowserWindowController.cpp"
