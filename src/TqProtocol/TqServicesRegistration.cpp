#include "TqProtocol/TqServicesRegistration.h"

#include "TqProtocol/Resource/TqReqResource.h"
#include "TqProtocol/UserMessage/TqReqUserMessage.h"

void tqRegisterServices(TqServiceManager& manager) {
    // One line per area.
    TqReqUserMessage::registerWith(manager);
    TqReqResource::registerWith(manager);
}
