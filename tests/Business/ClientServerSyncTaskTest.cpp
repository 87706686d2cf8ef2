/*
 * Feeds hand-made answers to the synchronisation task's handlers and checks what reaches the
 * stores, which events are posted and when the stored synchronisation times move. A task that only
 * has its organisation set stores before the handler returns; a started run queues its message
 * stores, so tests settle before reading them. A time moves only when the data it stands for was
 * kept, which is why data and time are checked together. Several tests replace the writers with
 * lambdas that block, fail or record their order.
 */
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <nlohmann/json.hpp>

#include "Business/ClientServerSyncTask.h"
#include "Business/Organization/TqDataManager.h"
#include "Business/Organization/TqJsVerifyManager.h"
#include "Business/TqBusinessFixture.h"
#include "Business/TqBuzEvents.h"
#include "TqDB/Base/TqDBSettings.h"
#include "TqDB/Contact/TqDBContact.h"
#include "TqDB/Conversation/TqDBConversation.h"
#include "TqDB/Conversation/TqModelConversation.h"
#include "TqDB/Group/TqDBGroup.h"
#include "TqDB/Org/TqDBOrg.h"
#include "TqDB/TqPlatform.h"
#include "TqDB/UserMessage/TqDBUserMessage.h"
#include "TqProtocol/Account/TqAccountResponses.h"
#include "TqProtocol/Base/TqOrgConfig.h"
#include "TqProtocol/Base/TqOrganization.h"
#include "TqProtocol/Contact/TqContactResponses.h"
#include "TqProtocol/Group/TqGroupResponses.h"
#include "TqProtocol/Org/TqOrgResponses.h"
#include "TqProtocol/UserMessage/TqUserMessageResponses.h"
#include "TqProtocol/Util/CoreUtils.h"
#include "support/TqEventLog.h"
#include "support/TqStandaloneMessageBus.h"

namespace {

using json = nlohmann::ordered_json;
constexpr const char* kSyncDomain = "alpha.tuqora.test";

// The handlers over a real keyed store of one organisation; the answers are
// made by hand, as the synchronisation service would hand them on.
class ClientServerSyncTaskTest : public TqBusinessTest {
protected:
    // The platform has to exist before its stores can be asked for, and the message bus before a
    // task can be built from its parts. The event log comes last, so what is posted during the
    // setup is not counted by the tests.
    void SetUp() override {
        TqBusinessTest::SetUp();
        platMgr_->setLoginMobile("13800000001");
        auto profileOrg = profile(kSyncDomain);
        // The wrapper and the platform share one profile object, so a test that updates the
        // organisation's server info changes what the task reads as well.
        org_ = std::make_shared<LocalOrganization>(profileOrg);
        platform_ = platMgr_->createPlatformWithOrg(profileOrg);
        ASSERT_TRUE(platform_);
        platform_->afterPlatformLogin();
        settings_ = platform_->dbWithClass<TqDBSettings>();
        messages_ = platform_->dbWithClass<TqDBUserMessage>();
        ASSERT_TRUE(settings_ && messages_);
        messageBus_ = std::make_unique<TqStandaloneMessageBus>(*serviceManager_, *platMgr_, home());
        task_ = makeTask();
        posted_.emplace();
    }
    // The task is let go first and the queues are then drained while the message bus and the
    // platform still exist, because queued stores can outlive the fixture's own reference to the
    // task. Releasing the bus or the platform before the settle would let such work run against
    // objects that are gone.
    void TearDown() override {
        posted_.reset();
        task_.reset();
        settle();
        messageBus_.reset();
        platform_.reset();
        TqBusinessTest::TearDown();
    }

    // A task whose messages take the message bus's road, as the client's do.
    std::shared_ptr<ClientServerSyncTask> makeTask() {
        auto task = std::make_shared<ClientServerSyncTask>(messageBus_->syncParts());
        task->setLocalOrg(org_);
        return task;
    }

    // A task whose run has started from the stored times (its requests
    // stay with the fake transport); its handlers see the run's times.
    std::shared_ptr<ClientServerSyncTask> startedTask() {
        // A test that needs a later run has to write the stored message time before calling this,
        // since the run takes its times at the start. The end callback appends to the fixture's
        // list, so the run must be over or dropped before the fixture goes away.
        auto task = makeTask();
        task->startSync(org_, [this](std::int32_t code) { endCodes_.push_back(code); });
        settle();
        EXPECT_TRUE(task->started());
        return task;
    }

    // The tests use action 0 for an added message, 1 for a removed one and 2 for a changed one.
    // The other values derive from the server id, so messages stay distinct and their send times
    // rise with their ids: id 11 gives the client id "c11" and the send time 1700000000011.
    static TqModelSyncUserMsgCmd messageCmd(std::uint32_t action, std::uint64_t serverId,
                                            const std::string& dialogId) {
        TqModelSyncUserMsgCmd cmd;
        cmd.action = action;
        cmd.serverRecId = serverId;
        cmd.recordDomain = kSyncDomain;
        cmd.userMsg.serverId = serverId;
        cmd.userMsg.dialogId = dialogId;
        cmd.userMsg.recordDomain = kSyncDomain;
        cmd.userMsg.messageType = 1;
        cmd.userMsg.clientRecordId = "c" + std::to_string(serverId);
        cmd.userMsg.sendTime = 1700000000000 + serverId;
        return cmd;
    }
    // The answer starts out successful with state code 0; a test that wants a failing one
    // overwrites the code afterwards. The time given here is the one that should end up in the
    // settings if this is the last batch and the whole series was stored.
    static std::shared_ptr<TqRespSyncUserMessage> messageBatch(
        std::vector<TqModelSyncUserMsgCmd> cmds, std::uint64_t time,
        std::vector<TqModelDialogBeedReadInfo> reads = {}) {
        auto resp = TqRespDataBase::createResp<TqRespSyncUserMessage>(0, std::nullopt);
        resp->synchUserMessageCmds = std::move(cmds);
        resp->dialogBeenReadList = std::move(reads);
        resp->serverSynchTime = time;
        return resp;
    }
    // The read-position answer of one dialog.
    static std::shared_ptr<TqRespQueryDialogBeenRead> readPosition(const char* dialogId,
                                                                   std::uint64_t lastRead,
                                                                   std::uint64_t time) {
        auto resp = TqRespDataBase::createResp<TqRespQueryDialogBeenRead>(0, std::nullopt);
        TqModelDialogBeedReadInfo read;
        read.dialogId = dialogId;
        read.lastReadMessageId = lastRead;
        resp->dialogBeenReadList = {read};
        resp->serverSynchTime = time;
        return resp;
    }
    // Looks only in the dialogs d1 and d2, up to 1000 messages each, so a message of another
    // dialog would be reported as missing. The returned message is a copy, and a later change in
    // the store needs a new call.
    std::optional<TqModelUserMessage> stored(std::uint64_t serverId) {
        auto all = messages_->getHistoryMsgs("d1", 0, 1000);
        auto more = messages_->getHistoryMsgs("d2", 0, 1000);
        all.insert(all.end(), more.begin(), more.end());
        for (auto& m : all) {
            if (m.serverId == serverId) {
                return m;
            }
        }
        return std::nullopt;
    }
    // Posts are delivered through the main loop, so it is drained before counting. The count runs
    // from the creation of the log in the setup, not from the previous call, so a test has to
    // expect the sum of all its steps so far.
    template <class Event>
    int postsOf() {
        TqTestMainLoop::shared().drain();
        return static_cast<int>(posted_->all<Event>().size());
    }
    // Drains the main loop and then searches backwards, so the newest event of the wanted type is
    // found even when other types were posted after it. The result is null when there is none.
    template <class Event>
    const TqEventLog::Entry* lastPost() {
        TqTestMainLoop::shared().drain();
        const auto& entries = posted_->entries();
        for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
            if (it->as<Event>()) {
                return &*it;
            }
        }
        return nullptr;
    }

