#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TqDB/Base/TqDBBase.h"

struct TqModelNoticeEntity;
struct TqModelNoticeMember;

// A local copy of the organisation's notices and their participants
// (tables `notice` and `noticeMember`), with the count of unread notices and
// pages of received ones. The table map does not list it: a platform's
// opening neither creates these tables nor makes this class, so whoever
// uses it makes it on the platform's queue and calls createTable in a
// transaction of its own.
//
// Rows read back carry only the notice's key, id, title, text and creation
// time: what a list of notices shows.
class TqDBNotice final : public TqDBBase {
public:
    static constexpr std::string_view getName() { return "TqDBNotice"; }

    static constexpr const char* kCreateNoticeSql =
        "create table notice(noticeUniId text PRIMARY KEY, noticeId integer, uuid text, title "
        "text, content text, realName integer, resId text, resourceName text, resourceMimeType "
        "text, createTime integer, modifyTime integer, status integer, selfMemberStatus integer, "
        "creatorUniId text, topicCount integer, receiverMemberCount integer, confirmCount "
        "integer, readCount integer, replyCount integer, readReplyCount integer DEFAULT 0, "
        "lastReplyTime integer, lastConfirmTime integer, sortedTime integer, attachmentType "
        "integer, sendType integer, spokesPersonSendName text, spokesPersonSendPhotoResId text, "
        "forbidForward integer, forbidCopy integer, monitorScreen integer, expiresType integer, "
        "expiresDate integer, imageResourceInfoList text, resourceInfoList text, modifyReSend "
        "integer, recordDomain text)";
    static constexpr const char* kCreateNoticeMemberSql =
        "create table noticeMember(memberId integer, noticeUniId text, noticeId integer, "
        "userUniId text, roleCode text, status integer, readStatus integer, name text, "
        "photoResId text, position text, orgName text, branchPath text, company text, "
        "confirmedTime integer, readTime integer)";

    using TqDBBase::TqDBBase;
    std::string_view tableClassName() const override { return getName(); }

    // Both tables and their indexes, when `notice` is missing.
    void createTable(TqDBConnection& db) override;

    // The notice of the current row (key, id, title, text, creation time).
    static TqModelNoticeEntity getNoticeEntityByResultSet(const TqDBResultSet& row);

    // Stores (replacing) a notice with a non-zero id; a participant with a
    // non-zero id, one row per notice and user. Nothing else is stored.
    void addNotice(const TqModelNoticeEntity& notice);
    void addNoticeMember(const TqModelNoticeMember& member);
    // Inserts a new notice, or updates the stored one with the counts and
    // times of `notice` (its selfMemberStatus too, unless that is -1); in
    // either case `notice` receives the stored readReplyCount, which the
    // server's copy does not carry.
    void updateNotice(TqModelNoticeEntity& notice);
    // The notice and its participants; an empty key removes nothing.
    void removeNotice(const std::string& noticeUniId);

    std::optional<TqModelNoticeEntity> getNoticeByUniId(const std::string& noticeUniId);
    // Notices the user received and has not read (selfMemberStatus 0) that
    // are not withdrawn (status 2).
    std::int32_t getNoticeChatUnread();
    // A page of at most `count` notices the user takes part in (not -2)
    // that are not deleted (status 1), newest first, created before
    // `createTime` (0: from the newest).
    std::vector<TqModelNoticeEntity> getAllReceiveNotices(std::uint64_t createTime,
                                                          std::uint64_t count);

private:
    void addNotice(TqDBConnection& db, const TqModelNoticeEntity& notice);
};
