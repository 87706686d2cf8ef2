#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "TqProtocol/Util/TqJsonModel.h"

// One file that the servers store (a picture, a voice clip, a document)
// and what this client knows of its local copy: the unit of every
// resource packet, transfer and resource-table row. A value: the transfer
// manager keeps its own copy of a transfer's resource and hands snapshots
// to the blocks. Its JSON keys are the member names; nil members are left
// out.
struct TqModelResourceInfo {
    TQ_JSON_MODEL(TqModelResourceInfo);

    // The resource's identity on the server; a locally made one is a UUID.
    std::optional<std::string> resourceId;
    // MIME type of the plain file.
    std::optional<std::string> mimeType;
    // Where the server keeps it, as the server sends it.
    std::optional<std::string> uri;
    // Shown to the user; names the saved file.
    std::optional<std::string> fileName;
    std::optional<std::string> systemFileName;
    std::optional<std::string> filePath;
    // Bytes of the plain file and its MD5 (lower-case hexadecimal).
    std::uint64_t size = 0;
    std::optional<std::string> md5;
    std::uint64_t createTime = 0;
    std::uint64_t modifyTime = 0;
    // Non-zero: the server stores the file enciphered under `cipherKey`
    // with `cipherAlgorithm` (5 SM4, anything else RC4 per 2048 bytes).
    std::int32_t isEncrypted = 0;
    std::int32_t cipherAlgorithm = 0;
    // Where the file can be fetched over HTTP, relative to the
    // organisation's resource download server.
    std::optional<std::string> resUrl;
    // Bytes and MD5 of the file as the server stores it (enciphered when
    // isEncrypted).
    std::uint64_t fileSize = 0;
    std::optional<std::string> fileMd5;
    // The providing application ("appId" when posted).
    std::optional<std::string> provider;
    std::optional<std::string> recordDomain;
    // The plain file key once the key query has answered.
    std::optional<std::string> cipherKey;
    // Absolute path of the local copy: the plain file after a download, the
    // source of an upload.
    std::optional<std::string> localPath;
    // A picture's display size, "{width, height}"; empty for other files.
    std::optional<std::string> displaySize;

    // What a download transfers and must match: the stored file's size and
    // digest for an enciphered resource, the plain file's otherwise.
    std::uint64_t downloadSize() const;
    std::string downloadMd5() const;

    // Refreshes this description from another one of the same resource:
    // everything the server describes, but never the identity, the key
    // already obtained, the local path or the display size.
    void copyFromOther(const TqModelResourceInfo& other);

    // Whether `path` holds the complete plain file (length `size`, MD5
    // `md5` exactly, letter case included), tested inside the access kept
    // for the path. The digest is computed only when the length matches.
    bool checkResFileExist(const std::string& path) const;
    // The same against downloadSize() and downloadMd5(): the file as
    // downloaded, still enciphered for an enciphered resource.
    bool checkDownloadFileExist(const std::string& path) const;

    // A description of a local file: a new UUID as id, the MIME type by its
    // name, its name, length and path; nothing when no file is there. The
    // MD5 is left for the caller.
    static std::optional<TqModelResourceInfo> generateResInfo(const std::string& path);

    bool operator==(const TqModelResourceInfo&) const = default;
};
