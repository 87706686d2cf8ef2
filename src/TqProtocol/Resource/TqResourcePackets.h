#pragma once

// The requests of the resource area. They travel only on the
// organisation's short-session connection. Each body holds the class's own
// fields under their own names and the base fields the socket pool fills
// in; a field left nil is absent, numbers are always written.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "TqProtocol/Base/TqRequestPackage.h"

// 8101: stores a whole file, or one part of it ("R@n"), carried as the
// attachment.
class TqPtclPostResource : public TqRequestPackage {
public:
    TQ_JSON_DYNAMIC_MODEL(TqPtclPostResource, TqRequestPackage);
    static constexpr std::int32_t protocolType() { return 8101; }
    TqPtclPostResource() : TqRequestPackage(protocolType()) {}

    std::optional<std::string> fileName;
    std::optional<std::string> mimeType;
    std::optional<std::string> resourceId;
    std::optional<std::string> appId;
    std::optional<std::string> md5;
    // The whole file's size; absent for a size of 0.
    std::optional<std::uint64_t> fileSize;
};

// 8103: a resource's description, by id, or by digest when one is given.
class TqPtclQueryResourceInfo : public TqRequestPackage {
public:
    TQ_JSON_DYNAMIC_MODEL(TqPtclQueryResourceInfo, TqRequestPackage);
    static constexpr std::int32_t protocolType() { return 8103; }
    TqPtclQueryResourceInfo() : TqRequestPackage(protocolType()) {}

    std::optional<std::string> resourceId;
    std::optional<std::string> md5;
};

// 8104: a byte range of a resource, answered as the attachment.
class TqPtclGetPartResource : public TqRequestPackage {
public:
    TQ_JSON_DYNAMIC_MODEL(TqPtclGetPartResource, TqRequestPackage);
    static constexpr std::int32_t protocolType() { return 8104; }
    TqPtclGetPartResource() : TqRequestPackage(protocolType()) {}

    std::optional<std::string> resourceId;
    std::uint64_t position = 0;
    std::uint64_t length = 0;
};

// 8105: joins uploaded parts, listed in ascending part number.
class TqPtclCompletePartResource : public TqRequestPackage {
public:
    TQ_JSON_DYNAMIC_MODEL(TqPtclCompletePartResource, TqRequestPackage);
    static constexpr std::int32_t protocolType() { return 8105; }
    TqPtclCompletePartResource() : TqRequestPackage(protocolType()) {}

    std::optional<std::string> fileName;
    std::optional<std::string> mimeType;
    std::optional<std::string> resourceId;
    std::vector<std::string> partResourceIdList;
    std::optional<std::string> md5;
    std::optional<std::string> appId;
};

// 8106: the parts of a resource the server holds already.
class TqPtclQueryPartsResourceInfo : public TqRequestPackage {
public:
    TQ_JSON_DYNAMIC_MODEL(TqPtclQueryPartsResourceInfo, TqRequestPackage);
    static constexpr std::int32_t protocolType() { return 8106; }
    TqPtclQueryPartsResourceInfo() : TqRequestPackage(protocolType()) {}

    std::optional<std::string> resourceId;
};

// 8107: copies a stored resource under a new identity.
class TqPtclSaveAsResource : public TqRequestPackage {
public:
    TQ_JSON_DYNAMIC_MODEL(TqPtclSaveAsResource, TqRequestPackage);
    static constexpr std::int32_t protocolType() { return 8107; }
    TqPtclSaveAsResource() : TqRequestPackage(protocolType()) {}

    std::optional<std::string> fromResourceId;
    std::optional<std::string> toResourceId;
    std::optional<std::string> toFileName;
    std::optional<std::string> toAppId;
};

// 8108: the file key of an enciphered resource.
class TqPtclQueryResourceKey : public TqRequestPackage {
public:
    TQ_JSON_DYNAMIC_MODEL(TqPtclQueryResourceKey, TqRequestPackage);
    static constexpr std::int32_t protocolType() { return 8108; }
    TqPtclQueryResourceKey() : TqRequestPackage(protocolType()) {}

    std::optional<std::string> resourceId;
};
