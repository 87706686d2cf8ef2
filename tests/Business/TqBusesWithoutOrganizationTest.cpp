// Every public operation of every bus that works for an organisation, called
// with none (a window still holding on after a logout) and with one that is
// logged out (no route, no store): nothing crashes, a completion runs
// exactly once, on the main queue, and what could not go out answers -13.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Business/Conversation/TqConversationBus.h"
#include "Business/Document/TqDocumentBus.h"
#include "Business/Document/TqFavoriteBus.h"
#include "Business/Group/TqActivityBus.h"
#include "Business/Group/TqGroupBus.h"
#include "Business/Organization/TqContactBus.h"
#include "Business/Organization/TqOrgBus.h"
#include "Business/Resource/TqResourceBus.h"
#include "Business/TqAccountBus.h"
#include "Business/TqBusinessFixture.h"
#include "Business/UserMessage/TqUserMessageBus.h"
#include "TqDB/Conversation/TqModelConversation.h"
#include "TqProtocol/Account/TqAccountResponses.h"
#include "TqProtocol/Activity/TqActivityResponses.h"
#include "TqProtocol/Contact/TqContactResponses.h"
#include "TqProtocol/Document/TqDocumentResponses.h"
#include "TqProtocol/Favorite/TqFavoriteResponses.h"
#include "TqProtocol/Group/TqGroupResponses.h"
#include "TqProtocol/Group/TqReqGroup.h"
#include "TqProtocol/Org/TqOrgResponses.h"
#include "TqProtocol/TqServicesRegistration.h"
#include "TqProtocol/UserMessage/TqUserMessageResponses.h"

namespace {

using Org = std::shared_ptr<LocalOrganization>;
// State code for a request that had no connection to go out on. drive() expects it for each code
// heard without an organisation.
constexpr std::int32_t kNotSent = -13;

// What one operation's completion heard.
struct HeardWithoutOrganization {
    // Counted and not just flagged, so that a completion run twice is as visible as one that did
    // not run.
    int calls = 0;
    // Stays true after one call off the main thread. With no call it is false, which suits
    // operations without a completion.
    bool offMain = false;
    // The state codes of the answers that carry one.
    std::vector<std::int32_t> codes;

