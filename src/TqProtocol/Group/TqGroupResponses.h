#pragma once

// The typed answers of the group area. Each is filled from the answer's
// body by field name, except the add-member answer, which reads its own
// keys. Answers to 9103, 9106 and 9109 are plain TqRespDataBase.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "TqProtocol/Base/TqGroupServiceProtocol.h"
#include "TqProtocol/Base/TqRespDataBase.h"
#include "TqProtocol/Group/TqGroupSyncModels.h"
#include "TqProtocol/Group/TqModelGroup.h"

// 4106: one batch of the group synchronisation.
class TqRespSyncGroup : public TqRespSyncGroupBase {
public:
    TQ_JSON_DYNAMIC_MODEL(TqRespSyncGroup, TqRespSyncGroupBase);

    std::vector<TqModelSyncGroupCmd> synchQunCmds;

    std::size_t synchQunCmdCount() const override { return synchQunCmds.size(); }
};

// 9101: the new group as the server stored it.
class TqRespGroupCreateQun : public TqRespDataBase {
public:
    TQ_JSON_DYNAMIC_MODEL(TqRespGroupCreateQun, TqRespDataBase);

    std::optional<TqModelGroup> qun;
};

// 9102: the members as added. Only the state, "qunId", "recordDomain" and
// a non-empty "qunMembers" are read; a member without dialog id gets the
// group's.
class TqRespGroupAddMember : public TqRespDataBase {
public:
    TQ_JSON_DYNAMIC_MODEL(TqRespGroupAddMember, TqRespDataBase);

    std::uint64_t qunId = 0;
    std::optional<std::vector<TqModelGroupMember>> qunMembers;
    std::optional<std::string> recordDomain;

    void parseBody(const nlohmann::ordered_json* body) override;
};

// 9104.
class TqRespGroupRemoveMember : public TqRespDataBase {
public:
    TQ_JSON_DYNAMIC_MODEL(TqRespGroupRemoveMember, TqRespDataBase);
};

// 9105.
class TqRespGroupModifyInfo : public TqRespDataBase {
public:
    TQ_JSON_DYNAMIC_MODEL(TqRespGroupModifyInfo, TqRespDataBase);
};

// 9110.
class TqRespGroupSetManager : public TqRespDataBase {
public:
    TQ_JSON_DYNAMIC_MODEL(TqRespGroupSetManager, TqRespDataBase);
};

// 9112.
class TqRespQueryQunMembers : public TqRespDataBase {
public:
    TQ_JSON_DYNAMIC_MODEL(TqRespQueryQunMembers, TqRespDataBase);

    std::optional<std::vector<TqModelGroupMember>> qunMembers;
};

// 9118.
class TqRespGroupGagMembers : public TqRespDataBase {
public:
    TQ_JSON_DYNAMIC_MODEL(TqRespGroupGagMembers, TqRespDataBase);
};

// 9120.
class TqRespGroupTransferOwner : public TqRespDataBase {
public:
    TQ_JSON_DYNAMIC_MODEL(TqRespGroupTransferOwner, TqRespDataBase);
};

// 9123.
class TqRespQueryQunListRequest : public TqRespDataBase {
public:
    TQ_JSON_DYNAMIC_MODEL(TqRespQueryQunListRequest, TqRespDataBase);

    std::optional<std::vector<TqModelGroup>> qunList;
};

// 9130: one entry per reader.
class TqRespQueryMessageReadStatusDetail : public TqRespDataBase {
public:
    TQ_JSON_DYNAMIC_MODEL(TqRespQueryMessageReadStatusDetail, TqRespDataBase);

    std::int64_t qunId = 0;
    std::optional<std::vector<TqModelMessageReadStatusDetail>> messageReadRecordList;
};
