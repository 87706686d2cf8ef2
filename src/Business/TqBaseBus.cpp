/*
 * Gives buses a login hook that does nothing unless overridden, and a check for a usable
 * organisation.
 */
#include "Business/TqBaseBus.h"

#include "Business/Organization/LocalOrganization.h"
#include "TqProtocol/Util/QrLog.h"

TqBaseBus::~TqBaseBus() = default;

void TqBaseBus::busLoginSuccessOrg(const std::shared_ptr<LocalOrganization>&) {}

bool TqBaseBus::withoutOrganization(const std::shared_ptr<LocalOrganization>& org,
                                    const char* operation) {
    // An organisation with an empty domain counts as missing, because services are called with
    // that domain.
    if (org && !org->domain().empty()) {
        return false;
    }
    TQLOG_ERROR("%s without organisation skipped", operation);
    return true;
}