    // The one place that counts. The overload with a code goes through it too, so codes can be
    // shorter than calls but not longer.
    void note() {
        ++calls;
        offMain = offMain || !TqTestMainLoop::shared().isCurrent();
    }
    void note(std::int32_t code) {
        note();
        codes.push_back(code);
    }
    // Completion for operations that answer with a response object. A null response is noted as
    // 999, a code no table expects, so it fails the check instead of crashing. It captures this,
    // so the recorder must outlive the operation's queued work.
    template <class Response>
    TqRespCallback<Response> answer() {
        return [this](std::shared_ptr<Response> response) {
            note(response ? response->stateCode : 999);
        };
    }
    // Completion for operations that hand over plain values. Args has to be spelled out at the
    // call to fit the bus's signature, and value<>() fits one without arguments. The values are
    // dropped, so these rows check the count and the thread but no code.
    template <class... Args>
    std::function<void(Args...)> value() {
        return [this](Args...) { note(); };
    }
};

// One row of a table. The defaults describe the common case, so most rows stop after call. A row
// that needs another loggedOutCode must give whenLoggedOut first, as in "true, 1", because the
// values are matched by position.
struct Operation {
    const char* name;
    // How many times the completion runs: 0 for an operation without one.
    int completions;
    // Gets the manager, the organisation (null in the first pass) and a recorder that lives for
    // this one call. The completion has to be built from that recorder, or drive() does not see it
    // run.
    std::function<void(TqBuzManager&, const Org&, HeardWithoutOrganization&)> call;
    // Logging in again is what a logged-out organisation is for: those
    // operations are driven without an organisation only.
    bool whenLoggedOut = true;
    // With a logged-out organisation some answer before any request is
    // made, with a failure of their own: the link refused (1), the
    // library's address not known (-1002), nothing newer to mark read (0).
    std::int32_t loggedOutCode = kNotSent;
};

// Fills in what the message operations may ask for: a group dialog, a server id, a client record
// id and a link as the text. A failure should then come from the organisation and not from an
// incomplete message.
TqModelUserMessage richMessage() {
    TqModelUserMessage message;
    message.dialogId = "Qun-5@gone.example";
    message.messageType = 2;
    message.serverId = 70;
    message.clientRecordId = "crid-70";
    message.contentType = TqModelUserMessage::kContentRichMedia;
    message.message = "https://web.gone.example/a/b";
    return message;
}

// The first three rows end in false and are skipped in the logged-out pass, as they would start a
// connection. The others must cope with both passes.
std::vector<Operation> accountOperations() {
    return {
        {"login", 1,
         [](TqBuzManager& m, const Org& org, HeardWithoutOrganization& h) {
             // The number and password reach no server: this row runs without an organisation, and
             // drive() checks that nothing was sent.
             m.accountBuz().login("13800000001", "pw", std::nullopt, std::nullopt, false, false,
                                  org, h.answer<TqRespLoginMobilePassword>());
         },
         false},
        {"loginWithQRCode", 1,
         [](TqBuzManager& m, const Org& org, HeardWithoutOrganization& h) {
             m.accountBuz().loginWithQRCode("qr", "13800000001", org,
                                            h.answer<TqRespLoginWithQRCode>());
         },
         false},
        {"reconnectWithOrg", 1,
         [](TqBuzManager& m, const Org& org, HeardWithoutOrganization& h) {
             m.accountBuz().reconnectWithOrg(org, h.answer<TqRespDataBase>());
         },
         false},
        {"cancelLogin", 0,
         [](TqBuzManager& m, const Org& org, HeardWithoutOrganization&) {
             // Rows with 0 completions leave the recorder unnamed, as there is nothing to note.
             // They check that the call returns and sends nothing.
             m.accountBuz().cancelLogin(org);
         }},
        {"logoutWithOrg", 1,
         [](TqBuzManager& m, const Org& org, HeardWithoutOrganization& h) {
             // Runs in both passes and expects -13 in each, so logging out twice is reported as
             // not sent and not as a success.
             m.accountBuz().logoutWithOrg(org, h.answer<TqRespDataBase>());
         }},
        {"closeConnectSocketWithOrg", 0,
         [](TqBuzManager& m, const Org& org, HeardWithoutOrganization&) {
             m.accountBuz().closeConnectSocketWithOrg(org);
         }},
        {"modifyDeviceTokenStatusWithOrg", 0,
         [](TqBuzManager& m, const Org& org, HeardWithoutOrganization&) {
             m.accountBuz().modifyDeviceTokenStatusWithOrg(org);
         }},
        {"setUpdatePackageSyncTime", 0,
         [](TqBuzManager& m, const Org& org, HeardWithoutOrganization&) {
             // A successful answer, state 0, for which no store is open: the call has to return
             // without writing its time anywhere.
             auto answer = TqRespDataBase::createResp<TqRespQueryUpdatePackage>(0, std::nullopt);
             m.accountBuz().setUpdatePackageSyncTime(*answer, org);
         }},
        {"queryOnlineStatusByUserUniId", 1,
         [](TqBuzManager& m, const Org& org, HeardWithoutOrganization& h) {
             m.accountBuz().queryOnlineStatusByUserUniId(
                 org, "u2", h.answer<TqRespQueryOnlineStatusByUserUniId>());
         }},
    };
}

// Two queries and two calls without a completion. The list arrives as a plain value and is merely
// counted, while the dialog query answers with a response whose code is compared.
std::vector<Operation> conversationOperations() {
    return {
        {"getConversationList", 1,
         [](TqBuzManager& m, const Org& org, HeardWithoutOrganization& h) {
             m.conversationBuz().getConversationList(org,
                                                     h.value<std::vector<TqModelConversation>>());
         }},
        {"queryUserDialog", 1,
         [](TqBuzManager& m, const Org& org, HeardWithoutOrganization& h) {
             m.conversationBuz().queryUserDialog({"u2"}, org, h.answer<TqRespQueryUserDialog>());
         }},
        {"removeConversationWithDialogId", 0,
         [](TqBuzManager& m, const Org& org, HeardWithoutOrganization&) {
             m.conversationBuz().removeConversationWithDialogId("u2", org);
         }},
        {"conversation busLoginSuccessOrg", 0,
         [](TqBuzManager& m, const Org& org, HeardWithoutOrganization&) {
             // Called directly, although no login has succeeded, so whatever it does for an
             // organisation has to tolerate a missing route and store.
             m.conversationBuz().busLoginSuccessOrg(org);
         }},
    };
}

// Rows that need a structure capture node by value, since they run after this function has
// returned and its local is gone.
std::vector<Operation> orgOperations() {
    TqModelOrgStruct node;
    node.structId = 12;
    return {
        {"queryOrgEntityWithOrg", 1,
         [](TqBuzManager& m, const Org& org, HeardWithoutOrganization& h) {
             // An optional can say that nothing was found but carries no code, so this row shows
             // only that the answer came once.
             m.orgBuz().queryOrgEntityWithOrg(org, h.value<std::optional<TqModelOrganization>>());
         }},
        {"getOrganizationStructById", 1,
         [](TqBuzManager& m, const Org& org, HeardWithoutOrganization& h) {
             m.orgBuz().getOrganizationStructById(12, org,
                                                  h.value<std::optional<TqModelOrgStruct>>());
         }},
        {"getRootOrgStructWithOrg", 1,
         [](TqBuzManager& m, const Org& org, HeardWithoutOrganization& h) {
             m.orgBuz().getRootOrgStructWithOrg(org, h.value<std::optional<TqModelOrgStruct>>());
         }},
        {"childrenOrgStructWithParent", 1,
         [node](TqBuzManager& m, const Org& org, HeardWithoutOrganization& h) {
             // There is no response object; the code is the third argument. Capturing h by
             // reference holds because drive() settles before the recorder goes away.
             m.orgBuz().childrenOrgStructWithParent(
                 node, org,
                 [&h](auto, auto, std::int32_t code, std::optional<std::string>) { h.note(code); });
         }},
        {"countOrgMembersByStruct", 1,
         [node](TqBuzManager& m, const Org& org, HeardWithoutOrganization& h) {
             (void)m.orgBuz().countOrgMembersByStruct(
                 node, org, [&h](std::int32_t, std::int32_t code, std::optional<std::string>) {
                     // The count comes first and the code second. Both are integers, so swapping
                     // them would still compile.
                     h.note(code);
                 });
         }},
        // The cached counts, at once; nothing goes out.
        {"countVisableOrgMembersByStruct", 1,
         [node](TqBuzManager& m, const Org& org, HeardWithoutOrganization& h) {
             m.orgBuz().countVisableOrgMembersByStruct(node, org,
                                                       h.value<std::int32_t, std::int32_t>());
         }},
        // Answered only with a stored placement: no store, no answer.
        {"getOrgStructByUserUniId", 0,
         [](TqBuzManager& m, const Org& org, HeardWithoutOrganization& h) {
             // A completion is passed although 0 calls are expected: should it run after all,
             // calls becomes 1 and the row fails.
             m.orgBuz().getOrgStructByUserUniId("u2", org,
                                                h.value<std::optional<TqModelOrgStruct>>());
         }},
        {"orgStructChainWithOrgStruct", 1,
         [node](TqBuzManager& m, const Org& org, HeardWithoutOrganization& h) {
             m.orgBuz().orgStructChainWithOrgStruct(
                 node, org, h.value<std::optional<std::vector<TqModelOrgStruct>>>());
         }},
        {"queryModifiedStruct", 1,
         [](TqBuzManager& m, const Org& org, HeardWithoutOrganization& h) {
             m.orgBuz().queryModifiedStruct(org, h.answer<TqRespQueryModifiedStruct>());
         }},
        {"getOrgCard", 1,
         [](TqBuzManager& m, const Org& org, HeardWithoutOrganization& h) {
             m.orgBuz().getOrgCard("u2", org, h.value<std::optional<TqModelOrgCard>>());
         }},
        {"getBizcardDetail", 1,
         [](TqBuzManager& m, const Org& org, HeardWithoutOrganization& h) {
             m.orgBuz().getBizcardDetail("u2", org, true,
                                         h.value<std::optional<TqModelBizcardDetail>>());
         }},
        {"modifyCard", 1,
         [](TqBuzManager& m, const Org& org, HeardWithoutOrganization& h) {
             // Changes such as this one and the remark below must report -13, since a silent drop
             // would look like a saved change to the user.
             m.orgBuz().modifyCard("u2", org, "sign", "photo", h.answer<TqRespModifyCard>());
         }},
        {"createModifyRemark", 1,
         [](TqBuzManager& m, const Org& org, HeardWithoutOrganization& h) {
             m.orgBuz().createModifyRemark("u2", org, "name", "descr",
                                           h.answer<TqRespCreateModifyRemark>());
         }},
        {"queryMemberOrgAuthorityWithQunDialogId", 1,
         [](TqBuzManager& m, const Org& org, HeardWithoutOrganization& h) {
             m.orgBuz().queryMemberOrgAuthorityWithQunDialogId(
                 "Qun-5@gone.example", org, h.answer<TqRespQueryMemberOrgAuthority>());
         }},
        {"queryMyPayAccountWithOrg", 1,
         [](TqBuzManager& m, const Org& org, HeardWithoutOrganization& h) {
             m.orgBuz().queryMyPayAccountWithOrg(org, h.value<std::optional<TqModelPayAccount>>());
         }},
    };
}

// Mixes requests answered with a response, reads answered with pages or values, and calls without
// a completion. richMessage() is built anew for each call, so no row sees what another did to its
// message.
std::vector<Operation> messageOperations() {
    return {
        {"sendMessage", 1,
         [](TqBuzManager& m, const Org& org, HeardWithoutOrganization& h) {
             auto message = TqModelUserMessage::createUserMessageDialogId("u2", 2);
             m.userMsgBuz().sendMessage(message, std::nullopt, org,
                                        h.answer<TqRespSendInstantMessage>());
         }},
        {"getHistoryMsgs", 1,
         [](TqBuzManager& m, const Org& org, HeardWithoutOrganization& h) {
             // The page is read without a null check, so getHistoryMsgs() has to hand over a page
             // object even when it fails.
             m.userMsgBuz().getHistoryMsgs("u2", 0, 0, 20, org,
                                           [&h](auto page, bool) { h.note(page->stateCode); });
         }},
        {"queryHistoryMsgs", 1,
         [](TqBuzManager& m, const Org& org, HeardWithoutOrganization& h) {
             m.userMsgBuz().queryHistoryMsgs("u2", 0, 20, org, h.answer<TqRespQueryHistoryMsgs>());
         }},
        {"getNewMsgs", 1,
         [](TqBuzManager& m, const Org& org, HeardWithoutOrganization& h) {
             // Only the call is counted here. The page's code is not read, so the row says nothing
             // about its value.
             m.userMsgBuz().getNewMsgs("u2", 0, 0, 20, org, [&h](auto, bool) { h.note(); });
         }},
        {"resetDraftMessage", 1,
         [](TqBuzManager& m, const Org& org, HeardWithoutOrganization& h) {
             m.userMsgBuz().resetDraftMessage(TqModelUserMessage(), "u2", org, h.value<>());
         }},
        {"removeMessage", 0,
         [](TqBuzManager& m, const Org& org, HeardWithoutOrganization&) {
             m.userMsgBuz().removeMessage(richMessage(), org);
         }},
        {"lastMessageByDialogId", 1,
         [](TqBuzManager& m, const Org& org, HeardWithoutOrganization& h) {
             m.userMsgBuz().lastMessageByDialogId("u2", org,
                                                  h.value<std::optional<TqModelUserMessage>>());
         }},
        {"addTopDialog", 1,
         [](TqBuzManager& m, const Org& org, HeardWithoutOrganization& h) {
             m.userMsgBuz().addTopDialog("u2", org, h.answer<TqRespAddTopDialog>());
         }},
        {"deleteTopDialog", 1,
         [](TqBuzManager& m, const Org& org, HeardWithoutOrganization& h) {
             m.userMsgBuz().deleteTopDialog("u2", org, h.answer<TqRespDeleteTopDialog>());
         }},
        {"markDialogBeenRead", 0,
         [](TqBuzManager& m, const Org& org, HeardWithoutOrganization&) {
             // Both values of the flag are driven in one row. Neither call has a completion, so 0
             // holds for the pair.
             m.userMsgBuz().markDialogBeenRead("u2", org, false);
             m.userMsgBuz().markDialogBeenRead("u2", org, true);
         }},
        {"revokeMessage", 1,
         [](TqBuzManager& m, const Org& org, HeardWithoutOrganization& h) {
             // The completion takes the base response type, which answer() handles like a specific
             // one because it reads just stateCode.
             m.userMsgBuz().revokeMessage(richMessage(), org, h.answer<TqRespDataBase>());
         }},
        {"modifyMessageBeenReadList", 1,
         [](TqBuzManager& m, const Org& org, HeardWithoutOrganization& h) {
             m.userMsgBuz().modifyMessageBeenReadList({richMessage()}, "Qun-5@gone.example", org,
                                                      h.answer<TqRespDataBase>());
         }},
        {"queryMessageUnreadCount", 1,
         [](TqBuzManager& m, const Org& org, HeardWithoutOrganization& h) {
             m.userMsgBuz().queryMessageUnreadCount({richMessage()}, "Qun-5@gone.example", org,
                                                    h.answer<TqRespQueryMessageUnreadCount>());
         }},
        {"queryMessageReadStatusDetail", 1,
         [](TqBuzManager& m, const Org& org, HeardWithoutOrganization& h) {
             // The code is the third argument here, after two values the row ignores.
             m.userMsgBuz().queryMessageReadStatusDetail(
                 richMessage(), org,
                 [&h](auto, auto, std::int32_t code, std::string) { h.note(code); });
         }},
        {"getNewMedia", 1,
         [](TqBuzManager& m, const Org& org, HeardWithoutOrganization& h) {
             m.userMsgBuz().getNewMedia("u2", "image", 0, 20, org, [&h](auto, bool) { h.note(); });
         }},
        {"getHistoryMedia", 1,
         [](TqBuzManager& m, const Org& org, HeardWithoutOrganization& h) {
             m.userMsgBuz().getHistoryMedia("u2", "image", 0, 20, org,
                                            [&h](auto, bool) { h.note(); });
         }},
        {"QueryCombinedMessage", 1,
         [](TqBuzManager& m, const Org& org, HeardWithoutOrganization& h) {
             m.userMsgBuz().QueryCombinedMessage(7, 1, 20, org,
                                                 h.answer<TqRespQueryCombinedMessage>());
         }},
        {"getUrlFromMessage", 1,
         [](TqBuzManager& m, const Org& org, HeardWithoutOrganization& h) {
             // The link in richMessage() is what gets judged. The first pass expects -13 and the
             // second 1; true repeats the default just to reach the last position.
             m.userMsgBuz().getUrlFromMessage(
                 richMessage(), org,
                 [&h](std::int32_t code, std::optional<std::string>) { h.note(code); });
         },
         true, 1},
        {"deleteQunMessages", 1,
         [](TqBuzManager& m, const Org& org, HeardWithoutOrganization& h) {
             m.userMsgBuz().deleteQunMessages({richMessage()}, org, h.answer<TqRespDataBase>());
         }},
        {"message busLoginSuccessOrg", 0,
         [](TqBuzManager& m, const Org& org, HeardWithoutOrganization&) {
             m.userMsgBuz().busLoginSuccessOrg(org);
         }},
    };
}

std::vector<Operation> resourceOperations() {
    // The path points to no file, yet the upload row expects -13 in both passes: the organisation
    // has to be found unusable before a missing file can be reported.
    TqModelResourceInfo upload;
    upload.resourceId = "r1";
    upload.localPath = "/nonexistent/r1.png";
    return {
        {"getImageByResId", 1,
         [](TqBuzManager& m, const Org& org, HeardWithoutOrganization& h) {
             m.resourceBuz().getImageByResId("r1", true, org,
                                             h.value<std::optional<TqResourceImage>>());
         }},
        {"downloadResource", 1,
         [](TqBuzManager& m, const Org& org, HeardWithoutOrganization& h) {
             // The code comes first in this bus's transfer completions; auto lets the row ignore
             // the types of the other two arguments.
             m.resourceBuz().downloadResource(
                 "r1", 2, std::nullopt, org, [&h](std::int32_t code, auto, auto) { h.note(code); });
         }},
        {"uploadResourceInfo", 1,
         [upload](TqBuzManager& m, const Org& org, HeardWithoutOrganization& h) {
             m.resourceBuz().uploadResourceInfo(
                 upload, org, [&h](std::int32_t code, auto, auto) { h.note(code); });
         }},
        {"getResourceInfo", 1,
         [](TqBuzManager& m, const Org& org, HeardWithoutOrganization& h) {
             m.resourceBuz().getResourceInfo("r1", org,
                                             h.value<std::optional<TqModelResourceInfo>, bool>());
         }},
        {"queryResourceInfo", 1,
         [](TqBuzManager& m, const Org& org, HeardWithoutOrganization& h) {
             m.resourceBuz().queryResourceInfo("r1", std::nullopt, org,
                                               h.value<std::optional<TqModelResourceInfo>, bool>());
         }},
        {"syncCheckResourceExist", 0,
         [](TqBuzManager& m, const Org& org, HeardWithoutOrganization&) {
             // A synchronous question has no completion for drive() to count, so the row checks
             // the result itself. The trace set by drive() still names the row if it fails.
             EXPECT_FALSE(m.resourceBuz().syncCheckResourceExist("r1", org));
         }},
        {"getResDisplaySizeById", 1,
         [](TqBuzManager& m, const Org& org, HeardWithoutOrganization& h) {
             m.resourceBuz().getResDisplaySizeById("r1", org,
                                                   h.value<std::optional<std::string>>());
         }},
        {"getResThumbnailDisplaySizeById", 1,
         [](TqBuzManager& m, const Org& org, HeardWithoutOrganization& h) {
             m.resourceBuz().getResThumbnailDisplaySizeById("r1", org,
                                                            h.value<std::optional<std::string>>());
         }},
        {"syncResDisplaySizeById", 0,
         [](TqBuzManager& m, const Org& org, HeardWithoutOrganization&) {
             // EXPECT and not ASSERT, so the thumbnail read still runs when the first one fails.
             EXPECT_FALSE(m.resourceBuz().syncResDisplaySizeById("r1", org));
             EXPECT_FALSE(m.resourceBuz().syncResThumbnailDisplaySizeById("r1", org));
         }},
        {"updateResDisplaySize", 1,
         [](TqBuzManager& m, const Org& org, HeardWithoutOrganization& h) {
             // The size has no store to go to, yet the completion must run, or a caller waiting
             // for it would not go on.
             m.resourceBuz().updateResDisplaySize("10x10", "r1", org, h.value<>());
         }},
        {"transfer control", 0,
         [](TqBuzManager& m, const Org& org, HeardWithoutOrganization&) {
             // Earlier rows tried to upload and download r1 with the same organisation and failed,
             // so both questions must say no: a failed start may leave no running transfer behind.
             // Pausing and cancelling then have to accept a resource that is not being
             // transferred.
             EXPECT_FALSE(m.resourceBuz().isResUploading("r1", org));
             EXPECT_FALSE(m.resourceBuz().isResDownloading("r1", org));
             m.resourceBuz().pauseUpload("r1", org);
             m.resourceBuz().pauseDownload("r1", org);
             m.resourceBuz().cancelUpload("r1", org);
             m.resourceBuz().cancelDownload("r1", org);
         }},
        {"responseFromUrl", 1,
         [](TqBuzManager& m, const Org& org, HeardWithoutOrganization& h) {
             // A full address is given, yet without a usable organisation the answer is -13 in
             // both passes and not a download.
             m.resourceBuz().responseFromUrl("https://web.gone.example/x", org,
                                             [&h](std::int32_t code, auto, auto) { h.note(code); });
         }},
        {"getImageFromUrl", 1,
         [](TqBuzManager& m, const Org& org, HeardWithoutOrganization& h) {
             // Both arguments are optionals and neither is a code, so the row checks the count and
             // the thread alone.
             m.resourceBuz().getImageFromUrl(
                 "https://web.gone.example/p.png", true, org,
                 h.value<std::optional<std::string>, std::optional<TqResourceImage>>());
         }},
        {"getFileFromUrl", 1,
         [](TqBuzManager& m, const Org& org, HeardWithoutOrganization& h) {
             m.resourceBuz().getFileFromUrl("https://web.gone.example/f.pdf", "/tmp", org,
                                            [&h](std::int32_t code, auto, auto) { h.note(code); });
         }},
    };
}

// Covers the group bus and, in its last row, a query of the activity bus that is addressed by a
// group's dialog id.
std::vector<Operation> groupOperations() {
    // constexpr lets the lambdas use the value without capturing it. A plain local pointer would
    // need a capture, as the rows run after this function has returned.
    constexpr const char* kGroup = "Qun-5@gone.example";
    // dialogId and groupId are kept in agreement: 5 is the number in Qun-5.
    TqModelGroup group;
    group.dialogId = kGroup;
    group.groupId = 5;
    return {
        {"modifyGroupMute", 1,
         [](TqBuzManager& m, const Org& org, HeardWithoutOrganization& h) {
             m.groupBuz().modifyGroupMute(1, kGroup, org, h.answer<TqRespDataBase>());
         }},
        {"dismissGroup", 1,
         [](TqBuzManager& m, const Org& org, HeardWithoutOrganization& h) {
             // Nothing was sent, so the server still has the group as it was; this row and the
             // next must report -13 and not success.
             m.groupBuz().dismissGroup(kGroup, org, h.answer<TqRespDataBase>());
         }},
        {"exitGroup", 1,
         [](TqBuzManager& m, const Org& org, HeardWithoutOrganization& h) {
             m.groupBuz().exitGroup(kGroup, org, h.answer<TqRespDataBase>());
         }},
        {"createGroupByParam", 1,
         [](TqBuzManager& m, const Org& org, HeardWithoutOrganization& h) {
             // The parameters are left at their defaults. The expected answer is still -13, so the
             // organisation is judged ahead of them.
             m.groupBuz().createGroupByParam(TqParamGroupCreateQun(), org,
                                             h.answer<TqRespGroupCreateQun>());
         }},
        {"addGroupMembers", 1,
         [](TqBuzManager& m, const Org& org, HeardWithoutOrganization& h) {
             m.groupBuz().addGroupMembers({"u2"}, std::nullopt, kGroup, std::nullopt, org,
                                          h.answer<TqRespGroupAddMember>());
         }},
        {"removeGroupMembers", 1,
         [](TqBuzManager& m, const Org& org, HeardWithoutOrganization& h) {
             m.groupBuz().removeGroupMembers({"u2"}, kGroup, org,
                                             h.answer<TqRespGroupRemoveMember>());
         }},
        {"modifyGroupInfo", 1,
         [group](TqBuzManager& m, const Org& org, HeardWithoutOrganization& h) {
             m.groupBuz().modifyGroupInfo(group, org, h.answer<TqRespGroupModifyInfo>());
         }},
        {"setQunManager", 1,
         [](TqBuzManager& m, const Org& org, HeardWithoutOrganization& h) {
             m.groupBuz().setQunManager(kGroup, {"u2"}, org, h.answer<TqRespGroupSetManager>());
         }},
        {"gagQunMembers", 1,
         [](TqBuzManager& m, const Org& org, HeardWithoutOrganization& h) {
             m.groupBuz().gagQunMembers(kGroup, {"u2"}, org, h.answer<TqRespGroupGagMembers>());
         }},
        {"transferQunOwner", 1,
         [](TqBuzManager& m, const Org& org, HeardWithoutOrganization& h) {
             m.groupBuz().transferQunOwner(kGroup, "u2", org, h.answer<TqRespGroupTransferOwner>());
         }},
        {"groupMembersByDialogId", 1,
         [](TqBuzManager& m, const Org& org, HeardWithoutOrganization& h) {
             // Members come as a plain vector, so a failed lookup and an empty group look alike.
             // The row asks only that the call is answered once.
             m.groupBuz().groupMembersByDialogId(kGroup, org,
                                                 h.value<std::vector<TqModelGroupMember>>());
         }},
        {"countGroupMembersByGroup", 1,
         [group](TqBuzManager& m, const Org& org, HeardWithoutOrganization& h) {
             // The bus takes a shared pointer here. A new one is made from the captured copy at
             // each call, so a change to it cannot leak into the next pass.
             m.groupBuz().countGroupMembersByGroup(std::make_shared<TqModelGroup>(group), kGroup,
                                                   org, h.value<std::int64_t>());
         }},
        {"countGroupMembersByGroups", 1,
         [group](TqBuzManager& m, const Org& org, HeardWithoutOrganization& h) {
             m.groupBuz().countGroupMembersByGroups({group}, org,
                                                    h.value<std::map<std::string, std::int64_t>>());
         }},
        {"searchGroupMembers", 1,
         [](TqBuzManager& m, const Org& org, HeardWithoutOrganization& h) {
             m.groupBuz().searchGroupMembers(kGroup, "zh", org,
                                             h.value<std::vector<TqModelGroupMember>>());
         }},
        {"groupInfoByDialogId", 1,
         [](TqBuzManager& m, const Org& org, HeardWithoutOrganization& h) {
             m.groupBuz().groupInfoByDialogId(kGroup, org, h.value<std::optional<TqModelGroup>>());
         }},
        {"groupMemberByUserUniId", 1,
         [](TqBuzManager& m, const Org& org, HeardWithoutOrganization& h) {
             m.groupBuz().groupMemberByUserUniId("u2", kGroup, org,
                                                 h.value<std::optional<TqModelGroupMember>>());
         }},
        {"queryQunMember", 1,
         [](TqBuzManager& m, const Org& org, HeardWithoutOrganization& h) {
             // Unlike the lookup just above, this completion carries a code, as its second
             // argument, so -13 can be compared.
             m.groupBuz().queryQunMember(
                 "u2", kGroup, org,
                 [&h](auto, std::int32_t code, std::optional<std::string>) { h.note(code); });
         }},
        {"queryQunListWithDialogIds", 1,
         [](TqBuzManager& m, const Org& org, HeardWithoutOrganization& h) {
             m.groupBuz().queryQunListWithDialogIds({kGroup}, org,
                                                    h.answer<TqRespQueryQunListRequest>());
         }},
        {"queryNewActivityWithDialogId", 1,
         [](TqBuzManager& m, const Org& org, HeardWithoutOrganization& h) {
             m.activityBuz().queryNewActivityWithDialogId(kGroup, 0, 20, 0, org,
                                                          h.answer<TqRespQueryNewActivity>());
         }},
    };
}

// Reads of contacts and invitations hand over values, while the changes answer with a response and
// so have a code to compare.
std::vector<Operation> contactOperations() {
    return {
        {"allContactsWithOrg", 1,
         [](TqBuzManager& m, const Org& org, HeardWithoutOrganization& h) {
             m.contactBuz().allContactsWithOrg(org, h.value<std::vector<TqModelContact>>());
         }},
        {"getContactByUserUniId", 1,
         [](TqBuzManager& m, const Org& org, HeardWithoutOrganization& h) {
             m.contactBuz().getContactByUserUniId(org, "u2",
                                                  h.value<std::optional<TqModelContact>>());
         }},
        {"inviteContactByMobile", 1,
         [](TqBuzManager& m, const Org& org, HeardWithoutOrganization& h) {
             m.contactBuz().inviteContactByMobile(org, "13800000002", "name", "hello",
                                                  h.answer<TqRespInviteContactByMobile>());
         }},
        {"inviteContactByUserUniId", 1,
         [](TqBuzManager& m, const Org& org, HeardWithoutOrganization& h) {
             m.contactBuz().inviteContactByUserUniId(org, "name", "photo", "u2", "hello",
                                                     h.answer<TqRespInviteContactByUserUniId>());
         }},
        {"deleteContact", 1,
         [](TqBuzManager& m, const Org& org, HeardWithoutOrganization& h) {
             // Id 3, like the 4 below, belongs to no stored record, since no store is open.
             m.contactBuz().deleteContact(org, 3, h.answer<TqRespDeleteContact>());
         }},
        {"allContactInvitationsWithOrg", 1,
         [](TqBuzManager& m, const Org& org, HeardWithoutOrganization& h) {
             m.contactBuz().allContactInvitationsWithOrg(
                 org, h.value<std::vector<TqModelContactInvitation>>());
         }},
        {"getContactInvitationUnreadCount", 1,
         [](TqBuzManager& m, const Org& org, HeardWithoutOrganization& h) {
             m.contactBuz().getContactInvitationUnreadCount(org, h.value<std::int32_t>());
         }},
        {"deleteContactInvitation", 1,
         [](TqBuzManager& m, const Org& org, HeardWithoutOrganization& h) {
             m.contactBuz().deleteContactInvitation(org, 4,
                                                    h.answer<TqRespDeleteContactInvitation>());
         }},
        {"acceptContactInvitation", 1,
         [](TqBuzManager& m, const Org& org, HeardWithoutOrganization& h) {
             m.contactBuz().acceptContactInvitation(org, 4,
                                                    h.answer<TqRespAcceptContactInvitation>());
         }},
        {"markAllInvitationsBeenRead", 1,
         [](TqBuzManager& m, const Org& org, HeardWithoutOrganization& h) {
             // The one row of this table whose passes differ: -13 without an organisation, then 0,
             // a success that needed no request.
             m.contactBuz().markAllInvitationsBeenRead(org,
                                                       h.answer<TqRespMarkInvitationsBeenRead>());
         },
         true, 0},
    };
}

// Favourites, own documents and the document library share this table. Library calls answer with a
// TqLibraryReply instead of a response, and five of the six expect -1002 in the logged-out pass.
std::vector<Operation> documentOperations() {
    // Again a path to no file: both upload rows below expect -13, so the organisation is judged
    // before a file error could be reported.
    TqModelResourceInfo file;
    file.resourceId = "r1";
    file.localPath = "/nonexistent/r1.pdf";
    // Makes the completion for a library call. The inner lambda refers to the caller's recorder
    // itself, so it stays valid after library has returned. Rows capture library by value, because
    // it is a local of this function.
    auto library = [](HeardWithoutOrganization& h) {
        return [&h](TqLibraryReply reply) { h.note(reply.code); };
    };
    return {
        {"createFavorite", 1,
         [](TqBuzManager& m, const Org& org, HeardWithoutOrganization& h) {
             m.favoriteBuz().createFavorite(70, "gone.example", 1, org,
                                            h.answer<TqRespCreateFavorite>());
         }},
        {"removeFavorite", 1,
         [](TqBuzManager& m, const Org& org, HeardWithoutOrganization& h) {
             m.favoriteBuz().removeFavorite(8, org, h.answer<TqRespRemoveFavorite>());
         }},
        {"queryHistotyFavorite", 1,
         [](TqBuzManager& m, const Org& org, HeardWithoutOrganization& h) {
             m.favoriteBuz().queryHistotyFavorite(8, 20, org, h.answer<TqRespQueryPreFavorite>());
         }},
        {"queryNewFavorite", 1,
         [](TqBuzManager& m, const Org& org, HeardWithoutOrganization& h) {
             m.favoriteBuz().queryNewFavorite(8, 20, org, h.answer<TqRespQueryNewFavorite>());
         }},
        {"getHistoryFavorites", 1,
         [](TqBuzManager& m, const Org& org, HeardWithoutOrganization& h) {
             // The response is dereferenced without a null check, here and in the next row, so the
             // bus has to pass a response object even on failure.
             m.favoriteBuz().getHistoryFavorites(
                 8, 20, org, [&h](auto response, bool) { h.note(response->stateCode); });
         }},
        {"getNewFavorites", 1,
         [](TqBuzManager& m, const Org& org, HeardWithoutOrganization& h) {
             m.favoriteBuz().getNewFavorites(
                 8, 20, org, [&h](auto response, bool) { h.note(response->stateCode); });
         }},
        {"queryPreDocuments", 1,
         [](TqBuzManager& m, const Org& org, HeardWithoutOrganization& h) {
             m.documentBuz().queryPreDocuments(org, 0, 20, h.answer<TqRespQueryPreDocuments>());
         }},
        {"createDocument", 1,
         [](TqBuzManager& m, const Org& org, HeardWithoutOrganization& h) {
             m.documentBuz().createDocument(org, "r1", "doc", "application/pdf", "", 0,
                                            h.answer<TqRespCreateDocument>());
         }},
        {"deleteDocument", 1,
         [](TqBuzManager& m, const Org& org, HeardWithoutOrganization& h) {
             m.documentBuz().deleteDocument(org, 9, h.answer<TqRespDeleteDocument>());
         }},
        {"saveToMyDocuments", 1,
         [](TqBuzManager& m, const Org& org, HeardWithoutOrganization& h) {
             m.documentBuz().saveToMyDocuments(org, "r1", "doc",
                                               h.answer<TqRespSaveToMyDocuments>());
         }},
        {"uploadLocalFileToMyDocument", 1,
         [file](TqBuzManager& m, const Org& org, HeardWithoutOrganization& h) {
             m.documentBuz().uploadLocalFileToMyDocument(org, file,
                                                         h.answer<TqRespCreateDocument>());
         }},
        {"queryLibbase", 1,
         [library](TqBuzManager& m, const Org& org, HeardWithoutOrganization& h) {
             // The path is relative, so the library's address has to be known before it can be
             // requested, and the logged-out pass ends there with -1002. Without an organisation
             // the answer is the common -13.
             m.documentBuz().queryLibbase(org, "/dms/api/list.do", {}, library(h));
         },
         true, -1002},
        {"loginLibbaseAuth", 1,
         [library](TqBuzManager& m, const Org& org, HeardWithoutOrganization& h) {
             // Logging in to the library needs that address as well and stops at the same point.
             m.documentBuz().loginLibbaseAuth(org, library(h));
         },
         true, -1002},
        {"queryWorkDocFileList", 1,
         [library](TqBuzManager& m, const Org& org, HeardWithoutOrganization& h) {
             m.documentBuz().queryWorkDocFileList(org, "/dms/api/list.do", {}, library(h));
         },
         true, -1002},
        {"uploadLocalFileToWorkDocument", 1,
         [file, library](TqBuzManager& m, const Org& org, HeardWithoutOrganization& h) {
             // The exception among the library calls: no code is given, so the default -13 is
             // expected in the logged-out pass too.
             m.documentBuz().uploadLocalFileToWorkDocument(org, file, "/dms/api/upload.do", "",
                                                           library(h));
         }},
        {"removeFile", 1,
         [library](TqBuzManager& m, const Org& org, HeardWithoutOrganization& h) {
             m.documentBuz().removeFile(org, 9, "/dms/api/remove.do", library(h));
         },
         true, -1002},
        {"rearchWorkDocument", 1,
         [library](TqBuzManager& m, const Org& org, HeardWithoutOrganization& h) {
             m.documentBuz().rearchWorkDocument(org, "/dms/api/search.do", "report", 1, library(h));
         },
         true, -1002},
    };
}

// Prepares one logged-out organisation and runs a table against null and against it. Each TEST_F
// gets a fresh fixture, so a table is not affected by what another one did.
class TqBusesWithoutOrganizationTest : public TqBusinessTest {
protected:
    void SetUp() override {
        TqBusinessTest::SetUp();
        // Works on the service manager that the base set-up has created, and comes before the
        // business manager is made.
        tqRegisterServices(*serviceManager_);
        makeManager();
        // Logged out: its profile has no route in the hub and no store.
        auto profile = TqOrganization::organizationWithDomain("gone.example");
        // The user id stays known after the logout, so a row does not fail merely because the user
        // is unknown.
        TqOrgSession session;
        session.userUniId = "u20001";
        profile->setSession(session);
        loggedOut_ = std::make_shared<LocalOrganization>(profile);
        loggedOut_->updateUserStatus(LocalOrganization::kLoggedOut);
    }

