// A push of 500 new messages (5202) from the frame to committed rows and the
// interface's posts, through the notification dispatcher and the message
// bus, beside references on stores of the same schema that already hold
// 10,000 messages:
//
// - the floor, the libraries alone, with no side tables: the frame's JSON
//   read into plain rows (nlohmann-json, the text's Base64 through OpenSSL),
//   then on a bare keyed SQLCipher connection, prepared once and reused, in
//   one transaction: both de-duplication lookups, the text row and the
//   message row per message; per dialog the conversation row and the unread
//   count, per group the user's member row (the user's name, which the
//   mention search needs). Its store has no dialogLastMessage or
//   dialogListMessage;
// - the raw batch with the side tables: the floor, and before the commit
//   each dialog's row of dialogLastMessage and its copy in dialogListMessage
//   made again, once per dialog, with the store's own statements (goal: at
//   most 1.15 times the floor);
// - the message table alone: the same 500 models stored with the table's
//   own insert in one transaction, the side tables brought up to date at its
//   commit.
//
// Ours: the frame dispatched as the socket's queue hands it over (converted,
// handed to the bus, acknowledged through a transport that only builds the
// acknowledgement), stored in one transaction with the types checked, each
// group's texts searched for the user's mentions, each dialog's
// conversation and unread count read; the time ends when the batch's
// "NFCAddMessages" post reached the main queue (a serial queue stands in
// for it). Desktop notifications are built later on the service queue; the
// benchmark has no notifier. Goal: at most 1.3 times the floor.
//
// Ours from a synchronisation: the same 500 models, read, handed to the
// bus's deal operation as the start-up synchronisation hands a batch (its
// store, conversations and posts; no frame, no acknowledgement), timed to
// its return; the message table alone is its reference too.
//
// BM_IncomingRatios pushes one batch through each in turn, round after
// round (so that a busy machine weighs on all alike), and prints each one's
// median beside the floor's and the ratios.
//
// How the side tables are kept (the raw batch beside the floor): per-row
// triggers, as the store kept them before (each insert of a newer message
// replaced its dialog's row and copied the message, text and all), 2.7
// times the floor (214 ms against 80 ms on a loaded machine); once per
// dialog just before the commit, three statements a dialog (the newest by
// two seeks in the (dialogId, sendTime) index, then the row and its copy
// replaced), within the noise of the floor (0.80 to 1.06 times it over
// four runs, loads 17 to 30). Keeping each dialog's newest in memory and writing only for a newer
// message would save the seeks but not the copies, and must still seek
// after removals and moves: not worth a second road. Marking a dialog costs
// a set lookup per message.
//
// The batch: 40 dialogs, 10 of them groups the user is a member of, every
// dialog named; realistic text (15 % Chinese, 10 % attachments).
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <sqlcipher/sqlite3.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchBusLayers.h"
#include "BenchMessageStore.h"
#include "BenchSmoke.h"
#include "BenchTransport.h"
#include "Business/Organization/TqOrganizationManager.h"
#include "Business/TqBuzEvents.h"
#include "Business/TqGlobalSettingsBus.h"
#include "Business/UserMessage/TqUserMessageBus.h"
#include "Platform/TqCredentialStore.h"
#include "Platform/TqUserDefaults.h"
#include "TqDB/Conversation/TqDBConversation.h"
#include "TqDB/Conversation/TqModelConversation.h"
#include "TqDB/Group/TqDBGroup.h"
#include "TqDB/TqPlatMgr.h"
#include "TqDB/TqPlatform.h"
#include "TqDB/TqStandardPaths.h"
#include "TqDB/UserMessage/TqDBUserMessage.h"
#include "TqProtocol/Base/TqOrganization.h"
#include "TqProtocol/Base/TqRequestPackage.h"
#include "TqProtocol/Base/TqResponsePackage.h"
#include "TqProtocol/Base/TqResponseRegistry.h"
#include "TqProtocol/Base/TqServiceManager.h"
#include "TqProtocol/Base/TqServiceTransport.h"
#include "TqProtocol/Group/TqModelGroup.h"
#include "TqProtocol/Group/TqModelGroupMember.h"
#include "TqProtocol/ProtocolNotify/TqPtclNotifyDispatch.h"
#include "TqProtocol/TqServicesRegistration.h"
#include "TqProtocol/UserMessage/TqUserMessageNotifications.h"
#include "TqProtocol/Util/TqNotification.h"

using namespace tqbench::messagestore;

namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kMobile = "13800000000";
constexpr const char* kMyName = "张伟";
constexpr int kBatch = 500;
constexpr int kDialogs = 40;
constexpr int kGroupEvery = 4;
const std::uint64_t kSeeded = tqbench::smokeSize<std::uint64_t>(10'000, 1'000);

std::string dialogIdOf(std::uint64_t index, const std::string& domain) {
    const std::uint64_t dialog = index % kDialogs;
    return dialog % kGroupEvery == 0 ? "Qun-" + std::to_string(700 + dialog) + "@" + domain
                                     : "u" + std::to_string(300000 + dialog) + "@" + domain;
}

// Message `index` of the pushes to `domain`: the generated history's text
// and attachment, in one of the batch's dialogs.
TqModelUserMessage messageOf(std::uint64_t index, const std::string& domain) {
    auto message = toModel(makeMessage(index));
    message.dialogId = dialogIdOf(index, domain);
    message.messageType = message.dialogId->starts_with("Qun-") ? 2 : 1;
    message.recordDomain = domain;
    message.direction = 2;
    message.beenRead = 0;
    return message;
}

// The user of each side's organisation; its store file is named after it.
std::string userOf(const std::string& domain) { return domain.substr(0, domain.find('.')); }

std::shared_ptr<TqOrganization> organization(const std::string& domain) {
    auto org = TqOrganization::organizationWithDomain(domain);
    TqOrgSession session;
    session.userUniId = userOf(domain);
    org->setSession(session);
    return org;
}

// One side's store: 10,000 messages of the same dialogs, the dialogs named,
// the groups with the user's member row.
void seed(TqPlatform& platform, const std::string& domain) {
    auto* conversations = platform.dbWithClass<TqDBConversation>();
    auto* groups = platform.dbWithClass<TqDBGroup>();
    auto* messages = platform.dbWithClass<TqDBUserMessage>();
    conversations->inTransactionCatchException([&](TqDBConnection& db) {
        for (std::uint64_t d = 0; d < kDialogs; ++d) {
            const std::string dialogId = dialogIdOf(d, domain);
            TqModelUserDialog dialog;
            dialog.dialogId = dialogId;
            dialog.dialogType = d % kGroupEvery == 0 ? 0 : 2;
            dialog.name = "对话 " + std::to_string(d);
            conversations->addConversationUserDialog(db, dialog);
            if (d % kGroupEvery == 0) {
                TqModelGroup group;
                group.dialogId = dialogId;
                group.groupId = static_cast<std::int64_t>(700 + d);
                group.name = dialog.name;
                groups->addGroup(db, group);
                TqModelGroupMember me;
                me.dialogId = dialogId;
                me.userUniId = userOf(domain);
                me.name = kMyName;
                groups->addGroupMember(db, me);
            }
        }
    });
    for (std::uint64_t first = 0; first < kSeeded; first += kBatch) {
        messages->inTransactionCatchException([&](TqDBConnection& db) {
            for (std::uint64_t i = first; i < first + kBatch; ++i) {
                auto message = messageOf(i, domain);
                message.beenRead = 1;
                (void)messages->insertMessageDB(db, message);
            }
        });
    }
}

// The push's frame: the messages as the server writes them.
std::shared_ptr<TqResponsePackage> frameOf(std::uint64_t first, const std::string& domain) {
    Json list = Json::array();
    for (std::uint64_t i = first; i < first + kBatch; ++i) {
        const auto message = messageOf(i, domain);
        Json json = message.packJsonData();
        json["sendTime"] = message.sendTime;
        list.push_back(std::move(json));
    }
    auto frame = std::make_shared<TqResponsePackage>();
    frame->packageHeader.msgAction = 1;
    frame->packageHeader.ptclModelType = TqPtclNotifyInstantMessages::kNotifyType;
    frame->setBody(Json{{"userMessages", std::move(list)}});
    return frame;
}

// The layers the bus stands on, in a home of this process.
struct World : tqbench::BusLayers {
    World() : BusLayers(kMobile, organization("bus.example")) {}

    // A seeded store of the domain, open.
    std::shared_ptr<TqPlatform> open(const std::string& domain) {
        auto platform = registry->createPlatformWithOrg(organization(domain));
        platform->afterPlatformLogin();
        seed(*platform, domain);
        return platform;
    }
};

World& world() {
    static World made;
    return made;
}

