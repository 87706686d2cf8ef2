#pragma once

#include <QtCore/QString>
#include <QtCore/QUrl>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class LocalOrganization;
class QWidget;
class TqModelConversation;
class TqModelGroupMember;
class TqModelUserMessage;

// What a bubble asks outside its table: the message bus for a resend and a
// message's read detail, the read and unread window (which the application
// installs, it lives above the bubbles), the confirmation before a link
// opens and the desktop opener. shared() is the business manager's unless a
// test installed a fake.
class TqBubbleServices {
public:
    using Members = std::vector<TqModelGroupMember>;
    using ReadDetailCallback =
        std::function<void(std::optional<Members> unread, std::optional<Members> read,
                           std::int32_t stateCode, std::string description)>;
    using ReadWindow = std::function<void(const std::shared_ptr<LocalOrganization>& org,
                                          Members unread, Members read)>;

    virtual ~TqBubbleServices() = default;

    // Sends a failed message again; its answer comes back through the
    // message bus's events.
    virtual void resendMessage(TqModelUserMessage message,
                               const std::optional<TqModelConversation>& conversation,
                               const std::shared_ptr<LocalOrganization>& org) = 0;
    // The answer arrives on the main thread.
    virtual void queryMessageReadStatusDetail(const TqModelUserMessage& message,
                                              const std::shared_ptr<LocalOrganization>& org,
                                              ReadDetailCallback cb) = 0;
    virtual void showReadDetail(const std::shared_ptr<LocalOrganization>& org, Members unread,
                                Members read) = 0;
    // "确定" and "取消" over `window`; `answer` hears whether "确定" was chosen.
    virtual void confirm(const QString& message, const QString& info, QWidget* window,
                         std::function<void(bool)> answer) = 0;
    virtual bool openUrl(const std::string& url) = 0;

    static TqBubbleServices& shared();
    // Replaces the shared services (null: the standard ones again); answers
    // the ones replaced.
    static std::shared_ptr<TqBubbleServices> install(std::shared_ptr<TqBubbleServices> services);
    // The window that shows a message's read detail with the standard
    // services (the application's read and unread window).
    static void setReadWindow(ReadWindow window);
};

namespace tq {

// A link of a message text opens only over http or https, and only after
// the user confirmed a question that names its host; anything else is
// logged and dropped. Answers whether a confirmation was asked.
bool openMessageLink(const QUrl& url, QWidget* window,
                     TqBubbleServices& services = TqBubbleServices::shared());
// The same question; a confirmed link goes to `open` instead of the
// desktop opener.
bool openMessageLink(const QUrl& url, QWidget* window, TqBubbleServices& services,
                     std::function<void(const std::string&)> open);

}  // namespace tq
