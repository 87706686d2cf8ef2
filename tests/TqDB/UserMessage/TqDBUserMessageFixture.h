/*
 * Gives a store test a keyed database of its own under the test's home directory. SetUp opens one
 * queue, hands it to both the settings and the message table, and creates their schemas in a
 * single transaction. Tests then build rows with message, write them through table_ or stored, and
 * check the outcome with plain SQL through count and orphanTexts.
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "TqDB/Base/TqDBQueue.h"
#include "TqDB/Base/TqDBSettings.h"
#include "TqDB/UserMessage/TqDBUserMessage.h"
#include "support/TqTestHome.h"

// A keyed store with the settings and message tables, made as the
// platform's opening makes them.
class TqDBUserMessageFixture : public TqTestHome {
protected:
    static constexpr const char* kDomain = "example.org";

    void SetUp() override {
        TqTestHome::SetUp();
        queue_ = TqDBQueue::databaseQueueWithPath(home() / "messages.db", "key");
        settings_ = std::make_unique<TqDBSettings>(queue_);
        table_ = std::make_unique<TqDBUserMessage>(queue_);
        const bool rolledBack = queue_->inTransaction([&](TqDBConnection& db, bool&) {
            settings_->createTable(db);
            table_->createTable(db);
            table_->updateTable(db, 0, 4);
        });
        ASSERT_FALSE(rolledBack);
        settings_->loadPrivateSettings();
    }

    // An incoming message of the dialog.
    static TqModelUserMessage message(const std::string& dialogId, std::uint64_t serverId,
                                      std::optional<std::string> text, std::uint64_t sendTime,
                                      std::optional<std::string> clientRecordId = std::nullopt) {
        TqModelUserMessage m;
        m.dialogId = dialogId;
        m.serverId = serverId;
        m.message = std::move(text);
        m.sendTime = sendTime;
        m.clientRecordId = std::move(clientRecordId);
        m.recordDomain = kDomain;
        m.messageType = 1;
        m.direction = TqDBUserMessage::kIncoming;
        m.sender = "peer";
        return m;
    }

    // Stores and expects a new row.
    TqModelUserMessage stored(TqModelUserMessage m) {
        // insertMessage takes the message by reference and fills in its row id, so the returned
        // copy carries the msgId that later lookups need.
        EXPECT_EQ(table_->insertMessage(m), TqDBUserMessage::StoreResult::kInserted);
        return m;
    }

    std::int64_t count(const std::string& sql) {
        // The -1 remains when the query yields no value, so a failed query cannot pass for a count
        // of 0.
        std::int64_t n = -1;
        queue_->queryInDatabase([&](TqDBConnection& db) { n = db.longForQuery(sql).value_or(-1); });
        return n;
    }

    // Text rows that no message points at.
    std::int64_t orphanTexts() {
        // Messages without text hold 0 in messageDocid, not null. One null in the inner list would
        // make "not in" yield null for the unmatched rows and the count would be 0.
        return count(
            "select count(*) from FTS_userMessage where docid not in (select messageDocid from "
            "userMessage)");
    }

    std::shared_ptr<TqDBQueue> queue_;
    std::unique_ptr<TqDBSettings> settings_;
    std::unique_ptr<TqDBUserMessage> table_;
};
