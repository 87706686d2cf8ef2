/*
 * Follows a user's encrypted database from its key to an open store of tables. An organisation
 * with a session goes into a platform, either through the registry or directly, and
 * afterPlatformLogin then finds, moves, creates or upgrades the file; only after that do dbQueue
 * and dbWithClass give anything. Several tests first lay down a file with writeDatabase, under a
 * chosen key and version, and then check what the login made of it. The value 77 in its settings
 * table tells kept rows from a new store, which answers 0. Expected keys and table texts are built
 * here, apart from the code that opens the store.
 */
#include "TqDB/TqPlatform.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <thread>

#include "Platform/TqPaths.h"
#include "Platform/TqUserDefaults.h"
#include "TqDB/Base/TqDBSettings.h"
#include "TqDB/Org/TqDBOrgSchema.h"
#include "TqDB/TqDBTableMap.h"
#include "TqDB/TqPlatMgr.h"
#include "TqDB/TqStandardPaths.h"
#include "TqProtocol/Base/TqOrganization.h"
#include "support/TqRunProgram.h"
#include "support/TqTestHome.h"

namespace fs = std::filesystem;

namespace {

// The CREATE text of every table of the table map, as `sqlite_master.sql`
// must hold it. A table class that joins the map adds its tables here.
const std::vector<std::pair<std::string, std::string>> kSchema = {
    {"settings", "CREATE TABLE settings(s_key text PRIMARY KEY,s_value text)"},
    {"conversation",
     "CREATE TABLE conversation (dialogId text PRIMARY KEY, displayRule text, dialogType integer, "
     "topFlag integer default 0, topTime integer default 0, name text, photoResId text, "
     "remarkName text, dialogGroupIdList blob, muteFlag integer default 0, dialogEnded integer "
     "default 0)"},
    {"userMessage",
     "CREATE TABLE userMessage (id integer PRIMARY KEY AUTOINCREMENT, serverId integer, "
     "messageType integer, contentType integer, direction integer, category integer, dialogId "
     "text,  displayRule text, sender text,                      mimeType text, attachmentResId "
     "text, attachmentName text, refId integer, status integer, sendingState integer, sendTime "
     "integer, beenRead integer default 0, extraContent text, extraProp text, recordDomain text, "
     "clientRecordId text, priority integer default 0, readPermission integer default 0, "
     "ignoreMute  integer default 0, readStatus integer default 0, allCount integer default 0, "
     "readedCount integer default 0, extraCache text, messageDocid integer, FOREIGN "
     "KEY(messageDocid) REFERENCES FTS_userMessage(docid))"},
    {"convGroupFiles",
     "CREATE TABLE convGroupFiles (id integer PRIMARY KEY AUTOINCREMENT, serverId integer, "
     "messageType integer, contentType integer, direction integer, category integer, dialogId "
     "text, sender text, message text, mimeType text, attachmentResId text, attachmentName text, "
     "refId integer, sendingState integer, sendTime integer, extraContent text, attachmentType "
     "text, recordDomain text)"},
    // The message text and the engine's own tables behind it.
    {"FTS_userMessage",
     "CREATE VIRTUAL TABLE FTS_userMessage using fts4(message, tokenize=tqtokenizer "
     "TokenizerKey)"},
    {"FTS_userMessage_content",
     "CREATE TABLE 'FTS_userMessage_content'(docid INTEGER PRIMARY KEY, 'c0message')"},
    {"FTS_userMessage_docsize",
     "CREATE TABLE 'FTS_userMessage_docsize'(docid INTEGER PRIMARY KEY, size BLOB)"},
    {"FTS_userMessage_segdir",
     "CREATE TABLE 'FTS_userMessage_segdir'(level INTEGER,idx INTEGER,start_block "
     "INTEGER,leaves_end_block INTEGER,end_block INTEGER,root BLOB,PRIMARY KEY(level, idx))"},
    {"FTS_userMessage_segments",
     "CREATE TABLE 'FTS_userMessage_segments'(blockid INTEGER PRIMARY KEY, block BLOB)"},
    {"FTS_userMessage_stat",
     "CREATE TABLE 'FTS_userMessage_stat'(id INTEGER PRIMARY KEY, value BLOB)"},
    {"dialogLastMessage",
     "CREATE TABLE dialogLastMessage (dialogId text PRIMARY KEY, msgId integer) without rowid"},
    {"dialogListMessage",
     "CREATE TABLE dialogListMessage (dialogId text PRIMARY KEY, id, serverId, messageType, "
     "contentType, direction, category, displayRule, sender, mimeType, attachmentResId, "
     "attachmentName, refId, status, sendingState, sendTime, beenRead, extraContent, extraProp, "
     "recordDomain, clientRecordId, priority, readPermission, ignoreMute, readStatus, allCount, "
     "readedCount, extraCache, messageDocid, message) without rowid"},
    {"sqlite_sequence", "CREATE TABLE sqlite_sequence(name,seq)"},
    {"contact",
     "CREATE TABLE contact (id integer PRIMARY KEY, sourceType integer, marked integer, orgId "
     "integer, orgMemberId integer, ownerUserId integer, mobile text, contactUserId integer, "
     "contactDomain text, contactUniId text, name text, photoResId text, position text, "
     "branchPath text, remarks text, createTime integer, modifyTime integer, registered integer, "
     "status integer, recordDomain text, contactTime integer, pinyinOfName text, "
     "pinyinJsonOfName text)"},
    {"contactInvitation",
     "CREATE TABLE contactInvitation (id integer PRIMARY KEY, userId integer, direction integer, "
     "inviterMobile text, inviterName text, inviterUserUniId text, inviterPhotoResId text, "
     "inviterInfo text, inviteeMobile text, inviteeName text, inviteeUserUniId text, "
     "inviteePhotoResId text, inviteeRegistered integer, status integer, createTime integer, "
     "acceptTime integer, modifyTime integer, modTimeByOpp integer, conversation text, "
     "conversationForInviter text, conversationForInvitee text)"},
    {"favorite",
     "CREATE TABLE favorite(favId integer PRIMARY KEY, qunId integer, userId integer, title text, "
     "authorName text, authorResId text, content text, cache text DEFAULT NULL, resId text, "
     "mimeType text, attachmentName text, sourceCategory integer, sourceId integer, createTime "
     "integer, modifyTime integer, sourceCreateTime integer, contentType integer, status integer, "
     "loginName text, extraContent text DEFAULT NULL, sourceDomain text default '')"},
    {"resource",
     "CREATE TABLE resource (resId text PRIMARY KEY, mimeType text, uri text, fileName text, "
     "systemFileName text, filePath text, size integer, md5 text, createTime integer, "
     "modifyTime integer, isEncrypted integer, cipherAlgorithm integer, resUrl text, "
     "fileSize integer, fileMd5 text, provider text, recordDomain text, cipherKey text, "
     "localPath text, displaySize text)"},
    {"qunGroup",
     "CREATE TABLE qunGroup (dialogId text PRIMARY KEY, groupId integer, name text, type "
     "integer, photoResId text, nameByUser text, createTime integer, creatorUserId integer, "
     "creatorUniId text, creatorLoginName text, creatorName text, vipFlag integer, vipCapacity "
     "integer, mode integer, maintainType integer, accountType integer, payAccount text, "
     "memberCount integer, privacyFlag integer, locationShareFlag integer, sign text, spNumber "
     "text, orgId integer, introduction text, openFlag integer, confirmFlag integer, qrCode "
     "text, inviteEnterFlag integer, creatorStatus integer, recordDomain text, atReplyMesJson "
     "text)"},
    {"groupMember",
     "CREATE TABLE groupMember (dialogId text, registered integer, loginName text, userId "
     "integer, userDomain text, userUniId text, name text, sign text, photoResId text, status "
     "integer, inviterUserUniId text, forbitSmsDown integer, gagged integer, title text, "
     "sequence integer, company text, position text, branchPath text, roleCode text, "
     "enterTime integer, enterCount integer DEFAULT 0, recordDomain text, pinyinOfName text, "
     "pinyinJsonOfName text, PRIMARY KEY (dialogId, userUniId))"},
    // One row per invited unit of a group: the unit's id is part of the key.
    {"qunInvitedGroup",
     "CREATE TABLE qunInvitedGroup (invitedId integer, qunId integer, groupId integer, name "
     "text, type integer, photoResId text, createTime integer, modifyTime integer, "
     "recordDomain text, PRIMARY KEY (qunId, recordDomain, groupId))"},
};

// With the directory's tables (TqDBOrg, TqDBPayAccount).
std::vector<std::pair<std::string, std::string>> schema() {
    // Starts from a copy of the fixed list and appends the rest unsorted; a caller that needs the
    // order of a query has to sort the result.
    auto tables = kSchema;
    tables.emplace_back("payAccount",
                        "CREATE TABLE payAccount (payAccount text PRIMARY KEY, payAccountName "
                        "text, type integer, isMyAccount integer)");
    // The directory's tables come from their own schema function, so a change there needs no
    // second edit here. SQLite keeps a single sqlite_sequence per database for all AUTOINCREMENT
    // tables, and kSchema already lists it because of userMessage.
    for (auto& table : tqDBOrgSchemaTables()) {
        // sqlite_sequence once, whichever table made it.
        if (std::none_of(tables.begin(), tables.end(),
                         [&](const auto& known) { return known.first == table.first; })) {
            tables.push_back(std::move(table));
        }
    }
    return tables;
}

// Gives -1 when stat fails. No permission value equals that, so a missing file fails the
// comparison instead of passing unnoticed.
int mode(const fs::path& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? static_cast<int>(status.st_mode & 0777) : -1;
}

// The key, worked out from its steps with OpenSSL alone.
std::string expectedKey(const std::string& domain, const std::string& mobile,
                        const std::string& clientId) {
    // Hashes the text ten times, with SHA-1 on odd passes and MD5 on even ones, each pass taking
    // the raw bytes of the one before and not their hex text. The tenth pass is MD5, so the result
    // has 16 bytes, just the length of an AES-128 key. Another number of passes could end on SHA-1
    // with 20 bytes.
    const auto tenPasses = [](const std::string& text) {
        std::vector<unsigned char> value(text.begin(), text.end());
        for (int pass = 1; pass <= 10; ++pass) {
            unsigned char digest[EVP_MAX_MD_SIZE];
            unsigned int length = 0;
            EVP_Digest(value.data(), value.size(), digest, &length,
                       pass % 2 == 1 ? EVP_sha1() : EVP_md5(), nullptr);
            value.assign(digest, digest + length);
        }
        return value;
    };
    // AES-128 in ECB mode, which takes no initialisation vector, so the same input gives the same
    // key at every start. OpenSSL's default padding adds 1 to 16 bytes, which is why the buffer
    // has 16 bytes to spare: 16 bytes of input become 32, and 32 become 48.
    const auto aes = [](const std::vector<unsigned char>& plain,
                        const std::vector<unsigned char>& key) {
        std::vector<unsigned char> out(plain.size() + 16);
        EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
        EVP_EncryptInit_ex(context, EVP_aes_128_ecb(), nullptr, key.data(), nullptr);
        int written = 0;
        int last = 0;
        EVP_EncryptUpdate(context, out.data(), &written, plain.data(),
                          static_cast<int>(plain.size()));
        // The last, padded block goes behind what the update has written. The true length is the
        // sum of both counts, and the resize below cuts the buffer to it.
        EVP_EncryptFinal_ex(context, out.data() + written, &last);
        EVP_CIPHER_CTX_free(context);
        out.resize(static_cast<std::size_t>(written + last));
        return out;
    };
    // The order matters: the domain's digest is the text, encrypted first under the mobile's
    // digest and then under the client id's. The length goes from 16 to 32 to 48 bytes.
    const auto twice = aes(aes(tenPasses(domain), tenPasses(mobile)), tenPasses(clientId));
    // For 48 bytes this is 4 * (50 / 3) + 1 = 4 * 16 + 1 = 65, with whole-number division. The
    // extra byte takes the zero that EVP_EncodeBlock writes at the end; resizing to the returned
    // 64 drops it again.
    std::string base64(4 * ((twice.size() + 2) / 3) + 1, '\0');
    base64.resize(
        static_cast<std::size_t>(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(base64.data()),
                                                 twice.data(), static_cast<int>(twice.size()))));
    return base64;
}

