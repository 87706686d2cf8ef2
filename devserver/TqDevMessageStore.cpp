/*
 * Keeps chat messages, read positions, receipts, pinned dialogs and merged records in SQLite, on
 * the connection of the TqDevStore it is given. A message's body is JSON text, and its content
 * type, MIME type and client record id are copied into columns for the queries. open creates the
 * tables and, when they are new, seeds them inside one transaction. add numbers the messages, so
 * the order of adds is the order of server ids that paging and read positions rely on. Rows that
 * can change carry the time of their last change, by which the queries for changes select.
 */
#include "TqDevMessageStore.h"

#include <sqlcipher/sqlite3.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <map>

#include "Platform/TqBase64.h"
#include "Platform/TqClock.h"
#include "Platform/TqFileIO.h"
#include "TqDevDemoMedia.h"
#include "TqDevSql.h"
#include "TqDevStore.h"
#include "TqProtocol/Util/QrLog.h"

using json = nlohmann::ordered_json;
namespace fs = std::filesystem;

namespace {

// A dialog is the tuple (org_id, peer_low, peer_high, qun_id). A group has both peers 0 and its
// qun_id set; a single dialog has qun_id 0 and the smaller user id in peer_low, so both directions
// of a conversation share one key. The changed columns hold the time of the last change, not of
// creation. The key of chat_receipts allows one receipt per user and message, and the key of
// chat_combined one item per position.
constexpr const char* kMessageSchema = R"sql(
CREATE TABLE IF NOT EXISTS chat_messages (
  server_id INTEGER PRIMARY KEY, org_id INTEGER NOT NULL,
  peer_low INTEGER NOT NULL, peer_high INTEGER NOT NULL, qun_id INTEGER NOT NULL,
  sender_id INTEGER NOT NULL, client_record_id TEXT NOT NULL, send_time INTEGER NOT NULL,
  changed INTEGER NOT NULL, removed INTEGER NOT NULL DEFAULT 0,
  content_type INTEGER NOT NULL, mime_type TEXT NOT NULL, body TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS chat_messages_dialog
  ON chat_messages (org_id, peer_low, peer_high, qun_id, server_id);
CREATE INDEX IF NOT EXISTS chat_messages_changed ON chat_messages (org_id, changed, server_id);
CREATE INDEX IF NOT EXISTS chat_messages_client
  ON chat_messages (org_id, sender_id, client_record_id);
CREATE TABLE IF NOT EXISTS chat_reads (
  org_id INTEGER NOT NULL, user_id INTEGER NOT NULL, peer_low INTEGER NOT NULL,
  peer_high INTEGER NOT NULL, qun_id INTEGER NOT NULL, last_read INTEGER NOT NULL,
  changed INTEGER NOT NULL, PRIMARY KEY (org_id, user_id, peer_low, peer_high, qun_id));
CREATE TABLE IF NOT EXISTS chat_receipts (
  server_id INTEGER NOT NULL, user_id INTEGER NOT NULL, PRIMARY KEY (server_id, user_id));
CREATE TABLE IF NOT EXISTS chat_top (
  row_id INTEGER PRIMARY KEY, org_id INTEGER NOT NULL, user_id INTEGER NOT NULL,
  dialog_id TEXT NOT NULL, pinned INTEGER NOT NULL, top_time INTEGER NOT NULL,
  changed INTEGER NOT NULL, UNIQUE (org_id, user_id, dialog_id));
CREATE TABLE IF NOT EXISTS chat_combined (
  combined_id INTEGER NOT NULL, position INTEGER NOT NULL, org_id INTEGER NOT NULL,
  peer_low INTEGER NOT NULL, peer_high INTEGER NOT NULL, qun_id INTEGER NOT NULL,
  sender_id INTEGER NOT NULL, send_time INTEGER NOT NULL, content_type INTEGER NOT NULL,
  body TEXT NOT NULL, PRIMARY KEY (combined_id, position));
)sql";

// The titles of the merged records, an area of its own so that a state made
// before it gets it (seeded from the fixtures) without being taken for damaged.
constexpr const char* kCombinedTitleSchema = R"sql(
CREATE TABLE IF NOT EXISTS chat_combined_titles (
  combined_id INTEGER PRIMARY KEY, title TEXT NOT NULL);
)sql";

// readMessage reads these columns by index, 0 to 11, so a change of the order or the list here
// must be made there too. Callers append their own WHERE clause.
constexpr const char* kMessageColumns =
    "SELECT server_id, org_id, peer_low, peer_high, qun_id, sender_id, send_time, changed, "
    "removed, content_type, mime_type, body FROM chat_messages";

// Expects a statement that starts with kMessageColumns and stands on a row.
TqDevMessage readMessage(TqDevStatement& s) {
    TqDevMessage m;
    m.serverId = s.integer(0);
    m.orgId = s.integer(1);
    m.peerLow = s.integer(2);
    m.peerHigh = s.integer(3);
    m.qunId = s.integer(4);
    m.senderId = s.integer(5);
    m.sendTime = s.integer(6);
    m.changed = s.integer(7);
    m.removed = s.integer(8) != 0;
    m.contentType = static_cast<std::int32_t>(s.integer(9));
    m.mimeType = s.text(10);
    // Parsing with exceptions off turns malformed text into a discarded value instead of a throw.
    // The check below replaces that, or any other non-object, with an empty object, so that
    // callers can use body.value(), which throws on anything but an object.
    m.body = json::parse(s.text(11), nullptr, false);
    if (!m.body.is_object()) {
        m.body = json::object();
    }
    return m;
}

std::vector<TqDevMessage> readMessages(TqDevStatement& s) {
    std::vector<TqDevMessage> out;
    while (s.step()) {
        out.push_back(readMessage(s));
    }
    return out;
}

// Binds the four parts of the dialog key to consecutive parameters from `first`, in the order org,
// low peer, high peer, group, so the SQL must name the columns in that order. With first = 3 they
// take parameters 3 to 6 and the caller goes on at 7. Returning the statement allows that
// chaining.
TqDevStatement& bindDialog(TqDevStatement& s, int first, const TqDevDialogKey& dialog) {
    return s.bind(first, dialog.orgId)
        .bind(first + 1, dialog.peerLow)
        .bind(first + 2, dialog.peerHigh)
        .bind(first + 3, dialog.qunId);
}

// --- The demo conversations ----------------------------------------------

// Some phrases carry face codes of the client's face list
// (resources/emotion0.json), and a few names it does not know ([机智],
// [欢迎]), which stay text.