    // Tasks are built from parts that this bus hands out, so it has to outlive them; the teardown
    // keeps that order.
    std::unique_ptr<TqStandaloneMessageBus> messageBus_;
    std::shared_ptr<LocalOrganization> org_;
    std::shared_ptr<TqPlatform> platform_;
    // Both pointers are obtained from the platform and are not released here, so they must not be
    // used once the platform is gone.
    TqDBSettings* settings_ = nullptr;
    TqDBUserMessage* messages_ = nullptr;
    std::shared_ptr<ClientServerSyncTask> task_;
    std::optional<TqEventLog> posted_;
    // Holds one entry for each end report, so its size shows whether a run reported its end more
    // than once.
    std::vector<std::int32_t> endCodes_;
};

TEST_F(ClientServerSyncTaskTest, FirstSynchronisationStoresEveryMessageReadAndTheTimeWithTheLast) {
    // The handler answers the largest server id of the batch, here 12 out of 11 and 12. The stored
    // message time is still 0, which makes this a first synchronisation: its messages are stored
    // as read although the batches carry no read positions.
    EXPECT_EQ(task_->onSyncUserMsg(
                  messageBatch({messageCmd(0, 11, "d1"), messageCmd(0, 12, "d2")}, 5000), false),
              12u);
    EXPECT_EQ(settings_->syncUserMsgTime(), 0u) << "not the last batch";
    EXPECT_EQ(task_->onSyncUserMsg(messageBatch({messageCmd(0, 13, "d1")}, 6000), true), 13u);
    EXPECT_EQ(settings_->syncUserMsgTime(), 6000u);
    for (std::uint64_t id : {11u, 12u, 13u}) {
        auto m = stored(id);
        ASSERT_TRUE(m) << id;
        EXPECT_EQ(m->beenRead, 1) << id;
    }
    // Each of the two stored batches posts one event of its own; they are not gathered into one
    // for the series.
    EXPECT_EQ(postsOf<TqAddMessagesEvent>(), 2);
    EXPECT_EQ(lastPost<TqAddMessagesEvent>()->as<TqAddMessagesEvent>()->mute, 0);
    // The same batch again stores nothing twice.
    (void)task_->onSyncUserMsg(messageBatch({messageCmd(0, 13, "d1")}, 6000), true);
    // Dialog d1 holds 11 and 13, while 12 went to d2. A third entry here would mean that the
    // repeated 13 was stored a second time.
    EXPECT_EQ(messages_->getHistoryMsgs("d1", 0, 1000).size(), 2u);
}

