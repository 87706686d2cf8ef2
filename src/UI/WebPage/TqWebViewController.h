#pragma once

#include <QtCore/QPointer>
#include <QtCore/QSizeF>
#include <QtCore/QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Business/Resource/TqResourceBus.h"
#include "Controls/TqKitActivityIndicator.h"
#include "UI/Browser/TQWebJSBridgeDelegate.h"
#include "UI/Browser/TqWebBridge.h"
#include "UI/NSUIControl/TqViewController.h"

class LocalOrganization;
class QWebEngineDownloadRequest;
class QWebEngineProfile;
class QWebEngineView;
class TQWebJSBridge;
class TqChatHistoryBlankViewController;
class TqHandlerBridgeDelegate;
class TqToastView;
class TqWebServices;
class TqWebViewPage;

// The owner of a web view controller (the browser window, a local page
// window).
class TqWebViewControllerDelegate {
public:
    virtual ~TqWebViewControllerDelegate() = default;
    // The organisation account the page works for.
    virtual std::shared_ptr<LocalOrganization> serverOrg() = 0;
    // After every load result: `failed` is 1 for a failed load.
    virtual void webViewLoadFinished(std::int32_t /*failed*/, bool /*canGoBack*/) {}
    // With bSizeByHtml, the size the page asks for, before its load result.
    virtual void webViewDidFinishLoadForFrame(QSizeF /*size*/) {}
};

// What the controller asks of the rest of the application; tests replace
// it. The standard one uses the folder panel, the download folder of the
// store, the resource business object, the system browser and the alert.
class TqWebViewServices {
public:
    virtual ~TqWebViewServices();
    virtual std::string downloadFilesPath();
    // The folder panel: `handler` gets the chosen folder, or nothing.
    virtual void chooseFolder(const std::string& start,
                              std::function<void(std::optional<std::string>)> handler,
                              QWidget* window);
    // Downloads `url` into `folder`; `done` runs on the main thread.
    virtual void getFileFromUrl(const std::string& url, const std::string& folder,
                                const std::shared_ptr<LocalOrganization>& org,
                                TqResourceBus::FileCallback done);
    // http and https addresses only.
    virtual void openInSystemBrowser(const std::string& url);
    // A sheet over the active window.
    virtual void showAlert(const QString& title, const QString& text);
};

