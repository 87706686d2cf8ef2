#pragma once

#include <QtCore/QString>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Business/UserMessage/TqUserMessageBus.h"
#include "TqProtocol/Group/TqModelGroupMember.h"
#include "TqProtocol/Resource/TqModelResourceInfo.h"

class LocalOrganization;
class QWidget;
class TqModelUserMessage;

// What the document rows and the conversation documents model ask of the
// business layer and the desktop: the resource bus, favourites, group
// members, the media pages, the forward picker, the save dialog, the file
// manager and toasts. shared() is the business manager's unless a test
// installed a fake. Every answer arrives on the main thread.
class TqChatDocServices {
public:
    using Org = std::shared_ptr<LocalOrganization>;
    using InfoCallback = std::function<void(std::optional<TqModelResourceInfo>, bool valid)>;
    using TransferCallback = std::function<void(std::int32_t code, std::optional<std::string> desc,
                                                std::optional<TqModelResourceInfo>)>;
    using DownloadProgress = std::function<void(double percent, std::uint64_t bytes)>;
    // A state code (0: success) and the server's description.
    using StateCallback = std::function<void(std::int32_t, std::optional<std::string>)>;
    using MemberCallback = std::function<void(std::optional<TqModelGroupMember>)>;
    using PageCallback = TqUserMessageBus::PageCallback;

    static constexpr std::int32_t kResFile = 2;

    virtual ~TqChatDocServices() = default;

    virtual void getResourceInfo(const std::string& resId, const Org& org, InfoCallback cb) = 0;
    // `path`: a copy is also put there (a save-as).
    virtual void downloadResource(const std::string& resId, std::int32_t resType,
                                  std::optional<std::string> path, const Org& org,
                                  TransferCallback cb, DownloadProgress progress) = 0;
    virtual void cancelDownload(const std::string& resId, const Org& org) = 0;
    virtual void cancelUpload(const std::string& resId, const Org& org) = 0;
    virtual void createFavorite(std::int64_t serverId, const std::string& recordDomain,
                                const Org& org, StateCallback cb) = 0;
    // The member from the store, else from the server; nothing when unknown.
    virtual void groupMemberByUserUniId(const std::string& userUniId, const std::string& dialogId,
                                        const Org& org, MemberCallback cb) = 0;
    // Media pages of one type after (newer) or before (older) a server id.
    virtual void getNewMedia(const std::string& dialogId, const std::string& type,
                             std::uint64_t serverId, std::int32_t count, const Org& org,
                             PageCallback cb) = 0;
    virtual void getHistoryMedia(const std::string& dialogId, const std::string& type,
                                 std::uint64_t serverId, std::int32_t count, const Org& org,
                                 PageCallback cb) = 0;

    virtual void forwardMessage(const TqModelUserMessage& message, const Org& org,
                                QWidget* window) = 0;
    // A save sheet proposing `name`; `chosen` hears a non-empty path only
    // when the user confirmed one.
    virtual void chooseSavePath(const QString& name, QWidget* window,
                                std::function<void(std::string)> chosen) = 0;
    virtual bool showInFinder(const std::filesystem::path& path) = 0;
    // A normal (critical) toast at the top of `over`.
    virtual void toast(const QString& text, QWidget* over, bool critical) = 0;

    static TqChatDocServices& shared();
    // Replaces the shared services (null: the standard ones again); answers
    // the ones replaced.
    static std::shared_ptr<TqChatDocServices> install(std::shared_ptr<TqChatDocServices> services);
};
