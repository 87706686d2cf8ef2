#pragma once

#include <QtCore/QPoint>
#include <QtCore/QString>
#include <QtGui/QImage>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TqProtocol/Contact/TqModelContact.h"
#include "TqProtocol/Org/TqModelBizcardDetail.h"
#include "TqProtocol/Org/TqModelOrganization.h"
#include "TqProtocol/UserMessage/TqModelAttachmentFile.h"
#include "TqProtocol/UserMessage/TqModelUserMessage.h"

class LocalOrganization;
class QWidget;
class TqResImageSource;
struct TqOpenConversationEvent;

// Everything the business card uses of the business layer and the desktop:
// the card detail, the organisation entity, the contact entry, the online
// state, the avatar's pictures, the desktop opener and the pointer; the
// card's edits and tool actions (the card and remark changes, the contact
// deletion and invitation, the confirmation, the forward picker, the chat
// and the image viewer). The
// standard one is the application's; tests hand the card a recording fake.
// Every answer arrives on the main thread.
class TqBizcardServices {
public:
    using Org = std::shared_ptr<LocalOrganization>;

    virtual ~TqBizcardServices() = default;

    // The stored detail when there is one, then (with `force`, or none
    // stored) the server's; nothing when that request failed.
    virtual void getBizcardDetail(const std::string& userUniId, const Org& org, bool force,
                                  std::function<void(std::optional<TqModelBizcardDetail>)> cb) = 0;
    virtual void queryOrgEntity(const Org& org,
                                std::function<void(std::optional<TqModelOrganization>)> cb) = 0;
    virtual void getContact(const Org& org, const std::string& userUniId,
                            std::function<void(std::optional<TqModelContact>)> cb) = 0;
    // The state code and the client kinds online.
    virtual void queryOnlineStatus(
        const Org& org, const std::string& userUniId,
        std::function<void(std::int32_t stateCode, std::vector<std::int64_t> clientTypes)> cb) = 0;
    // Where the avatar's pictures come from (decoded off the GUI thread by
    // the button that shows them).
    virtual TqResImageSource& imageSource() = 0;
    // A link handed to the desktop's handler (never a shell).
    virtual bool openLink(const std::string& url) = 0;
    // The pointer on screen.
    virtual QPoint cursorPosition() = 0;

    // The server's state code and description (a missing answer as not parsed).
    using AnswerCallback = std::function<void(std::int32_t stateCode, std::string stateDesc)>;
    // The own card sent with both values.
    virtual void modifyCard(const std::string& userUniId, const Org& org, const std::string& sign,
                            const std::string& photoResId, AnswerCallback cb) = 0;
    virtual void modifyRemark(const std::string& userUniId, const Org& org,
                              const std::string& remarkName, const std::string& remarkDescr,
                              AnswerCallback cb) = 0;
    virtual void deleteContact(const Org& org, std::uint64_t contactId, AnswerCallback cb) = 0;
    virtual void inviteContact(const Org& org, const std::string& name,
                               const std::string& photoResId, const std::string& userUniId,
                               AnswerCallback cb) = 0;
    // A modal confirmation with "确定" (1000) and "取消" (1001).
    virtual void confirm(const QString& message, const QString& info,
                         std::function<void(int response)> block) = 0;
    virtual void forwardMessage(TqModelUserMessage message, const Org& org,
                                QWidget* parentWindow) = 0;
    virtual void openChat(const TqOpenConversationEvent& info, const Org& org) = 0;
    // The avatar's picture at `resId`, not from the cache (null when none).
    virtual void getAvatarImage(const std::string& resId, const Org& org,
                                std::function<void(QImage)> cb) = 0;
    // The avatar dialog window-modal on `window` with `current`: 1 and the
    // picture, or 0.
    virtual void pickAvatar(QWidget* window, const QImage& current,
                            std::function<void(int code, QImage picture)> cb) = 0;
    // The picture written as "head_<local time>.png" into the screenshot
    // folder (off the GUI thread), then uploaded: 0 and the resource id, or
    // the failure's code and text.
    virtual void uploadAvatar(
        QImage picture, const Org& org,
        std::function<void(std::int32_t code, std::string error, std::string resId)> cb) = 0;
    // The pictures in the image viewer, titled.
    virtual void viewImages(const Org& org, std::vector<TqModelAttachmentFile> images,
                            const QString& title) = 0;

    static std::shared_ptr<TqBizcardServices> standard();
};
