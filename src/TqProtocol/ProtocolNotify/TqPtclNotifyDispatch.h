#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "TqProtocol/Base/TqResponseRegistry.h"
#include "TqProtocol/Network/TqPtclNotifySink.h"
#include "TqProtocol/ProtocolNotify/TqPtclNotifyProtocol.h"

class TqResponsePackage;
class TqServiceTransport;

// The dispatcher of server notifications. Each organisation connection
// hands it the notifications its socket decodes; it maps the command code
// to the notification class, converts the frame, runs the one handler
// registered for that class and, after the handler has returned,
// acknowledges the notification on the organisation's session connection.
// A code without class or a class without handler is logged and neither
// handled nor acknowledged; so is a notification that an area's
// acceptance check refuses (for example a session-changing notification
// from a connection that is not the organisation's logged-in one). A
// notification for a domain without route is handled but not acknowledged,
// and so is one whose handler withheld its acknowledgement.
class TqPtclNotifyDispatch final : public TqPtclNotifyProtocol, public TqPtclNotifySink {
public:
    // Decides whether a converted notification from a connection of
    // `domain` may reach its handler.
    using Check =
        std::function<bool(const std::string& domain, const TqPtclNotifyDataBase& notification)>;

    // The dispatcher of the process's TqCore (a thin accessor for the
    // windows; the connections are handed theirs).
    static TqPtclNotifyDispatch& shared();

    TqPtclNotifyDispatch(std::shared_ptr<TqServiceTransport> transport,
                         TqResponseRegistry& registry);
    ~TqPtclNotifyDispatch() override;
    TqPtclNotifyDispatch(const TqPtclNotifyDispatch&) = delete;
    TqPtclNotifyDispatch& operator=(const TqPtclNotifyDispatch&) = delete;

    // Registers the notification class of this layer, the batch
    // synchronisation; every area registers its own with registerWith (the
    // account service's included), so that the codes this dispatcher
    // knows are those of the areas linked in.
    void registeNotifyProtocol();
    // Class T under `code` (a later registration of the code replaces it).
    template <class T>
    void registerNotifyType(std::uint32_t code);

    using TqPtclNotifyProtocol::registerPtclNotifyBlock;
    void registerPtclNotifyBlock(Block block, const TqJsonClass& notifyClass) override;

    // The area's acceptance check for a class; one per class.
    void registerPtclNotifyCheck(Check check, const TqJsonClass& notifyClass);

    // Converts, handles and acknowledges one notification from a
    // connection of `domain`, on the calling queue (the protocol-response
    // queue).
    void dispatchPtclNotify(const std::shared_ptr<TqResponsePackage>& package,
                            const std::string& domain) override;

    TqResponseRegistry& registry() const { return registry_; }

private:
    std::shared_ptr<TqServiceTransport> transport_;
    TqResponseRegistry& registry_;
    mutable std::shared_mutex mutex_;
    std::map<std::string, Block, std::less<>> notifyBlockMap_;
    std::map<std::string, Check, std::less<>> checks_;
};

template <class T>
void TqPtclNotifyDispatch::registerNotifyType(std::uint32_t code) {
    registry_.registerNotifyType<T>(code);
}
