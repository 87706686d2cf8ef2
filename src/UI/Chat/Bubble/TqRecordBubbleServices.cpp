/*
 * Connects the record bubbles to the rest of the application. The standard implementation holds no
 * state and passes each request on: record pages to the message services, invitations to the
 * contact business, and the card popup and record window to their shared instances. Bubbles reach
 * it through shared(), which lets an installed replacement take its place without the bubbles
 * knowing.
 */
#include "UI/Chat/Bubble/TqRecordBubbleServices.h"

#include "Business/Organization/TqContactBus.h"
#include "Business/TqBuzManager.h"
#include "Platform/TqExecutor.h"
#include "TqProtocol/Base/TqStateCodes.h"
#include "TqProtocol/Contact/TqContactResponses.h"
#include "UI/Chat/Bubble/TqInstalledService.h"
#include "UI/Chat/Bubble/TqStateAnswer.h"
#include "UI/Chat/Table/TqChatRecordWindowController.h"
#include "UI/Platform/TqCardPopup.h"

namespace {

class TqStandardRecordBubbleServices final : public TqRecordBubbleServices {
public:
    void queryCombinedMessage(std::uint64_t combinedId, std::int32_t pageNo, std::int32_t pageSize,
                              const Org& org,
                              TqChatMessageServices::PageCallback<TqMessagePage> cb) override {
        TqChatMessageServices::standard()->queryCombinedMessage(combinedId, pageNo, pageSize, org,
                                                                std::move(cb));
    }
    void inviteContact(const Org& org, const std::string& name, const std::string& photoResId,
                       const std::string& userUniId, InviteCallback cb) override {
        TqBuzManager::share().contactBuz().inviteContactByUserUniId(
            org, name, photoResId, userUniId, std::string(),
            [cb = std::move(cb)](std::shared_ptr<TqRespInviteContactByUserUniId> response) {
                tq::postStateAnswer(cb, response);
            });
    }
    void showCardDetail(const Org& org, QWidget* parentWindow, const std::string& userUniId,
                        const std::string& name, const std::string& photoResId,
                        const QRect& rect) override {
        TqCardPopup::shared().showCardDetail(org, parentWindow, userUniId, name, photoResId, rect);
    }
    void openChatRecord(std::uint64_t combinedId, const QString& title, bool bNew,
                        const Org& org) override {
        TqChatRecordWindowController::instance().viewChatRecord(combinedId, title, bNew, org);
    }
};

}  // namespace

TqRecordBubbleServices& TqRecordBubbleServices::shared() {
    // Made on the first call and kept until the program ends, so the reference handed out as the
    // fallback stays valid.
    static TqStandardRecordBubbleServices standard;
    return tq::TqInstalledService<TqRecordBubbleServices>::current(standard);
}

// A caller that wants to undo its replacement keeps the returned pointer and installs it again.
std::shared_ptr<TqRecordBubbleServices> TqRecordBubbleServices::install(
    std::shared_ptr<TqRecordBubbleServices> services) {
    return tq::TqInstalledService<TqRecordBubbleServices>::install(std::move(services));
}
