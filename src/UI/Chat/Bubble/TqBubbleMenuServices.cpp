/*
 * Carries out the outside effects of a bubble's context menu by passing each request on to the
 * business buses, the image source, the forward picker, the alert, the save panel or the toast.
 * The standard implementation keeps no state of its own: it looks the business manager up per call
 * and mostly reshapes answers into the callback forms the interface declares. Menu code reaches it
 * through shared(), which offers a single standard object to the holder of installed services, so
 * a fake put in with install() is used instead. Callbacks are moved into the closures handed on,
 * because the answers may come after the call has returned.
 */
#include <QtWidgets/QWidget>

#include "Business/Document/TqDocumentBus.h"
#include "Business/Document/TqFavoriteBus.h"
#include "Business/Group/TqGroupBus.h"
#include "Business/Organization/LocalOrganization.h"
#include "Business/Resource/TqResourceBus.h"
#include "Business/TqBuzManager.h"
#include "Business/UserMessage/TqUserMessageBus.h"
#include "Platform/TqExecutor.h"
#include "TqProtocol/Base/TqStateCodes.h"
#include "TqProtocol/Document/TqDocumentResponses.h"
#include "TqProtocol/Favorite/TqFavoriteResponses.h"
#include "UI/Chat/Bubble/TqBubbleMenuActions.h"
#include "UI/Chat/Bubble/TqInstalledService.h"
#include "UI/Chat/Bubble/TqStateAnswer.h"
#include "UI/Chat/Table/TqForwardPicker.h"
#include "UI/NSUIControl/TqAlert.h"
#include "UI/NSUIControl/TqButtonResImage.h"
#include "UI/NSUIControl/TqToastGeneralView.h"
#include "UI/NSUIControl/TqUIUtils.h"

namespace {

class StandardBubbleMenuServices final : public TqBubbleMenuServices {
public:
    // The callback is not certain to run: without an organization, or when no member is found,
    // nothing is answered. A caller must not hold anything open while waiting for it.
    void isGroupManager(const std::string& dialogId, const Org& org,
                        std::function<void(bool)> cb) override {
        if (!org) {
            return;
        }
        manager().groupBuz().groupMemberByUserUniId(
            org->userUniId().value_or(""), dialogId, org,
            [cb = std::move(cb)](std::optional<TqModelGroupMember> member) {
                if (member) {
                    cb(member->isManager());
                }
            });
    }
    void loadImage(const std::string& resId, const Org& org,
                   std::function<void(QImage)> cb) override {
        TqResImageSource::standard().getImageByResId(
            resId, false, org, [cb = std::move(cb)](std::optional<TqResourceImage> image) {
                // Stays a null picture when no image came back or its data cannot be decoded, and
                // the callback runs all the same, so callers test isNull() rather than wait for an
                // error.
                QImage picture;
                // Bytes in memory win over the path; the file is read only for an image that came
                // without bytes.
                if (image && image->bytes) {
                    picture.loadFromData(reinterpret_cast<const uchar*>(image->bytes->data()),
                                         static_cast<int>(image->bytes->size()));
                } else if (image) {
                    picture.load(QString::fromStdString(image->path));
                }
                cb(std::move(picture));
            });
    }
    void downloadResource(const std::string& resId, const std::string& path, const Org& org,
                          StateCallback cb) override {
        manager().resourceBuz().downloadResource(
            resId, 0, path, org,
            [cb = std::move(cb)](std::int32_t code, std::optional<std::string> desc, const auto&) {
                // The answer is posted to the main thread, since callers go on to touch widgets.
                // The task copies the callback, code and description, as it may run after this
                // closure is gone.
                TqMainThread::executor()->post([cb, code, desc] { cb(code, desc); });
            });
    }
    void markDialogBeenRead(const std::string& dialogId, const Org& org) override {
        manager().userMsgBuz().markDialogBeenRead(dialogId, org, false);
    }
    void removeMessage(const TqModelUserMessage& message, const Org& org) override {
        manager().userMsgBuz().removeMessage(message, org);
    }
    // The list is taken by value and moved on to the bus, so the caller's copy is not needed once
    // the call is made.
    void deleteQunMessages(std::vector<TqModelUserMessage> messages, const Org& org,
                           StateCallback cb) override {
        manager().userMsgBuz().deleteQunMessages(
            std::move(messages), org,
            [cb = std::move(cb)](const std::shared_ptr<TqRespDataBase>& r) {
                tq::postStateAnswer(cb, r);
            });
    }
    void createFavorite(std::int64_t serverId, const std::string& recordDomain, const Org& org,
                        StateCallback cb) override {
        manager().favoriteBuz().createFavorite(
            serverId, recordDomain, 0, org,
            [cb = std::move(cb)](const std::shared_ptr<TqRespCreateFavorite>& r) {
                tq::postStateAnswer(cb, r);
            });
    }
    void createDocument(const Org& org, const std::string& resId, const std::string& name,
                        const std::string& mimeType, StateCallback cb) override {
        manager().documentBuz().createDocument(
            org, resId, name, mimeType, "", 0,
            [cb = std::move(cb)](const std::shared_ptr<TqRespCreateDocument>& r) {
                tq::postStateAnswer(cb, r);
            });
    }
    void forwardMessage(const TqModelUserMessage& message, const Org& org,
                        QWidget* window) override {
        tq::forwardPicker::showWindowForwardMessage(message, org, window);
    }
    void confirm(const QString& message, const QString& info, QWidget* window,
                 std::function<void(bool)> answer) override {
        TqAlert::confirmInfoSheetModal(message, info, window,
                                       [answer = std::move(answer)](int response) {
                                           // Only the first button counts as a yes; any other
                                           // response code is answered with false, so the callback
                                           // hears a refusal as well as a consent.
                                           answer(response == TqAlert::kFirstButton);
                                       });
    }
    void chooseSavePath(const std::string& name, QWidget* window,
                        std::function<void(std::string)> chosen) override {
        TqUIUtils::savePanelWithNameField(name, std::move(chosen), window);
    }
    void toast(const QString& text, QWidget* over) override {
        TqToastGeneralView::showToast(TqToastGeneralView::kNormal, text, over, 0);
    }

private:
    // Fetched anew at each use rather than kept in a member, so building the static services
    // object does not touch the business manager.
    static TqBuzManager& manager() { return TqBuzManager::share(); }
};

}  // namespace

TqBubbleMenuServices& TqBubbleMenuServices::shared() {
    // Built at the first call and kept until the program ends, so the reference stays valid for
    // default arguments and for closures that outlive the call.
    static StandardBubbleMenuServices services;
    return tq::TqInstalledService<TqBubbleMenuServices>::current(services);
}

std::shared_ptr<TqBubbleMenuServices> TqBubbleMenuServices::install(
    std::shared_ptr<TqBubbleMenuServices> s) {
    // Ownership of the new services goes to the holder that shared() asks, so later calls to
    // shared() see the change while references taken earlier do not follow it.
    return tq::TqInstalledService<TqBubbleMenuServices>::install(std::move(s));
}