constexpr std::array<const char*, 20> kPhrases = {
    "早上好，今天的例会改到十点。",
    "收到[强]，我马上处理。",
    "这个版本的崩溃已经修复了吗？[机智]",
    "周五下午三点在三楼会议室评审。",
    "请把最新的设计稿发我一下。",
    "好的👍",
    "客户那边反馈说登录有点慢。",
    "我看了日志，是网络超时。",
    "午饭一起吗？[微笑]",
    "明天出差，有事电话联系。",
    "合同已经盖章，扫描件在群文件里。",
    "辛苦了[抱拳]",
    "测试环境的证书过期了，需要更新。",
    "这周的周报记得周五前提交。",
    "新同事下周一入职，大家欢迎一下[鼓掌][欢迎]",
    "发布说明我整理好了，大家看看有没有遗漏。",
    "参考文档：https://docs.tuqora.test/guide",
    "晚上八点维护，期间服务不可用。",
    "[OK]没问题。",
    "谢谢！[玫瑰][玫瑰]",
};

// Text messages carry their UTF-8 bytes as base64 in the "message" field of the body.
std::string base64Text(const std::string& text) {
    return tq::base64Encode(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

// The n-th demo message of a dialog (the `serial`-th of all): mostly text,
// every tenth a picture, a file or a voice message. Ids, times and the
// sender are filled in later.
json demoBody(std::int64_t n, std::int64_t serial, const std::string& dialogId, int messageType) {
    // n, the position within the dialog, picks the kind of message, while serial, the number over
    // all dialogs, picks most of the content and makes clientRecordId unique. For n = 16 and
    // serial = 48 the last digit of n is 6, so this is a picture: turn is 4 and the name starts
    // with IMG_1048.png.
    json body = {{"messageType", messageType},
                 {"contentType", 0},
                 {"category", 0},
                 {"dialogId", dialogId},
                 {"status", 0},
                 {"readPermission", 0},
                 {"ignoreMute", 0},
                 {"clientRecordId", "SEED-" + std::to_string(serial)}};
    // The demo's files take turns; each is a resource the server holds.
    const auto turn = static_cast<int>(serial / 10);
    switch (n % 10) {
        case 6: {  // a picture: its attachment list travels in the extra content
            const auto& picture = tqdev::demoPicture(turn);
            const std::string shown = "IMG_" + std::to_string(1000 + serial % 9000) + ".png, " +
                                      tqdev::demoSizeText(picture.bytes.size()) + ", " +
                                      std::to_string(picture.width) + ", " +
                                      std::to_string(picture.height);
            body["contentType"] = 1;
            body["mimeType"] = picture.mimeType;
            body["attachmentResId"] = picture.resourceId;
            body["attachmentName"] = shown;
            // The attachment list is dumped to a string because extraContent is a text field
            // holding JSON, not a nested array. The outer json::array keeps a single attachment a
            // list of one.
            body["extraContent"] = json::array({{{"fileName", shown},
                                                 {"resourceId", picture.resourceId},
                                                 {"mimeType", picture.mimeType},
                                                 {"deleted", false}}})
                                       .dump();
            break;
        }
        case 7: {
            // Files go by n rather than by turn, so each dialog walks through the demo files from
            // the first: n = 7 takes file 0, n = 17 takes file 1.
            const auto& file = tqdev::demoMessageFile(static_cast<int>(n / 10));
            body["contentType"] = 1;
            body["mimeType"] = file.mimeType;
            body["attachmentResId"] = file.resourceId;
            // A group's files carry names another client may give them: an
            // underscore, a percent sign, a comma inside the name.
            std::string name = file.fileName;
            // The mark goes in before the last dot, which keeps the extension: with serial 7 the
            // remainder is 1, and "report.pdf" becomes "report_v2%.pdf". The name has to contain a
            // dot, as insert throws std::out_of_range at npos.
            if (messageType == 2) {
                static constexpr std::array<const char*, 3> kMarks = {"_终版", "_v2%", ",修订"};
                name.insert(name.rfind('.'), kMarks[static_cast<std::size_t>(serial % 3)]);
            }
            body["attachmentName"] = name + ", " + tqdev::demoSizeText(file.bytes.size());
            break;
        }
        case 8: {
            const auto& voice = tqdev::demoVoice(turn);
            body["contentType"] = 1;
            body["mimeType"] = voice.mimeType;
            body["attachmentResId"] = voice.resourceId;
            body["attachmentName"] = "voice_" + std::to_string(serial) + ".amr, " +
                                     tqdev::demoSizeText(voice.bytes.size());
            break;
        }
        // The other seven digits of n give text. The phrase goes by serial, so dialogs written
        // side by side do not show the same one at the same place: serial 45 takes index 5 of the
        // 20 phrases.
        default:
            body["message"] =
                base64Text(kPhrases[static_cast<std::size_t>(serial) % kPhrases.size()]);
            break;
    }
    return body;
}

// The local time (the server's zone, which is the tests' zone) `daysAgo`
// days before today at "HH:MM", in milliseconds since 1970.
std::int64_t localMillisDaysAgo(std::int64_t now, int daysAgo, const std::string& at) {
    int hour = 0;
    int minute = 0;
    // The length and colon checks pin the layout, since sscanf alone would ignore trailing
    // characters. The lower bounds are needed too, because %2d also reads a signed number such as
    // "-1". The throw ends up in seed, which reports it as a bad fixture.
    if (at.size() != 5 || at[2] != ':' || std::sscanf(at.c_str(), "%2d:%2d", &hour, &minute) != 2 ||
        hour < 0 || hour > 23 || minute < 0 || minute > 59 || daysAgo < 0) {
        throw std::runtime_error("a history message's day and time");
    }
    const std::time_t seconds = static_cast<std::time_t>(now / 1000);
    std::tm local{};
    localtime_r(&seconds, &local);
    // The day may become zero or negative here; mktime normalises it into the month before. On 2
    // March of a common year, 5 days ago gives day -3, which is 25 February. Subtracting 24-hour
    // spans instead would be an hour off across a clock change.
    local.tm_mday -= daysAgo;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = 0;
    // -1 lets mktime find out whether summer time applied on the target day; the flag from
    // localtime_r describes today.
    local.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&local)) * 1000;
}

