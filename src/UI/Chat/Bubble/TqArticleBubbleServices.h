#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class LocalOrganization;
class TqModelUserMessage;
class TqResImageSource;

// What the article and mail bubbles ask outside their table: the
// description behind a message (the message bus), the kit's link opener
// (signed for the organisation's own servers, shown in the in-app browser)
// and where pictures come from. shared() is the business manager's unless a
// test installed a fake. Answers arrive on the main thread.
class TqArticleBubbleServices {
public:
    using Org = std::shared_ptr<LocalOrganization>;
    using DescriptionCallback = std::function<void(std::int32_t code, std::optional<std::string>)>;

    virtual ~TqArticleBubbleServices() = default;

    // Once per call: 0 with the description's JSON text, or a failure code.
    virtual void getUrlFromMessage(const TqModelUserMessage& message, const Org& org,
                                   DescriptionCallback cb) = 0;
    // Opens a link of a message's description (source 1 of the opener).
    virtual void openLink(const std::string& url, const Org& org,
                          const TqModelUserMessage& message) = 0;
    // Where pictures come from; null: the resource bus.
    virtual TqResImageSource* imageSource() { return nullptr; }

    static TqArticleBubbleServices& shared();
    // Replaces the shared services (null: the standard ones again); answers
    // the ones replaced.
    static std::shared_ptr<TqArticleBubbleServices> install(
        std::shared_ptr<TqArticleBubbleServices> services);
};
