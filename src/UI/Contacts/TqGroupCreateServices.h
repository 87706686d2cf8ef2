#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TqProtocol/Org/TqModelOrgStruct.h"
#include "TqProtocol/Org/TqOrgRecordModels.h"
#include "TqProtocol/Util/TqModelDataItem.h"

class LocalOrganization;
class TqContactsServices;

// What the member picker window uses of the business layer, in one seam so
// that tests drive it with a recording fake: the sources' own calls (the
// directory, the contacts, the recent conversations) through
// sourceServices(), and the window's: the authority that sets the limit,
// the pay account, the changed departments and the department counts.
// Every answer arrives on the main thread, once (a count maybe twice: at
// once and refreshed later); the window guards its own.
class TqGroupCreateServices {
public:
    using Org = std::shared_ptr<LocalOrganization>;
    // The state code (0 success) and the authority items of a success.
    using AuthorityCallback =
        std::function<void(std::int32_t stateCode, std::vector<TqModelDataItem> items)>;
    using PayAccountCallback = std::function<void(std::optional<TqModelPayAccount> account)>;
    // A refreshed count, its state code and the failure's description.
    using CountCallback = std::function<void(std::int32_t count, std::int32_t stateCode,
                                             std::optional<std::string> stateDesc)>;

    virtual ~TqGroupCreateServices() = default;

    // The services the window's sources are made with.
    virtual std::shared_ptr<TqContactsServices> sourceServices() = 0;

    // The user's rights in the group of the dialog id (none: the
    // organisation's), among them "qunChatCapacity".
    virtual void queryMemberOrgAuthority(const std::optional<std::string>& qunDialogId,
                                         const Org& org, AuthorityCallback cb) = 0;
    // The user's pay account; answered only when there is one.
    virtual void queryMyPayAccount(const Org& org, PayAccountCallback cb) = 0;
    // Marks the departments changed on the server for refresh; the answer
    // is the directory's business.
    virtual void queryModifiedStruct(const Org& org) = 0;
    // The department's cached member count at once, none when the node has
    // no cached counts; a refreshed count (or a failure) goes to `cb`, which
    // may be empty.
    virtual std::optional<std::int32_t> countOrgMembersByStruct(const TqModelOrgStruct& node,
                                                                const Org& org,
                                                                CountCallback cb) = 0;

    // The business manager's objects.
    static std::shared_ptr<TqGroupCreateServices> standard();
};
