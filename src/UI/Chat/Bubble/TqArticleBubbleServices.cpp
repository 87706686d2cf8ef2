/*
 * Forwards description requests from article and mail bubbles to the business manager's message
 * bus and link openings to the browser helper, with a shared slot deciding whether this standard
 * implementation or an installed one answers.
 */
#include "UI/Chat/Bubble/TqArticleBubbleServices.h"

#include "Business/TqBuzManager.h"
#include "Business/UserMessage/TqUserMessageBus.h"
#include "TqProtocol/UserMessage/TqModelUserMessage.h"
#include "UI/Chat/Bubble/TqInstalledService.h"
#include "UI/NSUIControl/TqUIUtils.h"

namespace {

constexpr std::int32_t kOpenerSourceMessage = 1;

class TqStandardArticleBubbleServices final : public TqArticleBubbleServices {
public:
    void getUrlFromMessage(const TqModelUserMessage& message, const Org& org,
                           DescriptionCallback cb) override {
        TqBuzManager::share().userMsgBuz().getUrlFromMessage(message, org, std::move(cb));
    }
    void openLink(const std::string& url, const Org& org,
                  const TqModelUserMessage& message) override {
        TqUIUtils::openLinkByBrowser(url, org, kOpenerSourceMessage, message);
    }
};

}  // namespace

TqArticleBubbleServices& TqArticleBubbleServices::shared() {
    // The fallback lives from the first call to the end of the program, so a reference to it can
    // be handed out and kept.
    static TqStandardArticleBubbleServices standard;
    return tq::TqInstalledService<TqArticleBubbleServices>::current(standard);
}

std::shared_ptr<TqArticleBubbleServices> TqArticleBubbleServices::install(
    std::shared_ptr<TqArticleBubbleServices> services) {
    return tq::TqInstalledService<TqArticleBubbleServices>::install(std::move(services));
}
