#pragma once

#include <QtCore/QPoint>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TqProtocol/Contact/TqModelContact.h"
#include "TqProtocol/Org/TqModelBizcardDetail.h"
#include "TqProtocol/Org/TqModelOrganization.h"

class LocalOrganization;
class TqResImageSource;

// Everything the business card uses of the business layer and the desktop:
// the card detail, the organisation entity, the contact entry, the online
// state, the avatar's pictures, the desktop opener and the pointer. The
// standard one is the application's; tests hand the card a recording fake.
// Every answer arrives on the main thread.
class TqBizcardServices {
public:
    using Org = std::shared_ptr<LocalOrganization>;

    virtual ~TqBizcardServices() = default;

    // The stored detail when there is one, then (with `force`, or none
    // stored) the server's; nothing when that request failed.
    virtual void getBizcardDetail(const std::string& userUniId, const Org& org, bool force,
                                  std::function<void(std::optional<TqModelBizcardDetail>)> cb) = 0;
    virtual void queryOrgEntity(const Org& org,
                                std::function<void(std::optional<TqModelOrganization>)> cb) = 0;
    virtual void getContact(const Org& org, const std::string& userUniId,
                            std::function<void(std::optional<TqModelContact>)> cb) = 0;
    // The state code and the client kinds online.
    virtual void queryOnlineStatus(
        const Org& org, const std::string& userUniId,
        std::function<void(std::int32_t stateCode, std::vector<std::int64_t> clientTypes)> cb) = 0;
    // Where the avatar's pictures come from (decoded off the GUI thread by
    // the button that shows them).
    virtual TqResImageSource& imageSource() = 0;
    // A link handed to the desktop's handler (never a shell).
    virtual bool openLink(const std::string& url) = 0;
    // The pointer on screen.
    virtual QPoint cursorPosition() = 0;

    static std::shared_ptr<TqBizcardServices> standard();
};
