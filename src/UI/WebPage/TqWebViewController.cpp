/*
 * Shows one web page with its loading mark, failure notice and downloads. The first call of view()
 * builds the widget, the page and the script bridge; loadUrl and loadFileUrl then start loads. The
 * engine's callbacks drive the state from webviewLoadBegin to webviewLoadFinish, where the
 * delegate hears the result. Some callbacks arrive late or for a load that was replaced:
 * loadNumber_, resigning_ and takenOver_ record which load they belong to. Downloads are taken
 * from the engine and handed to services_.
 */
#include "UI/WebPage/TqWebViewController.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QTimer>
#include <QtGui/QClipboard>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QPalette>
#include <QtWebEngineCore/QWebEngineDownloadRequest>
#include <QtWebEngineCore/QWebEngineHistory>
#include <QtWebEngineCore/QWebEngineProfile>
#include <QtWebEngineCore/QWebEngineScript>
#include <QtWebEngineCore/QWebEngineScriptCollection>
#include <QtWebEngineCore/QWebEngineSettings>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QVBoxLayout>

#include <utility>

#include "Business/Organization/LocalOrganization.h"
#include "Business/TqBuzManager.h"
#include "Controls/TqKit.h"
#include "Controls/TqKitActivityIndicator.h"
#include "TqDB/TqPlatMgr.h"
#include "TqProtocol/Base/TqOrganization.h"
#include "TqProtocol/Util/CoreUtils.h"
#include "TqProtocol/Util/QrLog.h"
#include "TqProtocol/Util/URLHelper.h"
#include "UI/Browser/TQWebJSBridge.h"
#include "UI/Browser/TqWebViewRules.h"
#include "UI/NSUIControl/TqAlert.h"
#include "UI/NSUIControl/TqChatHistoryBlankViewController.h"
#include "UI/NSUIControl/TqImageViewAnimation.h"
#include "UI/NSUIControl/TqImages.h"
#include "UI/NSUIControl/TqInAppBrowser.h"
#include "UI/NSUIControl/TqToastGeneralView.h"
#include "UI/NSUIControl/TqToastView.h"
#include "UI/NSUIControl/TqUIUtils.h"
#include "UI/Platform/TqQtMainThread.h"
#include "UI/WebPage/TqWebEngine.h"
#include "UI/WebPage/TqWebPageServices.h"
#include "UI/WebPage/TqWebViewPage.h"

namespace {

constexpr char kBlankScript[] = "document.body.innerHTML='';";

// Nothing is dragged out of a page (the view takes no drops either).
constexpr char kNoDragScript[] =
    "document.addEventListener('dragstart', function (e) { e.preventDefault(); }, true);";

// The page's text cannot be selected (the local page windows, whose pages
// act as the window's own surface).
constexpr char kNoSelectScript[] = R"JS(
(function () {
  var style = document.createElement('style');
  style.textContent = '* { -webkit-user-select: none !important; user-select: none !important; }';
  (document.head || document.documentElement).appendChild(style);
})();
)JS";

// The size the main frame's first head element asks for.
constexpr char kHeadSizeScript[] = R"JS(
(function () {
  var head = document.getElementsByTagName('head')[0];
  return head ? [head.getAttribute('width'), head.getAttribute('height')] : [null, null];
})();
)JS";

// An empty address gives an empty string, which callers test for. Otherwise the text is
// percent-encoded, a space as %20.
std::string webviewTextOf(const QUrl& url) {
    return url.isEmpty() ? std::string() : url.toString(QUrl::FullyEncoded).toStdString();
}

// A missing attribute comes from the script as null, not as a string, and gives no value; an
// attribute that is present but empty gives an empty string.
std::optional<std::string> webviewAttribute(const QVariant& value) {
    if (value.typeId() != QMetaType::QString) {
        return std::nullopt;
    }
    return value.toString().toStdString();
}

// The script belongs to the page object, so it runs again in each document loaded later, frames
// included. In the application world it shares the document with the page's own scripts but not
// their variables. The source is read as Latin-1, so keep it to plain ASCII.
void addWebviewScript(QWebEnginePage* page, const char* name, const char* source,
                      QWebEngineScript::InjectionPoint point) {
    QWebEngineScript script;
    script.setName(QString::fromLatin1(name));
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    script.setInjectionPoint(point);
    script.setRunsOnSubFrames(true);
    script.setSourceCode(QString::fromLatin1(source));
    page->scripts().insert(script);
}