// The batch of messages from `first`, read or not.
std::vector<TqModelUserMessage> batchOf(std::uint64_t first, const std::string& domain,
                                        std::int32_t beenRead) {
    std::vector<TqModelUserMessage> batch;
    batch.reserve(kBatch);
    for (std::uint64_t i = first; i < first + kBatch; ++i) {
        batch.push_back(messageOf(i, domain));
        batch.back().beenRead = beenRead;
    }
    return batch;
}

// One side's seeded store and the index of its next push: the benchmark
// library runs each function more than once, and every batch must be new.
struct Side {
    std::shared_ptr<TqPlatform> platform;
    std::uint64_t next = kSeeded;
};

Side& side(const std::string& domain) {
    static std::map<std::string, Side> sides;
    auto [it, made] = sides.try_emplace(domain);
    if (made) {
        it->second.platform = world().open(domain);
    }
    return it->second;
}

// Every run pushes into the same store of kSeeded messages: what the runs
// before stored is taken away again, with the clock stopped, so that unread
// messages and indexes do not grow from one run to the next.
bool forgetPushes(Side& side) {
    static const std::int64_t firstPushed =
        static_cast<std::int64_t>(makeMessage(kSeeded).serverId);
    auto* table = side.platform->dbWithClass<TqDBUserMessage>();
    return table->inTransactionCatchException([](TqDBConnection& db) {
        if (!db.executeUpdate("delete from userMessage where serverId >= ?", firstPushed)) {
            throw std::runtime_error("pushed messages not removed");
        }
    });
}

// --- The floor ---------------------------------------------------------------------------

struct PlainMessage {
    BenchMessage row;
    std::int32_t messageType = 1;
};

std::optional<std::string> textOf(const Json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) {
        return std::nullopt;
    }
    return found->get<std::string>();
}

// The text's Base64 decoded by OpenSSL into a kept buffer.
std::string decodeBase64(const std::string& text, std::vector<unsigned char>& buffer) {
    buffer.resize(text.size() / 4 * 3 + 3);
    const int length =
        EVP_DecodeBlock(buffer.data(), reinterpret_cast<const unsigned char*>(text.data()),
                        static_cast<int>(text.size()));
    if (length < 0) {
        return {};
    }
    std::size_t size = static_cast<std::size_t>(length);
    for (auto it = text.rbegin(); it != text.rend() && *it == '=' && size > 0; ++it) {
        --size;
    }
    return std::string(reinterpret_cast<const char*>(buffer.data()), size);
}

// The store's statements that make one dialog's side rows again (?1 the
// dialog, ?2 its newest message).
constexpr const char* kNewestOfDialog =
    "select (select min(m.id) from userMessage m where m.dialogId = ?1 and m.sendingState != -1 "
    "and m.sendTime = (select max(x.sendTime) from userMessage x where x.dialogId = ?1 and "
    "x.sendingState != -1))";
constexpr const char* kSetLastMessage =
    "insert or replace into dialogLastMessage (dialogId, msgId) values (?1, ?2)";
constexpr const char* kCopyLastMessage =
    "insert or replace into dialogListMessage (dialogId, id, serverId, messageType, contentType, "
    "direction, category, displayRule, sender, mimeType, attachmentResId, attachmentName, refId, "
    "status, sendingState, sendTime, beenRead, extraContent, extraProp, recordDomain, "
    "clientRecordId, priority, readPermission, ignoreMute, readStatus, allCount, readedCount, "
    "extraCache, messageDocid, message) select ?1, u.id, u.serverId, u.messageType, "
    "u.contentType, u.direction, u.category, u.displayRule, u.sender, u.mimeType, "
    "u.attachmentResId, u.attachmentName, u.refId, u.status, u.sendingState, u.sendTime, "
    "u.beenRead, u.extraContent, u.extraProp, u.recordDomain, u.clientRecordId, u.priority, "
    "u.readPermission, u.ignoreMute, u.readStatus, u.allCount, u.readedCount, u.extraCache, "
    "u.messageDocid, c.c0message from userMessage u left join FTS_userMessage_content c on "
    "c.docid = u.messageDocid where u.id = ?2";

