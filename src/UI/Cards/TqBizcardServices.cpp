/*
 * Passes the business card's calls on to the application's shared managers, dialogs and viewer,
 * and reshapes their answers into the plain values the card's callbacks take. The edits all run
 * their typed response through one adapter that leaves a code and a text. The avatar calls are
 * chains of asynchronous steps: file and decoding work goes to a worker, whose result feeds the
 * next step or the callback. No state is kept between calls, and each callback is moved along its
 * chain until the last step calls it.
 */
#include "UI/Cards/TqBizcardServices.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QSaveFile>
#include <QtGui/QCursor>

#include <filesystem>

#include "Business/Organization/LocalOrganization.h"
#include "Business/Organization/TqContactBus.h"
#include "Business/Organization/TqOrgBus.h"
#include "Business/Resource/TqResourceBus.h"
#include "Business/TqAccountBus.h"
#include "Business/TqBuzManager.h"
#include "TqDB/TqPlatMgr.h"
#include "TqProtocol/Account/TqAccountResponses.h"
#include "TqProtocol/Base/TqStateCodes.h"
#include "TqProtocol/Contact/TqContactResponses.h"
#include "TqProtocol/Org/TqOrgResponses.h"
#include "TqProtocol/Resource/TqModelResourceInfo.h"
#include "TqProtocol/Util/CoreUtils.h"
#include "TqProtocol/Util/TqDesktopOpener.h"
#include "TqProtocol/Util/TqNotification.h"
#include "UI/Cards/TqBizcardEditRules.h"
#include "UI/Cards/TqPictureTaker.h"
#include "UI/Chat/Table/TqForwardPicker.h"
#include "UI/ImageViewer/TqImageViewWindowController.h"
#include "UI/ImageViewer/TqImageViewerDecode.h"
#include "UI/NSUIControl/TqAlert.h"
#include "UI/NSUIControl/TqButtonResImage.h"
#include "UI/Platform/TqAppShell.h"
#include "UI/Platform/TqQtMainThread.h"
#include "UI/Platform/TqWorkerTask.h"

namespace {

class StandardBizcardServices final : public TqBizcardServices {
public:
    void getBizcardDetail(const std::string& userUniId, const Org& org, bool force,
                          std::function<void(std::optional<TqModelBizcardDetail>)> cb) override {
        TqBuzManager::share().orgBuz().getBizcardDetail(userUniId, org, force, std::move(cb));
    }
    void queryOrgEntity(const Org& org,
                        std::function<void(std::optional<TqModelOrganization>)> cb) override {
        TqBuzManager::share().orgBuz().queryOrgEntityWithOrg(org, std::move(cb));
    }
    void getContact(const Org& org, const std::string& userUniId,
                    std::function<void(std::optional<TqModelContact>)> cb) override {
        TqBuzManager::share().contactBuz().getContactByUserUniId(org, userUniId, std::move(cb));
    }
    void queryOnlineStatus(
        const Org& org, const std::string& userUniId,
        std::function<void(std::int32_t, std::vector<std::int64_t>)> cb) override {
        // The account service answers on its own queue.
        TqBuzManager::share().accountBuz().queryOnlineStatusByUserUniId(
            org, userUniId,
            [cb = std::move(cb)](std::shared_ptr<TqRespQueryOnlineStatusByUserUniId> response) {
                // A null response is reported as kStateNotParsed with an empty list, so the
                // callback is reached on failure too.
                const std::int32_t code = response ? response->stateCode : tq::kStateNotParsed;
                std::vector<std::int64_t> types;
                if (response) {
                    types = response->onlineClientTypes;
                }
                // Posted to the main thread's executor with the code and the list held by value,
                // since the response may be gone by then. The lambda is mutable so that the list
                // can be moved out instead of copied.
                TqMainThread::executor()->post(
                    [cb, code, types = std::move(types)]() mutable { cb(code, std::move(types)); });
            });
    }
    TqResImageSource& imageSource() override { return TqResImageSource::standard(); }
    bool openLink(const std::string& url) override { return TqDesktopOpener::shared().open(url); }
    QPoint cursorPosition() override { return QCursor::pos(); }

