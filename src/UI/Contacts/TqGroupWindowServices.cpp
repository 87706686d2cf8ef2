/*
 * Carries the group windows' requests to the business manager's group and activity objects, and
 * their pages and alerts to the shared UI helpers. Member queries hand the callback straight
 * through, while the requests that change members and the activity query wrap it first, so that a
 * window gets a plain state code with a text or a list instead of a response object. The class
 * holds no state, so each standard() call can make its own instance.
 */
#include "UI/Contacts/TqGroupWindowServices.h"

#include "Business/Group/TqActivityBus.h"
#include "Business/Group/TqGroupBus.h"
#include "Business/TqBuzManager.h"
#include "UI/NSUIControl/TqAlert.h"
#include "UI/NSUIControl/TqUIUtils.h"

namespace {

// Adapts a Done callback to a response type. It is a template because the three requests that
// change members answer with different types, which have stateCode and stateDesc in common.
template <class Response>
auto groupWindowDone(TqGroupWindowServices::Done cb) {
    return [cb = std::move(cb)](std::shared_ptr<Response> response) {
        if (!response) {
            // A null response has no code of its own; kStateNotParsed stands in, so the window
            // still gets its answer, without a reason.
            cb(tq::kStateNotParsed, std::string());
            return;
        }
        cb(response->stateCode, response->stateDesc.value_or(std::string()));
    };
}

class StandardGroupWindowServices final : public TqGroupWindowServices {
public:
    void groupMembers(const std::string& dialogId, const std::shared_ptr<LocalOrganization>& org,
                      std::function<void(std::vector<TqModelGroupMember>)> cb) override {
        // No state code comes with this answer, so the window can't tell a failure from an empty
        // list here.
        TqBuzManager::share().groupBuz().groupMembersByDialogId(dialogId, org, std::move(cb));
    }
    void groupMember(const std::string& userUniId, const std::string& dialogId,
                     const std::shared_ptr<LocalOrganization>& org,
                     std::function<void(std::optional<TqModelGroupMember>)> cb) override {
        TqBuzManager::share().groupBuz().groupMemberByUserUniId(userUniId, dialogId, org,
                                                                std::move(cb));
    }
    void gagMembers(const std::string& dialogId, std::vector<std::string> ids,
                    const std::shared_ptr<LocalOrganization>& org, Done cb) override {
        TqBuzManager::share().groupBuz().gagQunMembers(
            dialogId, std::move(ids), org, groupWindowDone<TqRespGroupGagMembers>(std::move(cb)));
    }
    void setManagers(const std::string& dialogId, std::vector<std::string> ids,
                     const std::shared_ptr<LocalOrganization>& org, Done cb) override {
        TqBuzManager::share().groupBuz().setQunManager(
            dialogId, std::move(ids), org, groupWindowDone<TqRespGroupSetManager>(std::move(cb)));
    }
    void transferOwner(const std::string& dialogId, const std::string& newOwner,
                       const std::shared_ptr<LocalOrganization>& org, Done cb) override {
        TqBuzManager::share().groupBuz().transferQunOwner(
            dialogId, newOwner, org, groupWindowDone<TqRespGroupTransferOwner>(std::move(cb)));
    }
    void groupActivities(
        const std::string& dialogId, const std::shared_ptr<LocalOrganization>& org,
        std::function<void(std::int32_t, std::vector<TqModelActivity>)> cb) override {
        TqBuzManager::share().activityBuz().queryNewActivityWithDialogId(
            dialogId, 0, 0, -1, org,
            [cb = std::move(cb)](std::shared_ptr<TqRespQueryNewActivity> response) {
                if (!response) {
                    cb(tq::kStateNotParsed, {});
                    return;
                }
                // The list is moved out, not copied, so response->activitys must not be read after
                // this line.
                cb(response->stateCode, std::move(response->activitys));
            });
    }
    void openActivity(const std::shared_ptr<LocalOrganization>& org,
                      const std::string& recordDomain, std::int32_t category,
                      std::int64_t activityId) override {
        TqUIUtils::openActivity(org, recordDomain, category, activityId);
    }
    void alert(QWidget* window, const QString& title, const QString& text) override {
        auto made = TqAlert::alertInfoWithMessage(title, text);
        made->addOKButton();
        // The sheet stays open after this method returns, so the alert must outlive it: release()
        // keeps `made` from deleting it at the end of the scope. The handler is empty because a
        // single OK button leaves no choice to report.
        made.release()->beginSheetModal(window, [](int) {});
    }
};

}  // namespace

std::shared_ptr<TqGroupWindowServices> TqGroupWindowServices::standard() {
    return std::make_shared<StandardGroupWindowServices>();
}
