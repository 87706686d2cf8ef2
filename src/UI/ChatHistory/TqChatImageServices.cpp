/*
 * Connects the picture tab's service interface to the business buses, the save panel, the image
 * viewer and the forward picker. Both media queries pass through one adapter that turns the bus's
 * response into a page, so their callers see one form of success and failure. The implementation
 * keeps no state of its own, and one shared object serves all callers of standard().
 */
#include "UI/ChatHistory/TqChatImageServices.h"

#include <utility>

#include "Business/Resource/TqResourceBus.h"
#include "Business/TqBuzManager.h"
#include "Business/UserMessage/TqUserMessageBus.h"
#include "TqProtocol/UserMessage/TqUserMessageResponses.h"
#include "UI/Chat/Table/TqForwardPicker.h"
#include "UI/ImageViewer/TqImageViewWindowController.h"
#include "UI/NSUIControl/TqUIUtils.h"

namespace {

// The bus's answer as a page: a missing response is a failure of its own.
TqUserMessageBus::PageCallback chatImagePageOf(TqChatImageServices::PageCallback cb) {
    // The callback is moved into the returned function, which calls it once for each bus answer,
    // with or without a response.
    return [cb = std::move(cb)](std::shared_ptr<TqRespQueryHistoryMsgs> response, bool fromStore) {
        TqChatMediaPage page;
        page.fromStore = fromStore;
        if (!response) {
            // Any code but 0 is a failure to the receiver, so a missing response cannot pass for
            // an empty page, which would mean that no messages are left.
            page.stateCode = -1;
        } else {
            page.stateCode = response->stateCode;
            page.stateDesc = response->stateDesc;
            page.messages = std::move(response->userMessages);
        }
        cb(std::move(page));
    };
}

class BusChatImageServices final : public TqChatImageServices {
public:
    void getHistoryMedia(const std::string& dialogId, const std::string& type,
                         std::int64_t serverId, std::int32_t count, const Org& org,
                         PageCallback cb) override {
        TqBuzManager::share().userMsgBuz().getHistoryMedia(
            dialogId, type, static_cast<std::uint64_t>(serverId), count, org,
            chatImagePageOf(std::move(cb)));
    }
    void getNewMedia(const std::string& dialogId, const std::string& type, std::int64_t serverId,
                     std::int32_t count, const Org& org, PageCallback cb) override {
        TqBuzManager::share().userMsgBuz().getNewMedia(dialogId, type,
                                                       static_cast<std::uint64_t>(serverId), count,
                                                       org, chatImagePageOf(std::move(cb)));
    }
    void chooseSavePath(const std::string& name, QWidget* window,
                        std::function<void(std::string path)> handler) override {
        TqUIUtils::savePanelWithNameField(name, std::move(handler), window);
    }
    void downloadResource(const std::string& resourceId, const std::string& path, const Org& org,
                          std::function<void(bool ok)> done) override {
        // Only code 0 counts as success. The description and the resource info are dropped, so the
        // caller learns that a download failed but not why.
        TqBuzManager::share().resourceBuz().downloadResource(
            resourceId, 0, path, org,
            [done = std::move(done)](std::int32_t code, std::optional<std::string>,
                                     std::optional<TqModelResourceInfo>) { done(code == 0); });
    }
    void viewBigImages(std::vector<TqModelAttachmentFile> pictures, std::size_t index,
                       const std::string& title, const Org& org) override {
        // The viewer is one shared instance, so the organization is set on each call, before the
        // pictures are handed over; otherwise it could still hold the one of an earlier call.
        auto& viewer = TqImageViewWindowController::instance();
        viewer.setSvrOrg(org);
        viewer.viewBigImages(std::move(pictures), static_cast<std::int64_t>(index), title);
    }
    void forwardPicture(const TqModelAttachmentFile& picture, const Org& org,
                        QWidget* window) override {
        tq::forwardPicker::showWindowPictureForward(picture, org, window);
    }
};

}  // namespace

TqChatImageServices& TqChatImageServices::standard() {
    // Built on the first call and kept until the program ends. Callers get a reference and must
    // not delete it.
    static BusChatImageServices services;
    return services;
}