    // Runs the whole table without an organisation first and then with loggedOut_. The rows of one
    // test share the manager, so what a row leaves behind can be seen by later rows and the order
    // in a table can matter.
    void drive(const std::vector<Operation>& operations) {
        // Org() is a null pointer, and from here on the truth value of organisation tells the two
        // passes apart.
        for (const auto& organisation : {Org(), loggedOut_}) {
            for (const auto& operation : operations) {
                // Takes effect in the second pass only; a row with whenLoggedOut false still runs
                // without an organisation.
                if (organisation && !operation.whenLoggedOut) {
                    continue;
                }
                // A failure then names row and pass, for example "login without organisation",
                // also for checks made inside call.
                SCOPED_TRACE(std::string(operation.name) +
                             (organisation ? " logged out" : " without organisation"));
                HeardWithoutOrganization heard;
                // The completions refer to the local heard, so settle() has to follow in the same
                // iteration: queued completions must run while the recorder is still alive.
                operation.call(*manager_, organisation, heard);
                settle();
                // An exact count catches a missing and a repeated completion alike; a row with 0
                // fails as soon as anything is noted.
                EXPECT_EQ(heard.calls, operation.completions);
                EXPECT_FALSE(heard.offMain);
                // Rows built on value() leave codes empty, so this loop checks nothing for them
                // and the count above is their check.
                for (const auto code : heard.codes) {
                    // For getUrlFromMessage the null pass compares with -13 and the logged-out
                    // pass with 1, the row's own loggedOutCode. A row that gives none is compared
                    // with -13 both times.
                    EXPECT_EQ(code, organisation ? operation.loggedOutCode : kNotSent);
                }
            }
        }
        // Checked once, over both passes and the complete table, because the transport keeps what
        // was sent. The trace is out of scope by now, so a failure here does not name the row.
        EXPECT_TRUE(transport_->sent().empty()) << "nothing went out";
    }

    Org loggedOut_;
};

// Each test drives one table. A new operation goes into the table of its bus, with its number of
// completions and, if it differs, its logged-out code, and needs no test of its own.
TEST_F(TqBusesWithoutOrganizationTest, AccountBus) { drive(accountOperations()); }
TEST_F(TqBusesWithoutOrganizationTest, ConversationBus) { drive(conversationOperations()); }
TEST_F(TqBusesWithoutOrganizationTest, OrgBus) { drive(orgOperations()); }
TEST_F(TqBusesWithoutOrganizationTest, MessageBus) { drive(messageOperations()); }
TEST_F(TqBusesWithoutOrganizationTest, ResourceBus) { drive(resourceOperations()); }
TEST_F(TqBusesWithoutOrganizationTest, GroupAndActivityBuses) { drive(groupOperations()); }
TEST_F(TqBusesWithoutOrganizationTest, ContactBus) { drive(contactOperations()); }
TEST_F(TqBusesWithoutOrganizationTest, FavoriteAndDocumentBuses) { drive(documentOperations()); }

}  // namespace
