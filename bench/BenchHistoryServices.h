#pragma once

// The chat-history window's business calls for benchmarks that open the
// window: no group count, no server history, the message tables' pages
// from the given services.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "UI/Chat/Table/TqChatMessageServices.h"
#include "UI/Chat/Table/TqChatMultiSelect.h"
#include "UI/ChatHistory/TqChatHistoryWindowServices.h"

namespace tqbench {

class QuietHistoryServices final : public TqChatHistoryWindowServices {
public:
    explicit QuietHistoryServices(std::shared_ptr<TqChatMessageServices> pages)
        : pages_(std::move(pages)) {}
    void countGroupMembers(const std::shared_ptr<const TqModelGroup>&, const std::string&,
                           const Org&, std::function<void(std::int64_t)> cb) override {
        cb(0);
    }
    void queryHistoryMsgs(const std::string&, std::uint64_t, std::int32_t, const Org&,
                          HistoryCallback cb) override {
        cb({}, 0, std::nullopt);
    }
    std::shared_ptr<TqChatMessageServices> messageServices() override { return pages_; }
    std::shared_ptr<TqChatMultiSelectServices> multiSelectServices(QWidget* parent) override {
        return TqChatMultiSelectServices::standard(parent);
    }

private:
    std::shared_ptr<TqChatMessageServices> pages_;
};

}  // namespace tqbench
