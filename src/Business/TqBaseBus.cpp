#include "Business/TqBaseBus.h"

TqBaseBus::~TqBaseBus() = default;

void TqBaseBus::busLoginSuccessOrg(const std::shared_ptr<LocalOrganization>&) {}
