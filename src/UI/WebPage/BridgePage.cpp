/*
 * Ties a web engine page to its bridge in both directions. Calls from the page's script arrive
 * over the web channel at TqPcChannelObject and go on to the bridge, as do navigation requests,
 * load events and URL changes, turned into plain strings and the bridge's own types; scripts of
 * the bridge run in the page through runBridgeScript. Until attachBridge has set a bridge these
 * events are dropped and navigation follows the engine's default, while console messages go to
 * TqWebConsole with or without one.
 */
#include "UI/WebPage/BridgePage.h"

#include <QtWebChannel/QWebChannel>
#include <QtWebEngineCore/QWebEngineLoadingInfo>
#include <QtWebEngineCore/QWebEngineScript>
#include <QtWebEngineCore/QWebEngineScriptCollection>

#include <utility>

#include "UI/Browser/TqWebConsole.h"
#include "UI/WebPage/TqWebEngine.h"

namespace {

TqWebNavigationType navigationTypeOf(QWebEnginePage::NavigationType type) {
    switch (type) {
        case QWebEnginePage::NavigationTypeLinkClicked:
            return TqWebNavigationType::Link;
        case QWebEnginePage::NavigationTypeTyped:
            return TqWebNavigationType::Typed;
        case QWebEnginePage::NavigationTypeFormSubmitted:
            return TqWebNavigationType::FormSubmitted;
        case QWebEnginePage::NavigationTypeBackForward:
            return TqWebNavigationType::BackForward;
        case QWebEnginePage::NavigationTypeReload:
            return TqWebNavigationType::Reload;
        case QWebEnginePage::NavigationTypeRedirect:
            return TqWebNavigationType::Redirect;
        // Takes in each kind not named above, so the bridge always gets a valid type.
        default:
            return TqWebNavigationType::Other;
    }
}

std::string textOfUrl(const QUrl& url) { return url.toString().toStdString(); }

}  // namespace

void TqPcChannelObject::exebusinessaction(const QString& catalog, const QString& action,
                                          const QString& noticeId, const QString& parm, int tag,
                                          int callbackNumber) {
    // Without a bridge the page's call is dropped, and nothing is sent back for its callback
    // number.
    if (bridge_ != nullptr) {
        bridge_->pageBusinessCall(catalog.toStdString(), action.toStdString(),
                                  noticeId.toStdString(), parm.toStdString(), tag, callbackNumber);
    }
}

void TqPcChannelObject::closewnd() {
    if (bridge_ != nullptr) {
        bridge_->pageCloseWindow();
    }
}

BridgePage::BridgePage(QWebEngineProfile* profile, QObject* parent)
    : QWebEnginePage(profile, parent),
      channel_(new QWebChannel(this)),
      pcObject_(new TqPcChannelObject(this)) {
    channel_->registerObject(QStringLiteral("tqpc"), pcObject_);
    // Channel and shim have to be in the same script world as the page's own code: worlds do not
    // see each other's JavaScript objects, so "tqpc" would be missing there.
    setWebChannel(channel_, QWebEngineScript::MainWorld);
    QWebEngineScript shim;
    shim.setName(QStringLiteral("tqpc"));
    shim.setWorldId(QWebEngineScript::MainWorld);
    shim.setInjectionPoint(QWebEngineScript::DocumentCreation);
    shim.setRunsOnSubFrames(false);
    shim.setSourceCode(tq::web::pcShimScript());
    // The collection belongs to the page, not to one document, so the shim is injected again at
    // every later load.
    scripts().insert(shim);
    connect(this, &QWebEnginePage::loadingChanged, this, &BridgePage::onLoadingChanged);
    connect(this, &QWebEnginePage::urlChanged, this, &BridgePage::onUrlChanged);
}

BridgePage::~BridgePage() {
    // Told here, while the page's members still exist; they and the engine's base class go after
    // this body.
    if (bridge_ != nullptr) {
        bridge_->pageGone();
    }
}

void BridgePage::attachBridge(TqWebBridge* bridge) {
    // Page and channel object each keep the pointer, so both change together; a bridge left in one
    // of them could be called after it was detached.
    bridge_ = bridge;
    if (pcObject_) {
        pcObject_->setBridge(bridge);
    }
}