// Without an organization, or with one that has no profile, the result is an empty signing info,
// so callers need no check.
TqUrlSigningInfo webviewSigningOf(const std::shared_ptr<LocalOrganization>& org) {
    const auto profile = org ? org->organization() : nullptr;
    return profile ? profile->urlSigningInfo() : TqUrlSigningInfo{};
}

}  // namespace

// --- The standard services --------------------------------------------------

TqWebViewServices::~TqWebViewServices() = default;

std::string TqWebViewServices::downloadFilesPath() {
    return TqPlatMgr::instance().downloadFilesPath();
}

void TqWebViewServices::chooseFolder(const std::string& start,
                                     std::function<void(std::optional<std::string>)> handler,
                                     QWidget* window) {
    TqUIUtils::openChooseFolderPanel(start, std::move(handler), window);
}

void TqWebViewServices::getFileFromUrl(const std::string& url, const std::string& folder,
                                       const std::shared_ptr<LocalOrganization>& org,
                                       TqResourceBus::FileCallback done) {
    TqBuzManager::share().resourceBuz().getFileFromUrl(url, folder, org, std::move(done));
}

void TqWebViewServices::openInSystemBrowser(const std::string& url) {
    // The address may come from a page, so one that fails the web link test stops here. The log
    // line leaves the address out.
    if (!tq::isWebLink(url)) {
        TQLOG_WARN("a page address that is no web link is not handed to the system browser");
        return;
    }
    CoreUtils::openLinkString(url);
}

void TqWebViewServices::showAlert(const QString& title, const QString& text) {
    TqAlert::alertInfoSheetModal(title, text);
}

// --- The page view -----------------------------------------------------------

void TqWebViewWidget::contextMenuEvent(QContextMenuEvent* event) {
    // Accepted before the checks, so that a right click for which no menu appears does not travel
    // on to the parent widgets.
    event->accept();
    if (menuNone || lastContextMenuRequest() == nullptr) {
        return;
    }
    QMenu* menu = createStandardContextMenu();
    if (QAction* image = pageAction(QWebEnginePage::DownloadImageToDisk)) {
        // This takes the action out of this one menu; the page still owns it.
        menu->removeAction(image);
    }
    // Removing the image entry can leave a menu with nothing but separators or hidden entries.
    // Such a menu is deleted instead of shown; a disabled but visible entry still counts as an
    // offer.
    bool offers = false;
    for (const QAction* action : menu->actions()) {
        offers = offers || (!action->isSeparator() && action->isVisible());
    }
    if (!offers) {
        delete menu;
        return;
    }
    // popup() returns at once, so the menu has to delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    lastMenu = menu;
    menu->popup(event->globalPos());
}

// --- The controller ----------------------------------------------------------

TqWebViewController::TqWebViewController(std::shared_ptr<TqWebViewServices> services,
                                         std::shared_ptr<TqWebServices> webServices,
                                         QWebEngineProfile* profile, QObject* parent)
    : TqViewController(parent),
      services_(services ? std::move(services) : std::make_shared<TqWebViewServices>()),
      webServices_(std::move(webServices)),
      profile_(profile) {}

// The bridge holds plain pointers to this controller and to a handler. They are cleared so that it
// cannot call either while the page is being torn down.
TqWebViewController::~TqWebViewController() {
    if (jsBridge_) {
        jsBridge_->setDelegate(nullptr);
        jsBridge_->setWebViewDelegate(nullptr);
        jsBridge_->setHandlerDelegate(nullptr);
    }
}

// Controllers that were given no profile share this one, and with it cookies and cache. It is a
// child of the application object, which therefore has to exist before the first call. The scheme
// handler is installed before any page uses the profile.
QWebEngineProfile* TqWebViewController::browsingProfile() {
    static QWebEngineProfile* const profile = [] {
        // Off the record: nothing of the pages is kept on disk.
        auto* made = new QWebEngineProfile(qApp);
        tq::web::prepareProfile(made);
        return made;
    }();
    return profile;
}

