#pragma once

// The server notifications of the group area. None has an acknowledgement
// of its own: each is acknowledged with the base fields and state 0 under
// its own command code. Apart from 9201 and 9205, which carry the group,
// each names its group by qunId and recordDomain.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "TqProtocol/Base/TqPtclNotifyDataBase.h"
#include "TqProtocol/Group/TqModelGroup.h"

// 9201: a group was created; it joins the user's groups.
class TqPtclNotifyCreateQun : public TqPtclNotifyDataBase {
public:
    TQ_JSON_DYNAMIC_MODEL(TqPtclNotifyCreateQun, TqPtclNotifyDataBase);
    static constexpr std::uint32_t kNotifyType = 9201;

    std::optional<TqModelGroup> qun;
};

// 9202: members were added by the inviter. Members without dialog id get
// the group's.
class TqPtclNotifAddQunMember : public TqPtclNotifyDataBase {
public:
    TQ_JSON_DYNAMIC_MODEL(TqPtclNotifAddQunMember, TqPtclNotifyDataBase);
    static constexpr std::uint32_t kNotifyType = 9202;

    std::uint64_t qunId = 0;
    std::optional<std::string> recordDomain;
    std::optional<std::string> inviterUserUniId;
    std::optional<std::vector<TqModelGroupMember>> qunMembers;

    void parseBody(const nlohmann::ordered_json* body) override;
};

// 9203: members left the group.
class TqPtclNotifyMemberExitQun : public TqPtclNotifyDataBase {
public:
    TQ_JSON_DYNAMIC_MODEL(TqPtclNotifyMemberExitQun, TqPtclNotifyDataBase);
    static constexpr std::uint32_t kNotifyType = 9203;

    std::uint64_t qunId = 0;
    std::optional<std::string> recordDomain;
    std::optional<std::vector<std::string>> userUniIds;
};

// 9204: members were removed (by sourceUserUniId).
class TqPtclNotifyRemoveQunMember : public TqPtclNotifyDataBase {
public:
    TQ_JSON_DYNAMIC_MODEL(TqPtclNotifyRemoveQunMember, TqPtclNotifyDataBase);
    static constexpr std::uint32_t kNotifyType = 9204;

    std::uint64_t qunId = 0;
    std::optional<std::string> recordDomain;
    std::optional<std::string> sourceUserUniId;
    std::optional<std::vector<std::string>> removedUserUniIds;
};

// 9205: the group's data changed.
class TqPtclNotifyModifyQun : public TqPtclNotifyDataBase {
public:
    TQ_JSON_DYNAMIC_MODEL(TqPtclNotifyModifyQun, TqPtclNotifyDataBase);
    static constexpr std::uint32_t kNotifyType = 9205;

    std::optional<TqModelGroup> qun;
};

// 9206: the group was dismissed.
class TqPtclNotifyDismissQun : public TqPtclNotifyDataBase {
public:
    TQ_JSON_DYNAMIC_MODEL(TqPtclNotifyDismissQun, TqPtclNotifyDataBase);
    static constexpr std::uint32_t kNotifyType = 9206;

    std::uint64_t qunId = 0;
    std::optional<std::string> recordDomain;
};

// 9207: one member's data changed. The member is always there (blank when
// the body has none) and always has a dialog id.
class TqPtclNotifyModifyQunMember : public TqPtclNotifyDataBase {
public:
    TQ_JSON_DYNAMIC_MODEL(TqPtclNotifyModifyQunMember, TqPtclNotifyDataBase);
    static constexpr std::uint32_t kNotifyType = 9207;

    std::uint64_t qunId = 0;
    std::optional<std::string> recordDomain;
    TqModelGroupMember qunMember;

    void parseBody(const nlohmann::ordered_json* body) override;
};

// 9208: several members changed. Members without dialog id get the group's.
class TqPtclNotifyModifyQunMembers : public TqPtclNotifyDataBase {
public:
    TQ_JSON_DYNAMIC_MODEL(TqPtclNotifyModifyQunMembers, TqPtclNotifyDataBase);
    static constexpr std::uint32_t kNotifyType = 9208;

    std::uint64_t qunId = 0;
    std::optional<std::string> recordDomain;
    std::optional<std::vector<TqModelGroupMember>> qunMembers;

    void parseBody(const nlohmann::ordered_json* body) override;
};
