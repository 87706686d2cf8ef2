/*
 * Hosts a web view controller in a frameless window and gates the page's business calls. The
 * constructor sets the view's flags and owner, then puts its view in the window and registers for
 * bridge calls. A document name becomes a file path under the pages folder; a call coming back
 * passes the page check in handleJsAction before handlePageAction sees it.
 */
#include "UI/WebPage/TqWebWindowController.h"

#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

#include <filesystem>
#include <utility>

#include "TqProtocol/Util/QrLog.h"
#include "UI/Browser/TQWebJSBridge.h"
#include "UI/Browser/TqWebServices.h"

// webServices_ is declared before webViewController_, so it is already set when handed on, and
// both share one object.
TqWebWindowController::TqWebWindowController(std::shared_ptr<TqWebViewServices> services,
                                             std::shared_ptr<TqWebServices> webServices,
                                             QWebEngineProfile* profile)
    : webServices_(webServices ? webServices : std::make_shared<TqWebBusinessServices>()),
      webViewController_(
          std::make_unique<TqWebViewController>(std::move(services), webServices_, profile)) {
    webViewController_->bMenuNone = true;
    webViewController_->bSizeByHtml = true;
    webViewController_->bHideprogress = true;
    webViewController_->bTopNoEdit = true;
    webViewController_->delegte = this;

    auto* window = new QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint);
    window->setObjectName(QStringLiteral("webWindow"));
    // The window outlives its closing: it is shown again for the next page.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(webViewController_->view());
    setWindow(window);
    webViewController_->setWebJsBridgeDelegate(this);
}

// Runs while webViewController_ still exists, so it holds no pointer to this object during its own
// destruction.
TqWebWindowController::~TqWebWindowController() {
    webViewController_->setWebJsBridgeDelegate(nullptr);
    webViewController_->delegte = nullptr;
}

void TqWebWindowController::loadWebViewDocument(const std::string& name) {
    document_ = name;
    const auto folder = webServices_->applicationPagesFolder();
    // A slash would let the name leave the "html" folder; "about" gives html/about.html, "a/b" is
    // refused.
    if (!folder || name.empty() || name.find('/') != std::string::npos) {
        TQLOG_WARN("web window: no page %s", name.c_str());
        webViewController_->loadFileUrl(std::string());
        return;
    }
    webViewController_->loadFileUrl((*folder / "html" / (name + ".html")).string());
}

void TqWebWindowController::refreshContent() { loadWebViewDocument(document_); }

// Judged by the address shown at the moment of the call, not by document_; without a bridge the
// answer is false.
bool TqWebWindowController::showsApplicationPage() const {
    const auto& bridge = webViewController_->jsBridge();
    return bridge && bridge->isApplicationPage(webViewController_->getRequestUrl());
}

void TqWebWindowController::handleJsAction(const TqPcJSMessage& message, JsCallback callback) {
    if (!showsApplicationPage()) {
        TQLOG_WARN("web window: a business call of a page not ours is refused (%s)",
                   message.action.c_str());
        if (callback) {
            callback(TQWebJSBridge::kBusinessFail, std::nullopt);
        }
        return;
    }
    handlePageAction(message, std::move(callback));
}

#include "moc_TqWebWindowController.cpp"