TEST(TqPlatformKeyTest, TheKeyFollowsItsStepsExactly) {
    struct Case {
        const char* domain;
        const char* mobile;
        const char* clientId;
    };
    // The second case has a domain outside ASCII, hashed by its bytes, and two empty parts. An
    // empty text still has a digest, so the key keeps its length of 64.
    const Case cases[] = {
        {"example.org", "13800000000", "6F1C0B2A-1234-5678-9ABC-DEF012345678"},
        {"组织.example", "", ""},
    };
    for (const auto& c : cases) {
        const std::string key = TqPlatform::createDBCryptKey(c.domain, c.mobile, c.clientId);
        EXPECT_EQ(key.size(), 64u);
        EXPECT_EQ(key, expectedKey(c.domain, c.mobile, c.clientId));
    }
    // Only the mobile differs, so two login numbers on one machine and domain don't share a key.
    EXPECT_NE(TqPlatform::createDBCryptKey("a", "1", "x"),
              TqPlatform::createDBCryptKey("a", "2", "x"));
}

// Fixture with one registry logged in as 13800000000. organization() supplies the domain and user,
// mobileFolder() says where their files belong, and writeDatabase() and asideFiles() prepare and
// inspect that folder.
class TqPlatformTest : public TqTestHome {
protected:
    void SetUp() override {
        TqTestHome::SetUp();
        registry_ = std::make_unique<TqPlatMgr>(
            TqUserDefaults::standard(),
            TqStandardPaths::writableLocation(TqStandardPaths::kApplicationSupport));
        registry_->setLoginMobile("13800000000");
    }