// Shows one web page with its bridge: loads a remote address or a page of
// the application's own, answers the host's tool buttons, turns what the
// page cannot show into a download into a folder the user picks, shows a
// spinner while loading and an empty state when a page cannot load, and
// tells its owner of load results and of the size the page asks for.
//
// The page view navigates only to http and https addresses and to files
// beside the application page loadFileUrl showed; anything else is refused
// and logged. Plug-ins are off. Main thread only.
class TqWebViewController : public TqViewController,
                            public TQWebJSBridgeDelegate,
                            public TqWebViewDelegate {
    Q_OBJECT

public:
    // Button types of browserButtonClick.
    static constexpr std::uint32_t kButtonBack = 2;
    static constexpr std::uint32_t kButtonRefresh = 3;
    static constexpr std::uint32_t kButtonZoom = 4;
    static constexpr std::uint32_t kButtonCopyLink = 5;
    static constexpr std::uint32_t kButtonSystemBrowser = 6;
    static constexpr int kDownloadingStripHeight = 20;

    // `profile`: the engine profile (prepared by tq::web::prepareProfile);
    // none: the application's browsing profile.
    explicit TqWebViewController(
        std::shared_ptr<TqWebViewServices> services = std::make_shared<TqWebViewServices>(),
        std::shared_ptr<TqWebServices> webServices = nullptr, QWebEngineProfile* profile = nullptr,
        QObject* parent = nullptr);
    ~TqWebViewController() override;

    // The owner and its flags: set before anything loads.
    TqWebViewControllerDelegate* delegte = nullptr;
    bool bMenuNone = false;
    bool bSizeByHtml = false;
    bool bHideprogress = false;
    bool bTopNoEdit = false;

    // The application's browsing profile (off the record), made once.
    static QWebEngineProfile* browsingProfile();

    QWebEngineView* webkitView() const { return webkitView_; }
    TqWebViewPage* page() const { return page_; }
    const std::shared_ptr<TQWebJSBridge>& jsBridge() const { return jsBridge_; }
    const std::string& currentUrl() const { return currentUrl_; }
    std::int32_t downloadFileNum() const { return downloadFileNum_; }
    TqChatHistoryBlankViewController* viewNoResult() const { return viewNoResult_.get(); }
    TqKitActivityIndicator* progressIndicator() const { return progressIndicator_; }
    TqToastView* downloadingView() const { return downloadingView_; }
    bool isNoResultShown() const;
    bool canGoBack() const;

    void loadUrl(const std::string& url);
    void loadFileUrl(const std::string& path);
    std::string getRequestUrl() const;
    std::string getOuterUrl();
    void blankContentView();
    void browserButtonClick(std::uint32_t type, std::optional<std::int64_t> parameter);
    void setWebJsBridgeDelegate(TqHandlerBridgeDelegate* handler);

    void showNoResultView(bool show);
    void showDownloadingToast(bool show);
    void startLoadingIndicator();
    void stopLoadingIndicator();
    void webviewLoadBegin();
    void webviewLoadFinish(bool succeeded);

    // TQWebJSBridgeDelegate.
    std::shared_ptr<LocalOrganization> getSvrOrg() override;
    std::string getLoadUrl() override { return currentUrl_; }
    std::string getCurrentUrl() override { return getRequestUrl(); }
    void createMenu(const std::optional<nlohmann::ordered_json>&) override {}

    // TqWebViewDelegate.
    std::optional<bool> decidePolicyForNavigation(const std::string& url, TqWebNavigationType type,
                                                  bool mainFrame) override;
    void didStartProvisionalLoad(const std::string& url) override;
    void didReceiveServerRedirectForProvisionalLoad(const std::string& url) override;
    void didChangeLocationWithinPage(const std::string& url) override;
    void didFailProvisionalLoad(const std::string& url, const std::string& error) override;
    void didFailLoad(const std::string& url, const std::string& error) override;
    void didFinishLoad(const std::string& url) override;

protected:
    void viewDidLoad() override;
    void viewDidLayout() override;

private:
    void initJSBridge();
    void onDownloadRequested(QWebEngineDownloadRequest* request);
    void downloadFile(const std::string& url);
    void reportHeadSize(std::uint64_t load);
    bool isFailureOfDownload(const std::string& url);

    std::shared_ptr<TqWebViewServices> services_;
    std::shared_ptr<TqWebServices> webServices_;
    QWebEngineProfile* profile_;
    QWebEngineView* webkitView_ = nullptr;
    TqWebViewPage* page_ = nullptr;
    std::shared_ptr<TQWebJSBridge> jsBridge_;
    std::unique_ptr<TqChatHistoryBlankViewController> viewNoResult_;
    QPointer<TqKitActivityIndicator> progressIndicator_;
    TqToastView* downloadingView_ = nullptr;
    std::string currentUrl_;
    std::int32_t downloadFileNum_ = 0;
    // The folder of the application page shown by loadFileUrl: files in it
    // may be navigated to.
    std::optional<std::string> localFolder_;
    // A main-frame redirect being replaced by its re-signed address.
    std::string resigning_;
    // The address of the load a download took over: its failure is none.
    std::string takenOver_;
    bool loading_ = false;
    bool reportedCanGoBack_ = false;
    // loadUrl asked for an empty history: cleared at the load's result.
    bool clearHistory_ = false;
    // Counts the loads; a page-size answer of an earlier one is dropped.
    std::uint64_t loadNumber_ = 0;
};
