// Opening a chat with 50 pictures already on disk: the resource bus asked
// for each picture as the picture bubbles ask it (a download of type
// picture without a target), all 50 answers back on the main queue (here a
// serial queue stands in for it). The copies were found whole once before;
// the bus remembers that per file identity, so each answer costs a record
// read and a stat(), not a digest, and the records asked together are read
// in one visit to the store's read queue.
//
// The floor does the same with the libraries alone: one prepared statement
// on a bare keyed SQLCipher connection of the same store reading each
// record's path, length and digest, and a stat() of each file, as a caller
// that remembered which files it had checked would.
#include <benchmark/benchmark.h>
#include <sqlcipher/sqlite3.h>
#include <sys/stat.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "BenchHome.h"
#include "BenchRawSQLCipher.h"
#include "Business/Organization/LocalOrganization.h"
#include "Business/Resource/TqResourceBus.h"
#include "Business/TqCore.h"
#include "Platform/TqUserDefaults.h"
#include "TqDB/Resource/TqDBResource.h"
#include "TqDB/TqPlatMgr.h"
#include "TqDB/TqPlatform.h"
#include "TqDB/TqStandardPaths.h"
#include "TqProtocol/Base/TqOrganization.h"
#include "TqProtocol/Base/TqServiceManager.h"
#include "TqProtocol/Resource/TqResLoadInfo.h"
#include "TqProtocol/Util/CoreUtils.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kDomain = "example.org";
constexpr int kPictures = 50;
constexpr std::size_t kPictureBytes = 200 * 1024;

std::string idOf(int i) { return "pic-" + std::to_string(i); }

struct Chat {
    // The process's objects, as a main makes them.
    TqCore core;
    std::unique_ptr<TqPlatMgr> registry;
    std::shared_ptr<TqPlatform> platform;
    std::shared_ptr<LocalOrganization> org;
    std::unique_ptr<TqResourceBus> bus;
    std::string databasePath;
    std::string key;

    Chat() {
        tqbench::benchHome();
        registry = std::make_unique<TqPlatMgr>(TqUserDefaults::standard(),
                                               TqStandardPaths::writableLocation(0));
        registry->setLoginMobile("13800000000");
        auto profile = TqOrganization::organizationWithDomain(kDomain);
        TqOrgSession session;
        session.userUniId = "u1";
        profile->setSession(session);
        org = std::make_shared<LocalOrganization>(profile);
        platform = registry->createPlatformWithOrg(profile);
        platform->afterPlatformLogin();
        databasePath = platform->databasePath().string();
        key = platform->getDBCryptKey();
        auto* table = platform->dbWithClass<TqDBResource>();
        std::string bytes(kPictureBytes, '\0');
        for (int i = 0; i < kPictures; ++i) {
            for (std::size_t b = 0; b < bytes.size(); ++b) {
                bytes[b] = static_cast<char>(b * 7 + i);
            }
            const fs::path path = fs::path(registry->imagePath()) / (idOf(i) + ".png");
            std::ofstream(path, std::ios::binary) << bytes;
            TqModelResourceInfo info;
            info.resourceId = idOf(i);
            info.localPath = path.string();
            info.size = bytes.size();
            info.md5 = CoreUtils::getMD5WithFilePath(path);
            info.mimeType = "image/png";
            table->insertResource(info);
        }
        bus = std::make_unique<TqResourceBus>(core.serviceManager(), *registry);
    }
};

Chat& chat() {
    static Chat made;
    return made;
}

// All 50 asked at once, as a chat window opening; done at the 50th answer.
int askAll(Chat& c) {
    std::mutex mutex;
    std::condition_variable done;
    int answered = 0;
    int found = 0;
    for (int i = 0; i < kPictures; ++i) {
        c.bus->downloadResource(idOf(i), TqResLoadInfo::kPicture, std::nullopt, c.org,
                                [&](std::int32_t code, auto, std::optional<TqModelResourceInfo>) {
                                    std::lock_guard lock(mutex);
                                    found += code == 0 ? 1 : 0;
                                    if (++answered == kPictures) {
                                        done.notify_one();
                                    }
                                });
    }
    std::unique_lock lock(mutex);
    done.wait(lock, [&] { return answered == kPictures; });
    return found;
}

void BM_FiftyPicturesThroughTheBus(benchmark::State& state) {
    Chat& c = chat();
    // The first opening checks every digest once.
    if (askAll(c) != kPictures) {
        state.SkipWithError("not every picture was found on disk");
        return;
    }
    for (auto _ : state) {
        if (askAll(c) != kPictures) {
            state.SkipWithError("not every picture was found on disk");
        }
    }
}
BENCHMARK(BM_FiftyPicturesThroughTheBus)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_FiftyPicturesRawSQLCipherAndStat(benchmark::State& state) {
    Chat& c = chat();
    sqlite3* db = tqbench::openRawSQLCipher(c.databasePath, c.key, SQLITE_OPEN_READONLY, false);
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "select localPath, size, md5 from resource where resId = ?", -1,
                           &statement, nullptr) != SQLITE_OK) {
        state.SkipWithError("the floor's statement did not prepare");
        sqlite3_close(db);
        return;
    }
    std::vector<std::string> ids;
    for (int i = 0; i < kPictures; ++i) {
        ids.push_back(idOf(i));
    }
    for (auto _ : state) {
        int found = 0;
        for (const auto& id : ids) {
            sqlite3_bind_text(statement, 1, id.c_str(), static_cast<int>(id.size()), SQLITE_STATIC);
            if (sqlite3_step(statement) == SQLITE_ROW) {
                const auto* path = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
                const auto size = sqlite3_column_int64(statement, 1);
                std::string md5(reinterpret_cast<const char*>(sqlite3_column_text(statement, 2)));
                struct stat st {};
                found += path && ::stat(path, &st) == 0 && st.st_size == size && !md5.empty();
            }
            sqlite3_reset(statement);
        }
        if (found != kPictures) {
            state.SkipWithError("the floor did not find every picture");
        }
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
}
BENCHMARK(BM_FiftyPicturesRawSQLCipherAndStat)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