// The login holds the conversation list of a store that never synchronised
// messages; the first run lets it load once every batch is stored (the
// list is then read whole), or once the run ends, stops or the bound passes.
TEST_F(ClientServerSyncTaskTest, AFirstRunLetsTheConversationListLoadOnceItsMessagesAreStored) {
    // Each case finishes the run in a different way after one batch has been stored. The first
    // three store nothing more, so the list loads with message 21 alone; the fourth adds message
    // 22 and must not let the list load before both are there.
    struct Case {
        const char* what;
        std::function<void(ClientServerSyncTask&)> finish;
        std::size_t storedAtLoad;  // messages of d1 in the store when the list loads
    };
    // The last batch's case last: it gives the store its message time.
    const std::vector<Case> cases = {
        {"the run ended without its last batch",
         [](ClientServerSyncTask& task) { task.onEndSync(-1); }, 1},
        {"the run stopped", [](ClientServerSyncTask& task) { task.stop(); }, 1},
        {"the bound passed",
         [this](ClientServerSyncTask&) {
             (*clock_)->advance(LocalOrganization::kFirstSyncListBound);
         },
         1},
        {"the last batch stored",
         [](ClientServerSyncTask& task) {
             (void)task.onSyncUserMsg(messageBatch({messageCmd(0, 22, "d1")}, 20), true);
         },
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The messages of the case before are removed so that the counts start from nothing. The
        // hold is placed before the run starts, as the login does it, since the run can only
        // release a hold that already exists.
        messages_->removeMessageByDialogId("d1");
        org_->holdConversationList();
        auto task = startedTask();
        // Empty until the list loads, which keeps "not loaded yet" apart from "loaded with no
        // messages".
        std::optional<std::size_t> storedAtLoad;
        org_->whenConversationListMayLoad(
            [&] { storedAtLoad = messages_->getHistoryMsgs("d1", 0, 1000).size(); });

        (void)task->onSyncUserMsg(messageBatch({messageCmd(0, 21, "d1")}, 10), false);
        settle();
        EXPECT_FALSE(storedAtLoad) << "a batch is still to come";
        EXPECT_TRUE(org_->conversationListHeld());

        c.finish(*task);
        settle();
        EXPECT_EQ(storedAtLoad, c.storedAtLoad);
        EXPECT_FALSE(org_->conversationListHeld());
        // When the bound passed or the last batch was stored, the run is still open and ends here.
        // In the other two cases this is a second end, which must do no harm.
        task->onEndSync(0);
        settle();
    }
}

// A later run, and a store that has synchronised before, hold nothing.
TEST_F(ClientServerSyncTaskTest, ALaterRunLeavesTheConversationListAlone) {
    // A stored message time other than 0 marks the store as synchronised before, so the run
    // started below counts as a later one.
    settings_->setSyncUserMsgTime(100);
    bool loaded = false;
    // Nothing holds the list at this point, so the callback has to run inside this call; the check
    // follows without settling.
    org_->whenConversationListMayLoad([&] { loaded = true; });
    EXPECT_TRUE(loaded);
    // The hold is placed by hand to show that a later run leaves it alone: neither its last batch
    // nor its end releases it, although both would do so in a first run.
    org_->holdConversationList();
    auto task = startedTask();
    (void)task->onSyncUserMsg(messageBatch({messageCmd(0, 31, "d1")}, 200), true);
    task->onEndSync(0);
    settle();
    EXPECT_TRUE(org_->conversationListHeld()) << "only the first run releases";
    org_->releaseConversationList();
    org_->releaseConversationList();  // a release without a hold does nothing
    EXPECT_FALSE(org_->conversationListHeld());
}

TEST_F(ClientServerSyncTaskTest, LaterSynchronisationMarksReadUpToEachDialogsReadPosition) {
    // With the time at 100 this is a later run, so a message is not taken as read merely because
    // it arrives; the read positions sent with the batch decide.
    settings_->setSyncUserMsgTime(100);
    auto task = startedTask();
    struct Case {
        std::uint64_t id;
        const char* dialog;
        int read;
    };
    // d1 is read up to 21; d2 has no position.
    const std::vector<Case> cases = {{20, "d1", 1}, {21, "d1", 1}, {22, "d1", 0}, {23, "d2", 0}};
    std::vector<TqModelSyncUserMsgCmd> cmds;
    for (const auto& c : cases) {
        cmds.push_back(messageCmd(0, c.id, c.dialog));
    }
    TqModelDialogBeedReadInfo read;
    read.dialogId = "d1";
    read.lastReadMessageId = 21;
    // The position 21 is inclusive: 20 and 21 are stored as read and 22 as unread. Message 23 lies
    // above 21 too, but it is unread because its own dialog has no position. The returned 23 is
    // the largest id over all dialogs of the batch.
    EXPECT_EQ(task->onSyncUserMsg(messageBatch(cmds, 7000, {read}), true), 23u);
    settle();
    for (const auto& c : cases) {
        auto m = stored(c.id);
        ASSERT_TRUE(m) << c.id;
        EXPECT_EQ(m->beenRead, c.read) << c.id;
    }
}

TEST_F(ClientServerSyncTaskTest, RemovalsChangesAndEmptyBatches) {
    (void)task_->onSyncUserMsg(messageBatch({messageCmd(0, 31, "d1"), messageCmd(0, 32, "d1")}, 10),
                               false);
    // A removal without its message is named by the command's id and domain.
    TqModelSyncUserMsgCmd removal;
    removal.action = 1;
    removal.serverRecId = 31;
    removal.recordDomain = kSyncDomain;
    auto changed = messageCmd(2, 32, "d1");
    changed.userMsg.messageType = 1;
    // Removals count for the returned id just as changes do, so 32 is the larger of the removed 31
    // and the changed 32. None of the batches so far was the last one, so the time is still 0 and
    // the checks below can tell whether an empty or failing batch writes it.
    EXPECT_EQ(task_->onSyncUserMsg(messageBatch({removal, changed}, 20), false), 32u);
    EXPECT_FALSE(stored(31));
    EXPECT_TRUE(stored(32));
    EXPECT_EQ(postsOf<TqRemoveMessagesEvent>(), 1);
    EXPECT_EQ(postsOf<TqUpdateMessagesEvent>(), 1);
    // An empty last batch answers 0 and leaves the time alone.
    EXPECT_EQ(task_->onSyncUserMsg(messageBatch({}, 30), true), 0u);
    EXPECT_EQ(settings_->syncUserMsgTime(), 0u);
    // So does a failing one.
    auto failing = messageBatch({messageCmd(0, 40, "d1")}, 40);
    // The answer still carries message 40, so the check below shows that the state code is looked
    // at before the content.
    failing->stateCode = -13;
    EXPECT_EQ(task_->onSyncUserMsg(failing, true), 0u);
    EXPECT_FALSE(stored(40));
    EXPECT_EQ(settings_->syncUserMsgTime(), 0u);
}

TEST_F(ClientServerSyncTaskTest, ABatchThatWasNotStoredKeepsTheTimeOfTheWholeSeries) {
    // The store goes away under the run: the batch is lost, so the last
    // batch of the same run must not move the time past it.
    auto other = std::make_shared<LocalOrganization>(profile("gone.tuqora.test"));
    task_->setLocalOrg(other);
    (void)task_->onSyncUserMsg(messageBatch({messageCmd(0, 51, "d1")}, 10), false);
    task_->setLocalOrg(org_);
    (void)task_->onSyncUserMsg(messageBatch({messageCmd(0, 52, "d1")}, 20), true);
    // The second batch itself arrives in the store, yet the time does not become 20. With 20
    // stored, the next run would ask only for what came later and message 51 would be lost for
    // good. The loss is remembered by the task across the change of organisation.
    EXPECT_TRUE(stored(52));
    EXPECT_EQ(settings_->syncUserMsgTime(), 0u);
}

TEST_F(ClientServerSyncTaskTest, ARunsStoresFollowTheHandlersInOrderAndTheEndReportLast) {
    // The first batch's store is held at a gate and then fails; meanwhile
    // the handlers have handed on the last batch, read positions and the end.
    std::mutex mutex;
    // The writer runs on another thread than the test, so the flag and the recorded order are both
    // guarded by the mutex.
    std::condition_variable gate;
    bool open = false;
    std::vector<std::string> order;
    ClientServerSyncTask::Parts parts;
    parts.serviceManager = serviceManager_.get();
    parts.platMgr = platMgr_.get();
    // Stands in for the message store: it records the order of the calls and reports batch 81 as
    // not stored, without writing anything.
    parts.messageWriter.batch = [&](std::vector<TqModelUserMessage> added, auto, auto,
                                    const std::string&) {
        std::unique_lock lock(mutex);
        // Bounded, so that a store run on the handler's own thread fails
        // the test instead of hanging it.
        gate.wait_for(lock, std::chrono::seconds(5), [&] { return open; });
        order.push_back("batch " + std::to_string(added.at(0).serverId));
        return added.at(0).serverId != 81;
    };
    parts.messageWriter.reads = [&](const auto&, const std::string&) {
        std::lock_guard lock(mutex);
        order.emplace_back("reads");
        return true;
    };
    auto task = std::make_shared<ClientServerSyncTask>(std::move(parts));
    task->startSync(org_, [&](std::int32_t code) {
        std::lock_guard lock(mutex);
        order.push_back("end " + std::to_string(code));
    });
    settle();
    ASSERT_TRUE(task->started());

    // The ids are answered at once although the writer is still held at the gate. They come from
    // the batch itself and so say nothing about whether it was stored.
    EXPECT_EQ(task->onSyncUserMsg(messageBatch({messageCmd(0, 81, "d1")}, 10), false), 81u);
    EXPECT_EQ(task->onSyncUserMsg(messageBatch({messageCmd(0, 82, "d1")}, 20), true), 82u);
    task->onSyncDialogBeenRead(readPosition("d1", 82, 30));
    task->onEndSync(0);
    // The starter lets go once the run has ended: what is queued holds on.
    task.reset();
    {
        // The flag is changed under the mutex, so the writer cannot miss the change between
        // testing the flag and going to sleep. The lock is released before the notification and
        // the settle, as the writer needs it to go on.
        std::lock_guard lock(mutex);
        EXPECT_TRUE(order.empty()) << "nothing is stored on the handlers' thread";
        open = true;
    }
    gate.notify_all();
    settle();
    std::lock_guard lock(mutex);
    // The end was handed on with code 0, but it is reported after the stores and by then the
    // failure of batch 81 is known, so the report carries -40 instead.
    EXPECT_EQ(order, (std::vector<std::string>{"batch 81", "batch 82", "reads", "end -40"}));
    EXPECT_EQ(settings_->syncUserMsgTime(), 0u)
        << "the last batch came before the first one failed, yet the series keeps its time";
    // Read positions form a series of their own: their store succeeded, so their time moves to 30
    // although the message time stays at 0.
    EXPECT_EQ(settings_->syncDialogBeenReadTime(), 30u);
}

TEST_F(ClientServerSyncTaskTest, BatchesWaitingForTheWriterHoldTheNextRequestButNoThread) {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    // Tells that the first batch has left the queue and is in the writer. Without waiting for
    // this, batch 91 might still be queued when 92 arrives, and the writer would count as full one
    // batch too early.
    bool storing = false;
    ClientServerSyncTask::Parts parts;
    parts.serviceManager = serviceManager_.get();
    parts.platMgr = platMgr_.get();
    parts.messageWriter.batch = [&](auto, auto, auto, const std::string&) {
        std::unique_lock lock(mutex);
        storing = true;
        changed.notify_all();
        changed.wait_for(lock, std::chrono::seconds(10), [&] { return open; });
        return true;
    };
    parts.messageWriter.reads = [](const auto&, const std::string&) { return true; };
    auto task = std::make_shared<ClientServerSyncTask>(std::move(parts));
    task->startSync(org_, [](std::int32_t) {});
    settle();
    ASSERT_TRUE(task->started());

    // As the service hands batches on, on a protocol-response thread: each
    // batch, then the request of the next once the task lets it go.
    std::atomic<int> requested{0};
    auto handOn = [&](std::uint64_t id) {
        task->onSyncUserMsg(messageBatch({messageCmd(0, id, "d1")}, id), false);
        task->whenReadyForNextUserMsgBatch([&] { ++requested; });
    };
    // The handlers run on a thread of their own, so one that blocks shows up as a wait that timed
    // out and does not block the test's thread.
    auto responses = std::async(std::launch::async, [&] {
        handOn(91);
        {
            std::unique_lock lock(mutex);
            changed.wait_for(lock, std::chrono::seconds(10), [&] { return storing; });
        }
        handOn(92);  // the first is being stored, this one waits
        handOn(93);  // a second one waits: the writer is full
    });
    // Five seconds is less than the ten the writer waits at its gate, so a handler that waited for
    // the store could not return in time.
    const bool returned = responses.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    EXPECT_TRUE(returned) << "a protocol-response thread waited for the store";
    EXPECT_EQ(requested.load(), 2) << "the request after a full writer is held";

    {
        // Opening the gate lets batch 91 finish and the next store start. That makes room in the
        // queue, and the held request goes out without a further call from the response thread.
        std::lock_guard lock(mutex);
        open = true;
    }
    changed.notify_all();
    responses.wait();
    settle();
    EXPECT_EQ(requested.load(), 3) << "sent once a store started";
    task->onEndSync(0);
    settle();
}

TEST_F(ClientServerSyncTaskTest, StoppingWaitsForTheStoreUnderWayAndDropsWhatFollows) {
    // The stores' owner ends while a batch is being stored and more are
    // queued: the stop returns only after that store, and nothing of the
    // run touches the stores after it.
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    bool storing = false;
    std::vector<std::string> order;
    ClientServerSyncTask::Parts parts;
    parts.serviceManager = serviceManager_.get();
    parts.platMgr = platMgr_.get();
    parts.messageWriter.batch = [&](std::vector<TqModelUserMessage> added, auto, auto,
                                    const std::string&) {
        std::unique_lock lock(mutex);
        storing = true;
        changed.notify_all();
        changed.wait_for(lock, std::chrono::seconds(10), [&] { return open; });
        order.push_back("batch " + std::to_string(added.at(0).serverId));
        return true;
    };
    parts.messageWriter.reads = [&](const auto&, const std::string&) {
        std::lock_guard lock(mutex);
        order.emplace_back("reads");
        return true;
    };
    auto task = std::make_shared<ClientServerSyncTask>(std::move(parts));
    task->startSync(org_, [&](std::int32_t code) {
        std::lock_guard lock(mutex);
        order.push_back("end " + std::to_string(code));
    });
    settle();
    ASSERT_TRUE(task->started());
    task->onSyncUserMsg(messageBatch({messageCmd(0, 71, "d1")}, 10), false);
    task->onSyncUserMsg(messageBatch({messageCmd(0, 72, "d1")}, 20), true);
    task->onSyncDialogBeenRead(readPosition("d1", 72, 30));
    {
        // The stop must find batch 71 inside the writer. If it came earlier, the batch would still
        // be queued and could be dropped like the others, and the expected order below would not
        // hold.
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return storing; }));
    }

    // The stop blocks until the store is done, so it gets its own thread while this one keeps
    // control of the gate. It is given the platform manager and not the task, and it reaches the
    // run through that.
    auto stopping =
        std::async(std::launch::async, [this] { ClientServerSyncTask::stopRunsOver(*platMgr_); });
    // The timeout is the wanted result here: the gate is still closed, so a stop that was ready
    // within 200 milliseconds would not have waited for the store.
    EXPECT_EQ(stopping.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout)
        << "the stop returned while a store was under way";
    {
        std::lock_guard lock(mutex);
        open = true;
    }
    changed.notify_all();
    stopping.wait();
    {
        std::lock_guard lock(mutex);
        // Batch 72 and the read positions were queued and are dropped. The end is reported with
        // -40 although no end was handed on, and it is there as soon as the stop returns, since
        // nothing is settled in between. The lock is scoped because the callbacks triggered below
        // take the same mutex.
        EXPECT_EQ(order, (std::vector<std::string>{"batch 71", "end -40"}));
    }

    // Answers that still arrive store nothing, and the end is not heard twice.
    auto contacts = TqRespDataBase::createResp<TqRespQueryContactList>(0, std::nullopt);
    contacts->serverSynchTime = 40;
    task->onSyncContactList(contacts);
    task->onSyncUserMsg(messageBatch({messageCmd(0, 73, "d1")}, 50), true);
    task->onEndSync(0);
    settle();
    std::lock_guard lock(mutex);
    EXPECT_EQ(order, (std::vector<std::string>{"batch 71", "end -40"}));
    // A time written by a late answer would make the next run skip data that was not stored, so
    // all three have to stay at 0.
    EXPECT_EQ(settings_->syncContactTime(), 0u);
    EXPECT_EQ(settings_->syncDialogBeenReadTime(), 0u);
    EXPECT_EQ(settings_->syncUserMsgTime(), 0u);
}

