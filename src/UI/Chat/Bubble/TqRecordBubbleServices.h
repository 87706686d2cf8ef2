#pragma once

#include <QtCore/QRect>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "UI/Chat/Table/TqChatMessageServices.h"

class LocalOrganization;
class QWidget;
class TqResImageSource;

// What the card, chat-record and link-notice bubbles ask outside their
// table: a page of a merged record, a contact invitation, the card popup
// (the application's one, TqCardPopup) and the chat-record window. shared() is the business
// manager's unless a test installed a fake. Answers arrive on the main thread.
class TqRecordBubbleServices {
public:
    using Org = std::shared_ptr<LocalOrganization>;
    using InviteCallback =
        std::function<void(std::int32_t stateCode, std::optional<std::string> stateDesc)>;
    virtual ~TqRecordBubbleServices() = default;

    virtual void queryCombinedMessage(std::uint64_t combinedId, std::int32_t pageNo,
                                      std::int32_t pageSize, const Org& org,
                                      TqChatMessageServices::PageCallback<TqMessagePage> cb) = 0;
    virtual void inviteContact(const Org& org, const std::string& name,
                               const std::string& photoResId, const std::string& userUniId,
                               InviteCallback cb) = 0;
    // The popup of a person's card beside `rect` (in the content of
    // `parentWindow`); the same person and rectangle again closes it.
    virtual void showCardDetail(const Org& org, QWidget* parentWindow, const std::string& userUniId,
                                const std::string& name, const std::string& photoResId,
                                const QRect& rect) = 0;
    // `bNew`: a new back stack; otherwise the record is pushed onto it.
    virtual void openChatRecord(std::uint64_t combinedId, const QString& title, bool bNew,
                                const Org& org) = 0;

    // Where the card's avatar comes from; null: the resource bus.
    virtual TqResImageSource* imageSource() { return nullptr; }

    static TqRecordBubbleServices& shared();
    // Replaces the shared services (null: the standard ones again); answers
    // the ones replaced.
    static std::shared_ptr<TqRecordBubbleServices> install(
        std::shared_ptr<TqRecordBubbleServices> services);
};
