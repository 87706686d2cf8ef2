#pragma once

#include <QtCore/QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "TqProtocol/Group/TqModelGroup.h"
#include "TqProtocol/Group/TqModelGroupMember.h"
#include "TqProtocol/UserMessage/TqModelUserMessage.h"

class LocalOrganization;
class QWidget;
class TqGroupIntroSettingWidowControllerDelegate;
class TqGroupManagerSettingWindowControllerDelegate;
class TqResImageSource;

// What the group's settings panel uses of the business layer, the group
// windows and the kit's alerts, in one seam so that tests drive the panel
// with a recording fake. Answers arrive on the main thread, once. The
// application's implementation lives beside the group pane's services.
class TqGroupManagerServices {
public:
    // A request's state code and, when the server said why, its reason.
    using Done = std::function<void(std::int32_t stateCode, std::string stateDesc)>;

    virtual ~TqGroupManagerServices() = default;

    // The user's own member record (stored, else asked of the server).
    virtual void groupMember(const std::string& userUniId, const std::string& dialogId,
                             const std::shared_ptr<LocalOrganization>& org,
                             std::function<void(std::optional<TqModelGroupMember>)> cb) = 0;
    // The changed group; on success the group bus stores it.
    virtual void modifyGroupInfo(const TqModelGroup& group,
                                 const std::shared_ptr<LocalOrganization>& org, Done cb) = 0;
    // The user's own do-not-disturb value (1 on, 0 off).
    virtual void modifyGroupMute(std::int64_t mute, const std::string& dialogId,
                                 const std::shared_ptr<LocalOrganization>& org, Done cb) = 0;
    // Pins (`top`) or unpins the conversation on the server.
    virtual void setTopDialog(bool top, const std::string& dialogId,
                              const std::shared_ptr<LocalOrganization>& org, Done cb) = 0;
    // "NFCUpdateConversation" (pinned) with the dialog's new top flag.
    virtual void postPinned(const std::shared_ptr<LocalOrganization>& org,
                            const std::string& dialogId, bool top) = 0;
    // On success the group bus removes the group with its conversation.
    virtual void dismissGroup(const std::string& dialogId,
                              const std::shared_ptr<LocalOrganization>& org, Done cb) = 0;
    virtual void exitGroup(const std::string& dialogId,
                           const std::shared_ptr<LocalOrganization>& org, Done cb) = 0;

    // The single administration dialog on the group, in category 1 (mute),
    // 2 (assistants) or 3 (transfer); `delegate` may be null.
    virtual void showManagerSetting(const std::shared_ptr<LocalOrganization>& org,
                                    const std::string& dialogId, std::int32_t category,
                                    TqGroupManagerSettingWindowControllerDelegate* delegate) = 0;
    // The single introduction window on the group.
    virtual void showGroupIntro(const TqModelGroup& group, bool edit,
                                TqGroupIntroSettingWidowControllerDelegate* delegate) = 0;
    // The panel is going: the single windows forget it as their delegate.
    virtual void forgetDelegates(TqGroupManagerSettingWindowControllerDelegate* manager,
                                 TqGroupIntroSettingWidowControllerDelegate* intro) = 0;

    // An information alert, window-modal on `window`; `closed` runs once it
    // is dismissed. Never blocks.
    virtual void alert(QWidget* window, const QString& title, const QString& text,
                       std::function<void()> closed) = 0;
    // An OK/Cancel question without title, window-modal on `window`; the
    // answer is the chosen button's number (1000 for OK). Never blocks.
    virtual void confirm(QWidget* window, const QString& text,
                         std::function<void(int response)> answer) = 0;

    // The forward picker on the message (the group's card), over `parentWindow`.
    virtual void forwardMessage(const TqModelUserMessage& message,
                                const std::shared_ptr<LocalOrganization>& org,
                                QWidget* parentWindow) = 0;

    // Where the avatar comes from (null: the resource bus).
    virtual TqResImageSource* imageSource() { return nullptr; }
};
