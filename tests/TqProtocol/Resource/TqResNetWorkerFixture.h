/*
 * Sets up a transfer manager with the real workers over a fake resource service and turns its
 * callback interface into a blocking call. SetUp builds folders, organization and session first,
 * because the worker environment hands them out, and then the manager on top. A test primes the
 * fake service, runs a transfer, and compares the returned end with the calls and bytes the
 * service recorded. The callbacks and the waiting test thread share one heap-held state behind a
 * mutex.
 */
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "TqProtocol/Base/TqOrganization.h"
#include "TqProtocol/Resource/TqFakeResNetWorkers.h"
#include "TqProtocol/Resource/TqFakeResourceService.h"
#include "TqProtocol/Resource/TqResNetMgr.h"
#include "TqProtocol/Resource/TqResNetTransferWorkers.h"
#include "support/TqSixFolderDelegate.h"
#include "support/TqTestHome.h"

// What one request's blocks heard.
struct TqTransferEnd {
    // Starts at 1 because 0 is success: a transfer whose finish block never ran cannot pass for a
    // good one.
    std::int64_t code = 1;
    std::optional<std::string> desc;
    TqModelResourceInfo info;
    // Percentages in the order the progress block reported them, so a test can check sequence as
    // well as values.
    std::vector<double> progress;
    // A count and not a flag, so that a second finish call is visible; it also ends the wait in
    // transfer().
    int finishCalls = 0;
};

// A domain's transfer manager with the real workers over a fake resource
// service, writing into folders of a fresh home.
class TqResNetWorkerTest : public TqTestHome {
protected:
    static constexpr const char* kDomain = "alpha.example";

    void SetUp() override {
        TqTestHome::SetUp();

        root_ = home() / "files";
        delegate_ = std::make_shared<TqSixFolderDelegate>(root_);
        org_ = TqOrganization::organizationWithDomain(kDomain);
        TqOrgSession session;
        session.sessionId = "session-1";
        session.sessionKey = tq::Bytes(16, 7);
        org_->setSession(session);
        TqResNetWorkerEnvironment environment;
        // Captures its own shared pointer to the delegate, so the workers' environment does not
        // depend on the fixture's member.
        environment.folders = [delegate = delegate_] { return delegate; };
        // Reads org_ through the fixture when called; a domain other than kDomain gets a null
        // organization.
        environment.organization = [this](const std::string& domain) {
            return domain == kDomain ? org_ : nullptr;
        };
        manager_ = TqResNetMgr::initWithDomain(
            kDomain, std::make_shared<TqResNetTransferWorkers>(environment), service_);
    }
    void TearDown() override {
        // The fixture lets go of the manager before the base teardown runs, the reverse of the
        // order in SetUp.
        manager_.reset();
        TqTestHome::TearDown();
    }

    std::filesystem::path folder(const char* name) const { return root_ / name; }

    // Starts the download (or upload) of `request` and waits for its end.
    TqTransferEnd transfer(TqResLoadInfo request, bool upload = false) {
        // Shared with both blocks, which hold their own copies: after a timed-out wait a late
        // callback still writes to live memory and not to a dead stack frame.
        auto end = std::make_shared<Waiting>();
        request.progressBlock = [end](const TqModelResourceInfo&, double percent) {
            std::lock_guard lock(end->mutex);
            end->result.progress.push_back(percent);
        };
        request.finishBlock = [end](const TqModelResourceInfo& info, std::int64_t code,
                                    const std::optional<std::string>& desc) {
            std::lock_guard lock(end->mutex);
            end->result.code = code;
            end->result.desc = desc;
            end->result.info = info;
            // Raised under the mutex before the notify, so an end that comes before the wait
            // begins is not lost: the predicate already finds the count above 0.
            ++end->result.finishCalls;
            end->done.notify_all();
        };
        if (upload) {
            manager_->startUpload(std::move(request));
        } else {
            manager_->startDownload(std::move(request));
        }
        // EXPECT and not ASSERT, since gtest's ASSERT needs a void function. On a timeout the
        // result goes back with code 1 and finishCalls 0.
        std::unique_lock lock(end->mutex);
        EXPECT_TRUE(end->done.wait_for(lock, std::chrono::seconds(30), [&] {
            return end->result.finishCalls > 0;
        })) << "the transfer did not end";
        // Anything after the end (a second finish call) shows up too.
        lock.unlock();
        // The mutex has to be free here, as a block that still runs takes it too; it is locked
        // again only to copy the result.
        tqOnManagerQueue(*manager_, [] {});
        lock.lock();
        return end->result;
    }
    TqTransferEnd download(const std::string& id, std::int32_t resType = TqResLoadInfo::kFile,
                           std::optional<std::string> localPath = std::nullopt) {
        TqResLoadInfo request;
        request.resouceInfo.resourceId = id;
        request.resouceInfo.localPath = std::move(localPath);
        request.resType = resType;
        return transfer(std::move(request));
    }

    // Repeatable bytes that differ between regions, so swapped or shifted parts show. The factor
    // 131 alone repeats every 256 bytes; i / 4099 breaks that. With seed 1, byte 3 is 138 and byte
    // 4099 is 139; byte 0 is 1 and byte 1048576 is 0.
    static tq::Bytes pattern(std::size_t length, std::uint8_t seed = 1) {
        tq::Bytes out(length);
        for (std::size_t i = 0; i < length; ++i) {
            out[i] = static_cast<std::uint8_t>((i * 131 + seed + i / 4099) & 0xff);
        }
        return out;
    }
    static void writeFile(const std::filesystem::path& path, const tq::Bytes& bytes) {
        std::filesystem::create_directories(path.parent_path());
        // The stream is a temporary, closed at the end of the statement, so the bytes have left
        // its buffer before the caller starts a transfer.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    // A file that cannot be opened reads as empty bytes, the same as an empty file.
    static tq::Bytes readFile(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return tq::Bytes(std::istreambuf_iterator<char>(in), {});
    }
    // A plain resource of the fake store.
    TqModelResourceInfo putPlain(const std::string& id, const tq::Bytes& bytes,
                                 const std::string& fileName = "报告.pdf",
                                 const std::string& mime = "application/pdf") {
        TqModelResourceInfo info;
        info.resourceId = id;
        info.fileName = fileName;
        info.mimeType = mime;
        service_->put(info, bytes);
        return info;
    }

    std::filesystem::path root_;
    std::shared_ptr<TqSixFolderDelegate> delegate_;
    std::shared_ptr<TqOrganization> org_;
    // Made with the fixture, before SetUp passes it to the manager; the test keeps this handle to
    // store resources and look at calls.
    std::shared_ptr<TqFakeResourceService> service_ = std::make_shared<TqFakeResourceService>();
    std::shared_ptr<TqResNetMgr> manager_;

private:
    struct Waiting {
        std::mutex mutex;
        std::condition_variable done;
        TqTransferEnd result;
    };
};
