/*
 * The two look-ups call back before they return, so a row has its answer while it is still being
 * set up. Calls for transfers, media pages, favourites and save paths drop their callbacks, and
 * whoever asks stays waiting. Nothing is stored between calls except the counter.
 */
#pragma once

// The document rows' business calls for benchmarks that show them: every
// look-up answered at once (no file is here, every sender has a name),
// the look-ups counted; no media pages, no actions.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "UI/ChatHistory/TqChatDocServices.h"

namespace tqbench {

class BenchDocServices final : public TqChatDocServices {
public:
    // Counts getResourceInfo calls only, not the member look-ups. Nothing here resets it, so a
    // benchmark that wants the count for one stretch must compare two readings.
    std::uint64_t lookups = 0;

    void getResourceInfo(const std::string&, const Org&, InfoCallback cb) override {
        ++lookups;
        cb(std::nullopt, false);
    }
    void downloadResource(const std::string&, std::int32_t, std::optional<std::string>, const Org&,
                          TransferCallback, DownloadProgress) override {}
    void cancelDownload(const std::string&, const Org&) override {}
    void cancelUpload(const std::string&, const Org&) override {}
    void createFavorite(std::int64_t, const std::string&, const Org&, StateCallback) override {}
    void groupMemberByUserUniId(const std::string& userUniId, const std::string&, const Org&,
                                MemberCallback cb) override {
        TqModelGroupMember member;
        // Built from the id, so different senders get different names: id "7" gives "同事 7".
        member.name = "同事 " + userUniId;
        cb(member);
    }
    void getNewMedia(const std::string&, const std::string&, std::uint64_t, std::int32_t,
                     const Org&, PageCallback) override {}
    void getHistoryMedia(const std::string&, const std::string&, std::uint64_t, std::int32_t,
                         const Org&, PageCallback) override {}
    void forwardMessage(const TqModelUserMessage&, const Org&, QWidget*) override {}
    void chooseSavePath(const QString&, QWidget*, std::function<void(std::string)>) override {}
    // Reports that no file was shown, in line with getResourceInfo finding none.
    bool showInFinder(const std::filesystem::path&) override { return false; }
    void toast(const QString&, QWidget*, bool) override {}
};

}  // namespace tqbench
