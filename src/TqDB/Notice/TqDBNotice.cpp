/*
 * Keeps notices and their participants in two SQLite tables, with writes passing through the
 * queue's updateDatabase and reads through queryInDatabase. Whole rows enter by addNotice;
 * updateNotice first looks for the stored row, then either changes a limited set of its columns or
 * hands over to addNotice. Queries build models with just five fields filled, enough for a list. A
 * row write that fails is logged with the SQLite error and not reported to the caller. createTable
 * has to run before the rest, since the statements rely on both tables and on a unique index it
 * makes.
 */
#include "TqDB/Notice/TqDBNotice.h"

#include <nlohmann/json.hpp>

#include "TqProtocol/Notice/TqNoticeModels.h"
#include "TqProtocol/Util/JsonText.h"
#include "TqProtocol/Util/ObjectFastJson.h"
#include "TqProtocol/Util/QrLog.h"

namespace {

// Values are bound by position, so the column list, the placeholders and the arguments in
// addNotice must change together. REPLACE drops a stored row with the same noticeUniId and inserts
// a fresh one: a column left out here would fall back to its default instead of keeping its value.
constexpr const char* kAddNoticeSql =
    "REPLACE INTO notice (noticeUniId, noticeId, uuid, title, content, realName, resId, "
    "resourceName, resourceMimeType, createTime, modifyTime, status, selfMemberStatus, "
    "creatorUniId, topicCount, receiverMemberCount, confirmCount, readCount, replyCount, "
    "readReplyCount, lastReplyTime, lastConfirmTime, sortedTime, attachmentType, sendType, "
    "spokesPersonSendName, spokesPersonSendPhotoResId, forbidForward, forbidCopy, "
    "monitorScreen, expiresType, expiresDate, imageResourceInfoList, resourceInfoList, "
    "modifyReSend, recordDomain) values "
    "(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";
// noticeMember has no primary key; the unique index on noticeUniId and userUniId is what makes
// this a replacement. Without that index, storing a participant twice would give two rows.
constexpr const char* kAddMemberSql =
    "REPLACE INTO noticeMember (memberId, noticeUniId, noticeId, userUniId, roleCode, status, "
    "readStatus, name, photoResId, position, orgName, branchPath, company, confirmedTime, "
    "readTime) values (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";
constexpr const char* kReadReplyCountSql =
    "SELECT readReplyCount FROM notice WHERE noticeUniId = ?";
// The server's copy does not know what the user is to the notice: the
// stored selfMemberStatus stays.
constexpr const char* kUpdateKeepingSelfSql =
    "UPDATE notice set modifyTime=?, status=?, receiverMemberCount=?, confirmCount=?, readCount "
    "= ?, replyCount=?, lastReplyTime=?, lastConfirmTime = ?, sortedTime=?, modifyReSend = "
    "?WHERE noticeUniId=?";
// The columns of kUpdateKeepingSelfSql plus selfMemberStatus. Neither statement sets title,
// content, the resource lists or readReplyCount, so a stored row keeps its own values of those.
constexpr const char* kNoticeUpdateSql =
    "UPDATE notice set modifyTime=?, status=?, selfMemberStatus=?, receiverMemberCount=?, "
    "confirmCount=?, readCount = ?, replyCount=?, lastReplyTime=?, lastConfirmTime = ?, "
    "sortedTime=?, modifyReSend = ?WHERE noticeUniId=?";
constexpr const char* kRemoveNoticeSql = "DELETE FROM notice WHERE noticeUniId = ?";
constexpr const char* kRemoveMembersSql = "DELETE FROM noticeMember WHERE noticeUniId = ?";
constexpr const char* kByUniIdSql = "select * from notice where noticeUniId = ?";
// A row with NULL in either column is not counted, because a comparison with NULL is not true in
// SQL.
constexpr const char* kUnreadSql =
    "select count(*) from notice where selfMemberStatus=0 and status<>2";
// The comparison is strict, so a caller can pass the createTime of the last notice it received and
// that notice does not come back on the next page.
constexpr const char* kPageBeforeSql =
    "select * from notice where selfMemberStatus<>-2 and status<>1 and createTime < ? order by "
    "createTime desc limit 0,?";
constexpr const char* kFirstPageSql =
    "select * from notice where selfMemberStatus<>-2 and status<>1 order by createTime desc "
    "limit 0,?";

// The text form of a model's packed JSON, as the rows hold it. Log lines
// name ids only: titles, contents and names are the users' own.
template <class T>
std::string packedText(const T& value) {
    // When no text can be made the column gets an empty string, not NULL.
    return tq::JSONRepresentation(tq::toJson(value)).value_or("");
}

}  // namespace

