#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TqProtocol/UserMessage/TqModelAttachmentFile.h"
#include "TqProtocol/UserMessage/TqModelUserMessage.h"

class LocalOrganization;
class QWidget;

// One answer of a media page: its state code and description (0: success),
// the messages, and whether they came from the store (else the server).
struct TqChatMediaPage {
    std::int32_t stateCode = 0;
    std::optional<std::string> stateDesc;
    std::vector<TqModelUserMessage> messages;
    bool fromStore = false;
};

// What the history window's tabs use of the business layer and of the
// desktop, in one seam so that tests drive the tabs with fakes. Every
// answer runs on the main thread, exactly once (a save dialog cancelled
// answers nothing).
class TqChatImageServices {
public:
    using Org = std::shared_ptr<LocalOrganization>;
    using PageCallback = std::function<void(TqChatMediaPage page)>;

    virtual ~TqChatImageServices() = default;

    // Up to `count` media messages of one type ("image", "doc") older than
    // the server id (0: the newest), newest first.
    virtual void getHistoryMedia(const std::string& dialogId, const std::string& type,
                                 std::int64_t serverId, std::int32_t count, const Org& org,
                                 PageCallback cb) = 0;
    // Up to `count` newer than the server id, oldest first.
    virtual void getNewMedia(const std::string& dialogId, const std::string& type,
                             std::int64_t serverId, std::int32_t count, const Org& org,
                             PageCallback cb) = 0;
    // The kit's save dialog over `window` with `name` proposed; the handler
    // gets the chosen path.
    virtual void chooseSavePath(const std::string& name, QWidget* window,
                                std::function<void(std::string path)> handler) = 0;
    // Downloads the resource to `path`; `done` tells whether it got there.
    virtual void downloadResource(const std::string& resourceId, const std::string& path,
                                  const Org& org, std::function<void(bool ok)> done) = 0;
    // The application's image viewer over `pictures` at `index`, titled
    // `title`.
    virtual void viewBigImages(std::vector<TqModelAttachmentFile> pictures, std::size_t index,
                               const std::string& title, const Org& org) = 0;
    // The forward picker over `window` with the picture to send.
    virtual void forwardPicture(const TqModelAttachmentFile& picture, const Org& org,
                                QWidget* window) = 0;

    // The business manager's buses and the kit's dialogs.
    static TqChatImageServices& standard();
};
