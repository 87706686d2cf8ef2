#include "UI/Cards/TqBizcardServices.h"

#include <QtGui/QCursor>

#include "Business/Organization/TqContactBus.h"
#include "Business/Organization/TqOrgBus.h"
#include "Business/TqAccountBus.h"
#include "Business/TqBuzManager.h"
#include "TqProtocol/Account/TqAccountResponses.h"
#include "TqProtocol/Base/TqStateCodes.h"
#include "TqProtocol/Util/TqDesktopOpener.h"
#include "UI/NSUIControl/TqButtonResImage.h"
#include "UI/Platform/TqQtMainThread.h"

namespace {

class StandardBizcardServices final : public TqBizcardServices {
public:
    void getBizcardDetail(const std::string& userUniId, const Org& org, bool force,
                          std::function<void(std::optional<TqModelBizcardDetail>)> cb) override {
        TqBuzManager::share().orgBuz().getBizcardDetail(userUniId, org, force, std::move(cb));
    }
    void queryOrgEntity(const Org& org,
                        std::function<void(std::optional<TqModelOrganization>)> cb) override {
        TqBuzManager::share().orgBuz().queryOrgEntityWithOrg(org, std::move(cb));
    }
    void getContact(const Org& org, const std::string& userUniId,
                    std::function<void(std::optional<TqModelContact>)> cb) override {
        TqBuzManager::share().contactBuz().getContactByUserUniId(org, userUniId, std::move(cb));
    }
    void queryOnlineStatus(
        const Org& org, const std::string& userUniId,
        std::function<void(std::int32_t, std::vector<std::int64_t>)> cb) override {
        // The account service answers on its own queue.
        TqBuzManager::share().accountBuz().queryOnlineStatusByUserUniId(
            org, userUniId,
            [cb = std::move(cb)](std::shared_ptr<TqRespQueryOnlineStatusByUserUniId> response) {
                const std::int32_t code = response ? response->stateCode : tq::kStateNotParsed;
                std::vector<std::int64_t> types;
                if (response) {
                    types = response->onlineClientTypes;
                }
                TqMainThread::executor()->post(
                    [cb, code, types = std::move(types)]() mutable { cb(code, std::move(types)); });
            });
    }
    TqResImageSource& imageSource() override { return TqResImageSource::standard(); }
    bool openLink(const std::string& url) override { return TqDesktopOpener::shared().open(url); }
    QPoint cursorPosition() override { return QCursor::pos(); }
};

}  // namespace

std::shared_ptr<TqBizcardServices> TqBizcardServices::standard() {
    return std::make_shared<StandardBizcardServices>();
}