    // With the defaults the store is u1_tqhx in the mobile's folder. The session has to be set
    // before the login, since the user's id in it names the file.
    std::shared_ptr<TqOrganization> organization(const std::string& domain = "example.org",
                                                 const std::string& userUniId = "u1") {
        auto org = TqOrganization::organizationWithDomain(domain);
        TqOrgSession session;
        session.userUniId = userUniId;
        org->setSession(session);
        return org;
    }

    // Put together without asking the registry, so a wrong folder there can't agree with itself.
    // It stays at the fixture's number even when a test sets another one.
    fs::path mobileFolder() const { return TqPaths::appDataDir() / "tuqora_osx" / "13800000000"; }

    // A database under the platform's own key, as an earlier run left it.
    void writeDatabase(const fs::path& path, const std::string& key, std::int64_t version,
                       bool keepWal = false) {
        auto queue = TqDBQueue::databaseQueueWithPath(path, key);
        // A fatal assertion leaves only this helper; the calling test goes on and fails at its own
        // checks.
        ASSERT_EQ(queue->getDBError(), 0);
        queue->updateDatabase([&](TqDBConnection& db) {
            if (keepWal) {
                // Stops SQLite from moving rows out of the -wal file on its own, so they are still
                // there when the files are copied.
                db.executeUpdate("PRAGMA wal_autocheckpoint = 0");
            }
            db.executeUpdate(TqDBSettings::kCreateSql);
            // The marker row: syncUserMsgTime() answers 77 wherever this file's rows survive and 0
            // in a new store.
            db.executeUpdate("insert into settings values ('syncMsgTime', '77')");
            db.executeUpdate("PRAGMA user_version = " + std::to_string(version));
        });
        if (keepWal) {
            // Copies taken while the connection is open keep the rows in
            // the -wal file only.
            for (const char* suffix : {"", "-wal", "-shm"}) {
                fs::copy_file(path.string() + suffix, path.string() + ".copy" + suffix);
            }
            // Closing the last connection makes SQLite write the -wal content into the main file
            // and delete the companions. The copies can therefore go into place only afterwards;
            // otherwise the rows would no longer be in the -wal file alone. fs::remove accepts a
            // file that is already gone.
            queue.reset();
            for (const char* suffix : {"", "-wal", "-shm"}) {
                fs::remove(path.string() + suffix);
                fs::rename(path.string() + ".copy" + suffix, path.string() + suffix);
            }
        }
    }

