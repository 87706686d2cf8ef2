/*
 * Checks how a logged-in business layer reacts to what other clients do: it stores pushed
 * messages, posts events, follows reads and revokes, and reconnects when dropped. Observers set up
 * before the login write each event's name into posted_ and the latest unread counts into unread_,
 * and the tests wait on these before they look at the store. The peer acts through its own
 * client's message service and so bypasses the business layer under test. The last test goes the
 * other way and sends through the business layer's bus, with file uploads ahead of the message.
 */
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "Business/TqBuzEvents.h"
#include "Business/UserMessage/TqUserMessageBus.h"
#include "Platform/TqClock.h"
#include "TqDB/Conversation/TqModelConversation.h"
#include "TqDB/TqPlatform.h"
#include "TqDB/UserMessage/TqDBUserMessage.h"
#include "TqProtocol/UserMessage/TqReqUserMessage.h"
#include "TqProtocol/UserMessage/TqUserMessageNotifications.h"
#include "TqProtocol/UserMessage/TqUserMessageResponses.h"
#include "TqProtocol/Util/CoreUtils.h"
#include "TqProtocol/Util/EncryptUtils.h"
#include "TqProtocol/Util/TqNotification.h"
#include "e2e/TqBusinessE2eFixture.h"
#include "e2e/TqE2eDemoUsers.h"

namespace {

// The message bus of 张伟's business layer over a real connection, while 李娜
// and 张伟's other device use the message service of clients of their own.
class BusinessMessageTest : public TqBusinessE2eTest {
protected:
    // The dialogs' history would come with a login's synchronisation.
    bool synchronises() const override { return false; }

    void SetUp() override {
        TqBusinessE2eTest::SetUp();
        // A fatal failure in the base SetUp returns from that function alone, so it has to be
        // looked for here before going on.
        if (HasFatalFailure()) {
            return;
        }
        observers_.push_back(TqNotification::observe<TqUpdateConversationEvent>(
            [this](const TqUpdateConversationEvent& event) {
                // The kind of update is added to the name, as in "NFCUpdateConversation:1", so
                // that tests can tell the kinds apart and compare whole sequences as strings.
                posted_.push_back(std::string(TqUpdateConversationEvent::kName) + ":" +
                                  std::to_string(static_cast<int>(event.update)));
                for (const auto& conversation : event.conversations) {
                    // Later events overwrite earlier ones, so the map holds the last count
                    // announced. Looking up a dialog that was not announced gives 0, which is why
                    // the test sees 2 before it expects 0.
                    unread_[conversation.dialogId.value_or("")] = conversation.unReadCount;
                }
            }));
        observers_.push_back(TqNotification::observe<TqAddMessagesEvent>(
            [this](const TqAddMessagesEvent&) { posted_.push_back(TqAddMessagesEvent::kName); }));
        observers_.push_back(
            TqNotification::observe<TqRemoveMessagesEvent>([this](const TqRemoveMessagesEvent&) {
                posted_.push_back(TqRemoveMessagesEvent::kName);
            }));
    }

    static std::shared_ptr<TqReqUserMessage> messages(TqE2eServiceClient& client) {
        return client.manager().findService<TqReqUserMessage>();
    }
    std::uint64_t send(TqE2eServiceClient& from, const std::string& dialogId,
                       const std::string& text) {
        // Sends straight through the given client's service and returns the id the server gave the
        // message. Tests use that id later to mark messages as read or to revoke them.
        auto message = TqModelUserMessage::createUserMessageDialogId(dialogId, 2);
        message.message = text;
        message.recordDomain = kAlpha;
        TqE2eCompletion<TqRespSendInstantMessage> answer;
        messages(from)->sendMessage(message, -1, kAlpha, answer.callback());
        EXPECT_EQ(answer.get()->stateCode, 0);
        return answer.get()->userMessageId;
    }
    // Counts the stored messages of a dialog, asking for 50 at most. The platform has to exist
    // already, so this works only after a login.
    std::size_t rows(const std::string& dialogId) {
        return platMgr_->platformWithDomain(kAlpha)
            ->dbWithClass<TqDBUserMessage>()
            ->getHistoryMsgs(dialogId, 0, 50)
            .size();
    }
    // Counts from the start of the test or from the last posted_.clear(), and matches the whole
    // string, including the update kind.
    std::size_t count(const std::string& post) const {
        return static_cast<std::size_t>(std::count(posted_.begin(), posted_.end(), post));
    }

