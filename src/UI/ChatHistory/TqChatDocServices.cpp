/*
 * Forwards what the document rows ask for to the business manager's buses, the forward picker, the
 * save panel, the file manager and the toast view. The forwarding object keeps no state: callbacks
 * are moved straight through to the bus that is asked, and only the favourite's answer is reshaped
 * on the way. Callers reach it through shared(), which answers the installed services or else the
 * standard object built there.
 */
#include "UI/ChatHistory/TqChatDocServices.h"

#include <QtWidgets/QWidget>

#include "Business/Document/TqFavoriteBus.h"
#include "Business/Group/TqGroupBus.h"
#include "Business/Resource/TqResourceBus.h"
#include "Business/TqBuzManager.h"
#include "TqProtocol/Favorite/TqFavoriteResponses.h"
#include "TqProtocol/Util/CoreUtils.h"
#include "UI/Chat/Bubble/TqInstalledService.h"
#include "UI/Chat/Bubble/TqStateAnswer.h"
#include "UI/Chat/Table/TqForwardPicker.h"
#include "UI/NSUIControl/TqToastGeneralView.h"
#include "UI/NSUIControl/TqUIUtils.h"

namespace {

class TqStandardChatDocServices final : public TqChatDocServices {
public:
    void getResourceInfo(const std::string& resId, const Org& org, InfoCallback cb) override {
        manager().resourceBuz().getResourceInfo(resId, org, std::move(cb));
    }
    void downloadResource(const std::string& resId, std::int32_t resType,
                          std::optional<std::string> path, const Org& org, TransferCallback cb,
                          DownloadProgress progress) override {
        manager().resourceBuz().downloadResource(resId, resType, std::move(path), org,
                                                 std::move(cb), std::move(progress));
    }
    void cancelDownload(const std::string& resId, const Org& org) override {
        manager().resourceBuz().cancelDownload(resId, org);
    }
    void cancelUpload(const std::string& resId, const Org& org) override {
        manager().resourceBuz().cancelUpload(resId, org);
    }
    void createFavorite(std::int64_t serverId, const std::string& recordDomain, const Org& org,
                        StateCallback cb) override {
        manager().favoriteBuz().createFavorite(
            serverId, recordDomain, 0, org,
            [cb = std::move(cb)](const std::shared_ptr<TqRespCreateFavorite>& r) {
                // The bus hands over a whole response object while the rows take a state code and
                // a description, so the answer is converted here. The lambda owns the callback, as
                // the answer may come after this method has returned.
                tq::postStateAnswer(cb, r);
            });
    }
    void groupMemberByUserUniId(const std::string& userUniId, const std::string& dialogId,
                                const Org& org, MemberCallback cb) override {
        manager().groupBuz().groupMemberByUserUniId(userUniId, dialogId, org, std::move(cb));
    }
    void getNewMedia(const std::string& dialogId, const std::string& type, std::uint64_t serverId,
                     std::int32_t count, const Org& org, PageCallback cb) override {
        manager().userMsgBuz().getNewMedia(dialogId, type, serverId, count, org, std::move(cb));
    }
    void getHistoryMedia(const std::string& dialogId, const std::string& type,
                         std::uint64_t serverId, std::int32_t count, const Org& org,
                         PageCallback cb) override {
        manager().userMsgBuz().getHistoryMedia(dialogId, type, serverId, count, org, std::move(cb));
    }
    void forwardMessage(const TqModelUserMessage& message, const Org& org,
                        QWidget* window) override {
        tq::forwardPicker::showWindowForwardMessage(message, org, window);
    }
    void chooseSavePath(const QString& name, QWidget* window,
                        std::function<void(std::string)> chosen) override {
        // Any child widget will do as `window`: the panel is given the top-level window around it.
        // A null widget gives a panel without a parent.
        TqUIUtils::savePanelWithNameField(name.toStdString(), std::move(chosen),
                                          window != nullptr ? window->window() : nullptr);
    }
    bool showInFinder(const std::filesystem::path& path) override {
        return CoreUtils::showInFinder(path);
    }
    void toast(const QString& text, QWidget* over, bool critical) override {
        // Without a widget to show over, the text is dropped and nothing is reported.
        if (over != nullptr) {
            TqToastGeneralView::showToast(
                critical ? TqToastGeneralView::kCritical : TqToastGeneralView::kNormal, text, over,
                0);
        }
    }

private:
    // Looked up at each call and not kept, so that building the standard services does not touch
    // the manager yet.
    static TqBuzManager& manager() { return TqBuzManager::share(); }
};

}  // namespace

TqChatDocServices& TqChatDocServices::shared() {
    // Built at the first call and kept until the program ends, so a reference to the standard
    // services stays good for any row.
    static TqStandardChatDocServices standard;
    return tq::TqInstalledService<TqChatDocServices>::current(standard);
}

std::shared_ptr<TqChatDocServices> TqChatDocServices::install(
    std::shared_ptr<TqChatDocServices> services) {
    // Ownership of the replaced services passes to the caller. Dropping the result may destroy
    // them, so rows that still refer to them must be gone by then.
    return tq::TqInstalledService<TqChatDocServices>::install(std::move(services));
}