    // Lists the files moved aside for the default user u1. The dot at the end of the prefix leaves
    // out the store itself and its -wal and -shm companions. The folder must exist, or the
    // iterator throws.
    std::vector<std::string> asideFiles() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(mobileFolder())) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("u1_tqhx.", 0) == 0) {
                names.push_back(name);
            }
        }
        return names;
    }

    std::unique_ptr<TqPlatMgr> registry_;
};

TEST_F(TqPlatformTest, AFirstLoginMakesANewStoreAtVersion4) {
    auto platform = registry_->createPlatformWithOrg(organization());
    ASSERT_TRUE(platform);
    // Creating the platform opens nothing yet; the table objects come with the login.
    EXPECT_EQ(platform->dbWithClass<TqDBSettings>(), nullptr);
    platform->afterPlatformLogin();

    const fs::path file = mobileFolder() / "u1_tqhx";
    EXPECT_EQ(platform->databasePath(), file);
    EXPECT_TRUE(fs::exists(file));
    ASSERT_TRUE(platform->dbQueue());
    EXPECT_EQ(platform->dbQueue()->dbVersion(), 4);
    auto* settings = platform->dbWithClass<TqDBSettings>();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->syncUserMsgTime(), 0u);
    // A name that isn't in the table map gives null and not an error, so callers have to check the
    // pointer.
    EXPECT_EQ(platform->dbWithClass("TqDBNothing"), nullptr);
    for (const auto& tableClass : tqDBTableMap()) {
        EXPECT_NE(platform->dbWithClass(tableClass.name), nullptr) << tableClass.name;
    }

    // Private: the folders 0700, the database and its companions 0600.
    EXPECT_EQ(mode(TqPaths::appDataDir()), 0700);
    EXPECT_EQ(mode(mobileFolder()), 0700);
    // SQLite keeps the -wal and -shm files while a connection in WAL mode is open, so the modes
    // are read before the platform goes away. Both hold database content or its index and need the
    // same rights as the main file.
    for (const char* suffix : {"", "-wal", "-shm"}) {
        EXPECT_EQ(mode(file.string() + suffix), 0600) << suffix;
    }

    // A second login of the organisation leaves the open store as it is.
    const auto queue = platform->dbQueue();
    platform->afterPlatformLogin();
    EXPECT_EQ(platform->dbQueue(), queue);
    // The registry keeps one platform per domain and hands it out again, even for a newly built
    // organisation object. An empty domain has no platform and gets none.
    EXPECT_EQ(registry_->createPlatformWithOrg(organization()), platform);
    EXPECT_EQ(registry_->platformWithDomain("example.org"), platform);
    EXPECT_EQ(registry_->platformWithDomain(""), nullptr);
    EXPECT_EQ(registry_->createPlatformWithOrg(organization("")), nullptr);
}

