#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TqProtocol/UserMessage/TqModelUserMessage.h"

class LocalOrganization;
class QWidget;
class TqChatMessageServices;
class TqChatMultiSelectServices;
class TqModelGroup;

// What the chat-history window uses of the business layer and of the
// message tables, in one seam so that tests drive the window with fakes.
// Answers arrive on the main thread.
class TqChatHistoryWindowServices {
public:
    using Org = std::shared_ptr<LocalOrganization>;
    // The records, the state code (0: success) and its description.
    using HistoryCallback = std::function<void(std::vector<TqModelUserMessage> messages,
                                               std::int32_t code, std::optional<std::string>)>;

    virtual ~TqChatHistoryWindowServices() = default;

    // The group's member count (0 for a one-to-one conversation or a group
    // without stored members).
    virtual void countGroupMembers(const std::shared_ptr<const TqModelGroup>& group,
                                   const std::string& dialogId, const Org& org,
                                   std::function<void(std::int64_t)> cb) = 0;
    // Up to `count` records older than `serverId` (all ones: older than the
    // oldest stored) from the server, stored locally.
    virtual void queryHistoryMsgs(const std::string& dialogId, std::uint64_t serverId,
                                  std::int32_t count, const Org& org, HistoryCallback cb) = 0;
    // The message tables' services (pages, bubbles, the main window).
    virtual std::shared_ptr<TqChatMessageServices> messageServices() = 0;
    // The tool bar's actions on a table whose popups belong to `parent`.
    virtual std::shared_ptr<TqChatMultiSelectServices> multiSelectServices(QWidget* parent) = 0;

    // The business manager's objects.
    static std::shared_ptr<TqChatHistoryWindowServices> standard();
};