// A picture message of `count` demo pictures (its attachment list in the
// extra content) or a file message of a demo file under another name.
json historyBody(const json& entry, std::int64_t serial) {
    // seed adds dialogId and recordDomain afterwards. The SEED-HISTORY- prefix keeps these client
    // record ids apart from the plain SEED- ones of demoBody, as both series count from 0.
    json body = {{"messageType", 2},
                 {"contentType", 1},
                 {"category", 0},
                 {"status", 0},
                 {"readPermission", 0},
                 {"ignoreMute", 0},
                 {"clientRecordId", "SEED-HISTORY-" + std::to_string(serial)}};
    if (entry.contains("pictures")) {
        const int count = entry.at("pictures").get<int>();
        // The upper bound also keeps the names below distinct: k stays under 10, so serial * 10 +
        // k cannot run into the next message's numbers. Serial 3 with k = 2 gives IMG_H32.
        if (count < 1 || count > 9) {
            throw std::runtime_error("a history picture message holds 1 to 9 pictures");
        }
        json list = json::array();
        for (int k = 0; k < count; ++k) {
            const auto& picture = tqdev::demoPicture(static_cast<int>(serial) + k);
            const std::string shown = "IMG_H" + std::to_string(serial * 10 + k) + ".png, " +
                                      tqdev::demoSizeText(picture.bytes.size()) + ", " +
                                      std::to_string(picture.width) + ", " +
                                      std::to_string(picture.height);
            // The first picture also fills the fields of a single attachment. add copies this
            // mimeType into the mime_type column, which is what the "image" filter of page looks
            // at.
            if (k == 0) {
                body["mimeType"] = picture.mimeType;
                body["attachmentResId"] = picture.resourceId;
                body["attachmentName"] = shown;
            }
            list.push_back({{"fileName", shown},
                            {"resourceId", picture.resourceId},
                            {"mimeType", picture.mimeType},
                            {"deleted", false}});
        }
        body["extraContent"] = list.dump();
        return body;
    }
    // An entry without "pictures" must have "file" and "name": at() throws on a missing key, and
    // seed turns that into its error.
    const auto& file = tqdev::demoMessageFile(entry.at("file").get<int>());
    body["mimeType"] = file.mimeType;
    body["attachmentResId"] = file.resourceId;
    body["attachmentName"] =
        entry.at("name").get<std::string>() + ", " + tqdev::demoSizeText(file.bytes.size());
    return body;
}

}  // namespace

// Keeps a reference only, so the store has to outlive this object. That also holds for the
// destructor, which releases the prepared insert_ statement on the store's connection.
TqDevMessageStore::TqDevMessageStore(TqDevStore& store) : store_(store) {}

// Defined here, where TqDevStatement is a complete type, because destroying insert_ needs that.
TqDevMessageStore::~TqDevMessageStore() = default;

// Returns null with the reason in `error` when an area cannot be opened, the seeding fails or the
// commit fails. openArea gives no value on failure, and otherwise tells whether the area was just
// made, which decides how much is seeded.
std::unique_ptr<TqDevMessageStore> TqDevMessageStore::open(TqDevStore& store,
                                                           const fs::path& fixtures,
                                                           std::string& error) {
    sqlite3* db = store.db();
    const auto isNew = store.openArea(kMessageSchema, error);
    if (!isNew) {
        return nullptr;
    }
    std::unique_ptr<TqDevMessageStore> messages(new TqDevMessageStore(store));
    const auto titlesAreNew = store.openArea(kCombinedTitleSchema, error);
    if (!titlesAreNew) {
        return nullptr;
    }
    // Both areas were there before, so their data stays as it is and the fixtures are not even
    // read.
    if (!*isNew && !*titlesAreNew) {
        return messages;
    }
    // The size limit is 16 << 20, or 16777216 bytes. A file that cannot be read or parsed gives an
    // empty chat object, and seeding then succeeds with nothing written.
    const auto text = tq::readSmallFile(fixtures, 16 << 20);
    const json data = text ? json::parse(*text, nullptr, false) : json();
    const json chat = data.is_object() ? data.value("chat", json::object()) : json::object();
    // One transaction around the seeding means that a failure halfway leaves no part of the demo
    // data behind. It also spares a separate commit for each of what may be many thousand inserts.
    if (!tqDevExec(db, "BEGIN", error)) {
        return nullptr;
    }
    // A new message area gets everything, titles included, because seed stores those through
    // addCombined. If only the title area is new, the messages exist already and seeding them
    // again would duplicate them, so just the titles are written.
    const bool seeded = *isNew ? messages->seed(chat, error) : messages->seedTitles(chat, error);
    if (!seeded) {
        error = store.seedFault(*isNew ? kMessageSchema : kCombinedTitleSchema, error);
        // The rollback gets a string of its own so that the reason for the failed seeding in
        // `error` is kept.
        std::string ignored;
        tqDevExec(db, "ROLLBACK", ignored);
        return nullptr;
    }
    return tqDevExec(db, "COMMIT", error) ? std::move(messages) : nullptr;
}

// For a state that has its merged records but not yet the title table. A record without a title in
// the fixtures gets an empty one, which combinedTitle returns just as it does for an unknown id.
bool TqDevMessageStore::seedTitles(const json& chat, std::string& error) {
    try {
        for (const auto& r : chat.value("mergedRecords", json::array())) {
            if (!setCombinedTitle(r.at("combinedId").get<std::int64_t>(),
                                  r.value("title", std::string()))) {
                throw std::runtime_error("a merged record's title");
            }
        }
        return true;
    } catch (const std::exception& e) {
        error = std::string("bad chat fixtures: ") + e.what();
        return false;
    }
}

