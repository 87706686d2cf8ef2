#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QtCore/QString>

#include "TqProtocol/Activity/TqModelActivity.h"
#include "TqProtocol/Group/TqModelGroupMember.h"

class LocalOrganization;
class QWidget;
class TqResImageSource;

// What the group windows (administration, introduction, notices) use of
// the business layer and of the desktop, in one seam so that tests drive
// them with a recording fake. Answers arrive on the main thread, once.
class TqGroupWindowServices {
public:
    // A request's state code and, when the server said why, its reason.
    using Done = std::function<void(std::int32_t stateCode, std::string stateDesc)>;

    virtual ~TqGroupWindowServices() = default;

    // The group's stored members in display order.
    virtual void groupMembers(const std::string& dialogId,
                              const std::shared_ptr<LocalOrganization>& org,
                              std::function<void(std::vector<TqModelGroupMember>)> cb) = 0;
    // One member of the group (stored, else asked of the server).
    virtual void groupMember(const std::string& userUniId, const std::string& dialogId,
                             const std::shared_ptr<LocalOrganization>& org,
                             std::function<void(std::optional<TqModelGroupMember>)> cb) = 0;
    // Each sends the complete set afterwards.
    virtual void gagMembers(const std::string& dialogId, std::vector<std::string> ids,
                            const std::shared_ptr<LocalOrganization>& org, Done cb) = 0;
    virtual void setManagers(const std::string& dialogId, std::vector<std::string> ids,
                             const std::shared_ptr<LocalOrganization>& org, Done cb) = 0;
    virtual void transferOwner(const std::string& dialogId, const std::string& newOwner,
                               const std::shared_ptr<LocalOrganization>& org, Done cb) = 0;
    // The group's activities: the state code and the list.
    virtual void groupActivities(
        const std::string& dialogId, const std::shared_ptr<LocalOrganization>& org,
        std::function<void(std::int32_t, std::vector<TqModelActivity>)> cb) = 0;
    // The activity's page in the in-app browser.
    virtual void openActivity(const std::shared_ptr<LocalOrganization>& org,
                              const std::string& recordDomain, std::int32_t category,
                              std::int64_t activityId) = 0;
    // Where avatars come from (null: the resource bus).
    virtual TqResImageSource* imageSource() { return nullptr; }
    // An information alert, window-modal on `window`; never blocks.
    virtual void alert(QWidget* window, const QString& title, const QString& text) = 0;

    // The business manager's group objects, the kit's alert and browser.
    static std::shared_ptr<TqGroupWindowServices> standard();
};