void BridgePage::runBridgeScript(std::string script, TqWebBridgeCoreDelegate::ScriptDone done) {
    const QString source = QString::fromStdString(script);
    if (!done) {
        runJavaScript(source, QWebEngineScript::MainWorld);
        return;
    }
    runJavaScript(source, QWebEngineScript::MainWorld,
                  [done = std::move(done)](const QVariant& result) {
                      // Only a string counts as a result. A script giving "5" delivers that text,
                      // while the number 5, null or a script that threw delivers nullopt.
                      if (result.typeId() == QMetaType::QString) {
                          done(result.toString().toStdString());
                      } else {
                          done(std::nullopt);
                      }
                  });
}

bool BridgePage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
    if (bridge_ == nullptr) {
        return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
    }
    // Reported ahead of the decision, so the bridge knows of the redirect even when it then
    // refuses the target.
    if (type == NavigationTypeRedirect && isMainFrame) {
        bridge_->didReceiveServerRedirectForProvisionalLoad(textOfUrl(url));
    }
    const bool go =
        bridge_->decidePolicyForNavigation(textOfUrl(url), navigationTypeOf(type), isMainFrame);
    // onLoadingChanged needs this to tell the refused navigation's events from real loads. One URL
    // is kept: a newer refusal replaces it.
    if (!go && isMainFrame) {
        refused_ = url;
    }
    return go;
}

void BridgePage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level,
                                          const QString& message, int, const QString&) {
    const std::string text = message.toStdString();
    const auto& console = TqWebConsole::webConsole();
    switch (level) {
        case WarningMessageLevel:
            console.jsWarnOutput(text);
            break;
        case ErrorMessageLevel:
            console.jsErrorOutput(text);
            break;
        default:
            // The engine reports "log" and "info" alike.
            console.jsInfoOutput(text);
            break;
    }
}

void BridgePage::onLoadingChanged(const QWebEngineLoadingInfo& info) {
    if (bridge_ == nullptr) {
        return;
    }
    // A start event for the refused URL is swallowed and the URL kept; the event that ends it is
    // swallowed too and clears it. A later, permitted load of the same URL is then reported as
    // usual.
    if (!refused_.isEmpty() && info.url() == refused_) {
        if (info.status() != QWebEngineLoadingInfo::LoadStartedStatus) {
            refused_.clear();
        }
        return;
    }
    const std::string url = textOfUrl(info.url());
    switch (info.status()) {
        case QWebEngineLoadingInfo::LoadStartedStatus:
            bridge_->didStartProvisionalLoad(url);
            break;
        case QWebEngineLoadingInfo::LoadSucceededStatus:
            bridge_->didFinishLoad(url);
            break;
        case QWebEngineLoadingInfo::LoadStoppedStatus:
            // The last argument tells the two uses of didFailLoad apart: true for a load that was
            // stopped, false for an HTTP error.
            bridge_->didFailLoad(url, info.errorString().toStdString(), true);
            break;
        case QWebEngineLoadingInfo::LoadFailedStatus: {
            // The number follows the text in brackets, so a missing page ends in "(404)".
            const std::string error =
                info.errorString().toStdString() + " (" + std::to_string(info.errorCode()) + ")";
            // An answer of the server that still shows (an HTTP error) is a
            // committed load that failed; everything else failed before.
            if (info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain) {
                bridge_->didFailLoad(url, error, false);
            } else {
                bridge_->didFailProvisionalLoad(url, error);
            }
            break;
        }
    }
}

void BridgePage::onUrlChanged(const QUrl& url) {
    // Updated even without a bridge, so that one attached later is compared with the URL really
    // shown.
    const QUrl before = std::exchange(shown_, url);
    // Only a change of the fragment counts: "page#one" to "page#two" is reported, "page" to
    // "other" is a load and is not, nor is the first URL, which has nothing before it.
    if (bridge_ != nullptr && !before.isEmpty() &&
        before.adjusted(QUrl::RemoveFragment) == url.adjusted(QUrl::RemoveFragment) &&
        before != url) {
        bridge_->didChangeLocationWithinPage(textOfUrl(url));
    }
}

#include "moc_BridgePage.cpp"