// Runs inside the transaction of open. The order of the steps matters because add hands out rising
// server ids: history first, then the generated messages, then merged records, which quote
// generated ones, then voice messages, and read positions last, once the messages they point at
// exist. A failure throws and is turned into `error` at the end.
bool TqDevMessageStore::seed(const json& chat, std::string& error) {
    sqlite3* db = store_.db();
    // Bad fixture fields throw from the JSON accessors.
    try {
        // Every dialog's messages, interleaved in time and numbered in that order.
        struct Planned {
            TqDevDialogKey dialog;
            std::vector<std::int64_t> members;
            std::string domain;
            std::int64_t count;
            // Index of the next message to generate, passed to demoBody as n. The plan is finished
            // when it reaches count.
            std::int64_t next = 0;
            std::int64_t combinedId = 0;
        };
        std::vector<Planned> plans;
        std::int64_t total = 0;
        for (const auto& d : chat.value("dialogs", json::array())) {
            const auto org = store_.organisation(d.at("domain").get<std::string>());
            if (!org) {
                throw std::runtime_error("dialog of an unknown organisation");
            }
            Planned plan;
            plan.domain = org->domain;
            plan.dialog.orgId = org->orgId;
            // Keeps the count within 0 to 100000: -5 becomes 0 and 250000 becomes 100000.
            plan.count = std::clamp<std::int64_t>(d.value("count", std::int64_t{0}), 0, 100000);
            plan.combinedId = d.value("mergedRecord", std::int64_t{0});
            if (d.contains("qunId")) {
                plan.dialog.qunId = d["qunId"].get<std::int64_t>();
                // Group and members come from the qun_ tables, which therefore have to be filled
                // before this runs. A dismissed group counts as unknown.
                const auto found = this->group(org->orgId, plan.dialog.qunId);
                if (!found) {
                    throw std::runtime_error("dialog of an unknown group");
                }
                plan.members = found->members;
            } else {
                plan.members = d.at("members").get<std::vector<std::int64_t>>();
                if (plan.members.size() != 2 || plan.members[0] == plan.members[1]) {
                    throw std::runtime_error("a single dialog has two members");
                }
                // Sorting makes the key independent of the order in the fixtures: members 9 and 4
                // give peerLow 4 and peerHigh 9. Lookups would miss the messages if the peers were
                // stored the other way round.
                std::sort(plan.members.begin(), plan.members.end());
                plan.dialog.peerLow = plan.members[0];
                plan.dialog.peerHigh = plan.members[1];
            }
            // The total has to be known before the first message is written, because send times
            // are counted back from the end.
            total += plan.count;
            plans.push_back(std::move(plan));
        }
        // Read once, so that all send times below are offsets from the same moment and keep their
        // order.
        const std::int64_t now = TqClock::shared().wallMillis();
        // A group's pictures and files of days before (older, so stored
        // first: their server ids come before the generated messages').
        struct HistoryPlanned {
            TqDevMessage message;
            json entry;
        };
        std::vector<HistoryPlanned> history;
        for (const auto& h : chat.value("historyMedia", json::array())) {
            const auto org = store_.organisation(h.at("domain").get<std::string>());
            const auto found =
                org ? this->group(org->orgId, h.at("qunId").get<std::int64_t>()) : std::nullopt;
            // The sender must be a current member of the group. The && and || chain matters here:
            // found is empty when the organisation is unknown, and the later conditions are not
            // evaluated then.
            const auto sender = h.at("sender").get<std::int64_t>();
            if (!found || std::find(found->members.begin(), found->members.end(), sender) ==
                              found->members.end()) {
                throw std::runtime_error("a history message of a member of a known group");
            }
            HistoryPlanned planned;
            planned.message.orgId = org->orgId;
            planned.message.qunId = found->qunId;
            planned.message.senderId = sender;
            planned.message.sendTime =
                localMillisDaysAgo(now, h.at("daysAgo").get<int>(), h.at("at").get<std::string>());
            // A seeded message counts as last changed when it was sent, so changedSince places it
            // by its send time.
            planned.message.changed = planned.message.sendTime;
            planned.entry = h;
            history.push_back(std::move(planned));
        }
        // Adding in order of time makes server ids rise with the send time. The stable sort keeps
        // the fixtures' order for equal times, so the result does not vary.
        std::stable_sort(history.begin(), history.end(),
                         [](const HistoryPlanned& a, const HistoryPlanned& b) {
                             return a.message.sendTime < b.message.sendTime;
                         });
        std::int64_t historySerial = 0;
        // Merged records quote a dialog's first generated messages, after these.
        std::int64_t afterHistory = 0;
        for (auto& planned : history) {
            // Numbered after the sort, so picture names and client record ids rise with time as
            // well.
            planned.message.body = historyBody(planned.entry, historySerial++);
            const auto org = store_.organisation(planned.entry.at("domain").get<std::string>());
            planned.message.body["dialogId"] =
                "Qun-" + std::to_string(planned.message.qunId) + "@" + org->domain;
            planned.message.body["recordDomain"] = org->domain;
            if (!add(planned.message)) {
                throw std::runtime_error("history message");
            }
            // Ends as the id of the last history message, or stays 0 without any.
            // page(afterHistory, forwards) then begins at the first generated message.
            afterHistory = planned.message.serverId;
        }
        std::int64_t written = 0;
        // Each pass writes one message for every plan that still has some, and a pass that finds
        // none ends the loop. Two dialogs A and B with counts 3 and 1 are written as A0, B0, A1,
        // A2.
        for (bool more = true; more;) {
            more = false;
            for (auto& plan : plans) {
                if (plan.next >= plan.count) {
                    continue;
                }
                more = true;
                const std::int64_t n = plan.next++;
                // Mixes the senders without a random source, so each run gives the same
                // conversation. With two members, n = 0 to 5 gives the indexes 0, 1, 0, 0, 1, 0,
                // so one person sometimes writes twice in a row.
                const auto sender =
                    plan.members[static_cast<std::size_t>(n * 7 + n / 3) % plan.members.size()];
                TqDevMessage message;
                message.orgId = plan.dialog.orgId;
                message.peerLow = plan.dialog.peerLow;
                message.peerHigh = plan.dialog.peerHigh;
                message.qunId = plan.dialog.qunId;
                message.senderId = sender;
                // Three demo messages a minute or so, up to a minute ago.
                message.sendTime = now - (total - written) * 23000 - 60000;
                // With a total of 100, the first message is sent 2360 seconds before now (100 * 23
                // + 60) and the last 83 seconds before (23 + 60).
                message.changed = message.sendTime;
                // A group's dialog id has the form Qun-<id>@<domain>. A single dialog gets an
                // empty one here, as the body is shared by both sides.
                const std::string dialogId =
                    plan.dialog.isGroup()
                        ? "Qun-" + std::to_string(plan.dialog.qunId) + "@" + plan.domain
                        : std::string();
                message.body = demoBody(n, written, dialogId, plan.dialog.isGroup() ? 2 : 1);
                message.body["recordDomain"] = plan.domain;
                // Counted up after demoBody has used it as the serial, so serials start at 0.
                ++written;
                if (!add(message)) {
                    throw std::runtime_error("message");
                }
            }
        }
        // Merged chat records: a record message in the dialog, holding the
        // first messages of another, and maybe a record seeded before.
        for (const auto& r : chat.value("mergedRecords", json::array())) {
            const auto combinedId = r.at("combinedId").get<std::int64_t>();
            const auto org = store_.organisation(r.at("domain").get<std::string>());
            const auto members = r.at("members").get<std::vector<std::int64_t>>();
            if (!org || members.size() != 2) {
                throw std::runtime_error("merged record " + std::to_string(combinedId));
            }
            TqDevDialogKey source{org->orgId, 0, 0, r.at("fromQunId").get<std::int64_t>()};
            // Reads forwards from the last history message, so the result is oldest first and
            // holds the first `count` generated messages of the source group, 12 by default.
            auto inner = page(source, afterHistory, false, r.value("count", std::int64_t{12}), "");
            // A record inside the record: only its id is given, and opening it leads to the items
            // stored under `held`. This message never goes through add, so its body has no "id"
            // and combinedPage reports it with server id 0.
            if (const auto held = r.value("holds", std::int64_t{0}); held != 0) {
                TqDevMessage nested;
                nested.senderId = members[0];
                // One second after the last quoted message keeps the items in order of time; an
                // empty page has no last message, hence the fallback.
                nested.sendTime = inner.empty() ? now - 60000 : inner.back().sendTime + 1000;
                nested.contentType = 36;
                nested.body = {{"messageType", 2},
                               {"contentType", 36},
                               {"category", 0},
                               {"message", base64Text("[聊天记录]")},
                               {"extraProp", json{{"combinedMessageId", held}}.dump()}};
                inner.push_back(std::move(nested));
            }
            // The items are stored under the single dialog that receives the record, not under the
            // group they were quoted from. combinedDialog returns this key.
            const TqDevDialogKey holder{org->orgId, std::min(members[0], members[1]),
                                        std::max(members[0], members[1]), 0};
            const std::string title = r.value("title", std::string("聊天记录"));
            if (!addCombined(combinedId, holder, inner, title)) {
                throw std::runtime_error("merged record item");
            }
            // What a client sends with a record: its messages and, by sender,
            // the name and picture ("name|picture"), beside the title the
            // bubble shows.
            json packed = json::array();
            json infos = {{"title", title}, {"subtitle", title}};
            for (const auto& item : inner) {
                const auto sender = store_.userById(item.senderId);
                // Works on a copy: the bodies in inner have already been stored by addCombined and
                // must not gain the sender field.
                json each = item.body;
                if (sender) {
                    each["sender"] = sender->userUniId;
                    // The value is "name|picture"; nothing follows the bar here, so the picture is
                    // empty. Users without a name get no entry, and an unknown sender leaves the
                    // item without a "sender" field.
                    if (!sender->name.empty()) {
                        infos[sender->userUniId] = sender->name + "|";
                    }
                }
                each["sendTime"] = item.sendTime;
                packed.push_back(std::move(each));
            }
            TqDevMessage record;
            record.orgId = org->orgId;
            record.peerLow = std::min(members[0], members[1]);
            record.peerHigh = std::max(members[0], members[1]);
            // The first member as the fixtures list them sends the record, which need not be the
            // one with the lower id.
            record.senderId = members[0];
            // Later than the newest generated message, which lies 83 seconds back, and earlier
            // than the voice messages at 20 seconds. Server ids follow the same order.
            record.sendTime = now - 30000;
            record.changed = record.sendTime;
            record.contentType = 36;
            // extraProp links the message to the rows in chat_combined through the id, while
            // extraContent repeats the items themselves. Both are JSON dumped into a string.
            record.body = {{"messageType", 1},
                           {"contentType", 36},
                           {"category", 0},
                           {"message", base64Text("[聊天记录]")},
                           {"extraProp", json{{"combinedMessageId", combinedId}}.dump()},
                           {"extraContent",
                            json{{"userMessages", std::move(packed)}, {"userInfos", infos}}.dump()},
                           {"clientRecordId", "SEED-MERGED-" + std::to_string(combinedId)},
                           {"recordDomain", org->domain}};
            if (!add(record)) {
                throw std::runtime_error("merged record message");
            }
        }
        // Voice messages of a demo clip, the newest of their single dialog.
        for (const auto& v : chat.value("voiceMessages", json::array())) {
            const auto org = store_.organisation(v.at("domain").get<std::string>());
            const auto members = v.at("members").get<std::vector<std::int64_t>>();
            const auto sender = v.at("sender").get<std::int64_t>();
            const auto clip = v.value("clip", 0);
            // The sender has to be one of the two members, and the clip a valid index, before
            // demoVoice is called with it below.
            if (!org || members.size() != 2 ||
                std::find(members.begin(), members.end(), sender) == members.end() || clip < 0 ||
                clip >= tqdev::kDemoVoiceCount) {
                throw std::runtime_error("a voice message of a single dialog of its sender");
            }
            const auto& recording = tqdev::demoVoice(clip);
            TqDevMessage voice;
            voice.orgId = org->orgId;
            voice.peerLow = std::min(members[0], members[1]);
            voice.peerHigh = std::max(members[0], members[1]);
            voice.senderId = sender;
            // Sent after the merged records, and added after them too, so it is newest both by
            // time and by server id.
            voice.sendTime = now - 20000;
            voice.changed = voice.sendTime;
            voice.body = {
                {"messageType", 1},
                {"contentType", 1},
                {"category", 0},
                {"status", 0},
                {"mimeType", recording.mimeType},
                {"attachmentResId", recording.resourceId},
                {"attachmentName", "语音留言.amr, " + tqdev::demoSizeText(recording.bytes.size())},
                {"clientRecordId", "SEED-VOICE-" + std::to_string(clip)},
                {"recordDomain", org->domain}};
            if (!add(voice)) {
                throw std::runtime_error("voice message");
            }
        }
        // Everyone has read all but the last few messages of each dialog.
        for (const auto& plan : plans) {
            const auto recent = page(plan.dialog, 0, true, 6, "");
            // A dialog without messages gets no row in chat_reads; readPosition reports 0 for it.
            if (recent.empty()) {
                continue;
            }
            for (const auto user : plan.members) {
                setReadPosition(plan.dialog.orgId, user, plan.dialog, recent.front().serverId, now);
            }
        }
        // Counts the generated messages only, not history, merged records or voice messages.
        TQLOG_INFO("seeded %lld demo messages", static_cast<long long>(written));
        return true;
    } catch (const std::exception& e) {
        // The connection's last SQLite message is appended because a failed insert throws just a
        // short word such as "message".
        error = std::string("bad chat fixtures: ") + e.what() + ": " + sqlite3_errmsg(db);
        return false;
    }
}

