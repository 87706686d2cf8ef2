/*
 * Connects the history window's service interface to the application's business buses and to the
 * standard message and multi-select services. Requests are forwarded with the caller's callback,
 * and a history response is unpacked into messages, state code and description before it is handed
 * on.
 */
#include "UI/ChatHistory/TqChatHistoryWindowServices.h"

#include <utility>

#include "Business/Group/TqGroupBus.h"
#include "Business/TqBuzManager.h"
#include "Business/UserMessage/TqUserMessageBus.h"
#include "TqProtocol/Group/TqModelGroup.h"
#include "TqProtocol/UserMessage/TqUserMessageResponses.h"
#include "UI/Chat/Table/TqChatMessageServices.h"
#include "UI/Chat/Table/TqChatMultiSelect.h"

namespace {

// Holds no fields, so instances are interchangeable; code elsewhere gets one through standard().
class TqStandardChatHistoryWindowServices final : public TqChatHistoryWindowServices {
public:
    void countGroupMembers(const std::shared_ptr<const TqModelGroup>& group,
                           const std::string& dialogId, const Org& org,
                           std::function<void(std::int64_t)> cb) override {
        // The bus writes the count into the group it is given: a copy, so
        // that the conversation list's snapshot is not changed behind its back.
        auto copy = group ? std::make_shared<TqModelGroup>(*group) : nullptr;
        // Since the bus works on the copy, the caller learns the count through the callback, not
        // from its own group object. A null group is passed on as null, together with the dialog
        // id.
        TqBuzManager::share().groupBuz().countGroupMembersByGroup(copy, dialogId, org,
                                                                  std::move(cb));
    }
    void queryHistoryMsgs(const std::string& dialogId, std::uint64_t serverId, std::int32_t count,
                          const Org& org, HistoryCallback cb) override {
        TqBuzManager::share().userMsgBuz().queryHistoryMsgs(
            dialogId, serverId, count, org,
            [cb = std::move(cb)](const std::shared_ptr<TqRespQueryHistoryMsgs>& response) {
                // A null response is reported as no messages, kStateNotParsed and no description;
                // the return keeps it from being dereferenced below and the callback from running
                // twice.
                if (!response) {
                    cb({}, tq::kStateNotParsed, std::nullopt);
                    return;
                }
                cb(response->userMessages, response->stateCode, response->stateDesc);
            });
    }
    std::shared_ptr<TqChatMessageServices> messageServices() override {
        return TqChatMessageServices::standard();
    }
    std::shared_ptr<TqChatMultiSelectServices> multiSelectServices(QWidget* parent) override {
        return TqChatMultiSelectServices::standard(parent);
    }
};

}  // namespace

std::shared_ptr<TqChatHistoryWindowServices> TqChatHistoryWindowServices::standard() {
    // Each call makes a new object, owned by whoever holds the returned pointer.
    return std::make_shared<TqStandardChatHistoryWindowServices>();
}
