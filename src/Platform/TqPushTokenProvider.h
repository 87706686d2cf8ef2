#pragma once

#include <functional>
#include <string>

// Where the device's push token comes from: the system's push service
// registers the application and hands back the token the organisation
// servers push to. Answers once, from any thread; an empty token means that
// there is none, and then nothing is sent to the servers.
class TqPushTokenProvider {
public:
    using Callback = std::function<void(std::string token)>;

    virtual ~TqPushTokenProvider() = default;
    virtual void requestDeviceToken(Callback cb) = 0;
};

// The Linux desktop has no push service that the organisation servers
// could reach: the token is empty, at once.
class TqNoPushTokenProvider final : public TqPushTokenProvider {
public:
    void requestDeviceToken(Callback cb) override {
        if (cb) {
            cb(std::string());
        }
    }
};