TEST_F(ClientServerSyncTaskTest, GroupBatches) {
    // A removal gets only the command's id and domain, as it has no group to describe. The other
    // actions fill in the group, with a dialog id derived from the group id and the domain.
    auto group = [](std::int32_t action, std::uint64_t id, std::optional<std::string> domain) {
        TqModelSyncGroupCmd cmd;
        cmd.action = action;
        cmd.serverRecId = id;
        cmd.recordDomain = std::move(domain);
        if (action != 1) {
            cmd.qun.groupId = static_cast<std::int64_t>(id);
            cmd.qun.recordDomain = kSyncDomain;
            cmd.qun.dialogId = CoreUtils::dialogIdWithGroupId(id, kSyncDomain);
            cmd.qun.name = "群 " + std::to_string(id);
        }
        return cmd;
    };
    auto batch = [](std::vector<TqModelSyncGroupCmd> cmds, std::uint64_t time) {
        auto resp = TqRespDataBase::createResp<TqRespSyncGroup>(0, std::nullopt);
        resp->synchQunCmds = std::move(cmds);
        resp->serverSynchTime = time;
        return resp;
    };
    auto* groups = platform_->dbWithClass<TqDBGroup>();
    // Actions 0 and 2 both put their group into the store, so two groups are there afterwards. The
    // answer 6 is the larger id, and the time waits for the last batch.
    EXPECT_EQ(
        task_->onSyncGroup(batch({group(0, 5, kSyncDomain), group(2, 6, kSyncDomain)}, 10), false),
        6u);
    EXPECT_EQ(groups->allGroupArray().size(), 2u);
    EXPECT_EQ(settings_->syncGroupTime(), 0u);
    // Only removals: the largest removed id; one without a domain stays.
    EXPECT_EQ(
        task_->onSyncGroup(batch({group(1, 5, kSyncDomain), group(1, 6, std::nullopt)}, 20), true),
        6u);
    const auto left = groups->allGroupArray();
    // Group 6 remains because its removal names no domain, yet its id still counts for the
    // returned value. Leaving it out is not a failed store, so the time moves to 20.
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].groupId, 6);
    EXPECT_EQ(settings_->syncGroupTime(), 20u);
    // An empty last batch answers 0 and keeps the time at 20; it does not take over 30.
    EXPECT_EQ(task_->onSyncGroup(batch({}, 30), true), 0u);
    EXPECT_EQ(settings_->syncGroupTime(), 20u);
}