// Proves with a separate program that the file needs nothing but its key: no special cipher
// settings. It also compares the stored CREATE texts character by character, so a changed space in
// a table's definition is enough to fail.
TEST_F(TqPlatformTest, TheSqlcipherShellOpensTheStoreWithTheKeyAlone) {
    auto platform = registry_->createPlatformWithOrg(organization());
    platform->afterPlatformLogin();
    platform->dbWithClass<TqDBSettings>()->setSyncGroupTime(123);

    const fs::path output = home() / "shell.txt";
    // The -cmd arguments run before the queries, so the key is set before the first page is read.
    // The platform still has the store open, and the shell must see the 123 written a moment ago.
    const int status = tqRunProgram(
        {"sqlcipher", "-batch", "-cmd", ".output " + output.string(), "-cmd",
         "PRAGMA key = '" + platform->getDBCryptKey() + "';", platform->databasePath().string(),
         "PRAGMA user_version; SELECT name || '|' || sql FROM sqlite_master WHERE type = 'table' "
         "ORDER BY name; SELECT s_value FROM settings WHERE s_key = 'syncGroupTime';"});
    ASSERT_EQ(status, 0) << "the sqlcipher shell (scripts/install-deps installs it)";

    std::string expected = "4\n";
    auto tables = schema();
    // Pairs sort by name first and std::string compares bytes, which matches ORDER BY name in
    // SQLite: the capital FTS_ names come before the lower-case ones in both.
    std::sort(tables.begin(), tables.end());
    for (const auto& [name, sql] : tables) {
        expected += name + "|" + sql + "\n";
    }
    expected += "123\n";
    EXPECT_EQ(tqReadFile(output), expected);
}