// The default profile is chosen here and not in the constructor, so a controller whose view is
// never shown starts no engine profile.
void TqWebViewController::viewDidLoad() {
    if (profile_ == nullptr) {
        profile_ = browsingProfile();
    }
    QWidget* root = view();
    auto* layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* widget = new TqWebViewWidget(root);
    widget->setObjectName(QStringLiteral("webkitView"));
    // bMenuNone, like bTopNoEdit below, is read once while the view is built; set both before the
    // first call of view().
    widget->menuNone = bMenuNone;
    webkitView_ = widget;
    // The page is a child of its view widget and goes with it.
    page_ = new TqWebViewPage(
        profile_,
        tq::guarded(
            this, [this](const QString& text) { services_->showAlert(tq::uiText("提示"), text); }),
        webkitView_);
    QWebEngineSettings* settings = page_->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);
    // The scripts are in place before the first load, so the first document gets them too.
    addWebviewScript(page_, "tq-nodrag", kNoDragScript, QWebEngineScript::DocumentReady);
    if (bTopNoEdit) {
        addWebviewScript(page_, "tq-noselect", kNoSelectScript, QWebEngineScript::DocumentReady);
    }
    webkitView_->setPage(page_);
    // This reaches only the child widgets that exist now, so it has to come after setPage.
    for (QWidget* child : webkitView_->findChildren<QWidget*>()) {
        child->setAcceptDrops(false);
    }
    layout->addWidget(webkitView_);
    // The signal belongs to the profile, not to the page, so downloads of other pages arrive here
    // as well; onDownloadRequested sorts them out.
    connect(profile_, &QWebEngineProfile::downloadRequested, this,
            &TqWebViewController::onDownloadRequested);
    // A page the engine brings back from its back-forward cache has no
    // load: its result is the address changing.
    connect(page_, &QWebEnginePage::urlChanged, this, [this] {
        // Waits one turn of the event loop so that an ordinary load can set loading_ first and
        // report for itself. For example, after a move from page A to B the last report said true;
        // going back to a cached A makes canGoBack() false with no load running, and the delegate
        // is told.
        QTimer::singleShot(0, this, [this] {
            if (!loading_ && canGoBack() != reportedCanGoBack_) {
                webviewLoadFinish(true);
            }
        });
    });
    connect(page_, &QWebEnginePage::renderProcessTerminated, this, [this] {
        TQLOG_WARN("the page's process ended; the page is loaded again");
        page_->triggerAction(QWebEnginePage::Reload);
    });
    initJSBridge();
}

// Needs page_, so it runs last in viewDidLoad. The controller goes in twice: as the web view
// delegate that gets the page's load callbacks, and as the bridge's own delegate. Without services
// from the constructor it uses a TqWebPageServices.
void TqWebViewController::initJSBridge() {
    auto services = webServices_ ? webServices_ : std::make_shared<TqWebPageServices>();
    jsBridge_ = TQWebJSBridge::bridgeForWebView(page_, static_cast<TqWebViewDelegate*>(this),
                                                std::move(services));
    if (jsBridge_) {
        jsBridge_->setDelegate(this);
    }
    TqWebBridge::enableLogging();
}

// Null when no delegate is set; webviewSigningOf accepts that.
std::shared_ptr<LocalOrganization> TqWebViewController::getSvrOrg() {
    return delegte != nullptr ? delegte->serverOrg() : nullptr;
}

// False before the view is built.
bool TqWebViewController::canGoBack() const {
    return page_ != nullptr && page_->history()->canGoBack();
}

// Asks isHidden() and not isVisible(), so the answer holds even while the window itself is not on
// screen. The isViewLoaded() check keeps the question from building the view.
bool TqWebViewController::isNoResultShown() const {
    return viewNoResult_ != nullptr && viewNoResult_->isViewLoaded() &&
           !viewNoResult_->view()->isHidden();
}

// --- Loading -----------------------------------------------------------------

