#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "TqDB/Conversation/TqDBConversation.h"
#include "TqDB/UserMessage/TqDBUserMessageFixture.h"
#include "TqProtocol/Util/QrLog.h"

// The message store of TqDBUserMessageFixture with the conversation table,
// as the platform's opening makes them, and the error lines logged meanwhile.
class TqDBConversationFixture : public TqDBUserMessageFixture {
protected:
    void SetUp() override {
        TqDBUserMessageFixture::SetUp();
        conversations_ = std::make_unique<TqDBConversation>(queue_);
        const bool rolledBack = queue_->inTransaction(
            [&](TqDBConnection& db, bool&) { conversations_->createTable(db); });
        ASSERT_FALSE(rolledBack);
        errors().clear();
        QrLog::setLineSink([](int level, const char*, int, const char*, std::string_view line) {
            if (level == 1) {
                std::lock_guard lock(mutex());
                errors().emplace_back(line);
            }
        });
    }
    void TearDown() override {
        QrLog::setLineSink(nullptr);
        TqDBUserMessageFixture::TearDown();
    }

    // The error lines logged since the test began.
    static std::vector<std::string> loggedErrors() {
        std::lock_guard lock(mutex());
        return errors();
    }

    // Runs the block in a transaction of its own, as a business object does.
    template <class Block>
    void inWrite(Block&& block) {
        const bool rolledBack =
            queue_->inTransaction([&](TqDBConnection& db, bool&) { block(db); });
        EXPECT_FALSE(rolledBack);
    }

    static TqModelUserDialog userDialog(const std::string& dialogId, std::int32_t type,
                                        const std::string& name) {
        TqModelUserDialog dialog;
        dialog.dialogId = dialogId;
        dialog.dialogType = type;
        dialog.name = name;
        return dialog;
    }

    std::unique_ptr<TqDBConversation> conversations_;

private:
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static std::vector<std::string>& errors() {
        static std::vector<std::string> lines;
        return lines;
    }
};