TEST_F(ClientServerSyncTaskTest, ContactsAndInvitationsAreReplacedWhole) {
    // Contacts and invitations arrive in one answer each, without batches or a last-batch mark, so
    // every good answer replaces the stored list and moves its time at once.
    auto* contacts = platform_->dbWithClass<TqDBContact>();
    auto list = TqRespDataBase::createResp<TqRespQueryContactList>(0, std::nullopt);
    TqModelContact contact;
    contact.contactId = 7;
    contact.contactUniId = "u7";
    list->contactList = std::vector<TqModelContact>{contact};
    list->serverSynchTime = 100;
    task_->onSyncContactList(list);
    EXPECT_EQ(contacts->allContacts().size(), 1u);
    EXPECT_EQ(settings_->syncContactTime(), 100u);
    // An empty list empties the store and posts an empty dictionary.
    auto empty = TqRespDataBase::createResp<TqRespQueryContactList>(0, std::nullopt);
    empty->serverSynchTime = 200;
    task_->onSyncContactList(empty);
    EXPECT_TRUE(contacts->allContacts().empty());
    ASSERT_TRUE(lastPost<TqContactListEvent>());
    EXPECT_TRUE(lastPost<TqContactListEvent>()->as<TqContactListEvent>()->contactList.empty());

    auto invitations =
        TqRespDataBase::createResp<TqRespQueryContactInvitationList>(0, std::nullopt);
    auto invitation = [](std::int64_t id, std::int32_t status, std::uint64_t modTimeByOpp) {
        TqModelContactInvitation i;
        i.invitationId = id;
        i.status = status;
        i.modTimeByOpp = modTimeByOpp;
        return i;
    };
    // Last read at 500: a pending one changed after it is unread; one with
    // another status, or changed before, is not.
    invitations->invitationList = std::vector<TqModelContactInvitation>{
        invitation(1, 0, 600), invitation(2, 2, 600), invitation(3, 0, 400)};
    invitations->lastReadTime = 500;
    invitations->serverSynchTime = 300;
    task_->onSyncContactInvitationList(invitations);
    EXPECT_EQ(contacts->getAllInvitations().size(), 3u);
    EXPECT_EQ(settings_->invitationLastReadedTime(), 500u);
    EXPECT_EQ(settings_->syncContactInvitationTime(), 300u);
    const auto* post = lastPost<TqContactInvitationListEvent>();
    ASSERT_TRUE(post);
    // Only invitation 1 counts: it has status 0 and its change at 600 lies after 500. Invitation 2
    // has status 2, and 3 was changed at 400. The count does not filter the list, so all three are
    // stored and posted.
    EXPECT_EQ(post->as<TqContactInvitationListEvent>()->unReadCount, 1);
    EXPECT_EQ(post->as<TqContactInvitationListEvent>()->contactInvitationList.size(), 3u);
}