void TqWebViewController::loadUrl(const std::string& url) {
    // Builds the view if this is the first use; page_ is null until then.
    view();
    if (loading_) {
        // The running load is given up: it counts as failed.
        page_->triggerAction(QWebEnginePage::Stop);
        stopLoadingIndicator();
        // The delegate hears of the failure before the new load begins. This has to come before
        // clearHistory_ is set below, because webviewLoadFinish uses that flag up.
        webviewLoadFinish(false);
    }
    blankContentView();
    // The history goes once the new page is in it (the engine keeps the
    // page shown now as the current entry when cleared before).
    page_->history()->clear();
    clearHistory_ = true;
    // decidePolicyForNavigation judges addresses by this folder, so it changes before load() is
    // called.
    localFolder_.reset();
    // Remembers the address asked for, while the page's own address moves on with redirects and
    // links. Refresh falls back on it when the page has no address, and getOuterUrl needs both.
    currentUrl_ = url;
    page_->load(QUrl(QString::fromStdString(url)));
    if (downloadingView_ != nullptr) {
        downloadingView_->hideToastText();
    }
}

void TqWebViewController::loadFileUrl(const std::string& path) {
    view();
    if (downloadingView_ != nullptr) {
        downloadingView_->hideToastText();
    }
    const QFileInfo file(QString::fromStdString(path));
    // An empty path, a folder, or a missing or unreadable file shows an empty page, with no local
    // folder left over from an earlier file.
    if (path.empty() || !file.isFile() || !file.isReadable()) {
        localFolder_.reset();
        page_->load(QUrl(QStringLiteral("about:blank")));
        return;
    }
    // The page's folder is handed to the navigation rule: for .../html/tuqora.html it is .../html.
    localFolder_ = file.absoluteDir().absolutePath().toStdString();
    page_->load(QUrl::fromLocalFile(file.absoluteFilePath()));
}

// The address the page is at now, empty before the view is built.
std::string TqWebViewController::getRequestUrl() const {
    return page_ != nullptr ? webviewTextOf(page_->url()) : std::string();
}

// The address as it leaves the program, for the clipboard and the system browser. The rule gets
// the address first asked for, the one shown now, whether there is history, and the signing info.
std::string TqWebViewController::getOuterUrl() {
    return tq::webview::outerUrl(currentUrl_, getRequestUrl(), canGoBack(),
                                 webviewSigningOf(getSvrOrg()));
}

// Empties the document's body but leaves its address and history alone, so a reload still works
// afterwards.
void TqWebViewController::blankContentView() {
    if (page_ != nullptr) {
        page_->runJavaScript(QString::fromLatin1(kBlankScript), QWebEngineScript::ApplicationWorld);
    }
}

// Only the zoom reads `parameter`; a missing step counts as -1. When zoomScript gives no script
// for a step, nothing runs. Unknown types are ignored.
void TqWebViewController::browserButtonClick(std::uint32_t type,
                                             std::optional<std::int64_t> parameter) {
    view();
    switch (type) {
        case kButtonBack:
            page_->triggerAction(QWebEnginePage::Back);
            break;
        case kButtonRefresh:
            blankContentView();
            // A page without an address has nothing to reload, for instance when the first load
            // never arrived, so the address last asked for is loaded instead.
            if (!getRequestUrl().empty()) {
                page_->triggerAction(QWebEnginePage::Reload);
            } else {
                page_->load(QUrl(QString::fromStdString(currentUrl_)));
            }
            break;
        case kButtonZoom:
            if (const auto script = tq::webview::zoomScript(parameter.value_or(-1))) {
                page_->runJavaScript(QString::fromStdString(*script),
                                     QWebEngineScript::ApplicationWorld);
            }
            break;
        case kButtonCopyLink:
            if (QClipboard* clipboard = QGuiApplication::clipboard()) {
                clipboard->clear();
                clipboard->setText(QString::fromStdString(getOuterUrl()));
            }
            break;
        case kButtonSystemBrowser:
            services_->openInSystemBrowser(getOuterUrl());
            break;
        default:
            break;
    }
}

void TqWebViewController::setWebJsBridgeDelegate(TqHandlerBridgeDelegate* handler) {
    // The bridge is made together with the view; without this call, a handler set early would be
    // dropped.
    view();
    if (jsBridge_) {
        jsBridge_->setHandlerDelegate(handler);
    }
}

// --- Load state --------------------------------------------------------------

