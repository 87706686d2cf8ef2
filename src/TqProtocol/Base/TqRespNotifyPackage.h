#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "TqProtocol/Base/TqRequestPackage.h"

class TqPtclNotifyDataBase;

// The acknowledgement the client sends for a server notification: action
// 2, the notification's command code, the body {"stateCode": 0} plus the
// base fields and the subclass's own. Written once, never resent or
// answered. A notification class with an acknowledgement of its own has a
// subclass named by the rule of TqPtclNotifyDataBase::respondProtocol().
class TqRespNotifyPackage : public TqRequestPackage {
public:
    TQ_JSON_DYNAMIC_MODEL(TqRespNotifyPackage, TqRequestPackage);

    TqRespNotifyPackage() : TqRespNotifyPackage(0) {}
    explicit TqRespNotifyPackage(std::int32_t commandCode);

    // The name of the object's own class.
    std::string_view className() const;

    std::int64_t stateCode = 0;
    std::optional<std::string> stateDesc;

    // Takes the notification's command code; subclasses call it first and
    // then copy what the server needs from the notification.
    virtual void initWithNotifyProtocol(const TqPtclNotifyDataBase& notify, std::uint32_t code);
};
