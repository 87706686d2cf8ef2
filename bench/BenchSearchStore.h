#pragma once

// The store the search benchmarks read: one organisation's store opened
// through the registry as a logged-in user's is, in the bench home, filled
// with text messages spread over conversations, a planted word on every
// `plantEvery`th, and checkpointed so that a bare connection of the same
// file sees every row. A benchmark derives its fixture from it and adds
// what else it searches (groups, single chats) between open and finish.

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>

#include "BenchHome.h"
#include "BenchRawSQLCipher.h"
#include "Platform/TqUserDefaults.h"
#include "TqDB/Base/TqDBConnection.h"
#include "TqDB/Base/TqDBRankFunction.h"
#include "TqDB/Base/TqDBTokenizer.h"
#include "TqDB/Conversation/TqDBConversation.h"
#include "TqDB/TqPlatMgr.h"
#include "TqDB/TqPlatform.h"
#include "TqDB/TqStandardPaths.h"
#include "TqDB/UserMessage/TqDBUserMessage.h"
#include "TqProtocol/Base/TqOrganization.h"
#include "TqProtocol/UserMessage/TqModelUserMessage.h"

namespace tqbench {

struct SearchStoreMessages {
    std::size_t count = 0;
    std::size_t conversations = 0;
    std::size_t plantEvery = 0;
    std::string word;
};

struct SearchStore {
    std::unique_ptr<TqPlatMgr> registry;
    std::shared_ptr<TqOrganization> organization;
    std::shared_ptr<TqPlatform> platform;
    std::string path;
    std::string key;

    void open(const char* mobile, const char* domain, const char* userUniId) {
        tqbench::benchHome();
        registry = std::make_unique<TqPlatMgr>(TqUserDefaults::standard(),
                                               TqStandardPaths::writableLocation(0));
        registry->setLoginMobile(mobile);
        organization = TqOrganization::organizationWithDomain(domain);
        TqOrgSession session;
        session.userUniId = userUniId;
        organization->setSession(session);
        platform = registry->createPlatformWithOrg(organization);
        platform->afterPlatformLogin();
    }

    // Each conversation's first message also makes its conversation row.
    void addMessages(const SearchStoreMessages& shape, const std::string& domain) {
        static const char* const kFiller[] = {"weekly report attached", "see the new release notes",
                                              "会议改到下午三点",       "版本发布计划已更新",
                                              "thanks, received",       "请查收附件中的报价单"};
        auto* messages = platform->dbWithClass<TqDBUserMessage>();
        auto* conversations = platform->dbWithClass<TqDBConversation>();
        constexpr std::size_t kBatch = 5'000;
        for (std::size_t first = 0; first < shape.count; first += kBatch) {
            messages->inTransactionCatchException([&](TqDBConnection& db) {
                for (std::size_t i = first; i < std::min(first + kBatch, shape.count); ++i) {
                    TqModelUserMessage m;
                    m.dialogId = "dialog" + std::to_string(i % shape.conversations);
                    m.serverId = 1'000'000 + i;
                    m.sendTime = 1'700'000'000'000 + i * 1'000;
                    m.message = std::string(kFiller[i % std::size(kFiller)]) +
                                (i % shape.plantEvery == 0 ? " " + shape.word : std::string());
                    m.recordDomain = domain;
                    m.messageType = 2;
                    m.direction = TqDBUserMessage::kIncoming;
                    m.sender = "peer" + std::to_string(i % 50);
                    (void)messages->insertMessageDB(db, m);
                    if (i < shape.conversations) {
                        conversations->addConversationUserMessage(db, m);
                    }
                }
            });
        }
    }

    // Everything written reaches the main file; its path and key for the
    // floors' bare connections.
    void finish() {
        platform->dbQueue()->updateDatabase([](TqDBConnection& db) {
            auto rows = db.executeQuery("PRAGMA wal_checkpoint(TRUNCATE)");
            while (rows.next()) {
            }
        });
        path = platform->databasePath().string();
        key = platform->getDBCryptKey();
    }

    // A floor's bare read-only connection of the file, with the store's
    // tokenizer and rank function, as its full-text statements need.
    sqlite3* openRawReader() const {
        sqlite3* db = tqbench::openRawSQLCipher(path, key, SQLITE_OPEN_READONLY, /*wal=*/false);
        (void)TqDBTokenizerRegistry::installModule(db);
        (void)TqDBRankFunction::install(db);
        return db;
    }
};

}  // namespace tqbench