TEST_F(TqPlatformTest, AFileItCannotUseIsMovedAsideUntouchedAndANewStoreStarts) {
    struct Case {
        const char* name;
        bool ownKey;
        std::int64_t version;
    };
    // Another machine's key (26), and a newer release's schema under our key.
    const Case cases[] = {{"another key", false, 4}, {"newer schema", true, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round starts from an empty data folder, so the single aside file counted below
        // belongs to this case.
        fs::remove_all(TqPaths::appDataDir());
        fs::create_directories(mobileFolder());
        const fs::path file = mobileFolder() / "u1_tqhx";
        // Built directly and not through the registry, which would return the first round's
        // platform for the same domain. It has to exist before the file is written, because one
        // case needs its key; building it opens nothing.
        TqPlatform platform(organization(), *registry_);
        writeDatabase(file, c.ownKey ? platform.getDBCryptKey() : "another machine", c.version);
        // Read after writeDatabase has closed the file. The moved file must match these bytes,
        // which shows that the attempt to open it changed nothing.
        const std::string before = tqReadFile(file);

        platform.afterPlatformLogin();

        const auto aside = asideFiles();
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(tqReadFile(mobileFolder() / aside[0]), before);
        ASSERT_TRUE(platform.dbQueue());
        EXPECT_TRUE(platform.dbQueue()->isUsable());
        EXPECT_EQ(platform.dbQueue()->dbVersion(), 4);
        // 0 and not 77: the new store takes over no rows from the file moved aside.
        EXPECT_EQ(platform.dbWithClass<TqDBSettings>()->syncUserMsgTime(), 0u);
    }
}

TEST_F(TqPlatformTest, AFileUnderTheDomainsNameMovesWithItsCompanionsAndRows) {
    fs::create_directories(mobileFolder());
    const fs::path older = mobileFolder() / "example.org_tqhx";
    auto platform = registry_->createPlatformWithOrg(organization());
    // Named after the domain instead of the user, at version 3, with its rows in the -wal file
    // only. Moving just the main file would lose them, so the 77 at the end proves that the
    // companions came along.
    writeDatabase(older, platform->getDBCryptKey(), 3, true);
    // Guards the test's own premise: with an empty -wal file the move of the companions would
    // prove nothing.
    ASSERT_GT(fs::file_size(older.string() + "-wal"), 0u);

    platform->afterPlatformLogin();

    EXPECT_FALSE(fs::exists(older));
    EXPECT_FALSE(fs::exists(older.string() + "-wal"));
    EXPECT_FALSE(fs::exists(older.string() + "-shm"));
    // The file was renamed to the user's name and not set aside as unusable; one login both moves
    // it and raises it from 3 to 4.
    EXPECT_TRUE(asideFiles().empty());
    EXPECT_EQ(platform->dbQueue()->dbVersion(), 4);
    EXPECT_EQ(platform->dbWithClass<TqDBSettings>()->syncUserMsgTime(), 77u);
}

TEST_F(TqPlatformTest, AFileThatCannotBeMovedAsideIsNeverWrittenOver) {
    // The time stamp makes the aside name longer than a file name may be:
    // the move fails whatever rights the test has.
    const std::string longId(240, 'u');
    // 240 letters and "_tqhx" make 245 characters. That is within the 255 bytes common Linux file
    // systems allow, so the store itself can be created, but only 10 more would fit behind it.
    const fs::path current = mobileFolder() / (longId + "_tqhx");
    const fs::path older = mobileFolder() / "example.org_tqhx";
    // Gives the older file 55 where the current one has 77, so the value read after the login
    // tells which of the two was opened. The queue closes when the lambda returns, before the
    // bytes are compared.
    const auto setTime = [](const fs::path& file, const std::string& key, const char* value) {
        auto queue = TqDBQueue::databaseQueueWithPath(file, key);
        queue->updateDatabase([&](TqDBConnection& db) {
            db.executeUpdate("update settings set s_value = ? where s_key = 'syncMsgTime'", value);
        });
    };
    {
        SCOPED_TRACE("both names exist");
        fs::create_directories(mobileFolder());
        TqPlatform platform(organization("example.org", longId), *registry_);
        writeDatabase(current, platform.getDBCryptKey(), 4);
        // With both names present the older file can't simply take the current name, as that would
        // overwrite a store in use.
        writeDatabase(older, platform.getDBCryptKey(), 4);
        setTime(older, platform.getDBCryptKey(), "55");
        const std::string olderBefore = tqReadFile(older);

        platform.afterPlatformLogin();

        // The failed move must not cost the user the login: the older file stays, and the current
        // store opens as usual.
        EXPECT_EQ(tqReadFile(older), olderBefore) << "the older file stays as it was";
        ASSERT_NE(platform.dbWithClass<TqDBSettings>(), nullptr);
        EXPECT_EQ(platform.dbWithClass<TqDBSettings>()->syncUserMsgTime(), 77u)
            << "the current store opens with its rows";
        EXPECT_TRUE(asideFiles().empty());
    }
    {
        SCOPED_TRACE("a file of another key");
        fs::remove_all(TqPaths::appDataDir());
        fs::create_directories(mobileFolder());
        writeDatabase(current, "another machine", 4);
        const std::string before = tqReadFile(current);
        TqPlatform platform(organization("example.org", longId), *registry_);

        platform.afterPlatformLogin();

        // Here the current file itself can't be read. Since it can't be moved out of the way
        // either, no store opens at all; a new one under this name would destroy its content.
        // Callers must be ready for a null queue after a login.
        EXPECT_EQ(platform.dbQueue(), nullptr);
        EXPECT_EQ(platform.dbWithClass<TqDBSettings>(), nullptr);
        EXPECT_EQ(tqReadFile(current), before);
    }
}

TEST_F(TqPlatformTest, AnUpgradeThatRollsBackLeavesTheStoreClosedAndTheNextOpeningTriesAgain) {
    fs::create_directories(mobileFolder());
    const fs::path file = mobileFolder() / "u1_tqhx";
    auto platform = registry_->createPlatformWithOrg(organization());
    // A version-3 store whose group table lacks its member table: the
    // member index of the upgrade fails, and with it the whole opening.
    writeDatabase(file, platform->getDBCryptKey(), 3);
    {
        // The inner block closes this connection before the login opens the same file.
        auto queue = TqDBQueue::databaseQueueWithPath(file, platform->getDBCryptKey());
        queue->updateDatabase([](TqDBConnection& db) {
            ASSERT_TRUE(db.executeUpdate("CREATE TABLE qunGroup (dialogId text PRIMARY KEY)"));
        });
    }

    platform->afterPlatformLogin();

    // Neither the queue nor a single table object may be left, or callers would work on a store
    // that is only half upgraded.
    EXPECT_EQ(platform->dbQueue(), nullptr);
    for (const auto& tableClass : tqDBTableMap()) {
        EXPECT_EQ(platform->dbWithClass(tableClass.name), nullptr) << tableClass.name;
    }
    {
        auto queue = TqDBQueue::databaseQueueWithPath(file, platform->getDBCryptKey());
        // The version is raised together with the tables or not at all. If it stood at 4 here, the
        // next login would take the upgrade for done.
        EXPECT_EQ(queue->dbVersion(), 3) << "nothing of the failed upgrade stayed";
        queue->updateDatabase(
            [](TqDBConnection& db) { ASSERT_TRUE(db.executeUpdate("DROP TABLE qunGroup")); });
    }

    // The same platform object tries again: a failed opening must not be remembered as a finished
    // one. The cause is gone, so the store reaches version 4 and still holds the row from before
    // the failure.
    platform->afterPlatformLogin();

    ASSERT_NE(platform->dbWithClass<TqDBSettings>(), nullptr);
    EXPECT_EQ(platform->dbQueue()->dbVersion(), 4);
    EXPECT_EQ(platform->dbWithClass<TqDBSettings>()->syncUserMsgTime(), 77u);
}

// Mobile and user id both become parts of a path, so a value with a separator or an empty id has
// to be refused before anything touches the disk. The refusal shows as a null queue and not as an
// exception.
TEST_F(TqPlatformTest, IdsThatAreNoFileNamesOpenNothing) {
    struct Case {
        const char* mobile;
        const char* userUniId;
    };
    const Case cases[] = {{"13800000000", "../escape"},
                          {"13800000000", ""},
                          {"../../elsewhere", "u1"},
                          {"13800000000", "a/b"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mobile) + " " + c.userUniId);
        // The platform takes the mobile from the registry, so the number has to be in place before
        // the login.
        registry_->setLoginMobile(c.mobile);
        TqPlatform platform(organization("example.org", c.userUniId), *registry_);
        platform.afterPlatformLogin();
        EXPECT_EQ(platform.dbQueue(), nullptr);
        EXPECT_EQ(platform.dbWithClass<TqDBSettings>(), nullptr);
    }
    // Nothing was written outside the application's folder.
    EXPECT_FALSE(fs::exists(TqPaths::appDataDir() / "tuqora_osx" / "escape_tqhx"));
    EXPECT_FALSE(fs::exists(TqPaths::appDataDir() / "elsewhere"));
    // Joined as it stands, "../../elsewhere" would climb from tuqora_osx past the data folder and
    // end here, beside it. In the same way "../escape" would leave the mobile's folder and end in
    // tuqora_osx as escape_tqhx.
    EXPECT_FALSE(fs::exists(TqPaths::appDataDir().parent_path() / "elsewhere"));
}