void TqWebViewController::webviewLoadBegin() {
    // A new load takes away the failure notice of the one before.
    loading_ = true;
    showNoResultView(false);
    startLoadingIndicator();
}

// The common end of finished and failed loads, in-page address changes, loads that turned into
// downloads and pages back from the cache. The delegate is called last, when the state is settled;
// it gets 0 for success and 1 for failure.
void TqWebViewController::webviewLoadFinish(bool succeeded) {
    loading_ = false;
    // The flag is used up, so one loadUrl clears the history once. Clearing comes before
    // canGoBack() is read: with A and B in the history and C just loaded, only C remains and the
    // delegate hears false.
    if (std::exchange(clearHistory_, false)) {
        page_->history()->clear();
    }
    stopLoadingIndicator();
    if (!succeeded) {
        blankContentView();
        showNoResultView(true);
    }
    reportedCanGoBack_ = canGoBack();
    if (delegte != nullptr) {
        delegte->webViewLoadFinished(succeeded ? 0 : 1, reportedCanGoBack_);
    }
}

// A load that begins while the mark is already on show reuses it. In a root 1000 wide the mark
// stands at x (1000 - 16) / 2 = 492, at the top edge.
void TqWebViewController::startLoadingIndicator() {
    if (bHideprogress) {
        return;
    }
    QWidget* root = view();
    if (progressIndicator_ == nullptr) {
        progressIndicator_ = new TqKitActivityIndicator(TqKitActivityIndicator::kGreyStyle, root);
        progressIndicator_->setObjectName(QStringLiteral("progressIndicator"));
        constexpr int kSmall = 16;
        progressIndicator_->setGeometry((root->width() - kSmall) / 2, 0, kSmall, kSmall);
        progressIndicator_->show();
    }
    progressIndicator_->raise();
    progressIndicator_->startAnimating();
}

// The mark is dropped after each load, and the pointer is cleared at once although the deletion is
// queued, so the next start makes a new one and viewDidLayout skips the old.
void TqWebViewController::stopLoadingIndicator() {
    if (bHideprogress || progressIndicator_ == nullptr) {
        return;
    }
    progressIndicator_->stopAnimating();
    progressIndicator_->hide();
    progressIndicator_->deleteLater();
    progressIndicator_ = nullptr;
}

// Hiding never builds the notice; the first failure does, and later ones reuse it.
void TqWebViewController::showNoResultView(bool show) {
    if (!show) {
        if (viewNoResult_ != nullptr) {
            viewNoResult_->view()->hide();
        }
        return;
    }
    QWidget* root = view();
    if (viewNoResult_ == nullptr) {
        viewNoResult_ = std::make_unique<TqChatHistoryBlankViewController>();
        QWidget* blank = viewNoResult_->view();
        blank->setParent(root);
        blank->setObjectName(QStringLiteral("viewNoResult"));
        // It covers the blanked page: white like it.
        QPalette palette = blank->palette();
        palette.setColor(QPalette::Window, Qt::white);
        blank->setPalette(palette);
        blank->setAutoFillBackground(true);
        viewNoResult_->imageView()->setImage(tq::images::imgChatImgWelcome());
        viewNoResult_->lblWelcomeTip()->setText(
            tq::uiText("网络不可用或网址无法连接，请检查后刷新"));
    }
    QWidget* blank = viewNoResult_->view();
    // The size is taken anew at each showing. Raising puts the notice above the page, which keeps
    // its place in the layout.
    blank->setGeometry(root->rect());
    blank->show();
    blank->raise();
}

// Calls come in pairs for each download, true at its start and false at its end. downloadFileNum_
// counts those still running: two at once make it 2, then 1, then 0. It does not go below 0.
void TqWebViewController::showDownloadingToast(bool show) {
    QWidget* root = view();
    if (show) {
        if (downloadingView_ == nullptr) {
            downloadingView_ = new TqToastView(root);
            downloadingView_->setObjectName(QStringLiteral("downloadingView"));
            downloadingView_->setGeometry(0, 0, root->width(), kDownloadingStripHeight);
        }
        downloadingView_->setGeometry(0, 0, root->width(), kDownloadingStripHeight);
        downloadingView_->raise();
        ++downloadFileNum_;
        downloadingView_->showStableText(tq::uiText("文件下载中......"));
        return;
    }
    if (downloadFileNum_ > 0) {
        --downloadFileNum_;
    }
    if (downloadingView_ != nullptr) {
        downloadingView_->hideStableText();
    }
}