class RawIncoming {
public:
    // `sideTables`: each dialog's side rows made again before the commit.
    RawIncoming(const std::string& path, const std::string& key, const std::string& domain,
                bool sideTables)
        : store_(path, key, domain), user_(userOf(domain)), sideTables_(sideTables) {
        std::vector<std::pair<sqlite3_stmt**, const char*>> statements = {
            {&conversation_, "select * from conversation where dialogId=?"},
            {&unread_,
             "select count(*) from userMessage where dialogId=? and beenRead=0 and direction=?"},
            {&member_, "select * from groupMember where dialogId=? and userUniId=?"}};
        if (sideTables_) {
            statements.insert(statements.end(), {{&newest_, kNewestOfDialog},
                                                 {&setLast_, kSetLastMessage},
                                                 {&copyLast_, kCopyLastMessage}});
        }
        for (const auto& [statement, sql] : statements) {
            if (sqlite3_prepare_v2(store_.db(), sql, -1, statement, nullptr) != SQLITE_OK) {
                std::fprintf(stderr, "floor: %s\n", sqlite3_errmsg(store_.db()));
            }
        }
    }
    ~RawIncoming() {
        for (auto* statement : {conversation_, unread_, member_, newest_, setLast_, copyLast_}) {
            sqlite3_finalize(statement);
        }
    }
    RawIncoming(const RawIncoming&) = delete;
    RawIncoming& operator=(const RawIncoming&) = delete;

    bool push(const Json& body) {
        std::vector<PlainMessage> messages;
        const auto& list = body.at("userMessages");
        messages.reserve(list.size());
        for (const auto& object : list) {
            PlainMessage m;
            m.row.serverId = object.value("id", std::uint64_t{0});
            m.messageType = object.value("messageType", 0);
            m.row.contentType = object.value("contentType", 0);
            m.row.direction = object.value("direction", 0);
            m.row.sendTime = object.value("sendTime", std::uint64_t{0});
            m.row.dialogId = textOf(object, "dialogId").value_or("");
            m.row.sender = textOf(object, "sender").value_or("");
            m.row.clientRecordId = textOf(object, "clientRecordId").value_or("");
            m.row.mimeType = textOf(object, "mimeType");
            m.row.attachmentResId = textOf(object, "attachmentResId");
            m.row.attachmentName = textOf(object, "attachmentName");
            if (auto text = textOf(object, "message")) {
                m.row.text = decodeBase64(*text, buffer_);
            }
            messages.push_back(std::move(m));
        }
        if (!store_.exec("begin exclusive transaction")) {
            return false;
        }
        std::map<std::string, std::int64_t> unread;
        for (const auto& m : messages) {
            if (!store_.insert(m.row, m.messageType)) {
                store_.exec("rollback transaction");
                return false;
            }
            unread.emplace(m.row.dialogId, 0);
        }
        for (auto& [dialogId, count] : unread) {
            if (dialogId.starts_with("Qun-")) {
                bindText(member_, 1, dialogId);
                bindText(member_, 2, user_);
                while (sqlite3_step(member_) == SQLITE_ROW) {
                    benchmark::DoNotOptimize(sqlite3_column_text(member_, 0));
                }
                sqlite3_reset(member_);
            }
            bindText(conversation_, 1, dialogId);
            while (sqlite3_step(conversation_) == SQLITE_ROW) {
                benchmark::DoNotOptimize(sqlite3_column_text(conversation_, 0));
            }
            sqlite3_reset(conversation_);
            bindText(unread_, 1, dialogId);
            sqlite3_bind_int(unread_, 2, 2);
            if (sqlite3_step(unread_) == SQLITE_ROW) {
                count = sqlite3_column_int64(unread_, 0);
            }
            sqlite3_reset(unread_);
            if (sideTables_ && !refreshSideRows(dialogId)) {
                store_.exec("rollback transaction");
                return false;
            }
        }
        benchmark::DoNotOptimize(unread);
        return store_.exec("commit transaction");
    }

private:
    // Every new message is newer than the dialog's last, but the store does
    // not know that of every write: the newest is sought, as it does.
    bool refreshSideRows(const std::string& dialogId) {
        bindText(newest_, 1, dialogId);
        const bool found = sqlite3_step(newest_) == SQLITE_ROW;
        const sqlite3_int64 newest = found ? sqlite3_column_int64(newest_, 0) : 0;
        sqlite3_reset(newest_);
        if (newest == 0) {
            return false;
        }
        for (auto* statement : {setLast_, copyLast_}) {
            bindText(statement, 1, dialogId);
            sqlite3_bind_int64(statement, 2, newest);
            const bool done = sqlite3_step(statement) == SQLITE_DONE;
            sqlite3_reset(statement);
            if (!done) {
                return false;
            }
        }
        return true;
    }

    RawStore store_;
    std::string user_;
    bool sideTables_ = false;
    sqlite3_stmt* conversation_ = nullptr;
    sqlite3_stmt* unread_ = nullptr;
    sqlite3_stmt* member_ = nullptr;
    sqlite3_stmt* newest_ = nullptr;
    sqlite3_stmt* setLast_ = nullptr;
    sqlite3_stmt* copyLast_ = nullptr;
    std::vector<unsigned char> buffer_;
};