TEST_F(ClientServerSyncTaskTest, ReadPositionsMarkMessagesAndAdvanceTheTime) {
    // Without a stored time this would be a first run, which stores its messages as read, and the
    // read positions below would have nothing left to change.
    settings_->setSyncUserMsgTime(1);
    auto task = startedTask();
    (void)task->onSyncUserMsg(
        messageBatch({messageCmd(0, 61, "d1"), messageCmd(0, 62, "d1"), messageCmd(0, 63, "d1")},
                     10),
        false);
    settle();
    auto reads = TqRespDataBase::createResp<TqRespQueryDialogBeenRead>(0, std::nullopt);
    reads->serverSynchTime = 900;
    // This goes to the fixture's own task, which has not been started, so the positions are
    // applied before the call returns and can be checked without settling. The messages came in
    // through the started task; both work on the same store.
    task_->onSyncDialogBeenRead(reads);
    EXPECT_EQ(settings_->syncDialogBeenReadTime(), 0u) << "an empty list writes no time";
    TqModelDialogBeedReadInfo read;
    read.dialogId = "d1";
    read.lastReadMessageId = 62;
    reads->dialogBeenReadList = {read};
    task_->onSyncDialogBeenRead(reads);
    // The position 62 is inclusive: 61 and 62 become read while 63 stays unread. The same answer
    // object as above is used again, now with a position in its list, and this time its 900 is
    // written.
    EXPECT_EQ(stored(61)->beenRead, 1);
    EXPECT_EQ(stored(62)->beenRead, 1);
    EXPECT_EQ(stored(63)->beenRead, 0);
    EXPECT_EQ(settings_->syncDialogBeenReadTime(), 900u);
}

TEST_F(ClientServerSyncTaskTest, WebListsBuildTheirMapsOnlyFromGoodAnswers) {
    // No window has installed anything: the lists still have their holder.
    auto manager = TqDataManager::instance().getJsVerifyManager(kSyncDomain);
    ASSERT_TRUE(manager);
    // The manager belongs to an instance shared by the whole process, so lists left by an earlier
    // test are cleared before anything is counted.
    manager->setJsVerifyInfo({});
    manager->setWorkBenchAppList({});
    // The task looks at the scheme of this address when an answer arrives, so changing it between
    // two calls is enough to switch between acceptance and refusal.
    auto setBase = [&](std::string url) {
        org_->organization()->updateInfo(
            [&](TqOrgServerInfo& info) { info.serverAttr.publicPlatformBaseUrl = url; });
    };
    setBase("https://open.alpha.test");
    const auto pages = std::make_shared<const json>(json::parse(R"J({
        "trustJsUrl": [
            {"jsUrl": "https://a.test/x", "jsApiList": ["scan"]},
            {"jsUrl": "javascript:alert(1)"},
            {"jsUrl": "https://b.test/ bad"},
            {"appId": "no url"},
            {"jsUrl": "https://a.test/x", "jsApiList": ["pay"]}
        ]})J"));
    task_->onSyncJsVerifyInfo(pages);
    settle();
    // Of the five entries, three are dropped: one has a script scheme, one has a space in its
    // address and one has no address. The two left share one address and so make a single map
    // entry, which holds "pay" from the later one.
    ASSERT_EQ(manager->jsVerifyInfo().size(), 1u) << "no errcode is success; bad entries dropped";
    EXPECT_EQ(manager->jsVerifyInfo().at("https://a.test/x").jsApiList,
              std::vector<std::string>{"pay"})
        << "a later entry replaces an earlier one";

    // Over plain http the list is refused; so is an answer with an error.
    setBase("http://open.alpha.test");
    // The refused answers carry no usable entries on purpose: had one of them been accepted, it
    // would have emptied the map. The size of 1 checked at the end therefore covers all three
    // refusals, the last being an array where an object is expected.
    task_->onSyncJsVerifyInfo(std::make_shared<const json>(json::parse(R"({"trustJsUrl": []})")));
    setBase("https://open.alpha.test");
    task_->onSyncJsVerifyInfo(
        std::make_shared<const json>(json::parse(R"({"errcode": 40001, "trustJsUrl": []})")));
    task_->onSyncJsVerifyInfo(std::make_shared<const json>(json::array()));
    settle();
    EXPECT_EQ(manager->jsVerifyInfo().size(), 1u);

    task_->onSyncWorkBenchList(std::make_shared<const json>(json::parse(
        R"({"errcode": 0, "result": [{"path": "/app/1", "name": "审批"}, {"name": "x"}]})")));
    settle();
    // The second entry has a name but no path and is left out, which gives one application from
    // two entries.
    EXPECT_EQ(manager->workBenchAppList().size(), 1u);
    EXPECT_EQ(postsOf<TqGetWorkBenchListEvent>(), 1);
    // The shared instance outlives this test, so its factory is set to none before other tests use
    // it.
    TqDataManager::instance().setJsVerifyManagerFactory(nullptr);
}

TEST_F(ClientServerSyncTaskTest, UpdatePackageIsAnnouncedWithItsDomain) {
    auto answer = TqRespDataBase::createResp<TqRespQueryUpdatePackage>(0, std::nullopt);
    // The answer is good but does not ask for an update, so nothing is announced. The same object
    // is then filled in and handed on again.
    task_->onSyncUpdatePackage(answer);
    EXPECT_EQ(postsOf<TqUpdatePackageEvent>(), 0);
    answer->needUpdate = 1;
    answer->updatePackageInfo.emplace();
    task_->onSyncUpdatePackage(answer);
    const auto* post = lastPost<TqUpdatePackageEvent>();
    ASSERT_TRUE(post);
    // The event itself is posted without a domain. Receivers find it in the package info, where
    // the task writes the organisation's domain, as the answer above did not set it.
    EXPECT_EQ(post->domain, "");
    const auto& update = post->as<TqUpdatePackageEvent>()->update;
    ASSERT_TRUE(update);
    EXPECT_EQ(update->updatePackageInfo->recordDomain, std::optional<std::string>(kSyncDomain));
}

