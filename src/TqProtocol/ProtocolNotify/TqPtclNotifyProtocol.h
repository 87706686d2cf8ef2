#pragma once

#include <functional>
#include <memory>
#include <string>

#include "TqProtocol/Base/TqPtclNotifyDataBase.h"

class TqJsonClass;

// How the business layer registers its handlers for server notifications:
// one block per notification class, called with the connection's domain
// and the converted notification. A later block for the same class
// replaces the earlier one.
class TqPtclNotifyProtocol {
public:
    using Block = std::function<void(const std::string& domain,
                                     const std::shared_ptr<TqPtclNotifyDataBase>& notification)>;

    virtual ~TqPtclNotifyProtocol() = default;

    virtual void registerPtclNotifyBlock(Block block, const TqJsonClass& notifyClass) = 0;

    // The typed form: registerPtclNotifyBlock<TqPtclNotifyForceLogout>(
    //     [](const std::string& domain, const auto& notification) { … });
    template <class Notification, class F>
    void registerPtclNotifyBlock(F block) {
        registerPtclNotifyBlock(
            [block = std::move(block)](const std::string& domain,
                                       const std::shared_ptr<TqPtclNotifyDataBase>& notification) {
                if (auto typed = std::dynamic_pointer_cast<Notification>(notification)) {
                    block(domain, typed);
                }
            },
            Notification::jsonClass());
    }
};