using Clock = std::chrono::steady_clock;

// The layers with the domain as their one organisation.
tqbench::BusLayers& layersFor(const std::string& domain) {
    world().organizations->setOrganizations({organization(domain)});
    return world();
}

double millisSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Each way of storing a push: prepares its batch with the clock stopped,
// stores it, and answers the time the store took (ms), or nothing when it
// failed. Every batch is new (the benchmark library runs each function more
// than once).
class RawPusher {
public:
    // `sideTables` false: the floor, on a store without the side tables.
    RawPusher(const std::string& domain, bool sideTables) : domain_(domain), side_(side(domain)) {
        if (!sideTables) {
            side_.platform->dbQueue()->updateDatabase([](TqDBConnection& db) {
                db.executeUpdate("drop table if exists dialogListMessage");
                db.executeUpdate("drop table if exists dialogLastMessage");
            });
        }
        // Our store made and seeded it; the raw side keeps its own connection.
        raw_ = std::make_unique<RawIncoming>(side_.platform->databasePath().string(),
                                             side_.platform->getDBCryptKey(), domain, sideTables);
    }
    std::optional<double> push() {
        if (!forgetPushes(side_)) {
            return std::nullopt;
        }
        const auto frame = frameOf(side_.next, domain_);
        const auto start = Clock::now();
        if (!raw_->push(*frame->body())) {
            return std::nullopt;
        }
        side_.next += kBatch;
        return millisSince(start);
    }

private:
    std::string domain_;
    Side& side_;
    std::unique_ptr<RawIncoming> raw_;
};

class TablePusher {
public:
    explicit TablePusher(const std::string& domain) : domain_(domain), side_(side(domain)) {}
    std::optional<double> push() {
        if (!forgetPushes(side_)) {
            return std::nullopt;
        }
        auto* table = side_.platform->dbWithClass<TqDBUserMessage>();
        auto batch = batchOf(side_.next, domain_, 0);
        const auto start = Clock::now();
        const bool stored = table->inTransactionCatchException([&](TqDBConnection& db) {
            for (auto& message : batch) {
                if (table->insertMessageDB(db, message) !=
                    TqDBUserMessage::StoreResult::kInserted) {
                    throw std::runtime_error("not stored");
                }
            }
        });
        if (!stored) {
            return std::nullopt;
        }
        side_.next += kBatch;
        return millisSince(start);
    }

private:
    std::string domain_;
    Side& side_;
};

// Through the dispatcher and the bus, to the batch's post.
class BusPusher {
public:
    explicit BusPusher(const std::string& domain)
        : domain_(domain),
          side_(side(domain)),
          bus_(*layersFor(domain).services, *world().registry, *world().organizations,
               *world().settings, nullptr, {}) {
        subscription_ = TqNotification::observe<TqAddMessagesEvent>(
            [this](const TqAddMessagesEvent&) {
                std::lock_guard lock(mutex_);
                ++posted_;
                done_.notify_one();
            },
            domain);
    }
    std::optional<double> push() {
        if (!forgetPushes(side_)) {
            return std::nullopt;
        }
        const auto frame = frameOf(side_.next, domain_);
        std::size_t expected = 0;
        {
            std::lock_guard lock(mutex_);
            expected = posted_ + 1;
        }
        const auto start = Clock::now();
        world().dispatch->dispatchPtclNotify(frame, domain_);
        std::unique_lock lock(mutex_);
        done_.wait(lock, [&] { return posted_ >= expected; });
        const double millis = millisSince(start);
        side_.next += kBatch;
        return millis;
    }
    bool stored() {
        auto* table = side_.platform->dbWithClass<TqDBUserMessage>();
        return table->getUnreadMessageCountByDialogId(dialogIdOf(1, domain_)) != 0;
    }

private:
    std::string domain_;
    Side& side_;
    TqUserMessageBus bus_;
    std::mutex mutex_;
    std::condition_variable done_;
    std::size_t posted_ = 0;
    TqSubscription subscription_;
};