TEST_F(ClientServerSyncTaskTest, ASecondStartIsIgnoredAndTheFirstEndsOnce) {
    std::atomic<int> first{0};
    std::atomic<int> second{0};
    task_->startSync(org_, [&](std::int32_t) { ++first; });
    task_->startSync(org_, [&](std::int32_t) { ++second; });
    settle();
    EXPECT_TRUE(task_->started());
    // Every request of the run fails, as often as the run asks.
    for (int round = 0; round < 5 && first.load() == 0; ++round) {
        for (std::size_t i = 0; i < transport_->sent().size(); ++i) {
            (void)transport_->answer(i, {{"stateCode", 9}, {"stateDesc", "失败"}});
        }
        settle();
    }
    EXPECT_EQ(first.load(), 1);
    EXPECT_EQ(second.load(), 0);
}

TEST_F(ClientServerSyncTaskTest, AnAnswerNotStoredMakesTheEndReportAFailure) {
    auto task = startedTask();
    auto gone = std::make_shared<LocalOrganization>(profile("gone.tuqora.test"));
    // The run was started with the real organisation and is then pointed at one without a
    // platform, so the batch has nowhere to go. The end is handed on with 0, and the report has to
    // carry the failure instead.
    task->setLocalOrg(gone);
    (void)task->onSyncUserMsg(messageBatch({messageCmd(0, 71, "d1")}, 10), true);
    task->onEndSync(0);
    settle();
    ASSERT_EQ(endCodes_.size(), 1u);
    EXPECT_EQ(endCodes_[0], ClientServerSyncTask::kStoreFailed);

    // The group writer's failure too: the series' time stays, nothing is told.
    ClientServerSyncTask::Parts parts;
    parts.serviceManager = serviceManager_.get();
    parts.platMgr = platMgr_.get();
    // Replaces the group store by one that refuses everything, which shows that the end code also
    // depends on writers other than the one for messages.
    parts.groupWriter = [](const auto&, const auto&, const std::string&) { return false; };
    auto failing = std::make_shared<ClientServerSyncTask>(std::move(parts));
    failing->startSync(org_, [this](std::int32_t code) { endCodes_.push_back(code); });
    settle();
    auto groups = TqRespDataBase::createResp<TqRespSyncGroup>(0, std::nullopt);
    TqModelSyncGroupCmd cmd;
    cmd.qun.groupId = 8;
    cmd.qun.dialogId = CoreUtils::dialogIdWithGroupId(8, kSyncDomain);
    groups->synchQunCmds = {cmd};
    groups->serverSynchTime = 40;
    // The id 8 is answered although the writer refuses the group, as the return value describes
    // the batch and not the outcome of the store. The failure shows only in the end code, in the
    // time left at 0 and in the missing event.
    EXPECT_EQ(failing->onSyncGroup(groups, true), 8u);
    failing->onEndSync(0);
    settle();
    ASSERT_EQ(endCodes_.size(), 2u);
    EXPECT_EQ(endCodes_[1], ClientServerSyncTask::kStoreFailed);
    EXPECT_EQ(settings_->syncGroupTime(), 0u);
    EXPECT_EQ(postsOf<TqUpdateConversationEvent>(), 0);
}

TEST_F(ClientServerSyncTaskTest, ATaskWithoutAMessageWriterStoresNoMessageAndReportsTheLoss) {
    // No message writer is set in these parts, and the task must treat that as a failed store, not
    // as a store with nothing to do.
    ClientServerSyncTask::Parts parts;
    parts.serviceManager = serviceManager_.get();
    parts.platMgr = platMgr_.get();
    auto task = std::make_shared<ClientServerSyncTask>(std::move(parts));
    task->startSync(org_, [this](std::int32_t code) { endCodes_.push_back(code); });
    settle();
    ASSERT_TRUE(task->started());
    EXPECT_EQ(task->onSyncUserMsg(messageBatch({messageCmd(0, 82, "d1")}, 20), true), 82u);
    // Read positions go through the message writer as well, so without one they are not applied
    // and their time stays at 0 instead of moving to 30.
    task->onSyncDialogBeenRead(readPosition("d1", 81, 30));
    task->onEndSync(0);
    settle();
    ASSERT_EQ(endCodes_.size(), 1u);
    EXPECT_EQ(endCodes_[0], ClientServerSyncTask::kStoreFailed);
    EXPECT_FALSE(stored(82));
    EXPECT_EQ(settings_->syncUserMsgTime(), 0u);
    EXPECT_EQ(settings_->syncDialogBeenReadTime(), 0u);
}

}  // namespace