// Groups and their current members are the group area's (TqDevGroupStore).
std::optional<TqDevChatGroup> TqDevMessageStore::group(std::int64_t orgId, std::int64_t qunId) {
    // A dismissed group is treated like a missing one, and both give no value.
    auto s = store_.statements().get(
        "SELECT name FROM qun_groups WHERE org_id = ? AND qun_id = ? AND dismissed = 0");
    s->bind(1, orgId).bind(2, qunId);
    if (!s->step()) {
        return std::nullopt;
    }
    TqDevChatGroup group{orgId, qunId, s->text(0), {}};
    // Status 0 is what counts as a current member throughout this class. The order by user id is
    // fixed so that seed picks the same senders each time.
    auto m = store_.statements().get(
        "SELECT user_id FROM qun_members WHERE org_id = ? AND qun_id = ? AND status = 0 ORDER BY "
        "user_id");
    m->bind(1, orgId).bind(2, qunId);
    while (m->step()) {
        group.members.push_back(m->integer(0));
    }
    return group;
}

// The outer query keeps a statement of its own, which stays on its row while group runs its
// queries for each id found. Dismissed groups drop out because group returns nothing for them.
std::vector<TqDevChatGroup> TqDevMessageStore::groupsOf(std::int64_t orgId, std::int64_t userId) {
    TqDevStatement s(store_.db(),
                     "SELECT qun_id FROM qun_members WHERE org_id = ? AND user_id = ? AND "
                     "status = 0 ORDER BY qun_id");
    s.bind(1, orgId).bind(2, userId);
    std::vector<TqDevChatGroup> out;
    while (s.step()) {
        if (auto found = group(orgId, s.integer(0))) {
            out.push_back(std::move(*found));
        }
    }
    return out;
}

// For a single dialog this is simply the key's two peers, without a look at the database. An
// unknown or dismissed group gives an empty list.
std::vector<std::int64_t> TqDevMessageStore::membersOf(const TqDevDialogKey& dialog) {
    if (!dialog.isGroup()) {
        return {dialog.peerLow, dialog.peerHigh};
    }
    auto found = group(dialog.orgId, dialog.qunId);
    return found ? found->members : std::vector<std::int64_t>{};
}

