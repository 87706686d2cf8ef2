#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class TqJsonClass;
class TqPtclNotifyDataBase;
class TqRespNotifyPackage;
class TqResponsePackage;

// Creates notification classes by command code and acknowledgement classes
// by name: the stand-in for looking classes up at run time. Areas register
// their classes at start-up; lookups are safe from any thread.
class TqResponseRegistry {
public:
    using NotifyFactory = std::function<std::shared_ptr<TqPtclNotifyDataBase>()>;
    using AckFactory = std::function<std::shared_ptr<TqRespNotifyPackage>()>;

    // The registry of the process's TqCore (a thin accessor).
    static TqResponseRegistry& shared();

    TqResponseRegistry();
    ~TqResponseRegistry();
    TqResponseRegistry(const TqResponseRegistry&) = delete;
    TqResponseRegistry& operator=(const TqResponseRegistry&) = delete;

    // Notification class T under `code`; a later registration of the same
    // code replaces it.
    template <class T>
    void registerNotifyType(std::uint32_t code) {
        registerNotifyType(code, nameOf(T::jsonClass()), [] { return std::make_shared<T>(); });
    }
    void registerNotifyType(std::uint32_t code, std::string className, NotifyFactory factory);

    // Acknowledgement class T under its class name.
    template <class T>
    void registerAcknowledgement() {
        registerAcknowledgement(nameOf(T::jsonClass()), [] { return std::make_shared<T>(); });
    }
    void registerAcknowledgement(std::string className, AckFactory factory);

    // The command codes registered, in increasing order.
    std::vector<std::uint32_t> notifyCodes() const;
    // The class name registered under `code`, or nothing.
    std::optional<std::string> notifyClassName(std::uint32_t code) const;
    // A new notification object of the class registered under `code`, or null.
    std::shared_ptr<TqPtclNotifyDataBase> createNotification(std::uint32_t code) const;
    // A new acknowledgement of that class name, or null when none is registered.
    std::shared_ptr<TqRespNotifyPackage> createAcknowledgement(std::string_view className) const;

    // The frame converted into the notification class of its command
    // code (it keeps the frame and reads the body), or null for a code
    // without class.
    std::shared_ptr<TqPtclNotifyDataBase> convertNotification(
        const std::shared_ptr<const TqResponsePackage>& frame) const;

private:
    static std::string nameOf(const TqJsonClass& cls);

    struct NotifyEntry {
        std::string className;
        NotifyFactory factory;
    };

    mutable std::shared_mutex mutex_;
    std::unordered_map<std::uint32_t, NotifyEntry> notifyTypes_;
    std::map<std::string, AckFactory, std::less<>> acknowledgements_;
};
