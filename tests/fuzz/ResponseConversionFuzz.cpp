// The response conversion: a decoded frame, or a body text on its own,
// converted into typed responses (the message and group areas' among them), a
// notification and its acknowledgement, the server profile and the client
// record; the messages found are packed again.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string_view>

#include "FuzzSupport.h"
#include "TqProtocol/Account/TqModelClientInfo.h"
#include "TqProtocol/Base/TqOrganization.h"
#include "TqProtocol/Base/TqPacketCodec.h"
#include "TqProtocol/Base/TqPtclNotifyBatchSync.h"
#include "TqProtocol/Base/TqRespNotifyPackage.h"
#include "TqProtocol/Base/TqResponsePackage.h"
#include "TqProtocol/Base/TqResponseRegistry.h"
#include "TqProtocol/Group/TqGroupNotifications.h"
#include "TqProtocol/Group/TqGroupResponses.h"
#include "TqProtocol/UserMessage/TqUserMessageNotifications.h"
#include "TqProtocol/UserMessage/TqUserMessageResponses.h"
#include "TqProtocol/Util/JsonText.h"
#include "TqProtocol/Util/ObjectFastJson.h"

namespace {

// Built on the first input that needs it, then shared by all later ones and never destroyed. The
// codes registered here are the same fourteen as in kCodes below; a type added here needs its code
// there too, or bare body texts never reach it.
TqResponseRegistry& registry() {
    static auto* shared = [] {
        auto* r = new TqResponseRegistry();
        r->registerNotifyType<TqPtclNotifyBatchSync>(4201);
        r->registerNotifyType<TqPtclNotifyFuzz>(9201);
        r->registerNotifyType<TqPtclNotifyInstantMessage>(5201);
        r->registerNotifyType<TqPtclNotifyInstantMessages>(5202);
        r->registerNotifyType<TqPtclNotifyDialogBeenRead>(5206);
        r->registerNotifyType<TqPtclNotifyRevokeMessage>(5207);
        r->registerNotifyType<TqPtclNotifyMessageUnreadCount>(5208);
        r->registerNotifyType<TqPtclNotifAddQunMember>(9202);
        r->registerNotifyType<TqPtclNotifyMemberExitQun>(9203);
        r->registerNotifyType<TqPtclNotifyRemoveQunMember>(9204);
        r->registerNotifyType<TqPtclNotifyModifyQun>(9205);
        r->registerNotifyType<TqPtclNotifyDismissQun>(9206);
        r->registerNotifyType<TqPtclNotifyModifyQunMember>(9207);
        r->registerNotifyType<TqPtclNotifyModifyQunMembers>(9208);
        // Acknowledgements are registered without a code of their own; convert passes this
        // registry to respondProtocol when a notification makes its answer.
        r->registerAcknowledgement<TqRespNotifyInstantMessage>();
        r->registerAcknowledgement<TqRespNotifyInstantMessages>();
        return r;
    }();
    return *shared;
}

// Packs what a message area answer holds, as a client that forwards or
// stores them would.
void repack(const std::vector<TqModelUserMessage>& messages) {
    for (const auto& message : messages) {
        (void)message.packJsonData();
        // The list may be absent, so it is tested before it is walked.
        if (auto files = message.attachmentFileList()) {
            for (const auto& file : *files) {
                (void)file.packJsonData();
            }
        }
    }
}

// Converts the one frame into every answer type of the area, whatever its code says, so a type
// also meets bodies meant for another. Results are used at once, which relies on a conversion
// giving an object even for a frame that did not decode.
void convertMessageArea(const std::shared_ptr<TqResponsePackage>& frame) {
    auto sent = frame->convertToClassObj<TqRespSendInstantMessage>();
    if (sent->userMessage) {
        // Wraps a copy of the single message in a list of one, so that it takes the same path as
        // the lists below.
        repack({*sent->userMessage});
    }
    auto batch = frame->convertToClassObj<TqRespSyncUserMessage>();
    for (const auto& command : batch->synchUserMessageCmds) {
        (void)tq::toJson(command);
    }
    // The converted object is a temporary that lives until the end of the statement, so the list
    // inside it stays valid while repack runs.
    repack(frame->convertToClassObj<TqRespQueryHistoryMsgs>()->userMessages);
    repack(frame->convertToClassObj<TqRespQueryPreQunMessageByLoginName>()->userMessages);
    repack(frame->convertToClassObj<TqRespQueryCombinedMessage>()->userMessages);
    (void)frame->convertToClassObj<TqRespCountQunMessageByLoginName>()->count;
    (void)tq::toJson(frame->convertToClassObj<TqRespQueryUserDialog>()->userDialogList);
    (void)tq::toJson(frame->convertToClassObj<TqRespSyncTopDialog>()->synchTopDialogCmds);
    (void)tq::toJson(frame->convertToClassObj<TqRespAddTopDialog>()->userDialog);
    (void)frame->convertToClassObj<TqRespDeleteTopDialog>()->stateCode;
    (void)frame->convertToClassObj<TqRespQueryPermanentDialogIds>()->dialogIdList;
    (void)frame->convertToClassObj<TqRespQueryDialogBeenRead>()->dialogBeenReadList;
    (void)frame->convertToClassObj<TqRespQueryMessageUnreadCount>()->dataItemList;
}

// The group area's answers, and what a client packs again of them (a
// changed group goes back to the server in its own form).
void convertGroupArea(const std::shared_ptr<TqResponsePackage>& frame) {
    auto batch = frame->convertToClassObj<TqRespSyncGroup>();
    for (const auto& command : batch->synchQunCmds) {
        (void)command.packJsonData();
    }
    // Declaring the object in the if keeps it alive for the whole block, while the condition tests
    // only whether it has a group.
    if (auto created = frame->convertToClassObj<TqRespGroupCreateQun>(); created->qun) {
        (void)created->qun->packJsonData();
    }
    (void)tq::toJson(frame->convertToClassObj<TqRespGroupAddMember>()->qunMembers);
    (void)tq::toJson(frame->convertToClassObj<TqRespQueryQunMembers>()->qunMembers);
    // value_or returns a list of its own, which the loop keeps alive; a reference into the
    // temporary response could dangle once the loop began. An absent list becomes an empty one and
    // the loop does nothing.
    for (const auto& group :
         frame->convertToClassObj<TqRespQueryQunListRequest>()->qunList.value_or(
             std::vector<TqModelGroup>{})) {
        (void)group.atReplyMesJson();
    }
    (void)frame->convertToClassObj<TqRespQueryMessageReadStatusDetail>()->messageReadRecordList;
}

// Runs every conversion on one frame, from the base response through the typed ones to the
// notification and the server profile. The typed conversions do not look at the code; only the
// notification step depends on it.
void convert(const std::shared_ptr<TqResponsePackage>& frame) {
    (void)frame->convertToClassObj<TqRespDataBase>()->stateCode;
    auto typed = frame->convertToClassObj<TqRespFuzz>();
    (void)tq::toJson(typed->items);
    convertMessageArea(frame);
    convertGroupArea(frame);
    // Yields nothing for a frame that is no registered notification, and the acknowledgement is
    // then skipped. Otherwise the acknowledgement must be initialised from the notification and
    // the frame's code before it is packed.
    if (auto notify = registry().convertNotification(frame)) {
        auto ack = notify->respondProtocol(registry());
        ack->initWithNotifyProtocol(*notify, frame->getPtclModelType());
        ack->packWithKey(tq_fuzz::key());
    }
    // A frame without a decoded body gives a null pointer here, so the profile, client record and
    // organisation steps are left out.
    if (const auto* body = frame->body()) {
        TqOrgServerInfo info;
        info.parseJsonData(*body);
        (void)info.packJsonData();
        if (auto client = body->find("clientInfo"); client != body->end()) {
            TqModelClientInfo record;
            record.parseJsonData(*client);
        }
        // The domain is fixed, so the input supplies the configuration but does not choose the
        // organisation it is loaded into.
        auto org = TqOrganization::organizationWithDomain("fuzz.example");
        org->loadOrgConfig(*body);
    }
}

}  // namespace

