#pragma once

#include <QtCore/QPointer>
#include <QtCore/QUrl>
#include <QtWebEngineCore/QWebEnginePage>

#include <string>

#include "UI/Browser/TqWebBridge.h"

class QWebChannel;
class QWebEngineLoadingInfo;
class QWebEngineProfile;

// The one object the page's "tqpc" shim reaches through the web channel:
// exactly the two calls of "tqpc", handed to the page's bridge.
class TqPcChannelObject : public QObject {
    Q_OBJECT
public:
    explicit TqPcChannelObject(QObject* parent) : QObject(parent) {}
    void setBridge(TqWebBridge* bridge) { bridge_ = bridge; }

public slots:
    void exebusinessaction(const QString& catalog, const QString& action, const QString& noticeId,
                           const QString& parm, int tag, int callbackNumber);
    void closewnd();

private:
    TqWebBridge* bridge_ = nullptr;
};

// Our page: a page engine page whose navigation check, loads, console and
// script runs go to its bridge (TqWebBridge, made for it by the page host).
// "tqpc" is injected into the main frame's page world before the page's own
// scripts; no other frame has it. Main thread only.
class BridgePage : public QWebEnginePage, public TqWebBridgePage {
    Q_OBJECT
public:
    // On `profile` (prepared by tq::web::prepareProfile).
    explicit BridgePage(QWebEngineProfile* profile, QObject* parent = nullptr);
    ~BridgePage() override;

    // TqWebBridgePage.
    void runBridgeScript(std::string script, TqWebBridgeCoreDelegate::ScriptDone done) override;
    void attachBridge(TqWebBridge* bridge) override;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                  int lineNumber, const QString& sourceID) override;

private:
    void onLoadingChanged(const QWebEngineLoadingInfo& info);
    void onUrlChanged(const QUrl& url);

    TqWebBridge* bridge_ = nullptr;
    QWebChannel* channel_ = nullptr;
    // The page's script may release the channel object: then "tqpc" of this
    // page reaches nothing.
    QPointer<TqPcChannelObject> pcObject_;
    // The last navigation the page did not go (the bridge URL, or one the
    // host refused): its load events are not loads of the page.
    QUrl refused_;
    QUrl shown_;
};
