#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// One desktop notification of a chat message: its texts, its buttons and
// what the shell reads back when the user clicks it or replies in it (the
// organisation's domain, the dialog and its type). A missing value is left
// out.
struct UserNotification {
    std::string title;
    std::string informativeText;
    bool hasActionButton = false;
    bool hasReplyButton = false;
    // The reply field's placeholder.
    std::string responsePlaceholder;

    std::optional<std::string> domain;
    std::optional<std::string> dialogId;
    std::optional<std::string> name;
    std::optional<std::string> photoResId;
    std::optional<std::int32_t> dialogType;
    // The server id of the notified message.
    std::optional<std::uint64_t> serverId;
};

// The desktop's notification centre. The shell implements it over the
// desktop notification service, keeping its own registry of the ids it
// handed out; tests use a recording fake. Safe from any thread.
class UserNotifier {
public:
    using Id = std::uint64_t;

    virtual ~UserNotifier() = default;

    // Shows the notification at once; its id in the registry.
    virtual Id deliverNotification(UserNotification notification) = 0;
    // The notifications shown and neither closed nor removed, oldest first.
    virtual std::vector<std::pair<Id, UserNotification>> deliveredNotifications() = 0;
    // Takes a shown notification away (nothing for an unknown id).
    virtual void removeDeliveredNotification(Id id) = 0;
};
