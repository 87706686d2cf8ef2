/*
 * Gives tests control over when and how the services behind document rows answer. Requests are
 * recorded in public vectors; transfers, favourites and pages keep their callback there until the
 * test calls it, while look-ups of resources and members answer at once from maps unless their
 * switch is turned off. tqDocMessage() makes messages whose resource id follows from the server
 * id, so a test can predict the keys for those maps.
 */
#pragma once

#include <QtCore/QString>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "TqProtocol/UserMessage/TqModelUserMessage.h"
#include "TqProtocol/UserMessage/TqUserMessageResponses.h"
#include "UI/ChatHistory/TqChatDocServices.h"

// Records what the document rows and the documents model ask and holds the
// transfers and pages open until the test answers them.
class TqFakeChatDocServices final : public TqChatDocServices {
public:
    // path is empty for a download without a chosen target. done and progress belong to this
    // request, so calling them after the row has moved on plays a late answer.
    struct Download {
        std::string resId;
        std::optional<std::string> path;
        TransferCallback done;
        DownloadProgress progress;
    };
    struct Favourite {
        std::int64_t serverId = 0;
        std::string recordDomain;
        StateCallback cb;
    };
    // newer is true for a request through getNewMedia and false for one through getHistoryMedia;
    // both land in the same list in the order asked.
    struct Page {
        bool newer = false;
        std::string dialogId;
        std::string type;
        std::uint64_t serverId = 0;
        std::int32_t count = 0;
        PageCallback cb;
    };

    void getResourceInfo(const std::string& resId, const Org&, InfoCallback cb) override {
        infoAsked.push_back(resId);
        // A held request stays in pendingInfo until the test calls its callback; setting
        // answerInfo back to true does not release it.
        if (!answerInfo) {
            pendingInfo.emplace_back(resId, std::move(cb));
            return;
        }
        const auto found = records.find(resId);
        if (found == records.end()) {
            cb(std::nullopt, false);
        } else {
            cb(found->second, true);
        }
    }
    void downloadResource(const std::string& resId, std::int32_t, std::optional<std::string> path,
                          const Org&, TransferCallback cb, DownloadProgress progress) override {
        downloads.push_back({resId, std::move(path), std::move(cb), std::move(progress)});
    }
    void cancelDownload(const std::string& resId, const Org&) override {
        cancelledDownloads.push_back(resId);
    }
    void cancelUpload(const std::string& resId, const Org&) override {
        cancelledUploads.push_back(resId);
    }
    void createFavorite(std::int64_t serverId, const std::string& recordDomain, const Org&,
                        StateCallback cb) override {
        favourites.push_back({serverId, recordDomain, std::move(cb)});
    }
    void groupMemberByUserUniId(const std::string& userUniId, const std::string&, const Org&,
                                MemberCallback cb) override {
        if (!answerMembers) {
            pendingMembers.emplace_back(userUniId, std::move(cb));
            return;
        }
        const auto found = members.find(userUniId);
        // An unknown member is answered with nullopt at once, which differs from no answer at all.
        cb(found == members.end() ? std::nullopt : std::optional(found->second));
    }
    void getNewMedia(const std::string& dialogId, const std::string& type, std::uint64_t serverId,
                     std::int32_t count, const Org&, PageCallback cb) override {
        pages.push_back({true, dialogId, type, serverId, count, std::move(cb)});
    }
    void getHistoryMedia(const std::string& dialogId, const std::string& type,
                         std::uint64_t serverId, std::int32_t count, const Org&,
                         PageCallback cb) override {
        pages.push_back({false, dialogId, type, serverId, count, std::move(cb)});
    }
    void forwardMessage(const TqModelUserMessage& message, const Org&, QWidget*) override {
        forwarded.push_back(message.serverId);
    }
    void chooseSavePath(const QString& name, QWidget*,
                        std::function<void(std::string)> chosen) override {
        proposedNames.push_back(name);
        // Runs the callback before returning. An empty savePath plays a dialog that was cancelled.
        chosen(savePath);
    }
    bool showInFinder(const std::filesystem::path& path) override {
        revealed.push_back(path);
        return true;
    }
    void toast(const QString& text, QWidget*, bool critical) override {
        toasts.emplace_back(text, critical);
    }

    // Answers the last page asked with `messages` (code 0) or a failure.
    void answerPage(std::vector<TqModelUserMessage> messages, bool fromStore = false,
                    std::int32_t code = 0) {
        auto page = TqRespDataBase::createResp<TqRespQueryHistoryMsgs>(code, std::nullopt);
        page->userMessages = std::move(messages);
        // Copied out first: the callback may ask for a further page, and the push to pages could
        // reallocate the vector and destroy the function while it runs. At least one page must
        // have been asked, and an answered page stays in the list.
        auto cb = pages.back().cb;
        cb(page, fromStore);
    }

    // Keyed by resource id; a missing key makes the look-up report not found.
    std::map<std::string, TqModelResourceInfo> records;
    bool answerInfo = true;
    std::vector<std::pair<std::string, InfoCallback>> pendingInfo;
    std::vector<std::string> infoAsked;
    std::vector<Download> downloads;
    std::vector<std::string> cancelledDownloads;
    std::vector<std::string> cancelledUploads;
    std::vector<Favourite> favourites;
    std::map<std::string, TqModelGroupMember> members;
    bool answerMembers = true;
    std::vector<std::pair<std::string, MemberCallback>> pendingMembers;
    std::vector<Page> pages;
    std::vector<std::uint64_t> forwarded;
    std::vector<QString> proposedNames;
    std::string savePath;
    std::vector<std::filesystem::path> revealed;
    std::vector<std::pair<QString, bool>> toasts;
};

// A file message of a group conversation.
inline TqModelUserMessage tqDocMessage(std::uint64_t serverId, const std::string& name,
                                       const std::string& mimeType = "application/pdf") {
    TqModelUserMessage message;
    message.serverId = serverId;
    message.msgId = serverId;
    message.contentType = TqModelUserMessage::kContentFile;
    message.messageType = TqModelUserMessage::kMessageGroup;
    message.direction = 2;
    message.dialogId = "Qun-g1@tuqora.test";
    message.sender = "u2";
    message.mimeType = mimeType;
    // Server id 7 gives res-7, the key tests use for records and recorded transfers.
    message.attachmentResId = "res-" + std::to_string(serverId);
    // Name and size share one string, parted by a comma, and the trailing blank is input the row
    // texts have to trim.
    message.attachmentName = name + ", 12.5KB ";
    message.recordDomain = "tuqora.test";
    // One minute apart per id: id 3 is sent at 1765770180000, so higher ids are later.
    message.sendTime = 1765770000000ULL + serverId * 60000ULL;
    return message;
}
