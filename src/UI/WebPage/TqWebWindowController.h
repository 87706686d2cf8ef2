#pragma once

#include <QtCore/QSizeF>

#include <memory>
#include <string>

#include "UI/Browser/TqHandlerBridgeDelegate.h"
#include "UI/NSUIControl/TqWindowController.h"
#include "UI/WebPage/TqWebViewController.h"

class QWebEngineProfile;
class TqWebServices;

// A small window showing one page of the application's own ("name.html" in
// the resources' "html" folder), sized by the page: no title, no menu, no
// progress, the page filling the window. The page's business calls come
// here, and only while the page shown is one of the application's own;
// calls of any other page are refused with code 1. Subclasses serve the
// calls in handlePageAction. Main thread only.
class TqWebWindowController : public TqWindowController,
                              public TqWebViewControllerDelegate,
                              public TqHandlerBridgeDelegate {
    Q_OBJECT

public:
    explicit TqWebWindowController(
        std::shared_ptr<TqWebViewServices> services = std::make_shared<TqWebViewServices>(),
        std::shared_ptr<TqWebServices> webServices = nullptr, QWebEngineProfile* profile = nullptr);
    ~TqWebWindowController() override;

    // Loads "name.html" of the application's pages.
    void loadWebViewDocument(const std::string& name);
    // Loads the last document again.
    void refreshContent();

    TqWebViewController* webViewController() const { return webViewController_.get(); }
    // Whether the page shown now is one of the application's own.
    bool showsApplicationPage() const;

    // TqWebViewControllerDelegate.
    std::shared_ptr<LocalOrganization> serverOrg() override { return svrOrg(); }
    void webViewDidFinishLoadForFrame(QSizeF) override {}

    // TqHandlerBridgeDelegate: refuses the calls of any page but ours.
    void handleJsAction(const TqPcJSMessage& message, JsCallback callback) final;

protected:
    virtual void handlePageAction(const TqPcJSMessage&, JsCallback) {}

private:
    std::shared_ptr<TqWebServices> webServices_;
    std::unique_ptr<TqWebViewController> webViewController_;
    std::string document_;
};