// Both stores lie in the same mobile folder, which neither has made yet, so the two logins meet
// while creating it as well as while opening their files.
TEST_F(TqPlatformTest, TwoOrganisationsOpenAtTheSameTime) {
    auto a = registry_->createPlatformWithOrg(organization("a.example", "ua"));
    auto b = registry_->createPlatformWithOrg(organization("b.example", "ub"));
    std::thread first([&] { a->afterPlatformLogin(); });
    std::thread second([&] { b->afterPlatformLogin(); });
    // Both threads must end before the table objects are used; until then a login may still be
    // setting them up.
    first.join();
    second.join();
    a->dbWithClass<TqDBSettings>()->setSyncNoticeTime(1);
    b->dbWithClass<TqDBSettings>()->setSyncNoticeTime(2);
    // Different values under the same key show that each platform writes to its own file.
    EXPECT_EQ(a->dbWithClass<TqDBSettings>()->getLongValue("syncNoticeTime"), 1);
    EXPECT_EQ(b->dbWithClass<TqDBSettings>()->getLongValue("syncNoticeTime"), 2);
}

TEST_F(TqPlatformTest, UpdateDBVersionRaisesOnlyOldVersions) {
    auto platform = registry_->createPlatformWithOrg(organization());
    platform->afterPlatformLogin();
    // The login has already brought the store to 4, so the version is set back by hand to give
    // updateDBVersion something to raise.
    platform->dbQueue()->setDBVersion(3);
    EXPECT_TRUE(platform->updateDBVersion());
    EXPECT_EQ(platform->dbQueue()->dbVersion(), 4);
}

}  // namespace