// The home folder is moved before the first input, so that no conversion can look up the real one.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tq_fuzz::quietLogs();
    tq_fuzz::temporaryHome();
    return 0;
}

// The first byte picks the path: an opening brace means a bare body text, anything else, an
// opening square bracket included, is taken as a frame.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto frame = std::make_shared<TqResponsePackage>();
    if (size > 0 && data[0] == '{') {
        // A body text on its own, as the decoder hands it on.
        const std::string_view text(reinterpret_cast<const char*>(data), size);
        tq_fuzz::checkJsonReading(text);
        auto body = tq::JSONValue(text);
        // A text that does not parse has already been compared with the reference parser above,
        // and there is nothing left to convert.
        if (!body || !body->is_object()) {
            return 0;
        }
        frame->setBody(std::move(*body));
        // A bare text has no header, so its length picks the notification code: 85 bytes give 85 %
        // 14 = 1, which is 9201. The same input thus gets the same code on every run, and a
        // mutation that changes the length can move it to another type.
        static constexpr std::uint32_t kCodes[] = {4201, 9201, 5201, 5202, 5206, 5207, 5208,
                                                   9202, 9203, 9204, 9205, 9206, 9207, 9208};
        frame->packageHeader.ptclModelType = kCodes[size % std::size(kCodes)];
    } else {
        // The outcome of both steps is left unchecked on purpose of coverage: a frame that fails
        // to decode is converted all the same, so the conversions also meet a response without a
        // body.
        frame->parsePackageHeader(tq::Bytes(data, data + size));
        frame->parsePackageBodyWithKey(tq_fuzz::key());
    }
    convert(frame);
    return 0;
}