bool TqDevMessageStore::add(TqDevMessage& message) {
    // The first call prepares the insert and reads the highest stored id; from then on the ids are
    // counted in memory. With 57 as the highest, the next message gets 58. Rows must therefore be
    // added to chat_messages only through this method, or the counter would run into ids already
    // taken.
    if (!insert_) {
        insert_ = std::make_unique<TqDevStatement>(
            store_.db(),
            "INSERT INTO chat_messages (server_id, org_id, peer_low, peer_high, qun_id, sender_id, "
            "client_record_id, send_time, changed, removed, content_type, mime_type, body) "
            "VALUES (?,?,?,?,?,?,?,?,?,0,?,?,?)");
        TqDevStatement last(store_.db(), "SELECT COALESCE(MAX(server_id), 0) FROM chat_messages");
        nextServerId_ = (last.step() ? last.integer(0) : 0) + 1;
    }
    // The body carries the id the row gets.
    message.serverId = nextServerId_;
    // These two come from the body and overwrite what the caller put into the message. The body
    // must be a JSON object, since value() throws on anything else, null included.
    message.contentType = message.body.value("contentType", 0);
    message.mimeType = message.body.value("mimeType", std::string());
    // Set before the dump below, so that the stored text and the caller's copy both carry the
    // final id and time.
    message.body["id"] = message.serverId;
    message.body["sendTime"] = message.sendTime;
    insert_->reset().bind(1, message.serverId);
    // The dialog key takes parameters 2 to 5, so the sender goes on at 6. The removed column is a
    // literal 0 in the SQL and uses no parameter.
    bindDialog(*insert_, 2, {message.orgId, message.peerLow, message.peerHigh, message.qunId})
        .bind(6, message.senderId)
        .bind(7, message.body.value("clientRecordId", std::string()))
        .bind(8, message.sendTime)
        .bind(9, message.changed)
        .bind(10, message.contentType)
        .bind(11, message.mimeType)
        .bind(12, message.body.dump());
    if (!insert_->run()) {
        TQLOG_ERROR("cannot store a message: %s", sqlite3_errmsg(store_.db()));
        return false;
    }
    // Moves on only after a successful insert, so a failed one leaves no gap and the next message
    // gets the same id.
    ++nextServerId_;
    return true;
}

// Finds removed messages as well; a caller that must not show them has to check the removed field.
std::optional<TqDevMessage> TqDevMessageStore::message(std::int64_t serverId) {
    TqDevStatement s(store_.db(), (std::string(kMessageColumns) + " WHERE server_id = ?").c_str());
    s.bind(1, serverId);
    return s.step() ? std::optional(readMessage(s)) : std::nullopt;
}

// Looks up a message by the id its sender's client gave it. The id counts only together with
// organisation and sender, so two clients may use the same one. add stores an empty string for a
// body without clientRecordId, so an empty argument matches such messages. Removed messages are
// found too.
std::optional<TqDevMessage> TqDevMessageStore::byClientRecord(std::int64_t orgId,
                                                              std::int64_t senderId,
                                                              const std::string& clientRecordId) {
    TqDevStatement s(store_.db(), (std::string(kMessageColumns) +
                                   " WHERE org_id = ? AND sender_id = ? AND client_record_id = ?")
                                      .c_str());
    s.bind(1, orgId).bind(2, senderId).bind(3, clientRecordId);
    return s.step() ? std::optional(readMessage(s)) : std::nullopt;
}

// Returns true only for the call that really removes the message. The condition removed = 0 makes
// a second call change no row, so it returns false and the first removal time stays. The row and
// its body are kept, which is how changedSince can still report the removal.
bool TqDevMessageStore::markRemoved(std::int64_t serverId, std::int64_t changed) {
    TqDevStatement s(store_.db(),
                     "UPDATE chat_messages SET removed = 1, changed = ? WHERE server_id = ? AND "
                     "removed = 0");
    return s.bind(1, changed).bind(2, serverId).run() && sqlite3_changes(store_.db()) == 1;
}

// The cursor is the pair of time and id, so a batch may end between messages changed at the same
// moment. With time 500 and afterId 42, id 42 changed at 500 is skipped, id 43 changed at 500 is
// returned, and so is id 7 changed at 501. For the next batch, pass the changed time and server id
// of the last message received. Group messages are included only while the user is a current
// member.
std::vector<TqDevMessage> TqDevMessageStore::changedSince(std::int64_t orgId, std::int64_t userId,
                                                          std::int64_t time, std::int64_t afterId,
                                                          std::int64_t limit, bool withRemoved) {
    // "changed >= ?3" gives the index on (org_id, changed) its lower bound:
    // without it every batch scans the organisation's messages from the first.
    auto s = store_.statements().get(
        std::string(kMessageColumns) +
        " WHERE org_id = ?1 AND (peer_low = ?2 OR peer_high = ?2 OR qun_id IN (SELECT qun_id "
        "FROM qun_members WHERE org_id = ?1 AND user_id = ?2 AND status = 0)) AND changed >= ?3 "
        "AND (changed > ?3 OR server_id > ?4) AND (removed = 0 OR ?5) ORDER BY changed, "
        "server_id LIMIT ?6");
    // The numbered parameters are reused inside the SQL, so the user id is bound once although it
    // is compared three times. Parameter 5 as 1 lets removed messages through; as 0 it leaves the
    // removed = 0 test to decide.
    s->bind(1, orgId).bind(2, userId).bind(3, time).bind(4, afterId).bind(5, withRemoved ? 1 : 0);
    s->bind(6, limit);
    return readMessages(*s);
}

// With ids 10, 11 and 12 in a dialog and a limit of 2, asking before 12 gives 11, 10 and asking
// after 9 gives 10, 11. The position itself is not part of the page. Removed messages are left out
// and do not count towards the limit.
std::vector<TqDevMessage> TqDevMessageStore::page(const TqDevDialogKey& dialog,
                                                  std::int64_t serverId, bool before,
                                                  std::int64_t limit, const std::string& kind) {
    std::string sql = std::string(kMessageColumns) +
                      " WHERE org_id = ? AND peer_low = ? AND peer_high = ? AND qun_id = ? AND "
                      "removed = 0";
    // kind only selects between fixed pieces of SQL and is not put into the text itself. Any other
    // value, such as the empty string seed passes, applies no filter.
    if (kind == "image") {
        sql += " AND content_type = 1 AND mime_type LIKE 'image/%'";
    } else if (kind == "doc") {
        // Documents are the attachments that are neither pictures nor of the MIME type 'voice'.
        sql += " AND content_type = 1 AND mime_type NOT LIKE 'image/%' AND mime_type <> 'voice'";
    }
    // Before 0 means from the newest.
    sql += before ? " AND (server_id < ?5 OR ?5 = 0) ORDER BY server_id DESC LIMIT ?6"
                  : " AND server_id > ?5 ORDER BY server_id LIMIT ?6";
    // Pages run away from the position: an older page lists the newest
    // message first, a newer one the oldest first, as the client inserts them.
    TqDevStatement s(store_.db(), sql.c_str());
    // The four plain question marks number themselves 1 to 4, which is why the position can be
    // named ?5 and the limit ?6.
    bindDialog(s, 1, dialog).bind(5, serverId).bind(6, limit);
    return readMessages(s);
}