namespace {

TEST_F(ClientServerSyncTaskTest, TopDialogsChangeOnlyStoredConversationsPermanentOnesAreMade) {
    auto* conversations = platform_->dbWithClass<TqDBConversation>();
    auto dialog = [](const char* id, std::int64_t top) {
        TqModelUserDialog d;
        d.dialogId = id;
        d.name = std::string("会话 ") + id;
        d.topFlag = top;
        return d;
    };
    // Puts one conversation into the store with its top flag at 0. It is the only dialog known
    // when the commands arrive, so it is the only one they may change.
    ASSERT_TRUE(conversations->inTransactionCatchException([&](TqDBConnection& db) {
        ASSERT_TRUE(conversations->addConversationUserDialog(db, dialog("20001:20002", 0)));
    }));
    auto top = TqRespDataBase::createResp<TqRespSyncTopDialog>(0, std::nullopt);
    top->serverSynchTime = 70;
    task_->onSyncTopDialog(top);
    EXPECT_EQ(settings_->syncTopDialogTime(), 0u) << "no commands, no time";
    // The first id is stored and the second is not. The answer that was ignored while it had no
    // commands is filled with both and handed on again, and now its time of 70 is written.
    for (const char* id : {"20001:20002", "20001:20009"}) {
        TqModelSyncTopDialogCmd cmd;
        cmd.userDialog = dialog(id, 1);
        top->synchTopDialogCmds.push_back(cmd);
    }
    task_->onSyncTopDialog(top);
    EXPECT_EQ(settings_->syncTopDialogTime(), 70u);
    const auto* post = lastPost<TqUpdateConversationEvent>();
    ASSERT_TRUE(post);
    EXPECT_EQ(post->as<TqUpdateConversationEvent>()->update, TqConversationUpdate::dialogRecords);
    ASSERT_EQ(post->as<TqUpdateConversationEvent>()->conversations.size(), 1u)
        << "the unknown dialog is not made";
    EXPECT_EQ(conversations->getAllConversationList().size(), 1u);

    auto permanent = TqRespDataBase::createResp<TqRespQueryPermanentDialogIds>(0, std::nullopt);
    permanent->dialogIdList = {"20001:20002", "20001:20003"};
    permanent->serverSynchTime = 80;
    std::vector<std::string> asked;
    ClientServerSyncTask::Parts parts;
    parts.platMgr = platMgr_.get();
    // Takes the place of the request for dialog details and only records the ids. It returns
    // nothing, so the task cannot wait for an outcome, and the time moves to 80 whether or not the
    // details arrive.
    parts.queryUserDialog = [&](std::vector<std::string> ids, std::shared_ptr<LocalOrganization>) {
        asked = std::move(ids);
    };
    auto task = std::make_shared<ClientServerSyncTask>(std::move(parts));
    task->setLocalOrg(org_);
    task->onSyncPermanentDialogIds(permanent);
    EXPECT_EQ(settings_->syncPermanentDialogIdsTime(), 80u);
    // Dialog 20001:20002 was stored with a name at the start, so nothing needs to be fetched for
    // it. Dialog 20001:20003 is new and has no name yet.
    EXPECT_EQ(asked, std::vector<std::string>{"20001:20003"}) << "only the nameless one";
}

TEST_F(ClientServerSyncTaskTest, OrganisationItemsStoreWithTheirTimes) {
    auto* org = platform_->dbWithClass<TqDBOrg>();
    ASSERT_TRUE(org);
    // The own card: none in a good answer is logged; one is stored with its time.
    auto card = TqRespDataBase::createResp<TqRespQueryCard>(0, std::nullopt);
    // The card and the changed nodes take their time from this field, while the lists elsewhere in
    // these tests use the synchronisation time. Without a card in the answer, the 90 is not
    // stored.
    card->serverTime = 90;
    task_->onSyncSelfCard(card);
    EXPECT_EQ(settings_->syncSelfCardTime(), 0u);
    EXPECT_EQ(postsOf<TqQueryOrgCardEvent>(), 0);
    card->card = TqModelOrgCard{};
    card->card->cardId = 5;
    card->card->userUniId = "u-self";
    card->card->name = "自己";
    task_->onSyncSelfCard(card);
    ASSERT_TRUE(org->findOrgCard("u-self"));
    EXPECT_EQ(settings_->syncSelfCardTime(), 90u);
    EXPECT_EQ(postsOf<TqQueryOrgCardEvent>(), 1);

    // Two configurations add up, the later one winning where both speak.
    std::vector<std::pair<json, std::string>> saved;
    // The writer reads this flag by reference, so the same task can be made to fail later in the
    // test.
    bool saves = true;
    ClientServerSyncTask::Parts parts;
    parts.platMgr = platMgr_.get();
    parts.saveOrgConfig = [&](const json& config, const std::string& domain) {
        saved.emplace_back(config, domain);
        return saves;
    };
    auto task = std::make_shared<ClientServerSyncTask>(std::move(parts));
    task->setLocalOrg(org_);
    auto config = [](json attr) {
        TqModelOrgConfig c;
        c.confAttr = std::make_shared<const json>(std::move(attr));
        return c;
    };
    auto configs = TqRespDataBase::createResp<TqRespQueryOrgConfig>(0, std::nullopt);
    configs->orgConfigList = std::vector<TqModelOrgConfig>{
        config({{"ForbidModifyPhonePmc", 1}, {"EnableDataSearch", false}}),
        config({{"EnableDataSearch", true}})};
    configs->serverSynchTime = 110;
    task->onSyncOrgConfig(configs);
    // The two entries are merged before they are kept, which gives one save and not two.
    // EnableDataSearch is false in the first and true in the second, so it ends up true;
    // ForbidModifyPhonePmc occurs only in the first and keeps its 1. The merged values also reach
    // the organisation object in memory.
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].first, (json{{"ForbidModifyPhonePmc", 1}, {"EnableDataSearch", true}}));
    EXPECT_EQ(saved[0].second, kSyncDomain);
    EXPECT_EQ(org_->organization()->config()->ForbidModifyPhonePmc, 1);
    EXPECT_TRUE(org_->organization()->config()->EnableDataSearch);
    EXPECT_EQ(settings_->syncOrgConfigTime(), 110u);
    // An empty list changes nothing stored but still moves the time.
    configs->orgConfigList = std::vector<TqModelOrgConfig>{};
    configs->serverSynchTime = 120;
    task->onSyncOrgConfig(configs);
    EXPECT_EQ(saved.size(), 1u);
    EXPECT_EQ(settings_->syncOrgConfigTime(), 120u);
    // A configuration that could not be kept leaves the time where it was,
    // so that the next run fetches it again.
    saves = false;
    configs->orgConfigList = std::vector<TqModelOrgConfig>{config({{"EnableDataSearch", false}})};
    configs->serverSynchTime = 130;
    task->onSyncOrgConfig(configs);
    // The attempt is recorded before the writer answers, so the count rises to 2 although nothing
    // was kept. The time stays at the 120 of the empty list and does not become 130.
    EXPECT_EQ(saved.size(), 2u);
    EXPECT_EQ(settings_->syncOrgConfigTime(), 120u);

    // The default data leave the changed-structure time at 1; the changed
    // nodes move it to the answer's time, an empty list does not.
    auto defaults = TqRespDataBase::createResp<TqRespQueryOrgDefaultData>(0, std::nullopt);
    // This node has to be in the store first, because the changed-node answer below brings only
    // ids and no content.
    TqModelOrgStruct root;
    root.structId = 1;
    root.orgId = 1001;
    root.name = "阿尔法";
    root.code = "1";
    root.path = "阿尔法";
    defaults->orgStructList = std::vector<TqModelOrgStruct>{root};
    task_->onSyncOrgDefaultData(defaults);
    ASSERT_TRUE(org->getOrganizationStructById(1));
    EXPECT_EQ(settings_->syncOrgModifiedStructTime(), 1u);
    auto modified = TqRespDataBase::createResp<TqRespQueryModifiedStruct>(0, std::nullopt);
    modified->serverTime = 300;
    modified->orgStructIdList = std::vector<std::int64_t>{};
    task_->onSyncOrgModifiedStruct(modified);
    EXPECT_EQ(settings_->syncOrgModifiedStructTime(), 1u);
    modified->orgStructIdList = std::vector<std::int64_t>{1};
    task_->onSyncOrgModifiedStruct(modified);
    EXPECT_EQ(settings_->syncOrgModifiedStructTime(), 300u);
    // The stored node is marked as needing a refresh, since the answer does not say what changed
    // in it.
    EXPECT_EQ(org->getOrganizationStructById(1)->needRefresh, 1);
}

}  // namespace