// Only the page widget is in the root's layout. The notice, the strip and the loading mark lie
// over it and have to be placed by hand whenever the size changes.
void TqWebViewController::viewDidLayout() {
    QWidget* root = view();
    if (viewNoResult_ != nullptr) {
        viewNoResult_->view()->setGeometry(root->rect());
    }
    if (downloadingView_ != nullptr) {
        downloadingView_->setGeometry(0, 0, root->width(), kDownloadingStripHeight);
    }
    if (progressIndicator_ != nullptr) {
        progressIndicator_->move((root->width() - progressIndicator_->width()) / 2, 0);
    }
}

// --- The page's loads --------------------------------------------------------

std::optional<bool> TqWebViewController::decidePolicyForNavigation(const std::string& url,
                                                                   TqWebNavigationType type,
                                                                   bool mainFrame) {
    // False refuses the navigation; no value leaves the decision to the caller. This redirect is
    // the one didReceiveServerRedirectForProvisionalLoad has already queued a signed address for,
    // so the unsigned one must not load beside it.
    if (mainFrame && type == TqWebNavigationType::Redirect && !resigning_.empty() &&
        url == resigning_) {
        return false;  // replaced by its signed address
    }
    if (!tq::webview::isNavigable(url, localFolder_)) {
        // Only the scheme is logged, not the whole address.
        const auto origin = URLHelper::originOfUrl(url);
        TQLOG_WARN("the page may not go to an address of the scheme %s",
                   origin ? origin->scheme.c_str() : "(none)");
        return false;
    }
    return std::nullopt;
}

void TqWebViewController::didStartProvisionalLoad(const std::string&) {
    // Gives the load its number, by which reportHeadSize knows an answer that comes too late.
    ++loadNumber_;
    webviewLoadBegin();
}

// When the rule asks for no new signature, the redirect simply goes on. Otherwise the address is
// noted in resigning_, so that its refusal and the failure that follows are recognised, and the
// signed address is loaded in its place.
void TqWebViewController::didReceiveServerRedirectForProvisionalLoad(const std::string& url) {
    const auto resigned = tq::webview::redirectResigned(url, webviewSigningOf(getSvrOrg()));
    if (!resigned) {
        return;
    }
    resigning_ = url;
    // Starts the new load only after the engine has come back from this callback. The target is
    // copied into the function because the local value is gone by then.
    QTimer::singleShot(
        0, this, [this, target = *resigned] { page_->load(QUrl(QString::fromStdString(target))); });
}

// A move inside the document can change the history without a load of its own, so it is reported
// like a finished one and the delegate learns the new back state.
void TqWebViewController::didChangeLocationWithinPage(const std::string&) {
    webviewLoadFinish(true);
}

// True once for each takeover: the note is cleared on a match, so a later failure of the same
// address counts as a real one.
bool TqWebViewController::isFailureOfDownload(const std::string& url) {
    if (takenOver_.empty() || url != takenOver_) {
        return false;
    }
    takenOver_.clear();
    return true;
}

void TqWebViewController::didFailProvisionalLoad(const std::string& url, const std::string& error) {
    // The load state is not ended here: the loading mark runs on, and no failure notice flashes up
    // before the signed page arrives.
    if (!resigning_.empty() && url == resigning_) {
        resigning_.clear();
        return;  // the signed address is on its way
    }
    if (isFailureOfDownload(url)) {
        return;  // its load was finished when the download took it over
    }
    TQLOG_INFO("a page failed to load: %s", error.c_str());
    webviewLoadFinish(false);
}

// Has no check for a signed address, unlike didFailProvisionalLoad, but a download's load can end
// here too.
void TqWebViewController::didFailLoad(const std::string& url, const std::string&) {
    if (isFailureOfDownload(url)) {
        return;
    }
    webviewLoadFinish(false);
}

