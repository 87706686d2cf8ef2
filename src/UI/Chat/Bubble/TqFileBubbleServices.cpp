/*
 * Passes the file bubbles' requests on to the business manager's resource and message buses, and
 * to the save dialog. The forwarding class holds no state: a bus is looked up when a call needs
 * it, and callbacks are moved on to the callee. shared() chooses between this implementation and
 * one set by install() at every call, so an exchange takes effect from the next shared() on.
 */
#include "UI/Chat/Bubble/TqFileBubbleServices.h"

#include <QtWidgets/QWidget>

#include "Business/Resource/TqResourceBus.h"
#include "Business/TqBuzManager.h"
#include "Business/UserMessage/TqUserMessageBus.h"
#include "TqProtocol/UserMessage/TqModelUserMessage.h"
#include "UI/Chat/Bubble/TqInstalledService.h"
#include "UI/NSUIControl/TqButtonResImage.h"
#include "UI/NSUIControl/TqUIUtils.h"

namespace {

class TqStandardFileBubbleServices final : public TqFileBubbleServices {
public:
    void getResourceInfo(const std::string& resId, const std::shared_ptr<LocalOrganization>& org,
                         InfoCallback cb) override {
        resources().getResourceInfo(resId, org, std::move(cb));
    }
    void downloadResource(const std::string& resId, std::int32_t resType,
                          std::optional<std::string> path,
                          const std::shared_ptr<LocalOrganization>& org, TransferCallback cb,
                          DownloadProgress progress) override {
        resources().downloadResource(resId, resType, std::move(path), org, std::move(cb),
                                     std::move(progress));
    }
    void cancelDownload(const std::string& resId,
                        const std::shared_ptr<LocalOrganization>& org) override {
        resources().cancelDownload(resId, org);
    }
    bool isDownloading(const std::string& resId,
                       const std::shared_ptr<LocalOrganization>& org) override {
        return resources().isResDownloading(resId, org);
    }
    void forgetMissingResource(const std::string& resId,
                               const std::shared_ptr<LocalOrganization>& org) override {
        resources().forgetMissingResource(resId, org);
    }
    void cancelUpload(const std::string& resId,
                      const std::shared_ptr<LocalOrganization>& org) override {
        resources().cancelUpload(resId, org);
    }
    void removeMessage(const TqModelUserMessage& message,
                       const std::shared_ptr<LocalOrganization>& org) override {
        // The one request that goes to the message bus instead of the resource bus.
        TqBuzManager::share().userMsgBuz().removeMessage(message, org);
    }
    std::optional<std::string> syncResThumbnailDisplaySizeById(
        const std::string& resId, const std::shared_ptr<LocalOrganization>& org) override {
        return resources().syncResThumbnailDisplaySizeById(resId, org);
    }
    void updateResDisplaySize(const std::string& displaySize, const std::string& resId,
                              const std::shared_ptr<LocalOrganization>& org) override {
        resources().updateResDisplaySize(displaySize, resId, org);
    }
    void chooseSavePath(const QString& name, QWidget* window,
                        std::function<void(std::string)> chosen) override {
        // The dialog gets the top-level window around the widget passed in, so a caller can hand
        // over a nested view. A null widget gives a dialog without a window.
        TqUIUtils::savePanelWithNameField(name.toStdString(), std::move(chosen),
                                          window != nullptr ? window->window() : nullptr);
    }

    TqResImageSource& imageSource() override { return TqResImageSource::standard(); }

private:
    // Asked for at each call and not kept in a member, so constructing the static object in
    // shared() does not touch the business manager.
    static TqResourceBus& resources() { return TqBuzManager::share().resourceBuz(); }
};

}  // namespace

// The standard object is made at the first call and serves whenever nothing is installed. Ask
// again at each use instead of keeping the reference: it does not keep an installed service alive
// once that is replaced.
TqFileBubbleServices& TqFileBubbleServices::shared() {
    static TqStandardFileBubbleServices standard;
    return tq::TqInstalledService<TqFileBubbleServices>::current(standard);
}

// The answer is null when the standard services were in use. Installing a fake first answers null;
// install(nullptr) afterwards answers that fake, and shared() gives the standard object again.
std::shared_ptr<TqFileBubbleServices> TqFileBubbleServices::install(
    std::shared_ptr<TqFileBubbleServices> services) {
    return tq::TqInstalledService<TqFileBubbleServices>::install(std::move(services));
}
