/*
 * Gives bubbles their way to the message bus, the read detail window, the confirmation sheet and
 * the desktop opener, and decides which links of a message may be opened at all. A link passes a
 * scheme check and a host check before the user is asked, and it is opened from the answer's
 * callback. shared() hands out the standard services unless others were installed. The read window
 * is a function kept in a static of its own, so the application has to set it before a read detail
 * can be shown by the standard services.
 */
#include "UI/Chat/Bubble/TqBubbleServices.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include "Business/TqBuzManager.h"
#include "Business/UserMessage/TqUserMessageBus.h"
#include "Controls/TqKit.h"
#include "TqDB/Conversation/TqModelConversation.h"
#include "TqProtocol/Group/TqModelGroupMember.h"
#include "TqProtocol/UserMessage/TqModelUserMessage.h"
#include "TqProtocol/Util/QrLog.h"
#include "TqProtocol/Util/TqDesktopOpener.h"
#include "UI/Chat/Bubble/TqInstalledService.h"
#include "UI/Chat/RichText/TqHyperString.h"
#include "UI/NSUIControl/TqAlert.h"

namespace {

// Returned by reference so that setReadWindow can assign to the same object showReadDetail calls.
// It is empty until then.
TqBubbleServices::ReadWindow& readWindow() {
    static TqBubbleServices::ReadWindow window;
    return window;
}

class TqStandardBubbleServices final : public TqBubbleServices {
public:
    void resendMessage(TqModelUserMessage message,
                       const std::optional<TqModelConversation>& conversation,
                       const std::shared_ptr<LocalOrganization>& org) override {
        TqBuzManager::share().userMsgBuz().sendMessage(message, conversation, org, {});
    }
    void queryMessageReadStatusDetail(const TqModelUserMessage& message,
                                      const std::shared_ptr<LocalOrganization>& org,
                                      ReadDetailCallback cb) override {
        TqBuzManager::share().userMsgBuz().queryMessageReadStatusDetail(message, org,
                                                                        std::move(cb));
    }
    void showReadDetail(const std::shared_ptr<LocalOrganization>& org, Members unread,
                        Members read) override {
        // Calling an empty std::function throws, so without an installed window the members are
        // dropped and the log tells why nothing appeared.
        if (!readWindow()) {
            TQLOG_WARN("bubble: no read detail window installed");
            return;
        }
        readWindow()(org, std::move(unread), std::move(read));
    }
    void confirm(const QString& message, const QString& info, QWidget* window,
                 std::function<void(bool)> answer) override {
        // The sheet belongs to the top-level window, while callers may pass any widget inside it;
        // a null widget is passed on as null.
        TqAlert::confirmInfoSheetModal(message, info, window ? window->window() : nullptr,
                                       [answer = std::move(answer)](int response) {
                                           answer(response == TqAlert::kFirstButton);
                                       });
    }
    bool openUrl(const std::string& url) override { return TqDesktopOpener::shared().open(url); }
};

}  // namespace

TqBubbleServices& TqBubbleServices::shared() {
    static TqStandardBubbleServices standard;
    return tq::TqInstalledService<TqBubbleServices>::current(standard);
}

std::shared_ptr<TqBubbleServices> TqBubbleServices::install(
    std::shared_ptr<TqBubbleServices> services) {
    return tq::TqInstalledService<TqBubbleServices>::install(std::move(services));
}

// Setting an empty function takes the window away again, and showReadDetail then goes back to
// logging. Installed services with their own showReadDetail are not affected.
void TqBubbleServices::setReadWindow(ReadWindow window) { readWindow() = std::move(window); }

bool tq::openMessageLink(const QUrl& url, QWidget* window, TqBubbleServices& services) {
    // The closure holds the services by reference, so they must still exist when the user answers,
    // which can be after this call returned.
    return openMessageLink(url, window, services,
                           [&services](const std::string& target) { services.openUrl(target); });
}

bool tq::openMessageLink(const QUrl& url, QWidget* window, TqBubbleServices& services,
                         std::function<void(const std::string&)> open) {
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        // The scheme comes from message text and may be of any length, so at most 16 characters of
        // it are logged.
        TQLOG_INFO("bubble: link of scheme '%s' not opened", scheme.left(16).toUtf8().constData());
        return false;
    }
    if (!TqHyperString::isLinkHost(url)) {
        // Logs the length of the host, not the host itself, which keeps the message's content out
        // of the log.
        TQLOG_INFO("bubble: link of a host of %lld characters not opened",
                   static_cast<long long>(url.host().size()));
        return false;
    }
    // Encoded into a string now, so the closure owns what it opens and does not depend on the
    // caller's url.
    const std::string target = url.toString(QUrl::FullyEncoded).toStdString();
    const QString info = tq::uiText("即将打开以下网站的链接：%1").arg(url.host());
    services.confirm(tq::uiText("打开链接"), info, window,
                     [open = std::move(open), target](bool confirmed) {
                         // An empty `open` is allowed: the question is still asked, but a yes then
                         // does nothing.
                         if (confirmed && open) {
                             open(target);
                         }
                     });
    // True means that the question was put, not that the link was opened; the choice is known only
    // in the callback.
    return true;
}
