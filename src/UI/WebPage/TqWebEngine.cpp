#include "UI/WebPage/TqWebEngine.h"

#include <QtCore/QFile>
#include <QtGui/QOpenGLContext>
#include <QtGui/QSurfaceFormat>
#include <QtWebEngineCore/QWebEngineProfile>
#include <QtWebEngineCore/QWebEngineUrlRequestJob>
#include <QtWebEngineCore/QWebEngineUrlScheme>
#include <QtWebEngineCore/QWebEngineUrlSchemeHandler>

// Qt's setter of the context its views share, which the engine's start
// reads (the public interface has only the getter). Declared as the
// graphics library exports it.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);

namespace {

constexpr char kBridgeSchemeName[] = "tq";

class TqBridgeSchemeHandler final : public QWebEngineUrlSchemeHandler {
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob* job) override {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
    }
};

// Page-side half of "tqpc": the web channel's client kept inside one
// function, the two methods on a frozen object, callbacks kept by number
// for the answers the client runs through __tqpcAnswer. The transport
// object stays where the engine put it (it delivers through it).
constexpr char kPcShimBody[] = R"JS(
var transport = window.qt && window.qt.webChannelTransport;
if (!transport) { return; }
var target = null, waiting = [], kept = {}, next = 0;
new QWebChannel(transport, function (channel) {
  target = channel.objects.tqpc;
  var calls = waiting; waiting = [];
  calls.forEach(function (call) { call(); });
});
function later(call) { if (target) { call(); } else { waiting.push(call); } }
function text(value) { return value === undefined || value === null ? '' : String(value); }
var tqpc = {
  exebusinessaction: function (catalog, action, noticeId, parm, tag, callback) {
    var number = 0;
    tag = tag | 0;
    if (typeof callback === 'function') { number = ++next; kept[number] = {fn: callback, tag: tag}; }
    var args = [text(catalog), text(action), text(noticeId), text(parm), tag, number];
    later(function () { target.exebusinessaction.apply(target, args); });
  },
  closewnd: function () { later(function () { target.closewnd(); }); }
};
Object.freeze(tqpc);
Object.defineProperty(window, 'tqpc', {value: tqpc, enumerable: true, writable: false, configurable: false});
Object.defineProperty(window, '__tqpcAnswer', {
  value: function (number, code, result) {
    var entry = kept[number];
    if (!entry) { return; }
    delete kept[number];
    if (arguments.length > 2) { entry.fn.call(entry.fn, code, result, entry.tag); }
    else { entry.fn.call(entry.fn, code); }
  },
  enumerable: false, writable: false, configurable: false
});
)JS";

}  // namespace

namespace tq::web {

void registerSchemes() {
    if (!QWebEngineUrlScheme::schemeByName(kBridgeSchemeName).name().isEmpty()) {
        return;
    }
    QWebEngineUrlScheme scheme(kBridgeSchemeName);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    QWebEngineUrlScheme::registerScheme(scheme);
}

void prepareProcess() {
    registerSchemes();
    // The attribute that makes the application object create this context
    // costs every start a graphics context (half a second on a software
    // renderer); the engine only needs it to exist before its own start.
    // It lives as long as the process, like the engine.
    if (QOpenGLContext::globalShareContext() == nullptr) {
        auto* context = new QOpenGLContext;
        context->setFormat(QSurfaceFormat::defaultFormat());
        context->create();
        qt_gl_set_global_share_context(context);
    }
}

void prepareProfile(QWebEngineProfile* profile) {
    if (profile->urlSchemeHandler(kBridgeSchemeName) == nullptr) {
        profile->installUrlSchemeHandler(kBridgeSchemeName, new TqBridgeSchemeHandler(profile));
    }
}

QString pcShimScript() {
    static const QString script = [] {
        QFile client(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
        QString source;
        if (client.open(QIODevice::ReadOnly)) {
            source = QString::fromUtf8(client.readAll());
        }
        return QStringLiteral("(function () {\n") + source + QString::fromUtf8(kPcShimBody) +
               QStringLiteral("\n})();");
    }();
    return script;
}

}  // namespace tq::web