// Returns 0 when the user has no row for the dialog, which is below any id add gives out. The
// organisation comes from the argument; the one inside the dialog key is ignored.
std::int64_t TqDevMessageStore::readPosition(std::int64_t orgId, std::int64_t userId,
                                             const TqDevDialogKey& dialog) {
    auto s = store_.statements().get(
        "SELECT last_read FROM chat_reads WHERE org_id = ? AND peer_low = ? AND peer_high = ? AND "
        "qun_id = ? AND user_id = ?");
    bindDialog(*s, 1, {orgId, dialog.peerLow, dialog.peerHigh, dialog.qunId}).bind(5, userId);
    return s->step() ? s->integer(0) : 0;
}

std::int64_t TqDevMessageStore::setReadPosition(std::int64_t orgId, std::int64_t userId,
                                                const TqDevDialogKey& dialog, std::int64_t serverId,
                                                std::int64_t changed) {
    // The engine predates upserts: insert the row if it is new, then move
    // the position only forwards.
    TqDevStatement insert(store_.db(),
                          "INSERT OR IGNORE INTO chat_reads (org_id, peer_low, peer_high, qun_id, "
                          "user_id, last_read, changed) VALUES (?,?,?,?,?,?,?)");
    // For a first read this already stores the final position, and the update below then finds
    // nothing smaller to move. For a known dialog the row's primary key makes the insert a no-op.
    bindDialog(insert, 1, {orgId, dialog.peerLow, dialog.peerHigh, dialog.qunId})
        .bind(5, userId)
        .bind(6, serverId)
        .bind(7, changed)
        .run();
    // With 40 stored, a call with 35 changes neither the position nor its time, while a call with
    // 50 sets both. A late report of an older message thus cannot make read messages unread again.
    TqDevStatement forward(store_.db(),
                           "UPDATE chat_reads SET last_read = ?, changed = ? WHERE org_id = ? AND "
                           "peer_low = ? AND peer_high = ? AND qun_id = ? AND user_id = ? AND "
                           "last_read < ?");
    forward.bind(1, serverId).bind(2, changed);
    bindDialog(forward, 3, {orgId, dialog.peerLow, dialog.peerHigh, dialog.qunId})
        .bind(7, userId)
        .bind(8, serverId)
        .run();
    // Returns what is stored now, which may be higher than the serverId passed in.
    return readPosition(orgId, userId, dialog);
}

// Lists only the dialogs in which the user has a stored position; those never read are missing
// rather than reported with 0.
std::vector<TqDevMessageStore::ReadPosition> TqDevMessageStore::readPositions(std::int64_t orgId,
                                                                              std::int64_t userId) {
    auto s = store_.statements().get(
        "SELECT peer_low, peer_high, qun_id, last_read FROM chat_reads WHERE org_id = ? AND "
        "user_id = ? ORDER BY qun_id, peer_low, peer_high");
    s->bind(1, orgId).bind(2, userId);
    std::vector<ReadPosition> out;
    while (s->step()) {
        out.push_back({{orgId, s->integer(0), s->integer(1), s->integer(2)}, s->integer(3)});
    }
    return out;
}

// True only for the first receipt of this user for the message. A repeat is ignored by the primary
// key and changes no row, so the caller can tell a new receipt from a repeated one.
// sqlite3_changes has to be asked right after the insert, before another statement changes its
// value.
bool TqDevMessageStore::addReceipt(std::int64_t serverId, std::int64_t userId) {
    TqDevStatement s(store_.db(),
                     "INSERT OR IGNORE INTO chat_receipts (server_id, user_id) VALUES (?,?)");
    return s.bind(1, serverId).bind(2, userId).run() && sqlite3_changes(store_.db()) == 1;
}

std::int64_t TqDevMessageStore::receiptCount(std::int64_t serverId) {
    auto s = store_.statements().get("SELECT COUNT(*) FROM chat_receipts WHERE server_id = ?");
    s->bind(1, serverId);
    return s->step() ? s->integer(0) : 0;
}

// Counts for a whole page of messages in one query. Both ends of the range belong to it, and
// messages without a receipt are absent from the map, so a missing key means 0.
std::map<std::int64_t, std::int64_t> TqDevMessageStore::receiptCounts(std::int64_t first,
                                                                      std::int64_t last) {
    auto s = store_.statements().get(
        "SELECT server_id, COUNT(*) FROM chat_receipts WHERE server_id BETWEEN ? AND ? GROUP BY "
        "server_id");
    s->bind(1, first).bind(2, last);
    std::map<std::int64_t, std::int64_t> counts;
    while (s->step()) {
        counts.emplace(s->integer(0), s->integer(1));
    }
    return counts;
}

// Unpinning keeps the row, with pinned and top_time set to 0 and a new change time, because
// topChangedSince can report only rows that exist. REPLACE deletes the old row for the same user
// and dialog and inserts a new one, so row_id can differ after each call.
void TqDevMessageStore::setTop(std::int64_t orgId, std::int64_t userId, const std::string& dialogId,
                               bool pinned, std::int64_t now) {
    TqDevStatement s(store_.db(),
                     "INSERT OR REPLACE INTO chat_top (org_id, user_id, dialog_id, pinned, "
                     "top_time, changed) VALUES (?,?,?,?,?,?)");
    s.bind(1, orgId)
        .bind(2, userId)
        .bind(3, dialogId)
        .bind(4, pinned ? 1 : 0)
        .bind(5, pinned ? now : 0)
        .bind(6, now)
        .run();
}

namespace {

// Both queries below must select row_id, dialog_id, pinned, top_time and changed in this order.
TqDevMessageStore::TopDialog readTop(TqDevStatement& s) {
    return {s.integer(0), s.text(1), s.integer(2) != 0, s.integer(3), s.integer(4)};
}

}  // namespace

// A dialog that was unpinned still gives a value, with pinned false; only one that was never set
// gives none.
std::optional<TqDevMessageStore::TopDialog> TqDevMessageStore::top(std::int64_t orgId,
                                                                   std::int64_t userId,
                                                                   const std::string& dialogId) {
    TqDevStatement s(store_.db(),
                     "SELECT row_id, dialog_id, pinned, top_time, changed FROM chat_top WHERE "
                     "org_id = ? AND user_id = ? AND dialog_id = ?");
    s.bind(1, orgId).bind(2, userId).bind(3, dialogId);
    return s.step() ? std::optional(readTop(s)) : std::nullopt;
}

// Takes rows changed strictly after `time`, oldest change first, including those that were
// unpinned. row_id settles the order of equal times.
std::vector<TqDevMessageStore::TopDialog> TqDevMessageStore::topChangedSince(std::int64_t orgId,
                                                                             std::int64_t userId,
                                                                             std::int64_t time) {
    TqDevStatement s(store_.db(),
                     "SELECT row_id, dialog_id, pinned, top_time, changed FROM chat_top WHERE "
                     "org_id = ? AND user_id = ? AND changed > ? ORDER BY changed, row_id");
    s.bind(1, orgId).bind(2, userId).bind(3, time);
    std::vector<TopDialog> out;
    while (s.step()) {
        out.push_back(readTop(s));
    }
    return out;
}

