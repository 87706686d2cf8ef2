// A push of 500 new messages (5202) from the frame to committed rows and the
// interface's posts, through the notification dispatcher and the message
// bus, beside two references on stores of the same schema that already
// hold 10,000 messages:
//
// - the message table alone: the same 500 models stored with the table's
//   own insert in one transaction (what the push costs at the least through
//   our store);
// - the floor, the libraries alone: the frame's JSON read into plain rows
//   (nlohmann-json, the text's Base64 through OpenSSL), then on a bare keyed
//   SQLCipher connection, prepared once and reused, in one transaction: both
//   de-duplication lookups, the text row and the message row per message;
//   per dialog the conversation row and the unread count, per group the
//   user's member row (the user's name, which the mention search needs).
//
// Ours: the frame dispatched as the socket's queue hands it over (converted,
// handed to the bus, acknowledged through a transport that only builds the
// acknowledgement), stored in one transaction with the types checked, each
// group's texts searched for the user's mentions, each dialog's
// conversation and unread count read; the time ends when the batch's
// "NFCAddMessages" post reached the main queue (a serial queue stands in
// for it). Desktop notifications are built later on the service queue; the
// benchmark has no notifier.
//
// Ours from a synchronisation: the same 500 models, read, handed to the
// bus's deal operation as the start-up synchronisation hands a batch (its
// store, conversations and posts; no frame, no acknowledgement), timed to
// its return; the message table alone is its reference too.
//
// The batch: 40 dialogs, 10 of them groups the user is a member of, every
// dialog named; realistic text (15 % Chinese, 10 % attachments).
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <sqlcipher/sqlite3.h>

#include <condition_variable>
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

class RawIncoming {
public:
    RawIncoming(const std::string& path, const std::string& key, const std::string& domain)
        : store_(path, key, domain), user_(userOf(domain)) {
        for (const auto& [statement, sql] :
             {std::pair{&conversation_, "select * from conversation where dialogId=?"},
              std::pair{&unread_,
                        "select count(*) from userMessage where dialogId=? and beenRead=0 and "
                        "direction=?"},
              std::pair{&member_, "select * from groupMember where dialogId=? and userUniId=?"}}) {
            if (sqlite3_prepare_v2(store_.db(), sql, -1, statement, nullptr) != SQLITE_OK) {
                std::fprintf(stderr, "floor: %s\n", sqlite3_errmsg(store_.db()));
            }
        }
    }
    ~RawIncoming() {
        for (auto* statement : {conversation_, unread_, member_}) {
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
        }
        benchmark::DoNotOptimize(unread);
        return store_.exec("commit transaction");
    }

private:
    RawStore store_;
    std::string user_;
    sqlite3_stmt* conversation_ = nullptr;
    sqlite3_stmt* unread_ = nullptr;
    sqlite3_stmt* member_ = nullptr;
    std::vector<unsigned char> buffer_;
};

void BM_IncomingBatchRawSQLCipher(benchmark::State& state) {
    const std::string domain = "floor.example";
    // Our store made and seeded it; the floor keeps its own connection.
    Side& floor = side(domain);
    RawIncoming raw(floor.platform->databasePath().string(), floor.platform->getDBCryptKey(),
                    domain);
    std::uint64_t& next = floor.next;
    const std::uint64_t first = next;
    for (auto _ : state) {
        state.PauseTiming();
        if (!forgetPushes(floor)) {
            state.SkipWithError("the pushes before could not be removed");
            break;
        }
        const auto frame = frameOf(next, domain);
        state.ResumeTiming();
        if (!raw.push(*frame->body())) {
            state.SkipWithError("the floor did not store the batch");
            break;
        }
        next += kBatch;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(next - first));
}
BENCHMARK(BM_IncomingBatchRawSQLCipher)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(tqbench::smokeSize(3.0, 0.01))
    ->UseRealTime();

// --- The message table alone -----------------------------------------------------------

void BM_IncomingBatchMessageTable(benchmark::State& state) {
    const std::string domain = "table.example";
    Side& ours = side(domain);
    auto* table = ours.platform->dbWithClass<TqDBUserMessage>();
    std::uint64_t& next = ours.next;
    const std::uint64_t first = next;
    for (auto _ : state) {
        state.PauseTiming();
        if (!forgetPushes(ours)) {
            state.SkipWithError("the pushes before could not be removed");
            break;
        }
        auto batch = batchOf(next, domain, 0);
        state.ResumeTiming();
        const bool stored = table->inTransactionCatchException([&](TqDBConnection& db) {
            for (auto& message : batch) {
                if (table->insertMessageDB(db, message) !=
                    TqDBUserMessage::StoreResult::kInserted) {
                    throw std::runtime_error("not stored");
                }
            }
        });
        if (!stored) {
            state.SkipWithError("the table did not store the batch");
            break;
        }
        next += kBatch;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(next - first));
}
BENCHMARK(BM_IncomingBatchMessageTable)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(tqbench::smokeSize(3.0, 0.01))
    ->UseRealTime();

// --- Ours --------------------------------------------------------------------------------

void BM_IncomingBatchThroughTheBus(benchmark::State& state) {
    const std::string domain = "bus.example";
    World& w = world();
    Side& ours = side(domain);
    w.organizations->setOrganizations({organization(domain)});
    TqUserMessageBus bus(*w.services, *w.registry, *w.organizations, *w.settings, nullptr, {});

    std::mutex mutex;
    std::condition_variable done;
    std::size_t posted = 0;
    auto subscription = TqNotification::observe<TqAddMessagesEvent>(
        [&](const TqAddMessagesEvent&) {
            std::lock_guard lock(mutex);
            ++posted;
            done.notify_one();
        },
        domain);

    std::uint64_t& next = ours.next;
    const std::uint64_t first = next;
    for (auto _ : state) {
        state.PauseTiming();
        if (!forgetPushes(ours)) {
            state.SkipWithError("the pushes before could not be removed");
            break;
        }
        const auto frame = frameOf(next, domain);
        const std::size_t expected = posted + 1;
        state.ResumeTiming();
        w.dispatch->dispatchPtclNotify(frame, domain);
        std::unique_lock lock(mutex);
        done.wait(lock, [&] { return posted >= expected; });
        next += kBatch;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(next - first));
    auto* table = ours.platform->dbWithClass<TqDBUserMessage>();
    if (table->getUnreadMessageCountByDialogId(dialogIdOf(1, domain)) == 0) {
        state.SkipWithError("the bus did not store the batches");
    }
}
BENCHMARK(BM_IncomingBatchThroughTheBus)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(tqbench::smokeSize(3.0, 0.01))
    ->UseRealTime();

void BM_SyncBatchThroughTheBus(benchmark::State& state) {
    const std::string domain = "sync.example";
    World& w = world();
    Side& ours = side(domain);
    w.organizations->setOrganizations({organization(domain)});
    TqUserMessageBus bus(*w.services, *w.registry, *w.organizations, *w.settings, nullptr, {});
    std::uint64_t& next = ours.next;
    const std::uint64_t first = next;
    for (auto _ : state) {
        state.PauseTiming();
        if (!forgetPushes(ours)) {
            state.SkipWithError("the batches before could not be removed");
            break;
        }
        auto batch = batchOf(next, domain, 1);
        state.ResumeTiming();
        if (!bus.dealAddMessages(std::move(batch), domain)) {
            state.SkipWithError("the bus did not store the batch");
            break;
        }
        next += kBatch;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(next - first));
}
BENCHMARK(BM_SyncBatchThroughTheBus)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(tqbench::smokeSize(3.0, 0.01))
    ->UseRealTime();

}  // namespace
