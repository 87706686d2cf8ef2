/*
 * Drives TqUserMessageBus through its requests with an opened store, a transport whose answers the
 * test writes, and peers that stand in for the resource and group services. Most cases follow one
 * path: call the bus, settle(), find the request by its code, answer it, settle() again, then
 * compare the callback, the stored rows and the announced events. The second settle() matters
 * because the bus handles an answer as queued work, so checking earlier would see the old state.
 * Member lookups and uploads stay open until the test finishes them, which lets it choose their
 * order. A last plain test covers how a message's text becomes a content URL.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "Business/TqBusinessFixture.h"
#include "Business/TqBuzEvents.h"
#include "Business/UserMessage/TqUserMessageBus.h"
#include "TqDB/Conversation/TqDBConversation.h"
#include "TqDB/Conversation/TqModelConversation.h"
#include "TqDB/Group/TqDBGroup.h"
#include "TqDB/TqPlatform.h"
#include "TqDB/UserMessage/TqDBUserMessage.h"
#include "TqProtocol/Base/TqOrganization.h"
#include "TqProtocol/Base/TqStateCodes.h"
#include "TqProtocol/Group/TqModelGroup.h"
#include "TqProtocol/Group/TqModelGroupMember.h"
#include "TqProtocol/Resource/TqModelResourceInfo.h"
#include "TqProtocol/TqServicesRegistration.h"
#include "TqProtocol/UserMessage/TqMessageContentModels.h"
#include "TqProtocol/UserMessage/TqUserMessageResponses.h"
#include "TqProtocol/Util/TqSecurityScopedBookmarks.h"
#include "support/TqEventLog.h"
#include "support/TqRefusedWrites.h"

namespace {

using json = nlohmann::ordered_json;

// The account is opened for this domain, and the group and peer ids below carry it after the @.
// Ids ending in b.example therefore belong to another domain than the account's.
constexpr const char* kRequestsDomain = "a.example";
constexpr const char* kRequestsGroup = "Qun-5@a.example";
constexpr const char* kRequestsPeer = "u2@a.example";
// These codes are compared with the package type of what was sent. History and older media share
// kHistory, so a test of either has to look at the body to tell them apart.
constexpr std::uint32_t kSend = 5101;
constexpr std::uint32_t kHistory = 5104;
constexpr std::uint32_t kNewMedia = 5105;
constexpr std::uint32_t kReadReport = 5127;
constexpr std::uint32_t kReadDetail = 9130;
constexpr std::uint32_t kDeleteQun = 5110;
constexpr std::uint32_t kRequestsMarkRead = 5116;
constexpr std::uint32_t kUnreadCount = 5128;

// A server's page of one message older than any stored.
json olderPage() {
    return {{"stateCode", 0},
            {"userMessages",
             {{{"dialogId", kRequestsPeer},
               {"id", 30},
               {"messageType", 1},
               {"sendTime", 3000},
               {"clientRecordId", "old-30"},
               {"recordDomain", kRequestsDomain},
               {"message", "old"},
               {"direction", 2}}}}};
}

// Holds the bus under test and records what it asks of its peers. The peer callbacks capture this
// fixture, so the bus must not outlive the members they write to.
class TqUserMessageRequestsTest : public TqBusinessTest {
protected:
    // The order matters: services are registered and the manager made before the account goes
    // online, and the store must be open before its tables can be taken. The bus comes last
    // because it is built from these. A failed ASSERT here keeps the test body from running.
    void SetUp() override {
        TqBusinessTest::SetUp();
        tqRegisterServices(*serviceManager_);
        makeManager();
        org_ = onlineAccount(kRequestsDomain);
        auto platform = openStore(org_);
        ASSERT_TRUE(platform);
        messages_ = platform->dbWithClass<TqDBUserMessage>();
        groups_ = platform->dbWithClass<TqDBGroup>();
        ASSERT_TRUE(messages_ && groups_);

        TqUserMessageBus::Peers peers;
        // Records the query but does not answer it. The callback and the member are captured by
        // value because the arguments are gone by the time the test runs the held answer.
        peers.queryQunMember = [this](std::string userUniId, std::string dialogId,
                                      std::shared_ptr<LocalOrganization>,
                                      TqUserMessageBus::MemberCallback cb) {
            memberQueries_.push_back(userUniId);
            TqModelGroupMember member;
            member.userUniId = userUniId;
            member.dialogId = dialogId;
            pendingMembers_.push_back([cb, member] { cb(member, 0, ""); });
        };
        // The finish callback is moved into uploads_ and nothing is reported yet, so a test can
        // check that no send happens while uploads are open. Progress is not reported.
        peers.uploadResourceInfo =
            [this](TqModelResourceInfo info, std::shared_ptr<LocalOrganization>,
                   TqUserMessageBus::UploadFinish finish, TqUserMessageBus::UploadProgress) {
                uploads_.push_back({info.resourceId.value_or(""), std::move(finish)});
            };
        // Answers inside the call, unlike the two peers above, and reads urlAnswer_ at that
        // moment. A test can therefore replace the answer at any time before the fetch.
        peers.responseFromUrl = [this](std::string url, std::shared_ptr<LocalOrganization>,
                                       TqResNetMgrProtocol::UrlResponse cb) {
            fetches_.push_back(url);
            cb(0, std::nullopt, urlAnswer_);
        };
        bus_ = std::make_unique<TqUserMessageBus>(*serviceManager_, *platMgr_,
                                                  manager_->organizationMgr(),
                                                  manager_->globalSettingsBuz(), nullptr, peers);
        // Drops whatever was announced while the account and store were set up, so that a test can
        // compare posts_ with an exact list.
        posts_.clear();
    }
    // Finishes queued work and lets go of the transport's requests before the bus is destroyed,
    // and destroys the bus before the base fixture takes down the managers it was built from. The
    // explicit reset also matters for member order: memberQueries_, uploads_ and fetches_ are
    // declared after bus_ and would otherwise be destroyed first.
    void TearDown() override {
        settle();
        transport_->releaseAll();
        bus_.reset();
        TqBusinessTest::TearDown();
    }

    // Returns positions in the whole list of sent packages, not in the filtered one, so a result
    // can be passed straight to body() or transport_->answer(). The count covers the whole test: a
    // second send of the same code gives size 2, not 1.
    std::vector<std::size_t> sentOf(std::uint32_t code) const {
        std::vector<std::size_t> found;
        const auto all = transport_->sent();
        for (std::size_t i = 0; i < all.size(); ++i) {
            if (all[i].package->getPtclModelType() == code) {
                found.push_back(i);
            }
        }
        return found;
    }
    json body(std::size_t index) const { return transport_->sent()[index].body; }

    // Inserts a row directly into the store, past the bus, so no event is announced and no request
    // is sent. The returned copy carries the msgId that the tests later look the row up by. Rows
    // with the default direction 2 count as unread; tests of receipts for the account's own
    // messages pass 1.
    TqModelUserMessage stored(const std::string& dialogId, std::uint64_t serverId,
                              std::uint64_t sendTime, std::int32_t direction = 2) {
        TqModelUserMessage message;
        message.dialogId = dialogId;
        message.messageType = dialogId.rfind("Qun-", 0) == 0 ? 2 : 1;
        message.clientRecordId = "crid-" + std::to_string(serverId);
        message.serverId = serverId;
        message.recordDomain = kRequestsDomain;
        message.message = "text";
        message.sendTime = sendTime;
        message.direction = direction;
        // EXPECT rather than ASSERT, because a fatal gtest assertion returns without a value and
        // so cannot be used in a function that returns one.
        EXPECT_NE(messages_->insertMessage(message), TqDBUserMessage::StoreResult::kFailed);
        return message;
    }
    // Adds the member to kRequestsGroup in the store. A failed ASSERT leaves this helper but not
    // the calling test.
    void addMember(const std::string& userUniId) {
        TqModelGroupMember member;
        member.dialogId = kRequestsGroup;
        member.userUniId = userUniId;
        ASSERT_TRUE(groups_->addGroupMember(member));
    }

    // An upload the bus has asked for and that stays open until the test calls finish. A code of 0
    // with no text reports success; another code with a text reports failure.
    struct Upload {
        std::string resId;
        TqUserMessageBus::UploadFinish finish;
    };

    std::shared_ptr<LocalOrganization> org_;
    TqDBUserMessage* messages_ = nullptr;
    TqDBGroup* groups_ = nullptr;
    std::unique_ptr<TqUserMessageBus> bus_;
    std::vector<std::string> memberQueries_;
    // Held answers to member queries, which run when the test calls them.
    std::vector<std::function<void()>> pendingMembers_;
    std::vector<Upload> uploads_;
    // The URLs the resource bus was asked to fetch.
    std::vector<std::string> fetches_;
    // What the resource bus answers a fetch with; null: no JSON text.
    std::shared_ptr<const nlohmann::ordered_json> urlAnswer_ =
        std::make_shared<const nlohmann::ordered_json>(nlohmann::ordered_json{{"title", "周报"}});
    TqEventLog posts_{TqEventList<TqUpdateConversationEvent, TqUpdateMessagesEvent>{}};
};

// --- Read detail ---

TEST_F(TqUserMessageRequestsTest, ReadDetailSortsOwnStoredAndFetchedMembersAndCompletesOnce) {
    const auto own = org_->userUniId().value_or("");
    addMember("reader");
    addMember("idler");
    auto message = stored(kRequestsGroup, 70, 1000, 1);
    struct Heard {
        int calls = 0;
        std::vector<std::string> unread, read;
        // Starts at a value no answer here uses, so a callback that never ran cannot pass for code
        // 0.
        std::int32_t code = 99;
        bool lists = false;
    } heard;
    // Turns a missing list into an empty one, so the names alone cannot tell the two apart;
    // heard.lists keeps that difference.
    auto names = [](const std::optional<std::vector<TqModelGroupMember>>& members) {
        std::vector<std::string> out;
        for (const auto& member : members.value_or(std::vector<TqModelGroupMember>{})) {
            out.push_back(member.userUniId.value_or(""));
        }
        return out;
    };
    bus_->queryMessageReadStatusDetail(message, org_, [&](auto unread, auto read, auto code, auto) {
        ++heard.calls;
        heard.lists = unread.has_value() && read.has_value();
        heard.unread = names(unread);
        heard.read = names(read);
        heard.code = code;
    });
    settle();
    ASSERT_EQ(sentOf(kReadDetail).size(), 1u);
    EXPECT_EQ(body(sentOf(kReadDetail)[0])["userMessageId"], 70);
    ASSERT_TRUE(transport_->answer(sentOf(kReadDetail)[0],
                                   {{"stateCode", 0},
                                    {"messageReadRecordList",
                                     {{{"itemName", own}, {"itemValue", 0}},
                                      {{"itemName", "reader"}, {"itemValue", 5}},
                                      {{"itemName", "idler"}, {"itemValue", 0}},
                                      {{"itemName", "stranger"}, {"itemValue", 9}}}}}));
    settle();
    // Waits for the one member not stored locally.
    EXPECT_EQ(memberQueries_, std::vector<std::string>{"stranger"});
    EXPECT_EQ(heard.calls, 0);
    // Until this runs the callback has not been called, although the server has already answered:
    // the lists are handed over complete or not at all.
    for (auto& answer : pendingMembers_) {
        answer();
    }
    settle();

    EXPECT_EQ(heard.calls, 1);
    EXPECT_TRUE(heard.lists);
    EXPECT_EQ(heard.code, 0);
    EXPECT_EQ(heard.unread, std::vector<std::string>{"idler"});
    EXPECT_EQ(heard.read, (std::vector<std::string>{"reader", "stranger"}));
    const auto row = messages_->getMessageById(static_cast<std::int64_t>(message.msgId));
    // The stored counts cover all four records, the account's own included: 4 in total less the
    // one unread, "idler", gives 3. The own record counts as read here although its value is 0.
    EXPECT_EQ(row->allCount, 4);
    EXPECT_EQ(row->readedCount, 3);
}

// Three answers that bring no detail. State 11 sets the stored allCount to -1, while state 7 and
// an answer without a state leave the stored 5 alone. In each case the callback runs once and both
// lists are absent, not empty.
TEST_F(TqUserMessageRequestsTest, ReadDetailWithoutDetailOrRefusedCompletesOnceWithoutLists) {
    struct Case {
        json answer;
        std::int32_t allCount;
    };
    // The last case spells out json::object() because empty braces would make a JSON null instead
    // of an empty object.
    const std::vector<Case> cases{
        {{{"stateCode", 11}}, -1}, {{{"stateCode", 7}}, 5}, {json::object(), 5}};
    std::uint64_t serverId = 80;
    for (const auto& c : cases) {
        auto message = stored(kRequestsGroup, ++serverId, 1000, 1);
        // Gives the row an allCount of 5 first, so that "left alone" (5) and "overwritten" (-1)
        // can be told apart.
        ASSERT_TRUE(messages_->updateMsgId(static_cast<std::int64_t>(message.msgId), 5, 2));
        int calls = 0;
        // Starts as true, so the check below also fails if the callback never ran.
        bool lists = true;
        bus_->queryMessageReadStatusDetail(message, org_, [&](auto unread, auto read, auto, auto) {
            ++calls;
            lists = unread.has_value() || read.has_value();
        });
        settle();
        // back() picks this round's request, since those of earlier rounds stay in the sent list.
        ASSERT_TRUE(transport_->answer(sentOf(kReadDetail).back(), c.answer));
        settle();
        EXPECT_EQ(calls, 1) << c.answer.dump();
        EXPECT_FALSE(lists);
        EXPECT_EQ(messages_->getMessageById(static_cast<std::int64_t>(message.msgId))->allCount,
                  c.allCount)
            << c.answer.dump();
    }
}

// --- Read report ---

TEST_F(TqUserMessageRequestsTest, ReadReportMarksSentFirstAndAcceptedOnlyOnSuccess) {
    for (const std::int32_t code : {0, 5}) {
        std::vector<TqModelUserMessage> received;
        for (int i = 0; i < 3; ++i) {
            received.push_back(
                stored(kRequestsPeer, static_cast<std::uint64_t>(100 + code * 10 + i), 1000));
        }
        int calls = 0;
        bus_->modifyMessageBeenReadList(received, kRequestsPeer, org_, [&](auto) { ++calls; });
        settle();
        for (const auto& message : received) {
            EXPECT_EQ(messages_->getMessageById(static_cast<std::int64_t>(message.msgId))->allCount,
                      1);
        }
        ASSERT_TRUE(transport_->answer(sentOf(kReadReport).back(), {{"stateCode", code}}));
        settle();
        EXPECT_EQ(calls, 1);
        for (const auto& message : received) {
            EXPECT_EQ(messages_->getMessageById(static_cast<std::int64_t>(message.msgId))->allCount,
                      code == 0 ? 3 : 1);
        }
    }
}

// --- Pages ---

TEST_F(TqUserMessageRequestsTest, HistoryPagesComeFromTheStoreElseFromTheServerStoredAsRead) {
    stored(kRequestsPeer, 50, 5000);
    stored(kRequestsPeer, 40, 4000);
    struct Heard {
        int calls = 0;
        bool fromStore = false;
        std::size_t size = 0;
    } heard;
    auto page = [&](std::shared_ptr<TqRespQueryHistoryMsgs> answer, bool fromStore) {
        ++heard.calls;
        heard.fromStore = fromStore;
        heard.size = answer->userMessages.size();
    };
    bus_->getHistoryMsgs(kRequestsPeer, 0, UINT64_MAX, 10, org_, page);
    settle();
    EXPECT_EQ(heard.calls, 1);
    EXPECT_TRUE(heard.fromStore);
    EXPECT_EQ(heard.size, 2u);
    EXPECT_TRUE(sentOf(kHistory).empty());

    // Nothing older than 4000 is stored: the server from the oldest stored id.
    bus_->getHistoryMsgs(kRequestsPeer, 4000, UINT64_MAX, 10, org_, page);
    settle();
    ASSERT_EQ(sentOf(kHistory).size(), 1u);
    EXPECT_EQ(body(sentOf(kHistory)[0])["userMessageId"], 40);
    ASSERT_TRUE(transport_->answer(sentOf(kHistory)[0], olderPage()));
    settle();
    EXPECT_EQ(heard.calls, 2);
    EXPECT_FALSE(heard.fromStore);
    EXPECT_EQ(heard.size, 1u);
    // The fetched message has direction 2, which would count as unread when stored plainly. The
    // count stays at 2, so the bus stored it as already read.
    EXPECT_EQ(messages_->getUnreadMessageCountByDialogId(kRequestsPeer),
              2);  // the two stored before
    EXPECT_EQ(messages_->getMinMessageServerIdByDialogId(kRequestsPeer), 30u);
    // The log covers the test so far, so the single event belongs to the page stored from the
    // server; the page read from the store announced nothing.
    EXPECT_EQ(posts_.names(), std::vector<std::string>{TqUpdateConversationEvent::kName});

    // No newer messages: an empty page from the store.
    bus_->getNewMsgs(kRequestsPeer, 9000, 0, 10, org_, page);
    settle();
    EXPECT_TRUE(heard.fromStore);
    EXPECT_EQ(heard.size, 0u);
}

TEST_F(TqUserMessageRequestsTest, AServerPageThatWasNotStoredIsAnsweredButNotAnnounced) {
    // Inserts into userMessage are refused for as long as this object lives, which is to the end
    // of the test.
    TqRefusedWrites refused(messages_->dbQueue(), "userMessage", {"INSERT"});
    std::vector<std::size_t> sizes;
    bus_->queryHistoryMsgs(kRequestsPeer, 100, 10, org_,
                           [&](auto page) { sizes.push_back(page->userMessages.size()); });
    settle();
    ASSERT_EQ(sentOf(kHistory).size(), 1u);
    ASSERT_TRUE(transport_->answer(sentOf(kHistory)[0], olderPage()));
    settle();
    EXPECT_EQ(sizes, std::vector<std::size_t>{1}) << "the window still gets the page";
    EXPECT_TRUE(posts_.empty()) << "no row to show as the dialog's last";
    EXPECT_TRUE(messages_->getHistoryMsgs(kRequestsPeer, 0, 10).empty());
}

// The first call finds no media and asks the server; the second is answered from what the first
// one stored, without another request.
TEST_F(TqUserMessageRequestsTest, MediaPagesComeFromTheStoreElseFromTheServerStoredUnderTheirType) {
    int calls = 0;
    bool fromStore = true;
    std::vector<std::uint64_t> ids;
    auto page = [&](std::shared_ptr<TqRespQueryHistoryMsgs> answer, bool local) {
        ++calls;
        fromStore = local;
        ids.clear();
        for (const auto& message : answer->userMessages) {
            ids.push_back(message.serverId);
        }
    };
    bus_->getNewMedia(kRequestsPeer, "image", 0, 10, org_, page);
    settle();
    ASSERT_EQ(sentOf(kNewMedia).size(), 1u);
    auto picture = [](std::uint64_t serverId) {
        return json{{"dialogId", kRequestsPeer},
                    {"id", serverId},
                    {"messageType", 1},
                    {"contentType", 1},
                    {"sendTime", serverId},
                    {"recordDomain", kRequestsDomain},
                    {"attachmentResId", "r" + std::to_string(serverId)}};
    };
    ASSERT_TRUE(transport_->answer(sentOf(kNewMedia)[0],
                                   {{"stateCode", 0}, {"userMessages", {picture(9), picture(7)}}}));
    settle();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(fromStore);
    // The server sent 9 before 7, yet the page holds 7 before 9: the callback gets rows read back
    // from the table, not the server's list as it came.
    EXPECT_EQ(ids, (std::vector<std::uint64_t>{7, 9}));  // the table's order

    bus_->getNewMedia(kRequestsPeer, "image", 0, 10, org_, page);
    settle();
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(fromStore);
    EXPECT_EQ(ids, (std::vector<std::uint64_t>{7, 9}));
    EXPECT_EQ(sentOf(kNewMedia).size(), 1u);
}

// An id of all ones asks for what lies before the oldest listing already held. The bus replaces it
// with that listing's server id, counted for this dialog and this media type, so repeated calls
// walk backwards.
TEST_F(TqUserMessageRequestsTest, MediaPagesFromTheAllOnesIdStartBelowTheOldestStoredOfTheDialog) {
    auto document = [](std::uint64_t serverId) {
        return json{{"dialogId", kRequestsGroup},
                    {"id", serverId},
                    {"messageType", 2},
                    {"contentType", 3},
                    {"sendTime", serverId * 1000},
                    {"recordDomain", kRequestsDomain},
                    {"attachmentName", "d" + std::to_string(serverId) + ".pdf, 1KB"},
                    {"attachmentResId", "d" + std::to_string(serverId)}};
    };
    // Builds a media row for the store; document() above builds the same kind of message in the
    // server's JSON form.
    auto listing = [](const std::string& dialogId, std::uint64_t serverId) {
        TqModelUserMessage message;
        message.dialogId = dialogId;
        message.serverId = serverId;
        message.messageType = 2;
        message.contentType = TqModelUserMessage::kContentFile;
        message.sendTime = serverId * 1000;
        message.recordDomain = kRequestsDomain;
        message.attachmentName = "d" + std::to_string(serverId) + ".pdf, 1KB";
        message.attachmentResId = "d" + std::to_string(serverId);
        return message;
    };
    for (const std::uint64_t serverId : {60, 50}) {
        auto message = listing(kRequestsGroup, serverId);
        ASSERT_GT(messages_->addMedia(message, "doc"), 0);
    }
    // Another dialog's and another type's older listings do not count.
    auto otherDialog = listing(kRequestsPeer, 10);
    ASSERT_GT(messages_->addMedia(otherDialog, "doc"), 0);
    auto picture = listing(kRequestsGroup, 5);
    ASSERT_GT(messages_->addMedia(picture, "image"), 0);

    std::vector<std::uint64_t> ids;
    bool fromStore = true;
    auto page = [&](std::shared_ptr<TqRespQueryHistoryMsgs> answer, bool local) {
        fromStore = local;
        ids.clear();
        for (const auto& message : answer->userMessages) {
            ids.push_back(message.serverId);
        }
    };
    constexpr std::uint64_t kOldestHeld = std::numeric_limits<std::uint64_t>::max();
    bus_->getHistoryMedia(kRequestsGroup, "doc", kOldestHeld, 500, org_, page);
    settle();
    ASSERT_EQ(sentOf(kHistory).size(), 1u);
    // Of the stored documents 60 and 50 the lower one is sent, not the all-ones value itself.
    EXPECT_EQ(body(sentOf(kHistory)[0])["userMessageId"], 50);
    EXPECT_EQ(body(sentOf(kHistory)[0])["attachmentType"], "doc");
    ASSERT_TRUE(transport_->answer(
        sentOf(kHistory)[0], {{"stateCode", 0}, {"userMessages", {document(30), document(40)}}}));
    settle();
    EXPECT_FALSE(fromStore);
    // The documents 60 and 50 are not repeated in the page, so the caller can append it to what it
    // shows. The server listed 30 first; the page is ordered anew.
    EXPECT_EQ(ids, (std::vector<std::uint64_t>{40, 30})) << "the stored older ones, newest first";

    // The next step reaches further back.
    bus_->getHistoryMedia(kRequestsGroup, "doc", kOldestHeld, 500, org_, page);
    settle();
    ASSERT_EQ(sentOf(kHistory).size(), 2u);
    // Storing the page made 30 the oldest document, so the same call now starts from there.
    EXPECT_EQ(body(sentOf(kHistory)[1])["userMessageId"], 30);
}

// --- Deleting group messages ---

TEST_F(TqUserMessageRequestsTest, DeletingGroupMessagesSendsOneRequestPerDialogAndNothingForNone) {
    int calls = 0;
    bus_->deleteQunMessages({}, org_, [&](auto) { ++calls; });
    settle();
    EXPECT_TRUE(sentOf(kDeleteQun).empty());

    const auto a = stored(kRequestsGroup, 11, 1000);
    const auto b = stored("Qun-6@b.example", 12, 1000);
    const auto c = stored(kRequestsGroup, 13, 1000);
    std::int32_t code = 99;
    bus_->deleteQunMessages({a, b, c}, org_, [&](auto answer) {
        ++calls;
        code = answer->stateCode;
    });
    settle();
    const auto sent = sentOf(kDeleteQun);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(body(sent[0])["userMessageIdList"], json::array({11, 13}));
    EXPECT_EQ(body(sent[1])["dialogId"], "Qun-6@b.example");
    ASSERT_TRUE(transport_->answer(sent[0], {{"stateCode", 0}}));
    ASSERT_TRUE(transport_->answer(sent[1], {{"stateCode", 4}}));
    settle();
    // The empty call above shares this counter, so a total of 1 also shows that an empty list does
    // not run its callback.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(code, 4);
    EXPECT_FALSE(messages_->getMessageById(static_cast<std::int64_t>(a.msgId)));
    EXPECT_TRUE(messages_->getMessageById(static_cast<std::int64_t>(b.msgId)));
}

// --- Sending ---

TEST_F(TqUserMessageRequestsTest, AttachmentsAreUploadedBeforeTheSendAndOneFailureFailsItOnce) {
    // The files exist: each path gets its bookmark before the uploads.
    std::vector<std::string> paths;
    auto make = [&](const std::string& tag) {
        auto message = TqModelUserMessage::createUserMessageDialogId(kRequestsPeer, 2);
        std::vector<TqModelAttachmentFile> files;
        for (int i = 0; i < 3; ++i) {
            const auto path = (home() / (tag + std::to_string(i) + ".png")).string();
            std::ofstream(path) << "png";
            paths.push_back(path);
            files.emplace_back(path, tag + std::to_string(i), "image/png");
        }
        message.contentType = TqModelUserMessage::kContentFile;
        message.setAttachmentFileList(files);
        return message;
    };
    // All three succeed: sent after the third only.
    auto message = make("ok");
    std::vector<std::int32_t> codes;
    bus_->sendMessage(message, std::nullopt, org_,
                      [&](auto answer) { codes.push_back(answer->stateCode); });
    EXPECT_EQ(posts_.names(),
              std::vector<std::string>{TqUpdateConversationEvent::kName});  // before returning
    settle();
    ASSERT_EQ(uploads_.size(), 3u);
    const auto bookmarks = TqSecurityScopedBookmarks::instance().dictBookmarks();
    for (const auto& path : paths) {
        EXPECT_TRUE(bookmarks.contains(path)) << path;
    }
    // Finished in the order 0, 2, 1, so the send cannot hang on the last attachment's index; it
    // has to wait until none is open.
    uploads_[0].finish(0, std::nullopt);
    uploads_[2].finish(0, std::nullopt);
    settle();
    EXPECT_TRUE(sentOf(kSend).empty());
    uploads_[1].finish(0, std::nullopt);
    settle();
    ASSERT_EQ(sentOf(kSend).size(), 1u);
    // The client's own record id travels as the transaction id, which ties the request to its row.
    EXPECT_EQ(body(sentOf(kSend)[0])["transactionId"], message.clientRecordId.value_or(""));
    ASSERT_TRUE(transport_->answer(
        sentOf(kSend)[0], {{"stateCode", 0},
                           {"serverTime", 777},
                           {"userMessageId", 321},
                           {"userMessage", {{"readStatus", 1}, {"dialogId", kRequestsPeer}}}}));
    settle();
    EXPECT_EQ(codes, std::vector<std::int32_t>{0});
    auto row = messages_->getMessageById(
        static_cast<std::int64_t>(messages_->getLastMessageByDialogId(kRequestsPeer)->msgId));
    // The answer replaces the local values in the row: the server's id and time are taken over and
    // sendingState becomes 0.
    EXPECT_EQ(row->serverId, 321u);
    EXPECT_EQ(row->sendTime, 777u);
    EXPECT_EQ(row->sendingState, 0);
    EXPECT_EQ(row->allCount, 1);
    EXPECT_EQ(row->readedCount, 0);

    // Two of three fail: the message fails once, with the first code, and
    // nothing is sent.
    uploads_.clear();
    codes.clear();
    auto failing = make("bad");
    bus_->sendMessage(failing, std::nullopt, org_,
                      [&](auto answer) { codes.push_back(answer->stateCode); });
    settle();
    ASSERT_EQ(uploads_.size(), 3u);
    // The failures arrive as -13 and then -12, with a success between them. The one callback gets
    // -13, the first to arrive, although it belongs to the second attachment.
    uploads_[1].finish(-13, "网络异常");
    uploads_[0].finish(0, std::nullopt);
    uploads_[2].finish(-12, "网络超时");
    settle();
    EXPECT_EQ(codes, std::vector<std::int32_t>{-13});
    // Still the one request of the first message, as the count runs over the whole test.
    EXPECT_EQ(sentOf(kSend).size(), 1u);

    // The resend keeps its id and rewrites its row; it announces itself at once.
    posts_.clear();
    uploads_.clear();
    // Marks the caller's copy as failed, the state a row gets when its send fails. A resend
    // announces the messages event as well as the conversation event, because a row already on
    // show changes its state.
    failing.sendingState = -2;
    const auto clientId = failing.clientRecordId;
    bus_->sendMessage(failing, std::nullopt, org_,
                      [&](auto answer) { codes.push_back(answer->stateCode); });
    EXPECT_EQ(posts_.names(), (std::vector<std::string>{TqUpdateConversationEvent::kName,
                                                        TqUpdateMessagesEvent::kName}));
    EXPECT_EQ(failing.clientRecordId, clientId);
    settle();
    for (auto& upload : uploads_) {
        upload.finish(0, std::nullopt);
    }
    settle();
    ASSERT_EQ(sentOf(kSend).size(), 2u);
    ASSERT_TRUE(transport_->answer(sentOf(kSend)[1], {{"stateCode", 0}, {"userMessageId", 400}}));
    settle();
    EXPECT_EQ(codes, (std::vector<std::int32_t>{-13, 0}));
    // Two rows, one for each message: the resend did not add a third.
    EXPECT_EQ(messages_->getNewMsgs(kRequestsPeer, 0, 10).size(), 2u);
}

// A caller may pass a copy taken before the failure, which does not know that the send failed. The
// bus goes by the stored row, at -2 after the refusal, so the resend is announced like that of any
// failed message.
TEST_F(TqUserMessageRequestsTest, AResendFromAStaleCopyIsJudgedByTheStoredRow) {
    auto message = TqModelUserMessage::createUserMessageDialogId(kRequestsPeer, 2);
    message.message = "hello";
    // Copied before sendMessage, which changes the message it is given.
    const TqModelUserMessage staleCopy = message;  // what the window kept: sending
    std::vector<std::int32_t> codes;
    bus_->sendMessage(message, std::nullopt, org_,
                      [&](auto answer) { codes.push_back(answer->stateCode); });
    settle();
    ASSERT_EQ(sentOf(kSend).size(), 1u);
    ASSERT_TRUE(transport_->answer(sentOf(kSend)[0], {{"stateCode", 7}}));
    settle();
    ASSERT_EQ(messages_->getLastMessageByDialogId(kRequestsPeer)->sendingState, -2);

    // The window resends the copy it kept, still marked sending.
    posts_.clear();
    auto resent = staleCopy;
    bus_->sendMessage(resent, std::nullopt, org_,
                      [&](auto answer) { codes.push_back(answer->stateCode); });
    settle();
    ASSERT_GE(posts_.size(), 2u);
    EXPECT_EQ(posts_.names().at(0), TqUpdateConversationEvent::kName);
    EXPECT_EQ(posts_.names().at(1), TqUpdateMessagesEvent::kName)
        << "the failed row is shown sending again";
    EXPECT_EQ(messages_->getLastMessageByDialogId(kRequestsPeer)->sendingState, 1);
    ASSERT_EQ(sentOf(kSend).size(), 2u);
    ASSERT_TRUE(transport_->answer(sentOf(kSend)[1], {{"stateCode", 0}, {"userMessageId", 55}}));
    settle();
    EXPECT_EQ(codes, (std::vector<std::int32_t>{7, 0}));
    EXPECT_EQ(messages_->getNewMsgs(kRequestsPeer, 0, 10).size(), 1u) << "one row, rewritten";
    EXPECT_EQ(messages_->getLastMessageByDialogId(kRequestsPeer)->sendingState, 0);

    // A copy of a message whose send is still under way announces no change.
    auto pending = TqModelUserMessage::createUserMessageDialogId(kRequestsPeer, 2);
    bus_->sendMessage(pending, std::nullopt, org_, {});
    settle();
    posts_.clear();
    auto again = pending;
    bus_->sendMessage(again, std::nullopt, org_, {});
    settle();
    EXPECT_EQ(posts_.names(), std::vector<std::string>{TqUpdateConversationEvent::kName});
}

// The dialog id decides the type: a "Qun-" id turns a wrong 1 into 2 and a user id turns a wrong 2
// into 1. The caller's own message is corrected before sendMessage returns, as both checks run
// without a settle() first.
TEST_F(TqUserMessageRequestsTest, SendingCorrectsTheTypeAndCountsAGroupsReceipts) {
    for (int i = 0; i < 12; ++i) {
        // The twelve members join Qun-5 of a.example, while the message goes to Qun-5 of
        // b.example. The two ids differ only in the domain and are separate groups.
        addMember("m" + std::to_string(i));
    }
    auto message = TqModelUserMessage::createUserMessageDialogId("Qun-5@b.example", 2);
    message.messageType = 1;
    message.message = "hello";
    bus_->sendMessage(message, std::nullopt, org_, {});
    EXPECT_EQ(message.messageType, 2);
    settle();
    ASSERT_EQ(sentOf(kSend).size(), 1u);
    // The record domain is that of the group's id, not the account's own a.example.
    EXPECT_EQ(body(sentOf(kSend)[0])["userMessage"]["recordDomain"], "b.example");
    ASSERT_TRUE(transport_->answer(
        sentOf(kSend)[0],
        {{"stateCode", 0}, {"userMessageId", 9}, {"userMessage", {{"readStatus", 1}}}}));
    settle();
    // The group of another domain has no members here; the count is the
    // store's.
    const auto row = messages_->getLastMessageByDialogId("Qun-5@b.example");
    EXPECT_EQ(row->readedCount, 1);

    auto single = TqModelUserMessage::createUserMessageDialogId(kRequestsPeer, 2);
    single.messageType = 2;
    bus_->sendMessage(single, std::nullopt, org_, {});
    EXPECT_EQ(single.messageType, 1);
}

// --- Drafts, read marks and receipt counts ---

TEST_F(TqUserMessageRequestsTest, ADraftIsAnnouncedThenStoredAndClearedByNone) {
    TqModelUserMessage draft;
    draft.dialogId = kRequestsPeer;
    draft.message = "未写完的话";
    int calls = 0;
    bus_->resetDraftMessage(draft, kRequestsPeer, org_, [&] { ++calls; });
    settle();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(posts_.names(), std::vector<std::string>{TqUpdateConversationEvent::kName});
    const auto stored = messages_->getDraftMessageByDialogId(kRequestsPeer);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->message, "未写完的话");
    EXPECT_EQ(stored->sender, org_->userUniId());
    EXPECT_FALSE(stored->clientRecordId.value_or("").empty());

    bus_->resetDraftMessage(std::nullopt, kRequestsPeer, org_, [&] { ++calls; });
    settle();
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(messages_->getDraftMessageByDialogId(kRequestsPeer));
}

TEST_F(TqUserMessageRequestsTest,
       MarkingADialogReadGoesUpToItsNewestStoredMessageAndClearsMentions) {
    TqModelGroup group;
    group.dialogId = kRequestsGroup;
    ASSERT_TRUE(groups_->addGroup(group));
    // Stored out of order, so that the newest message, 80, is neither the first nor the last
    // inserted. The mark sent to the server has to be the highest id.
    for (const std::uint64_t id : {60, 80, 70}) {
        stored(kRequestsGroup, id, id * 100);
    }
    (void)groups_->addAtReplyMeWithDialogId(kRequestsGroup, 70, 1);
    ASSERT_EQ(messages_->getUnreadMessageCountByDialogId(kRequestsGroup), 3);

    bus_->markDialogBeenRead(kRequestsGroup, org_, false);
    settle();
    EXPECT_EQ(messages_->getUnreadMessageCountByDialogId(kRequestsGroup), 0);
    const auto marks = groups_->getGroupByDialogId(kRequestsGroup)->atReplyMeArray;
    // Cleared mentions may be stored as an absent list or as an empty one; both are accepted.
    EXPECT_TRUE(!marks || marks->empty());
    ASSERT_EQ(sentOf(kRequestsMarkRead).size(), 1u);
    EXPECT_EQ(body(sentOf(kRequestsMarkRead)[0])["dialogId"], kRequestsGroup);
    EXPECT_EQ(body(sentOf(kRequestsMarkRead)[0])["lastReadMessageId"], 80);

    // A dialog with nothing stored tells the server nothing; on the
    // caller's thread too.
    bus_->markDialogBeenRead("u404@a.example", org_, true);
    settle();
    EXPECT_EQ(sentOf(kRequestsMarkRead).size(), 1u);
}

TEST_F(TqUserMessageRequestsTest, ReceiptCountsAreStoredOnlyFromASuccessfulAnswer) {
    const auto own = stored(kRequestsPeer, 90, 9000, 1);
    const auto other = stored(kRequestsPeer, 91, 9100, 1);
    // The refused answer comes first, while the stored count is still 0. The other way round, the
    // 1 left by the successful answer would hide whether the refused one had been ignored.
    for (const std::int32_t code : {5, 0}) {
        int calls = 0;
        bus_->queryMessageUnreadCount({own, other}, kRequestsPeer, org_, [&](auto) { ++calls; });
        settle();
        ASSERT_TRUE(transport_->answer(
            sentOf(kUnreadCount).back(),
            {{"stateCode", code},
             {"dataItemList", {{{"itemName", 90}, {"itemValue", TqReadCounts{1, 1}.pack()}}}}}));
        settle();
        EXPECT_EQ(calls, 1);
        const auto row = messages_->getMessageById(static_cast<std::int64_t>(own.msgId));
        EXPECT_EQ(row->readedCount, code == 0 ? 1 : 0) << code;
        EXPECT_EQ(messages_->getMessageById(static_cast<std::int64_t>(other.msgId))->readedCount,
                  0);
    }
}

// A link is fetched only if it leads to the organisation's web server. Otherwise the caller gets
// code 1 without a text and the resource bus is never asked.
TEST_F(TqUserMessageRequestsTest, ARichMessagesJsonIsFetchedOnlyFromTheOrganisationsServers) {
    org_->organization()->updateInfo(
        [](TqOrgServerInfo& info) { info.serverAttr.webBaseUrl = "https://web.a.example"; });
    // In turn: a scheme other than http, a foreign host, the right host but with a user name and
    // password before it, and a text without a link.
    for (const char* text : {"看 ftp://files.example/a/b", "看 https://elsewhere.example/a/b",
                             "看 https://user:pw@web.a.example/a/b", "没有链接"}) {
        auto message = stored(kRequestsPeer, 95, 9500);
        // Set on the copy after it was stored, so the row does not know of the type or the link.
        // The bus judges by the message it is given.
        message.contentType = TqModelUserMessage::kContentRichMedia;
        message.message = text;
        std::vector<std::int32_t> codes;
        bus_->getUrlFromMessage(message, org_, [&](std::int32_t code, auto json) {
            codes.push_back(code);
            EXPECT_FALSE(json);
        });
        settle();
        EXPECT_EQ(codes, std::vector<std::int32_t>{1}) << text;
    }
    EXPECT_TRUE(fetches_.empty());

    // The organisation's own server: through the resource bus, the answer
    // kept with the message.
    auto message = stored(kRequestsPeer, 96, 9600);
    message.contentType = TqModelUserMessage::kContentRichMedia;
    message.message = "看 https://web.a.example/a/b";
    std::vector<std::optional<std::string>> answers;
    bus_->getUrlFromMessage(message, org_, [&](std::int32_t code, auto json) {
        EXPECT_EQ(code, 0);
        answers.push_back(json);
    });
    settle();
    // The address fetched is not the one in the text: "json" is put in before the last path
    // segment, so /a/b becomes /a/json/b.
    EXPECT_EQ(fetches_, std::vector<std::string>{"https://web.a.example/a/json/b"});
    const std::string expected = R"({"title":"周报"})";
    EXPECT_EQ(answers, std::vector<std::optional<std::string>>{expected});
    // The same compact JSON text that the caller got is kept in the row's extraCache.
    EXPECT_EQ(messages_->getMessageById(static_cast<std::int64_t>(message.msgId))->extraCache,
              expected);
}

// Covers the fetches that bring no JSON. Each gives one callback with an error code and leaves
// extraCache empty, so a failure is not kept as if it were an answer.
TEST_F(TqUserMessageRequestsTest, EveryFetchOfARichMessagesJsonAnswersOnce) {
    org_->organization()->updateInfo(
        [](TqOrgServerInfo& info) { info.serverAttr.webBaseUrl = "https://web.a.example"; });
    // The peer still reports code 0 with this, so the not-parsed code comes from the bus, which
    // found no JSON in a fetch that had otherwise succeeded.
    urlAnswer_ = nullptr;
    struct Case {
        std::int32_t contentType;
        std::int32_t code;
    };
    // A fetch answered without JSON text fails as not parsed; a message
    // that is no article or mail fails at once.
    for (const Case c : {Case{TqModelUserMessage::kContentRichMedia, tq::kStateNotParsed},
                         Case{TqModelUserMessage::kContentMail, tq::kStateNotParsed},
                         Case{TqModelUserMessage::kContentText, 1}}) {
        auto message = stored(kRequestsPeer, 97, 9700);
        message.contentType = c.contentType;
        message.message = "看 https://web.a.example/a/b";
        std::vector<std::int32_t> codes;
        bus_->getUrlFromMessage(message, org_, [&](std::int32_t code, auto json) {
            codes.push_back(code);
            EXPECT_FALSE(json);
        });
        settle();
        EXPECT_EQ(codes, std::vector<std::int32_t>{c.code}) << c.contentType;
        EXPECT_FALSE(messages_->getMessageById(static_cast<std::int64_t>(message.msgId))
                         ->extraCache.value_or("")
                         .size());
    }
}

// --- URLs ---

TEST(TqUserMessageBusUrlTest, TheContentUrlRunsFromTheLastLinkToWhiteSpace) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
        {"see http://h/a/b", "http://h/a/json/b"},
        {"http://h/x/json/y", "http://h/x/json/y"},
        {"https://h/a/b tail", "https://h/a/json/b"},
        {"http://first/a https://second/b", "http://first/json/a"},
        {"no link", std::nullopt},
    };
    for (const auto& [text, url] : cases) {
        TqModelUserMessage message;
        message.message = text;
        EXPECT_EQ(TqUserMessageBus::contentUrlForCurrentMessage(message), url) << text;
    }
}

}  // namespace