// The presence of `notice` stands for the whole schema: on a store that has it nothing below runs,
// so an index or column added here reaches new stores only.
void TqDBNotice::createTable(TqDBConnection& db) {
    if (tableIsExist(db, "notice")) {
        return;
    }
    db.executeUpdate(kCreateNoticeSql);
    db.executeUpdate(
        "CREATE INDEX if not exists notice_selfMemberStatus ON notice('selfMemberStatus' ASC)");
    db.executeUpdate("CREATE INDEX if not exists notice_sortedTime ON notice('sortedTime' desc)");
    db.executeUpdate(kCreateNoticeMemberSql);
    // Despite its name the index covers noticeUniId and userUniId. It defines when two participant
    // rows count as the same one for kAddMemberSql.
    db.executeUpdate(
        "CREATE UNIQUE INDEX if not exists noticeMember_memberId_recordDomain ON "
        "noticeMember('noticeUniId' ASC, 'userUniId' ASC)");
}

// Reads by column name, so the order of columns in the table does not matter. The fields not set
// here keep the model's defaults; writing such a model back with addNotice or updateNotice would
// overwrite stored counts and times with those defaults.
TqModelNoticeEntity TqDBNotice::getNoticeEntityByResultSet(const TqDBResultSet& row) {
    TqModelNoticeEntity notice;
    notice.noticeUniId = row.stringForColumn("noticeUniId");
    notice.content = row.stringForColumn("content");
    notice.title = row.stringForColumn("title");
    notice.noticeId = row.unsignedLongLongIntForColumn("noticeId");
    notice.createTime = row.unsignedLongLongIntForColumn("createTime");
    return notice;
}

void TqDBNotice::addNotice(const TqModelNoticeEntity& notice) {
    dbQueue()->updateDatabase([&](TqDBConnection& db) { addNotice(db, notice); });
}

// Takes the connection so that updateNotice can insert in the same block as its lookup. A notice
// with id 0 is dropped without a log line.
void TqDBNotice::addNotice(TqDBConnection& db, const TqModelNoticeEntity& notice) {
    if (notice.noticeId == 0) {
        return;
    }
    // The two lists are flattened to JSON text first, as each fills one text column.
    const std::string images = packedText(notice.imageResourceInfoList);
    const std::string files = packedText(notice.resourceInfoList);
    const bool ok = db.executeUpdate(
        kAddNoticeSql, notice.noticeUniId, notice.noticeId, notice.uuid, notice.title,
        notice.content, notice.realName, notice.resId, notice.resourceName, notice.resourceMimeType,
        notice.createTime, notice.modifyTime, notice.status, notice.selfMemberStatus,
        notice.creatorUniId, notice.topicCount, notice.receiverMemberCount, notice.confirmCount,
        notice.readCount, notice.replyCount, notice.readReplyCount, notice.lastReplyTime,
        notice.lastConfirmTime, notice.sortedTime, notice.attachmentType, notice.sendType,
        notice.spokesPersonSendName, notice.spokesPersonSendPhotoResId, notice.forbidForward,
        notice.forbidCopy, notice.monitorScreen, notice.expiresType, notice.expiresDate, images,
        files, notice.modifyReSend, notice.recordDomain);
    if (!ok) {
        TQLOG_ERROR("addNotice:%s, Err %d: %s", notice.noticeUniId.value_or("").c_str(),
                    db.lastErrorCode(), db.lastErrorMessage().c_str());
    }
}

// A second call for the same notice and user replaces the earlier row, even when memberId differs,
// since memberId is not part of the unique index.
void TqDBNotice::addNoticeMember(const TqModelNoticeMember& member) {
    if (member.memberId == 0) {
        return;
    }
    dbQueue()->updateDatabase([&](TqDBConnection& db) {
        const bool ok = db.executeUpdate(
            kAddMemberSql, member.memberId, member.noticeUniId, member.noticeId, member.userUniId,
            member.roleCode, member.status, member.readStatus, member.name, member.photoResId,
            member.position, member.orgName, member.branchPath, member.company,
            member.confirmedTime, member.readTime);
        if (!ok) {
            TQLOG_ERROR("addNoticeMember:%llu of %s, Err %d: %s",
                        static_cast<unsigned long long>(member.memberId),
                        member.noticeUniId.value_or("").c_str(), db.lastErrorCode(),
                        db.lastErrorMessage().c_str());
        }
    });
}