// The synchronisation's road: the bus's deal operation, to its return.
class SyncPusher {
public:
    explicit SyncPusher(const std::string& domain)
        : domain_(domain),
          side_(side(domain)),
          bus_(*layersFor(domain).services, *world().registry, *world().organizations,
               *world().settings, nullptr, {}) {}
    std::optional<double> push() {
        if (!forgetPushes(side_)) {
            return std::nullopt;
        }
        auto batch = batchOf(side_.next, domain_, 1);
        const auto start = Clock::now();
        if (!bus_.dealAddMessages(std::move(batch), domain_)) {
            return std::nullopt;
        }
        side_.next += kBatch;
        return millisSince(start);
    }

private:
    std::string domain_;
    Side& side_;
    TqUserMessageBus bus_;
};

// Runs the pusher's batches as the benchmark's iterations (manual time).
template <class Pusher>
void runPushes(benchmark::State& state, Pusher& pusher) {
    std::int64_t items = 0;
    for (auto _ : state) {
        const auto millis = pusher.push();
        if (!millis) {
            state.SkipWithError("the batch was not stored");
            break;
        }
        state.SetIterationTime(*millis / 1000.0);
        items += kBatch;
    }
    state.SetItemsProcessed(items);
}

// --- Each on its own ---------------------------------------------------------------------

void BM_IncomingBatchRawFloor(benchmark::State& state) {
    static RawPusher pusher("floor.example", false);
    runPushes(state, pusher);
}
BENCHMARK(BM_IncomingBatchRawFloor)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(tqbench::smokeSize(3.0, 0.01))
    ->UseManualTime();

void BM_IncomingBatchRawSQLCipher(benchmark::State& state) {
    static RawPusher pusher("raw.example", true);
    runPushes(state, pusher);
}
BENCHMARK(BM_IncomingBatchRawSQLCipher)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(tqbench::smokeSize(3.0, 0.01))
    ->UseManualTime();

void BM_IncomingBatchMessageTable(benchmark::State& state) {
    static TablePusher pusher("table.example");
    runPushes(state, pusher);
}
BENCHMARK(BM_IncomingBatchMessageTable)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(tqbench::smokeSize(3.0, 0.01))
    ->UseManualTime();

void BM_IncomingBatchThroughTheBus(benchmark::State& state) {
    BusPusher pusher("bus.example");
    runPushes(state, pusher);
    if (!pusher.stored()) {
        state.SkipWithError("the bus did not store the batches");
    }
}
BENCHMARK(BM_IncomingBatchThroughTheBus)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(tqbench::smokeSize(3.0, 0.01))
    ->UseManualTime();

void BM_SyncBatchThroughTheBus(benchmark::State& state) {
    SyncPusher pusher("sync.example");
    runPushes(state, pusher);
}
BENCHMARK(BM_SyncBatchThroughTheBus)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(tqbench::smokeSize(3.0, 0.01))
    ->UseManualTime();

// --- Side by side ------------------------------------------------------------------------

// state.range(0) rounds, each pushing one batch through every road, the
// order turned by one each round (no road always first after the others'
// writes); counters: each road's median (ms) and its ratio to the floor's.
void BM_IncomingRatios(benchmark::State& state) {
    static RawPusher floor("floor.example", false);
    static RawPusher raw("raw.example", true);
    static TablePusher table("table.example");
    BusPusher bus("bus.example");
    struct Road {
        const char* name;
        std::function<std::optional<double>()> push;
        std::vector<double> millis;
    };
    Road roads[] = {{"floor", [&] { return floor.push(); }, {}},
                    {"raw", [&] { return raw.push(); }, {}},
                    {"table", [&] { return table.push(); }, {}},
                    {"bus", [&] { return bus.push(); }, {}}};
    const auto rounds = state.range(0);
    for (auto _ : state) {
        for (std::int64_t round = 0; round < rounds; ++round) {
            for (std::size_t k = 0; k < std::size(roads); ++k) {
                auto& road = roads[(k + static_cast<std::size_t>(round)) % std::size(roads)];
                const auto millis = road.push();
                if (!millis) {
                    state.SkipWithError("a batch was not stored");
                    return;
                }
                road.millis.push_back(*millis);
            }
        }
    }
    const auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        const std::size_t n = values.size();
        return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    };
    const double floorMedian = median(roads[0].millis);
    for (const auto& road : roads) {
        const double mine = median(road.millis);
        state.counters[std::string(road.name) + "_ms"] = mine;
        if (&road != &roads[0]) {
            state.counters[std::string(road.name) + "_ratio"] = mine / floorMedian;
        }
    }
}
BENCHMARK(BM_IncomingRatios)
    ->Unit(benchmark::kMillisecond)
    ->Arg(2)
    ->Arg(12)
    ->Iterations(1)
    ->UseRealTime();

}  // namespace
