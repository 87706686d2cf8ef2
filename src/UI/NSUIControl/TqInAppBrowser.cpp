#include "UI/NSUIControl/TqInAppBrowser.h"

#include <QtCore/QLibrary>

#include <utility>

#include "TqProtocol/UserMessage/TqModelUserMessage.h"
#include "TqProtocol/Util/CoreUtils.h"
#include "TqProtocol/Util/QrLog.h"
#include "TqProtocol/Util/URLHelper.h"
#include "TqProtocol/Util/URLQueryParser.h"
#include "UI/NSUIControl/TqBrowserModule.h"
#include "UI/Platform/TqModulePath.h"

namespace {

std::shared_ptr<TqInAppBrowser>& sharedBrowser() {
    static std::shared_ptr<TqInAppBrowser> browser = std::make_shared<TqBrowserModuleLoader>();
    return browser;
}

}  // namespace

TqInAppBrowser::~TqInAppBrowser() = default;

TqInAppBrowser& TqInAppBrowser::shared() { return *sharedBrowser(); }

std::shared_ptr<TqInAppBrowser> TqInAppBrowser::install(std::shared_ptr<TqInAppBrowser> browser) {
    auto previous = std::move(sharedBrowser());
    sharedBrowser() = browser ? std::move(browser) : std::make_shared<TqBrowserModuleLoader>();
    return previous;
}

TqBrowserModuleLoader::TqBrowserModuleLoader(std::filesystem::path module)
    : module_(std::move(module)) {}

bool TqBrowserModuleLoader::showBrowserWindow(const std::shared_ptr<LocalOrganization>& org,
                                              const std::string& url, std::int32_t source,
                                              const std::optional<TqModelUserMessage>& message) {
    if (!failed_) {
        // The module's browser replaces this loader as the shared one: the
        // loader lives on until this call returns.
        const std::shared_ptr<TqInAppBrowser> keptWhileShowing = sharedBrowser();
        if (loadModule() && &TqInAppBrowser::shared() != this) {
            return TqInAppBrowser::shared().showBrowserWindow(org, url, source, message);
        }
        failed_ = true;
    }
    // The session must not leave the application through another program.
    const std::string unsigned_ =
        tq::deleteQuerys(url, {"sessionId", "timestamp", "nonce", "signature"});
    if (tq::isWebLink(unsigned_)) {
        CoreUtils::openLinkString(unsigned_);
    }
    return false;
}

bool TqBrowserModuleLoader::loadModule() {
    const std::filesystem::path path =
        module_.empty() ? tq::modulePath(kTqBrowserModuleName, TQ_BROWSER_MODULE_BUILD_PATH)
                        : module_;
    // Every symbol resolved now: a module that does not fit the program
    // fails here, not at its first call. Kept loaded for the life of the
    // process (its browser and windows live as long).
    QLibrary library(QString::fromStdString(path.string()));
    library.setLoadHints(QLibrary::ResolveAllSymbolsHint);
    const auto install =
        reinterpret_cast<decltype(&tqBrowserModuleInstall)>(library.resolve(kTqBrowserModuleEntry));
    if (install == nullptr) {
        TQLOG_ERROR("no in-app browser, web links go to the system browser: %s",
                    library.errorString().toUtf8().constData());
        return false;
    }
    if (!install()) {
        TQLOG_ERROR("no in-app browser, web links go to the system browser: the module refused");
        return false;
    }
    TQLOG_INFO("in-app browser loaded from %s", path.filename().string().c_str());
    return true;
}

namespace tq {

bool isWebLink(const std::string& url) {
    const auto origin = URLHelper::originOfUrl(url);
    return origin && (origin->scheme == "http" || origin->scheme == "https") &&
           !origin->host.empty();
}

}  // namespace tq
