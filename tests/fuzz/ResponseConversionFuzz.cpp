// The response conversion: a decoded frame, or a body text on its own,
// converted into typed responses, a notification and its acknowledgement,
// the server profile and the client record.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string_view>

#include "FuzzSupport.h"
#include "TqProtocol/Account/TqModelClientInfo.h"
#include "TqProtocol/Base/TqOrganization.h"
#include "TqProtocol/Base/TqPacketCodec.h"
#include "TqProtocol/Base/TqPtclNotifyBatchSync.h"
#include "TqProtocol/Base/TqRespNotifyPackage.h"
#include "TqProtocol/Base/TqResponsePackage.h"
#include "TqProtocol/Base/TqResponseRegistry.h"
#include "TqProtocol/Util/JsonText.h"
#include "TqProtocol/Util/ObjectFastJson.h"

namespace {

TqResponseRegistry& registry() {
    static auto* shared = [] {
        auto* r = new TqResponseRegistry();
        r->registerNotifyType<TqPtclNotifyBatchSync>(4201);
        r->registerNotifyType<TqPtclNotifyFuzz>(5201);
        return r;
    }();
    return *shared;
}

void convert(const std::shared_ptr<TqResponsePackage>& frame) {
    (void)frame->convertToClassObj<TqRespDataBase>()->stateCode;
    auto typed = frame->convertToClassObj<TqRespFuzz>();
    (void)tq::toJson(typed->items);
    if (auto notify = registry().convertNotification(frame)) {
        auto ack = notify->respondProtocol(registry());
        ack->initWithNotifyProtocol(*notify, frame->getPtclModelType());
        ack->packWithKey(tq_fuzz::key());
    }
    if (const auto* body = frame->body()) {
        TqOrgServerInfo info;
        info.parseJsonData(*body);
        (void)info.packJsonData();
        if (auto client = body->find("clientInfo"); client != body->end()) {
            TqModelClientInfo record;
            record.parseJsonData(*client);
        }
        auto org = TqOrganization::organizationWithDomain("fuzz.example");
        org->loadOrgConfig(*body);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tq_fuzz::quietLogs();
    tq_fuzz::temporaryHome();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto frame = std::make_shared<TqResponsePackage>();
    if (size > 0 && data[0] == '{') {
        // A body text on its own, as the decoder hands it on.
        const std::string_view text(reinterpret_cast<const char*>(data), size);
        auto body = tq::JSONValue(text);
        if (!body || !body->is_object()) {
            return 0;
        }
        frame->setBody(std::move(*body));
        frame->packageHeader.ptclModelType = size % 2 == 0 ? 4201 : 5201;
    } else {
        frame->parsePackageHeader(tq::Bytes(data, data + size));
        frame->parsePackageBodyWithKey(tq_fuzz::key());
    }
    convert(frame);
    return 0;
}
