#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "Platform/TqTypes.h"

class TqDevStore;

// One stored resource: a whole file or one uploaded part ("<id>@<n>").
// The bytes on disk are the stored form: plain, RC4 restarted every 2048
// bytes (cipher 1) or SM4 with padding (cipher 5), under `cipherKey`.
struct TqDevResource {
    static constexpr int kPlain = 0;
    static constexpr int kRc4 = 1;
    static constexpr int kSm4 = 5;

    std::int64_t orgId = 0;
    std::string resourceId;
    std::string fileName;
    std::string mimeType;
    std::string appId;
    // The plain file.
    std::int64_t size = 0;
    std::string md5;
    int cipher = kPlain;
    std::string cipherKey;
    // The stored file.
    std::int64_t fileSize = 0;
    std::string fileMd5;
    // Its name in the store's folder.
    std::string blob;
    std::int64_t created = 0;
    std::int64_t modified = 0;

    bool isEncrypted() const { return cipher != kPlain; }
    // The cipher named "plain" (or ""), "rc4" or "sm4"; nothing for others.
    static std::optional<int> cipherNamed(const std::string& name);
    // Demo bytes of a given length: a pattern in which a byte out of place shows.
    static tq::Bytes demoContent(std::size_t length);
    // The part number of a part id ("<id>@<n>"), nothing for a whole file.
    static std::optional<std::int64_t> partNumber(const std::string& resourceId,
                                                  std::string* wholeId = nullptr);
    // The description the client reads (its resource model), without key.
    nlohmann::ordered_json describe(const std::string& domain) const;
};

// The resources of every organisation: a table beside the server's store
// and the stored files in a folder of their own. Seeded once from the
// fixtures' "resources" section. State queue only.
class TqDevResourceStore {
public:
    // Creates the table when it is missing and, then, seeds it.
    static std::unique_ptr<TqDevResourceStore> open(TqDevStore& store,
                                                    const std::filesystem::path& folder,
                                                    const std::filesystem::path& fixtures,
                                                    std::string& error);
    ~TqDevResourceStore();

    std::optional<TqDevResource> find(std::int64_t orgId, const std::string& resourceId);
    // A whole file of the organisation with that plain digest.
    std::optional<TqDevResource> findByMd5(std::int64_t orgId, const std::string& md5);
    // The parts stored for a whole file's id, in part order.
    std::vector<TqDevResource> partsOf(std::int64_t orgId, const std::string& resourceId);
    std::vector<TqDevResource> all(std::int64_t orgId);

    // Stores plain bytes under the id (replacing what was there), enciphered
    // as `cipher` asks under `key` (a fresh key when it is empty). Nothing
    // when the cipher or key cannot be used or the file cannot be written.
    // `plainMd5` is the bytes' digest when the caller has worked it out
    // already: a large file is not hashed twice.
    std::optional<TqDevResource> put(std::int64_t orgId, const std::string& resourceId,
                                     const std::string& fileName, const std::string& mimeType,
                                     const std::string& appId, const tq::Bytes& plain,
                                     int cipher = TqDevResource::kPlain, std::string key = {},
                                     std::string plainMd5 = {});
    // A whole file made of its stored parts, in the order given, streamed
    // from their files into its own (never the whole file in memory) and
    // stored plain. Nothing when a part cannot be read or the file written,
    // and `digestMismatch` set when the joined bytes' digest is not
    // `expectedMd5` (when given): nothing is kept then.
    std::optional<TqDevResource> join(std::int64_t orgId, const std::string& resourceId,
                                      const std::vector<TqDevResource>& parts,
                                      const std::string& fileName, const std::string& mimeType,
                                      const std::string& appId, const std::string& expectedMd5,
                                      bool& digestMismatch);
    // A new resource with the stored file of another.
    std::optional<TqDevResource> copy(const TqDevResource& from, const std::string& toId,
                                      const std::string& toFileName, const std::string& toAppId);
    // Bytes of the stored file from `position`, at most `length`.
    std::optional<tq::Bytes> read(const TqDevResource& resource, std::uint64_t position,
                                  std::uint64_t length);

private:
    TqDevResourceStore(TqDevStore& store, std::filesystem::path folder);
    bool seed(const nlohmann::ordered_json& resources, std::string& error);
    // Writes the stored bytes under a fresh file name and the row.
    std::optional<TqDevResource> keep(TqDevResource resource, const tq::Bytes& stored,
                                      bool replace);
    // The row of a resource whose file is written; the file goes when the row fails.
    std::optional<TqDevResource> insertRow(TqDevResource resource, bool replace);
    // Takes the place of `old` (its creation time kept, its file removed).
    std::optional<TqDevResource> replacing(std::optional<TqDevResource> old,
                                           std::optional<TqDevResource> kept);
    std::vector<TqDevResource> select(const char* sql, std::int64_t orgId,
                                      const std::string& value);

    TqDevStore& store_;
    std::filesystem::path folder_;
};
