#pragma once

// The typed answers of the resource area, filled from the body by field
// name. The bytes of a part (8104) are the frame's attachment
// (getAttachData()).

#include <optional>
#include <string>
#include <vector>

#include "TqProtocol/Base/TqRespDataBase.h"
#include "TqProtocol/Resource/TqModelResourceInfo.h"

// 8101: the stored resource (a part answers with the part's id).
class TqRespPostResource : public TqRespDataBase {
public:
    TQ_JSON_DYNAMIC_MODEL(TqRespPostResource, TqRespDataBase);
    TqModelResourceInfo resourceInfo;
};

// 8103.
class TqRespQueryResourceInfo : public TqRespDataBase {
public:
    TQ_JSON_DYNAMIC_MODEL(TqRespQueryResourceInfo, TqRespDataBase);
    TqModelResourceInfo resourceInfo;
};

// 8104: the digest the server gives (not checked: the whole file is).
class TqRespGetPartResource : public TqRespDataBase {
public:
    TQ_JSON_DYNAMIC_MODEL(TqRespGetPartResource, TqRespDataBase);
    std::optional<std::string> md5;
};

// 8105: the joined resource.
class TqRespCompletePartResource : public TqRespDataBase {
public:
    TQ_JSON_DYNAMIC_MODEL(TqRespCompletePartResource, TqRespDataBase);
    TqModelResourceInfo resourceInfo;
};

// 8106: the parts already stored, in the server's order.
class TqRespQueryPartsResourceInfo : public TqRespDataBase {
public:
    TQ_JSON_DYNAMIC_MODEL(TqRespQueryPartsResourceInfo, TqRespDataBase);
    std::vector<TqModelResourceInfo> resourceInfoList;
};

// 8107: the new copy.
class TqRespSaveAsResource : public TqRespDataBase {
public:
    TQ_JSON_DYNAMIC_MODEL(TqRespSaveAsResource, TqRespDataBase);
    TqModelResourceInfo resourceInfo;
};

// 8108: the file key; the service hands it on in plain form.
class TqRespQueryResourceKey : public TqRespDataBase {
public:
    TQ_JSON_DYNAMIC_MODEL(TqRespQueryResourceKey, TqRespDataBase);
    std::optional<std::string> cipherKey;
};
