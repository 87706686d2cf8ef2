/*
 * Runs each package through the prepare hook and then hands it, with its response block, to the
 * transport on the chosen connection.
 */
#include "TqProtocol/Base/TqService.h"

#include "TqProtocol/Base/TqRequestPackage.h"
#include "TqProtocol/Util/ObjectFastJson.h"
#include "TqProtocol/Util/QrLog.h"

TqService::TqService(std::shared_ptr<TqServiceTransport> transport)
    : transport_(std::move(transport)) {}

TqService::~TqService() = default;

void TqService::sendRaw(std::shared_ptr<TqRequestPackage> package,
                        const std::shared_ptr<TqOrganization>& organization, TqResponseBlock block,
                        Connection connection) const {
    // A null package only skips the hook, which needs a reference; the transport still receives
    // the call and the block.
    if (package) {
        prepare(*package);
    }
    if (connection == Connection::shortSession) {
        transport_->sendShortSessionPackage(std::move(package), organization, std::move(block));
    } else {
        transport_->sendPackage(std::move(package), organization, std::move(block));
    }
}

// Does nothing by default, so only services whose packets need outside values have to override it.
void TqService::prepare(TqRequestPackage&) const {}

void TqService::logRouteEmpty(const std::string& domain, const TqJsonClass& responseClass) {
    TQLOG_ERROR("req route empty:%s, %s", domain.c_str(), responseClass.name());
}
