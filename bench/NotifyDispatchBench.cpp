// The dispatch of one server notification (a chat message): converted by
// its command code, handed to its handler and acknowledged through the
// pool, beside the conversion alone on the same frame.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include "BenchTransport.h"
#include "TqProtocol/Base/TqOrganization.h"
#include "TqProtocol/Base/TqRespNotifyPackage.h"
#include "TqProtocol/Base/TqResponsePackage.h"
#include "TqProtocol/Base/TqResponseRegistry.h"
#include "TqProtocol/Base/TqServiceTransport.h"
#include "TqProtocol/ProtocolNotify/TqPtclNotifyDispatch.h"
#include "TqProtocol/Util/ObjectFastJson.h"

namespace {

// A message notification and its acknowledgement, shaped like the chat ones.
class TqPtclNotifyBenchMessage : public TqPtclNotifyDataBase {
public:
    TQ_JSON_DYNAMIC_MODEL(TqPtclNotifyBenchMessage, TqPtclNotifyDataBase);
    std::uint64_t serverId = 0;
    std::optional<std::string> dialogId;
    std::optional<std::string> content;
    std::uint64_t sendTime = 0;
    std::int32_t contentType = 0;
};
// The names listed are the same as the body keys that frame() sets, which is what ties the JSON to
// the fields.
TQ_JSON_FIELDS(TqPtclNotifyBenchMessage, serverId, dialogId, content, sendTime, contentType);

class TqRespNotifyBenchMessage : public TqRespNotifyPackage {
public:
    TQ_JSON_DYNAMIC_MODEL(TqRespNotifyBenchMessage, TqRespNotifyPackage);
    std::uint64_t userMessageId = 0;
    // The base class takes its part first, then the message's id is copied over: serverId 900001
    // becomes userMessageId 900001. The cast is unchecked and holds only because this
    // acknowledgement is used with TqPtclNotifyBenchMessage; any other notification type would be
    // undefined behaviour.
    void initWithNotifyProtocol(const TqPtclNotifyDataBase& notify, std::uint32_t code) override {
        TqRespNotifyPackage::initWithNotifyProtocol(notify, code);
        userMessageId = static_cast<const TqPtclNotifyBenchMessage&>(notify).serverId;
    }
};
TQ_JSON_FIELDS(TqRespNotifyBenchMessage, userMessageId);

std::shared_ptr<TqResponsePackage> frame() {
    auto frame = std::make_shared<TqResponsePackage>();
    frame->packageHeader.msgAction = 1;
    // Must equal the code under which both benchmarks register the message type, since the
    // conversion picks the type by it.
    frame->packageHeader.ptclModelType = 5201;
    frame->setBody({{"serverId", 900001},
                    {"dialogId", "20001@alpha.example"},
                    {"content", "明天下午3点 project review，文件已经发送"},
                    {"sendTime", 1700000000123},
                    {"contentType", 1}});
    return frame;
}

// The registry needs both the message type and the acknowledgement before dispatching starts, and
// it is declared ahead of the dispatcher so that it outlives it.
void BM_DispatchNotification(benchmark::State& state) {
    TqResponseRegistry registry;
    registry.registerNotifyType<TqPtclNotifyBenchMessage>(5201);
    registry.registerAcknowledgement<TqRespNotifyBenchMessage>();
    TqPtclNotifyDispatch dispatch(
        std::make_shared<BenchTransport>(TqOrganization::organizationWithDomain("alpha.example")),
        registry);
    std::uint64_t handled = 0;
    // The handler does almost nothing, so the time measured is that of the dispatch. After n
    // passes the sum is n times 900001.
    dispatch.registerPtclNotifyBlock<TqPtclNotifyBenchMessage>(
        [&](const std::string&, const auto& message) { handled += message->serverId; });
    // One frame serves every pass, so building its JSON body is not measured.
    const auto notification = frame();
    for (auto _ : state) {
        dispatch.dispatchPtclNotify(notification, "alpha.example");
    }
    // Using the sum after the loop keeps the handler's additions from being optimized away.
    benchmark::DoNotOptimize(handled);
}
BENCHMARK(BM_DispatchNotification);

// Reference: the conversion of the same frame, without handler and acknowledgement.
void BM_ConvertNotificationOnly(benchmark::State& state) {
    TqResponseRegistry registry;
    registry.registerNotifyType<TqPtclNotifyBenchMessage>(5201);
    const auto notification = frame();
    for (auto _ : state) {
        benchmark::DoNotOptimize(registry.convertNotification(notification));
    }
}
BENCHMARK(BM_ConvertNotificationOnly);

}  // namespace