// The lookup and the write share one block. `notice` is changed only when a row was found: with 3
// stored and 0 passed in, the caller gets 3 back. On the insert path it keeps the readReplyCount
// it came with, and that value is stored.
void TqDBNotice::updateNotice(TqModelNoticeEntity& notice) {
    dbQueue()->updateDatabase([&](TqDBConnection& db) {
        std::optional<std::int32_t> stored;
        {
            // The inner scope ends the result set before the table is written on the same
            // connection.
            auto rows = db.executeQuery(kReadReplyCountSql, notice.noticeUniId);
            if (rows.next()) {
                stored = rows.intForColumnIndex(0);
            }
        }
        // Tells a failed lookup from an absent row, in the log only. In both cases `stored` is
        // empty and the notice goes on to addNotice.
        if (db.hadError()) {
            TQLOG_ERROR("SELECT readReplyCount noticeUniId:%s, Err %d: %s",
                        notice.noticeUniId.value_or("").c_str(), db.lastErrorCode(),
                        db.lastErrorMessage().c_str());
        }
        if (!stored) {
            addNotice(db, notice);
            return;
        }
        notice.readReplyCount = *stored;
        // A status of -1 means the incoming copy cannot say what the user is to the notice. If the
        // row holds 0 (unread) and -1 arrives, the 0 stays and getNoticeChatUnread still counts
        // the notice, unless its status is now 2.
        const bool keepSelf = notice.selfMemberStatus == TqModelNoticeEntity::kSelfNotReceiver;
        const bool ok =
            keepSelf ? db.executeUpdate(kUpdateKeepingSelfSql, notice.modifyTime, notice.status,
                                        notice.receiverMemberCount, notice.confirmCount,
                                        notice.readCount, notice.replyCount, notice.lastReplyTime,
                                        notice.lastConfirmTime, notice.sortedTime,
                                        notice.modifyReSend, notice.noticeUniId)
                     : db.executeUpdate(kNoticeUpdateSql, notice.modifyTime, notice.status,
                                        notice.selfMemberStatus, notice.receiverMemberCount,
                                        notice.confirmCount, notice.readCount, notice.replyCount,
                                        notice.lastReplyTime, notice.lastConfirmTime,
                                        notice.sortedTime, notice.modifyReSend, notice.noticeUniId);
        if (!ok) {
            TQLOG_ERROR("updateNotice:%s, Err %d: %s", notice.noticeUniId.value_or("").c_str(),
                        db.lastErrorCode(), db.lastErrorMessage().c_str());
        }
    });
}

void TqDBNotice::removeNotice(const std::string& noticeUniId) {
    if (noticeUniId.empty()) {
        return;
    }
    // Nothing in the schema links the two tables, so the participants have to be deleted by a
    // statement of their own.
    dbQueue()->updateDatabase([&](TqDBConnection& db) {
        if (!db.executeUpdate(kRemoveNoticeSql, noticeUniId)) {
            TQLOG_ERROR("removeNotice:%s, Err %d: %s", noticeUniId.c_str(), db.lastErrorCode(),
                        db.lastErrorMessage().c_str());
        }
        // The participants go even when the notice could not.
        if (!db.executeUpdate(kRemoveMembersSql, noticeUniId)) {
            TQLOG_ERROR("removeNoticeMember:%s, Err %d: %s", noticeUniId.c_str(),
                        db.lastErrorCode(), db.lastErrorMessage().c_str());
        }
    });
}

std::optional<TqModelNoticeEntity> TqDBNotice::getNoticeByUniId(const std::string& noticeUniId) {
    if (noticeUniId.empty()) {
        return std::nullopt;
    }
    std::optional<TqModelNoticeEntity> notice;
    dbQueue()->queryInDatabase([&](TqDBConnection& db) {
        auto rows = db.executeQuery(kByUniIdSql, noticeUniId);
        if (rows.next()) {
            notice = getNoticeEntityByResultSet(rows);
        }
    });
    // An absent key is an ordinary outcome, logged as information and answered with nothing.
    if (!notice) {
        TQLOG_INFO("find no result noticeUniId:%s", noticeUniId.c_str());
    }
    return notice;
}

std::int32_t TqDBNotice::getNoticeChatUnread() {
    std::int32_t count = 0;
    dbQueue()->queryInDatabase([&](TqDBConnection& db) {
        // A query without a value counts as 0, so the caller cannot tell a failure from having no
        // unread notices.
        count = static_cast<std::int32_t>(db.longForQuery(kUnreadSql).value_or(0));
    });
    return count;
}

std::vector<TqModelNoticeEntity> TqDBNotice::getAllReceiveNotices(std::uint64_t createTime,
                                                                  std::uint64_t count) {
    std::vector<TqModelNoticeEntity> notices;
    dbQueue()->queryInDatabase([&](TqDBConnection& db) {
        // The two statements take different arguments: the first page has no time bound to fill
        // in. A `count` of 0 gives an empty list, as SQLite then returns no rows.
        auto rows = createTime != 0 ? db.executeQuery(kPageBeforeSql, createTime, count)
                                    : db.executeQuery(kFirstPageSql, count);
        while (rows.next()) {
            notices.push_back(getNoticeEntityByResultSet(rows));
        }
    });
    return notices;
}