void TqWebViewController::didFinishLoad(const std::string&) {
    resigning_.clear();
    // A finished load that leaves the page without an address counts as failed. about:blank is an
    // address, so the empty page of loadFileUrl counts as a success.
    if (getRequestUrl().empty()) {
        webviewLoadFinish(false);
        return;
    }
    if (!bSizeByHtml) {
        webviewLoadFinish(true);
        return;
    }
    // The finish is reported only when the size has come back from the page; loading_ stays true
    // until then.
    reportHeadSize(loadNumber_);
}

void TqWebViewController::reportHeadSize(std::uint64_t load) {
    page_->runJavaScript(
        QString::fromLatin1(kHeadSizeScript), QWebEngineScript::ApplicationWorld,
        tq::guarded(this, [this, load](const QVariant& result) {
            // For example, load 3 asks for the size and load 4 begins before the answer: 3 is no
            // longer loadNumber_, so the answer is dropped and load 4 reports for itself.
            if (load != loadNumber_) {
                return;  // another load began meanwhile
            }
            // Anything but a list of two, such as the empty result of a script that failed, counts
            // as a head without sizes. A head with width="400" and height="300" passes on "400"
            // and "300".
            const QVariantList pair = result.toList();
            const auto size =
                tq::webview::headSize(pair.size() == 2 ? webviewAttribute(pair[0]) : std::nullopt,
                                      pair.size() == 2 ? webviewAttribute(pair[1]) : std::nullopt);
            // The size goes out before the finish, so the delegate can already have fitted its
            // window when it hears that the load is done.
            if (delegte != nullptr) {
                delegte->webViewDidFinishLoadForFrame(QSizeF(size.width, size.height));
            }
            webviewLoadFinish(true);
        }));
}

// --- Downloads ---------------------------------------------------------------

void TqWebViewController::onDownloadRequested(QWebEngineDownloadRequest* request) {
    // Other pages of the same profile raise this signal too; each controller takes only its own
    // page's downloads.
    if (request == nullptr || request->page() != page_) {
        return;
    }
    const std::string url = webviewTextOf(request->url());
    // The engine's own download never runs: the business layer downloads.
    request->cancel();
    // A navigation that turns into a download is later reported by the engine as a failed load. It
    // is finished here as a success, so the page on show stays, and its address is noted for
    // isFailureOfDownload. A download begun with no load running needs no note.
    if (loading_) {
        takenOver_ = url;
        webviewLoadFinish(true);
    }
    // Tested only now, so that the cancelling and the load state are settled even for a request
    // without an address.
    if (url.empty()) {
        return;
    }
    downloadFile(url);
}

// Works in two waits: the folder choice, then the download. Both functions carry copies of what
// they need, since this method has long returned when they run. No folder, or an empty one, ends
// it before the strip is shown or anything is counted.
void TqWebViewController::downloadFile(const std::string& url) {
    services_->chooseFolder(
        services_->downloadFilesPath(),
        tq::guarded(this,
                    [this, url](std::optional<std::string> folder) {
                        if (!folder || folder->empty()) {
                            return;
                        }
                        showDownloadingToast(true);
                        services_->getFileFromUrl(
                            url, *folder, getSvrOrg(),
                            tq::guarded(this, [this](std::int32_t code, std::optional<std::string>,
                                                     std::optional<std::string> path) {
                                // A result code of 0 without a path is a failure too. On success
                                // the text starts with the file's name alone: /tmp/a.pdf gives
                                // a.pdf.
                                const bool failed = code != 0 || !path;
                                const QString text =
                                    failed ? tq::uiText("文件下载失败")
                                           : QFileInfo(QString::fromStdString(*path)).fileName() +
                                                 tq::uiText("文件下载成功");
                                // Has to come before showDownloadingToast(false), which lowers the
                                // count: for a single download it is still 1 here and 0
                                // afterwards, and the result would never be shown.
                                if (downloadFileNum_ > 0) {
                                    TqToastGeneralView::showToast(
                                        failed ? TqToastGeneralView::kCritical
                                               : TqToastGeneralView::kNormal,
                                        text, view(), 0);
                                }
                                showDownloadingToast(false);
                            }));
                    }),
        view()->window());
}

#include "moc_TqWebViewController.cpp"