    std::vector<TqSubscription> observers_;
    std::vector<std::string> posted_;
    std::map<std::string, std::int32_t> unread_;
};

TEST_F(BusinessMessageTest, AnotherClientsMessagesAreStoredOnceRemovedAndRead) {
    const auto orgs = accounts();
    ASSERT_EQ(logIn(orgs[0], true), 0);
    auto li = client(kLi);

    const auto first = send(*li, "u20001@alpha.tuqora.test", "你好，张伟");
    // The add event is the second of the two events a new message causes, so once it is in, the
    // conversation update is in as well and the exact list can be compared.
    ASSERT_TRUE(waitFor([&] { return count("NFCAddMessages") == 1; }));
    EXPECT_EQ(posted_, (std::vector<std::string>{"NFCUpdateConversation:1", "NFCAddMessages"}));
    // 李娜 wrote to u20001, but in 张伟's store the dialog carries her id, u20002.
    EXPECT_EQ(rows("u20002@alpha.tuqora.test"), 1u);
    EXPECT_EQ(unread_["u20002@alpha.tuqora.test"], 1);

    // The same message pushed again: stored once, announced again.
    // The acknowledgement follows the handler: wait for it to arrive.
    std::optional<std::uint64_t> connection;
    ASSERT_TRUE(waitFor([&] {
        // Goes through the server's record of pushes and keeps the connection of the last
        // acknowledged one, which is the one the repeat is sent to.
        for (const auto& push : pushesOf(TqPtclNotifyInstantMessage::kNotifyType)) {
            if (push["acknowledged"].get<bool>()) {
                connection = push["connection"].get<std::uint64_t>();
            }
        }
        return connection.has_value();
    }));
    ASSERT_TRUE(connection);
    // The repeat is built from the stored row, so it carries the same ids as the first push and
    // has to be recognised as the same message.
    const auto stored =
        platMgr_->platformWithDomain(kAlpha)->dbWithClass<TqDBUserMessage>()->getHistoryMsgs(
            "u20002@alpha.tuqora.test", 0, 1);
    ASSERT_EQ(stored.size(), 1u);
    const nlohmann::ordered_json again = {
        {"command", TqPtclNotifyInstantMessage::kNotifyType},
        {"body", {{"userMessage", stored[0].packJsonData()}, {"mute", 0}}},
        {"connection", *connection}};
    // Status 200 says just that the server took the order. The second add event is what shows that
    // the client handled the push.
    ASSERT_EQ(server_.control("POST", "/push", again).status, 200);
    ASSERT_TRUE(waitFor([&] { return count("NFCAddMessages") == 2; }));
    EXPECT_EQ(rows("u20002@alpha.tuqora.test"), 1u);

    // Read up to a second message on 张伟's other device.
    const auto second = send(*li, "u20001@alpha.tuqora.test", "在吗？");
    ASSERT_TRUE(waitFor([&] { return count("NFCAddMessages") == 3; }));
    // The first message counts 1, its repeat adds nothing and the second message adds 1, which
    // makes 2. Had the repeat been counted, this would be 3.
    EXPECT_EQ(unread_["u20002@alpha.tuqora.test"], 2);
    auto otherDevice = client(kMobile);
    TqE2eCompletion<TqRespDataBase> read;
    messages(*otherDevice)
        ->markDialogBeenRead("u20002@alpha.tuqora.test", second, kAlpha, read.callback());
    ASSERT_EQ(read.get()->stateCode, 0);
    // The updates so far were of kind 1, so the first one of kind 0 has to come from the read on
    // the other device.
    ASSERT_TRUE(waitFor([&] { return count("NFCUpdateConversation:0") == 1; }));
    EXPECT_EQ(unread_["u20002@alpha.tuqora.test"], 0);
    EXPECT_TRUE(notifier_->shown().empty());

    // 李娜 revokes the first: removed, then the unread counts.
    posted_.clear();
    TqE2eCompletion<TqRespDataBase> revoke;
    messages(*li)->revokeMessageWithServerId(first, kAlpha, kAlpha, revoke.callback());
    ASSERT_EQ(revoke.get()->stateCode, 0);
    ASSERT_TRUE(waitFor([&] { return count("NFCUpdateConversation:0") == 1; }));
    // The order is the reverse of an arrival: here the conversation update comes last, which is
    // why the wait above is for that one.
    EXPECT_EQ(posted_, (std::vector<std::string>{"NFCRemoveMessages", "NFCUpdateConversation:0"}));
    // Two messages were stored and the first is gone, so one is left.
    EXPECT_EQ(rows("u20002@alpha.tuqora.test"), 1u);
}

TEST_F(BusinessMessageTest, AnIdleClientIsBackAtOnceAfterTheServerDroppedItAndHearsItsPeer) {
    const auto orgs = accounts();
    ASSERT_EQ(logIn(orgs[0], true), 0);
    auto li = client(kLi);
    // 张伟's session connection (李娜's client has one of its own).
    const auto sessionOf20001 = [&] {
        std::vector<nlohmann::ordered_json> found;
        for (const auto& c : connectionsOn(std::string(kAlpha) + ".tls")) {
            // Short sessions of the same user are left out, since the test drops and then looks
            // for the lasting connection.
            if (c.value("userId", std::int64_t{0}) == 20001 && !c.value("shortSession", false)) {
                found.push_back(c);
            }
        }
        return found;
    };
    const auto before = sessionOf20001();
    // With exactly one session there is no doubt which one to close, and the element read next is
    // sure to exist.
    ASSERT_EQ(before.size(), 1u) << connections().dump();
    const auto dropped = before[0]["id"];

    // The server drops the idle client's connection.
    ASSERT_EQ(server_.control("POST", "/connections/" + dropped.dump() + "/close").status, 200);
    // Back with nothing asked of it and no time passing on the client's
    // clock (no timer stands between the drop and the new connection): a
    // new connection, logged in again.
    const auto clockBefore = TqClock::shared().now();
    const auto back = [&] {
        const auto now = sessionOf20001();
        // All three parts are needed. The old connection must no longer be listed, the one found
        // must have another id or the check could pass before the drop, and the organisation must
        // be online, which a bare connection does not show.
        return now.size() == 1 && now[0]["id"] != dropped && orgs[0]->isOnline();
    };
    ASSERT_TRUE(waitFor(back)) << connections().dump();
    EXPECT_EQ(TqClock::shared().now(), clockBefore);

    // A message of the peer right after reaches the client by itself (the
    // login again may bring the dialog's newest stored messages beside it).
    send(*li, "u20001@alpha.tuqora.test", "刚才断线了吗？");
    // Looks for the text and not for a number of rows, because the new login may store other
    // messages of the dialog too.
    const auto stored = [&] {
        for (const auto& message :
             platMgr_->platformWithDomain(kAlpha)->dbWithClass<TqDBUserMessage>()->getHistoryMsgs(
                 "u20002@alpha.tuqora.test", 0, 50)) {
            if (message.message == "刚才断线了吗？") {
                return true;
            }
        }
        return false;
    };
    // At least one add event, not exactly one, for the same reason: the new login may announce
    // messages as well.
    ASSERT_TRUE(waitFor([&] { return stored() && count("NFCAddMessages") >= 1; }))
        << "stored: " << stored() << ", announced: " << count("NFCAddMessages");
}

// Files in the home, each a little different; their paths.
std::vector<std::string> attachmentFiles(const std::string& tag, int count) {
    std::vector<std::string> paths;
    const std::filesystem::path home = std::getenv("HOME");
    for (int i = 0; i < count; ++i) {
        // The tag keeps the files of the two rounds apart: "ok" gives ok0.txt to ok2.txt, "bad"
        // gives bad0.txt to bad2.txt.
        const auto path = home / (tag + std::to_string(i) + ".txt");
        // The files carry 1000, 2000 and 3000 filler characters, so their checksums differ and a
        // mix-up would show. The temporary stream closes at the end of the statement, so the
        // content is on disk before the path is used.
        std::ofstream(path) << "附件 " << tag << " " << i << std::string(1000 * (i + 1), 'x');
        paths.push_back(path.string());
    }
    return paths;
}

// Builds a file message to 李娜 with a new UUID for each path. The paths are not opened here, so a
// missing file comes to light when the message is sent.
TqModelUserMessage withAttachments(const std::vector<std::string>& paths) {
    auto message = TqModelUserMessage::createUserMessageDialogId("u20002@alpha.tuqora.test", 2);
    message.contentType = TqModelUserMessage::kContentFile;
    std::vector<TqModelAttachmentFile> files;
    for (const auto& path : paths) {
        files.emplace_back(path, CoreUtils::getUUID(), "text/plain");
    }
    message.setAttachmentFileList(files);
    return message;
}

TEST_F(BusinessMessageTest, AttachmentsAreUploadedFirstAndAFailedOneSendsNothingUntilTheResend) {
    const auto orgs = accounts();
    ASSERT_EQ(logIn(orgs[0], true), 0);
    auto li = client(kLi);
    TqReceived got;
    got.listen<TqPtclNotifyInstantMessage>(*li);
    auto& bus = manager_->userMsgBuz();
    // Asks the server what it holds under a resource id, so the upload is checked at its
    // destination and not by the client's word.
    const auto resource = [&](const std::string& id) {
        return server_.control("GET", "/resources/" + id + "?domain=" + kAlpha).body;
    };

    // Three files: each uploaded through the resource bus's workers, then
    // the message, which 李娜 receives with the three resources.
    const auto paths = attachmentFiles("ok", 3);
    auto message = withAttachments(paths);
    TqE2eCompletion<TqRespSendInstantMessage> sent;
    bus.sendMessage(message, std::nullopt, orgs[0], sent.callback());
    ASSERT_EQ(sent.get()->stateCode, 0) << sent.get()->stateDesc.value_or("");
    ASSERT_TRUE(waitFor([&] { return li->notificationsDone() == 1; }));
    auto arrived = got.of<TqPtclNotifyInstantMessage>();
    ASSERT_EQ(arrived.size(), 1u);
    const auto files = arrived[0]->userMessage->attachmentFileList();
    ASSERT_TRUE(files);
    ASSERT_EQ(files->size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        const auto id = (*files)[i].resourceId.value_or("");
        // Compares by position, so the attachments have to arrive in the order they were given as
        // well as with the right content.
        EXPECT_EQ(resource(id)["md5"], EncryptUtils::fileMD5(paths[i], 1 << 20).value_or("")) << id;
    }
    // Three uploads and one message still give the caller a single answer.
    EXPECT_EQ(sent.calls(), 1);

    // One of three files missing: the message fails once, and is not sent.
    auto failingPaths = attachmentFiles("bad", 3);
    // The middle file is the missing one, so there is a good file on either side of the failure.
    std::filesystem::remove(failingPaths[1]);
    auto failing = withAttachments(failingPaths);
    TqE2eCompletion<TqRespSendInstantMessage> failed;
    bus.sendMessage(failing, std::nullopt, orgs[0], failed.callback());
    EXPECT_NE(failed.get()->stateCode, 0);
    // Finds the row by its client id, since a message that was not sent has no server answer to go
    // by. 99 stands for no row and matches neither the failed state (-2) nor the sent one (0).
    const auto stored = [&] {
        for (const auto& row :
             platMgr_->platformWithDomain(kAlpha)->dbWithClass<TqDBUserMessage>()->getHistoryMsgs(
                 "u20002@alpha.tuqora.test", 0, 50)) {
            if (row.clientRecordId == failing.clientRecordId) {
                return row.sendingState;
            }
        }
        return 99;
    };
    EXPECT_EQ(stored(), -2);

    // The file is back: the resend keeps its id and arrives; the failed
    // attempt never did.
    std::ofstream(failingPaths[1]) << "附件 again";
    // Marks the caller's own copy as failed, like the stored row, before the same message is
    // handed to the bus again with its client id unchanged.
    failing.sendingState = -2;
    TqE2eCompletion<TqRespSendInstantMessage> resent;
    bus.sendMessage(failing, std::nullopt, orgs[0], resent.callback());
    ASSERT_EQ(resent.get()->stateCode, 0) << resent.get()->stateDesc.value_or("");
    // One notification for the first message and one for the resend.
    ASSERT_TRUE(waitFor([&] { return li->notificationsDone() == 2; }));
    arrived = got.of<TqPtclNotifyInstantMessage>();
    ASSERT_EQ(arrived.size(), 2u);
    EXPECT_EQ(arrived[1]->userMessage->clientRecordId, failing.clientRecordId);
    EXPECT_EQ(stored(), 0);
    // The resend reports to its own completion, and the one from the failed attempt is not called
    // a second time.
    EXPECT_EQ(failed.calls(), 1);
}

}  // namespace