// Overwrites the title of a record that already has one, since combined_id is the primary key.
bool TqDevMessageStore::setCombinedTitle(std::int64_t combinedId, const std::string& title) {
    TqDevStatement s(store_.db(),
                     "REPLACE INTO chat_combined_titles (combined_id, title) VALUES (?, ?)");
    return s.bind(1, combinedId).bind(2, title).run();
}

// An empty string stands both for an unknown record and for one with an empty title.
std::string TqDevMessageStore::combinedTitle(std::int64_t combinedId) {
    TqDevStatement s(store_.db(), "SELECT title FROM chat_combined_titles WHERE combined_id = ?");
    return s.bind(1, combinedId).step() ? s.text(0) : std::string();
}

// Stores the items of a record under positions 0, 1, 2 and so on, with the dialog that holds the
// record rather than each item's own. It opens no transaction itself: after a false return, rows
// written before the failure remain unless the caller rolls back, as open does for the seeding.
// The id must be unused, because a second item at position 0 breaks the primary key.
bool TqDevMessageStore::addCombined(std::int64_t combinedId, const TqDevDialogKey& dialog,
                                    const std::vector<TqDevMessage>& items,
                                    const std::string& title) {
    // An empty title stores no row.
    if (!title.empty() && !setCombinedTitle(combinedId, title)) {
        return false;
    }
    TqDevStatement item(store_.db(),
                        "INSERT INTO chat_combined (combined_id, position, org_id, peer_low, "
                        "peer_high, qun_id, sender_id, send_time, content_type, body) "
                        "VALUES (?,?,?,?,?,?,?,?,?,?)");
    std::int64_t position = 0;
    for (const auto& m : items) {
        // One prepared statement serves all items; reset has to come first so that it can be bound
        // and run again.
        if (!item.reset()
                 .bind(1, combinedId)
                 .bind(2, position++)
                 .bind(3, dialog.orgId)
                 .bind(4, dialog.peerLow)
                 .bind(5, dialog.peerHigh)
                 .bind(6, dialog.qunId)
                 .bind(7, m.senderId)
                 .bind(8, m.sendTime)
                 .bind(9, m.contentType)
                 .bind(10, m.body.dump())
                 .run()) {
            return false;
        }
    }
    return true;
}

// The seeded ids are expected to be at most 100000. With 3 as the highest the result is 100001,
// with 100004 it is 100005. The id is not reserved: until addCombined has written an item under
// it, another call returns the same one.
std::int64_t TqDevMessageStore::nextCombinedId() {
    TqDevStatement s(store_.db(), "SELECT MAX(combined_id) FROM chat_combined");
    std::int64_t last = 0;
    if (s.step()) {
        last = s.integer(0);
    }
    // Sent records number after the seeded ones.
    return std::max<std::int64_t>(last, 100000) + 1;
}

// All items of a record carry the same dialog, so any one row answers the question. An unknown
// record, or one stored without items, gives no value.
std::optional<TqDevDialogKey> TqDevMessageStore::combinedDialog(std::int64_t combinedId) {
    TqDevStatement s(store_.db(),
                     "SELECT org_id, peer_low, peer_high, qun_id FROM chat_combined WHERE "
                     "combined_id = ? LIMIT 1");
    s.bind(1, combinedId);
    if (!s.step()) {
        return std::nullopt;
    }
    return TqDevDialogKey{s.integer(0), s.integer(1), s.integer(2), s.integer(3)};
}

// The offset counts items in order of position: offset 10 with limit 5 gives positions 10 to 14.
// Only sender, time, content type, body and server id are filled in; the other fields keep their
// defaults, so the dialog has to come from combinedDialog.
std::vector<TqDevMessage> TqDevMessageStore::combinedPage(std::int64_t combinedId,
                                                          std::int64_t offset, std::int64_t limit) {
    TqDevStatement s(store_.db(),
                     "SELECT sender_id, send_time, content_type, body FROM chat_combined WHERE "
                     "combined_id = ? ORDER BY position LIMIT ? OFFSET ?");
    s.bind(1, combinedId).bind(2, limit).bind(3, offset);
    std::vector<TqDevMessage> out;
    while (s.step()) {
        TqDevMessage m;
        m.senderId = s.integer(0);
        m.sendTime = s.integer(1);
        m.contentType = static_cast<std::int32_t>(s.integer(2));
        m.body = json::parse(s.text(3), nullptr, false);
        // The table has no column for the original server id, so it is taken from the copied body.
        // It is 0 for an item that was never a stored message. A body that does not parse stays a
        // non-object here, unlike in readMessage.
        m.serverId = m.body.is_object() ? m.body.value("id", std::int64_t{0}) : 0;
        out.push_back(std::move(m));
    }
    return out;
}

// The whole dialog, oldest first and without a limit. Removed messages are included, in contrast
// to page.
std::vector<TqDevMessage> TqDevMessageStore::dialogMessages(const TqDevDialogKey& dialog) {
    TqDevStatement s(store_.db(), (std::string(kMessageColumns) +
                                   " WHERE org_id = ? AND peer_low = ? AND peer_high = ? AND "
                                   "qun_id = ? ORDER BY server_id")
                                      .c_str());
    bindDialog(s, 1, dialog);
    return readMessages(s);
}

// Joins two sources: users whose read position has reached the message, and users who sent a
// receipt for it. Take message 40: user 7 has read up to 45, with that position set at time 900,
// and has sent a receipt too, while user 9 has sent only a receipt. The result is 7 with 900 and 9
// with the send time. The map keeps one entry per user, sorted by id. The sender is not filtered
// out.
std::vector<std::pair<std::int64_t, std::int64_t>> TqDevMessageStore::readersOf(
    const TqDevMessage& message) {
    std::map<std::int64_t, std::int64_t> readers;
    TqDevStatement positions(store_.db(),
                             "SELECT user_id, changed FROM chat_reads WHERE org_id = ? AND "
                             "peer_low = ? AND peer_high = ? AND qun_id = ? AND last_read >= ?");
    bindDialog(positions, 1,
               TqDevDialogKey{message.orgId, message.peerLow, message.peerHigh, message.qunId})
        .bind(5, message.serverId);
    while (positions.step()) {
        // This is when the position last moved, which may have been for a later message of the
        // dialog.
        readers[positions.integer(0)] = positions.integer(1);
    }
    TqDevStatement receipts(store_.db(), "SELECT user_id FROM chat_receipts WHERE server_id = ?");
    receipts.bind(1, message.serverId);
    while (receipts.step()) {
        // Receipts are stored without a time, so the send time stands in. emplace leaves an
        // existing entry alone, so the time from a read position wins.
        readers.emplace(receipts.integer(0), message.sendTime);
    }
    return {readers.begin(), readers.end()};
}