    void modifyCard(const std::string& userUniId, const Org& org, const std::string& sign,
                    const std::string& photoResId, AnswerCallback cb) override {
        TqBuzManager::share().orgBuz().modifyCard(userUniId, org, sign, photoResId,
                                                  answerOf<TqRespModifyCard>(std::move(cb)));
    }
    void modifyRemark(const std::string& userUniId, const Org& org, const std::string& remarkName,
                      const std::string& remarkDescr, AnswerCallback cb) override {
        TqBuzManager::share().orgBuz().createModifyRemark(
            userUniId, org, remarkName, remarkDescr,
            answerOf<TqRespCreateModifyRemark>(std::move(cb)));
    }
    void deleteContact(const Org& org, std::uint64_t contactId, AnswerCallback cb) override {
        TqBuzManager::share().contactBuz().deleteContact(
            org, contactId, answerOf<TqRespDeleteContact>(std::move(cb)));
    }
    void inviteContact(const Org& org, const std::string& name, const std::string& photoResId,
                       const std::string& userUniId, AnswerCallback cb) override {
        TqBuzManager::share().contactBuz().inviteContactByUserUniId(
            org, name, photoResId, userUniId, std::string(),
            answerOf<TqRespInviteContactByUserUniId>(std::move(cb)));
    }
    void confirm(const QString& message, const QString& info,
                 std::function<void(int)> block) override {
        TqAlert::confirmInfoRunModal(message, info, std::move(block));
    }
    void forwardMessage(TqModelUserMessage message, const Org& org,
                        QWidget* parentWindow) override {
        tq::forwardPicker::showWindowForwardMessage(std::move(message), org, parentWindow);
    }
    void openChat(const TqOpenConversationEvent& info, const Org& org) override {
        // With a shell installed the chat is opened directly and nothing is posted. Only without
        // one does the event go out as a notification under the organisation's domain, or under an
        // empty name when `org` is null.
        if (auto* shell = TqAppShell::installed()) {
            shell->openChatWithInfo(info, org);
            return;
        }
        TqNotification::post(org ? org->domain() : std::string(), info);
    }
    void getAvatarImage(const std::string& resId, const Org& org,
                        std::function<void(QImage)> cb) override {
        // An empty id is answered at once, before this method returns, while the other answers may
        // come later. A caller must therefore have its own state ready before it calls.
        if (resId.empty()) {
            cb(QImage());
            return;
        }
        TqBuzManager::share().resourceBuz().getImageByResId(
            resId, false, org, [cb = std::move(cb)](std::optional<TqResourceImage> found) mutable {
                // A failed lookup and a result without a file path both end as a null image, so
                // the callback has a single case to check.
                if (!found || found->path.empty()) {
                    cb(QImage());
                    return;
                }
                // The lookup yields only a path; reading and decoding the picture happens on the
                // worker, and the image it returns is handed to `cb`. The application object is
                // the context because this class is no QObject.
                tq::runOnWorker(
                    QCoreApplication::instance(),
                    [path = found->path] {
                        TqViewerDecodeRequest request;
                        request.path = path;
                        // Shrinks large pictures while decoding and never enlarges small ones.
                        // boundedTo takes the smaller value for each side, so it equals `size`
                        // only when both sides fit. If the bound were 200 by 200, 150 by 100 would
                        // stay as it is and 800 by 400 would become 200 by 100.
                        request.target = [](QSize size) {
                            const QSize bound(TqPictureTaker::kOutputMaxSize * 2,
                                              TqPictureTaker::kOutputMaxSize * 2);
                            return size.boundedTo(bound) == size
                                       ? size
                                       : size.scaled(bound, Qt::KeepAspectRatio);
                        };
                        return tq::imageviewer::decodePicture(request).image;
                    },
                    std::move(cb));
            });
    }
    void pickAvatar(QWidget* window, const QImage& current,
                    std::function<void(int, QImage)> cb) override {
        TqPictureTaker::pictureTaker(current)->beginSheet(window, std::move(cb));
    }
    void uploadAvatar(QImage picture, const Org& org,
                      std::function<void(std::int32_t, std::string, std::string)> cb) override {
        // The name is fixed here, so it carries the time of the call and not the time at which the
        // worker gets to run.
        const std::string name = tq::cards::avatarFileName(QDateTime::currentDateTime());
        tq::runOnWorker(
            QCoreApplication::instance(),
            [picture = std::move(picture), name]() -> std::optional<std::string> {
                // The folder is made when missing: file work, off the GUI thread.
                const std::string folder = TqPlatMgr::instance().screencapturePath();
                // The name returned here may differ from the one asked for, so this path, not the
                // folder plus `name`, has to be written and passed on to the upload.
                const std::filesystem::path path =
                    CoreUtils::getUnExistingFileName(std::filesystem::path(folder) / name);
                // QSaveFile writes to a temporary file and puts it in place only on commit. The
                // conditions below run in that order and stop at the first failure, so a picture
                // that could not be encoded or written leaves no partial file at `path`.
                QSaveFile file(QString::fromStdString(path.string()));
                if (!file.open(QIODevice::WriteOnly) || !picture.save(&file, "PNG") ||
                    !file.commit()) {
                    return std::nullopt;
                }
                return path.string();
            },
            [org, cb = std::move(cb)](std::optional<std::string> path) mutable {
                // A failed write and a file that yields no resource info end the same way:
                // kStateNotParsed with empty texts, and no upload is started.
                auto info = path ? TqModelResourceInfo::generateResInfo(*path) : std::nullopt;
                if (!info) {
                    cb(tq::kStateNotParsed, std::string(), std::string());
                    return;
                }
                TqBuzManager::share().resourceBuz().uploadResourceInfo(
                    std::move(*info), org,
                    [cb = std::move(cb)](std::int32_t code, std::optional<std::string> desc,
                                         TqModelResourceInfo uploaded) {
                        // A missing description or resource id becomes an empty string. The
                        // callback should judge the outcome by the code first and not by whether a
                        // text is present.
                        cb(code, desc.value_or(std::string()),
                           uploaded.resourceId.value_or(std::string()));
                    });
            });
    }
    void viewImages(const Org& org, std::vector<TqModelAttachmentFile> images,
                    const QString& title) override {
        auto& viewer = TqImageViewWindowController::instance();
        // The viewer is one shared instance and may still hold the organisation of an earlier
        // call, so it is set before the pictures are handed over.
        viewer.setSvrOrg(org);
        viewer.viewBigImages(std::move(images), 0, title.toStdString());
    }

private:
    // Adapts a typed response to an AnswerCallback. `Response` needs a `stateCode` and an optional
    // `stateDesc`; a null response becomes kStateNotParsed with an empty text. The callback runs
    // on whatever thread delivers the response, as nothing is posted here, unlike in the online
    // status query. It is static, so the returned function holds no pointer to the services
    // object.
    template <class Response>
    static std::function<void(std::shared_ptr<Response>)> answerOf(AnswerCallback cb) {
        return [cb = std::move(cb)](std::shared_ptr<Response> response) {
            if (!response) {
                cb(tq::kStateNotParsed, {});
                return;
            }
            cb(response->stateCode, response->stateDesc.value_or(std::string()));
        };
    }
};

}  // namespace

// Each call makes a new object owned by the returned pointer. As the callbacks built above capture
// no `this`, the object may be released while answers are still pending.
std::shared_ptr<TqBizcardServices> TqBizcardServices::standard() {
    return std::make_shared<StandardBizcardServices>();
}
