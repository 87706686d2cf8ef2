// The dev server's memory under the traffic a client's large transfers
// make: what it keeps stays within its budgets, and what it only passes on
// is never held whole.
#include <cstdlib>
#include <filesystem>

#include "TqDevCrypto.h"
#include "e2e/TqE2eDemoUsers.h"
#include "e2e/TqE2eFixture.h"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;
using namespace std::chrono_literals;

constexpr std::uint64_t kMiB = 1u << 20;

class DevServerMemoryTest : public ::testing::Test {
protected:
    void start(std::vector<std::string> arguments) {
        // The sanitizer keeps freed memory aside before reusing it (256 MiB
        // by default), which would hide what the server itself keeps.
        const char* asan = std::getenv("ASAN_OPTIONS");
        const std::string options =
            std::string(asan && *asan ? std::string(asan) + ":" : "") + "quarantine_size_mb=4";
        server_ = std::make_unique<TqDevServerProcess>(
            TqDevServerProcess::Options{{}, std::move(arguments), {}, {"ASAN_OPTIONS=" + options}});
        std::string error;
        ASSERT_TRUE(server_->start(error)) << error;
    }

    void TearDown() override {
        if (HasFailure() && server_) {
            std::cerr << "dev server log:\n" << server_->log();
        }
    }

    // Logged in to alpha over TLS; answers the login body the client sent
    // (its session key) and the answer (its session id).
    std::pair<json, json> logIn(TqE2eClient& client) {
        EXPECT_TRUE(client.connect(server_->port(std::string(kDemoAlphaDomain) + ".tls"), true,
                                   server_->caFile()))
            << client.error();
        const std::string certificate =
            server_->clientConfig().value("TqPacketCertificate", std::string());
        EXPECT_EQ(client.handshake(certificate), 0) << client.error();
        client.setEncrypt(3);
        auto random = client.request(
            7101, TqE2eClient::requestBody(kDemoAlphaDomain, {{"loginName", "13800000001"}}));
        EXPECT_TRUE(random);
        if (!random) {
            return {};
        }
        json body = TqE2eClient::passwordLoginBody(kDemoAlphaDomain, "13800000001", "demo1234",
                                                   (*random->body)["svalue"], "alpha-01");
        auto login = client.request(3106, body);
        EXPECT_TRUE(login && (*login->body)["stateCode"] == 0);
        return {body, login ? *login->body : json()};
    }

    std::uint64_t resident() const {
        const auto memory = server_->memory();
        EXPECT_TRUE(memory);
        return memory ? memory->residentBytes : 0;
    }

    std::unique_ptr<TqDevServerProcess> server_;
};

// Each answer of a message batch of 5000 is about 2 MiB of JSON but a few
// hundred KiB on the wire: a frame log that kept what its budget counted in
// wire bytes grew by every synchronisation until the budget was full, many
// times over what it allowed. Here the log may keep 4 MiB.
TEST_F(DevServerMemoryTest, LargeSynchronisationsLeaveTheResidentSizeBounded) {
    start({"--frame-log-size", std::to_string(4 * kMiB)});
    TqE2eClient client;
    const auto [sent, answer] = logIn(client);
    ASSERT_FALSE(HasFailure());
    constexpr int kBatches = 3;
    constexpr int kCommands = 5000;
    std::int64_t maxId = 0;
    const auto synchronise = [&, &answer = answer] {
        ASSERT_EQ(server_
                      ->control("PUT", "/sync-batches",
                                {{"messages", std::vector<int>(kBatches, kCommands)}})
                      .status,
                  200);
        std::int64_t begin = 0;
        for (int batch = 0; batch < kBatches; ++batch) {
            auto reply = client.request(
                4102,
                TqE2eClient::requestBody(kDemoAlphaDomain, {{"sessionId", answer["sessionId"]},
                                                            {"lastSynchTime", 0},
                                                            {"batchSize", 500},
                                                            {"synchBeginTime", begin},
                                                            {"maxServerRecId", maxId}}),
                60s);
            ASSERT_TRUE(reply) << client.error();
            const json& body = *reply->body;
            ASSERT_EQ(body["stateCode"], 0);
            ASSERT_EQ(body["synchUserMessageCmds"].size(), std::size_t{kCommands});
            maxId += kCommands;
            begin = body["serverSynchTime"].get<std::int64_t>();
        }
    };
    synchronise();
    ASSERT_FALSE(HasFatalFailure());
    const std::uint64_t afterFirst = resident();
    std::uint64_t most = afterFirst;
    for (int run = 0; run < 2; ++run) {
        synchronise();
        ASSERT_FALSE(HasFatalFailure());
        most = std::max(most, resident());
    }
    // 45,000 messages in 9 answers; what the first run left is the most
    // the log may hold, and whatever the runs pass through is given back.
    EXPECT_LT(most - afterFirst, 32 * kMiB) << "resident after the first run " << afterFirst / kMiB
                                            << " MiB, most after it " << most / kMiB << " MiB";
    const auto frames = server_->control("GET", "/frames");
    ASSERT_EQ(frames.status, 200);
    EXPECT_LE(frames.body["frames"].dump().size(), 5 * kMiB) << "the log keeps 4 MiB of text";
    EXPECT_GT(frames.body["frames"].size(), 0u);
}

// A file of 48 parts of 1 MiB joined on a short-session connection: the
// parts stream from their files into the whole one, never held together.
TEST_F(DevServerMemoryTest, JoiningPartsStreamsThemWithoutTheWholeFile) {
    start({});
    TqE2eClient session;
    const auto [sent, login] = logIn(session);
    ASSERT_FALSE(HasFailure());
    const std::string key = sent["sessionKey"];
    const std::string nonce = tqdev::randomHex(18);
    const auto timestamp = static_cast<std::uint64_t>(TqClock::shared().wallMillis());
    TqE2eClient bound;
    ASSERT_TRUE(bound.connect(server_->port(std::string(kDemoAlphaDomain) + ".tls"), true,
                              server_->caFile()));
    ASSERT_EQ(bound.handshake(server_->clientConfig().value("TqPacketCertificate", "")), 0);
    bound.setEncrypt(3);
    auto bind = bound.request(
        3105, TqE2eClient::requestBody(kDemoAlphaDomain,
                                       {{"sessionId", login["sessionId"]},
                                        {"random", nonce},
                                        {"timestamp", timestamp},
                                        {"authToken", tqdev::authToken(nonce, timestamp, key)}}));
    ASSERT_TRUE(bind);
    ASSERT_EQ((*bind->body)["stateCode"], 0);

    constexpr int kParts = 48;
    json ids = json::array();
    std::string whole;
    for (int n = 0; n < kParts; ++n) {
        const std::string id = "big@" + std::to_string(n);
        const auto part =
            server_->control("POST", "/resources",
                             {{"domain", kDemoAlphaDomain}, {"resourceId", id}, {"size", kMiB}});
        ASSERT_EQ(part.status, 200) << part.body.dump();
        ids.push_back(id);
    }
    const tq::Bytes pattern = [] {
        // The demo pattern of a part, as the server makes it.
        tq::Bytes out(kMiB);
        for (std::size_t i = 0; i < out.size(); ++i) {
            out[i] = static_cast<std::uint8_t>((i * 31 + i / 251) & 0xff);
        }
        return out;
    }();
    for (int n = 0; n < kParts; ++n) {
        whole.append(pattern.begin(), pattern.end());
    }
    const std::string md5 = tqdev::md5Hex(whole);
    whole.clear();
    whole.shrink_to_fit();
    const auto storedFiles = [&] {
        std::size_t count = 0;
        for (const auto& entry : fs::directory_iterator(server_->stateDir() / "resources")) {
            count += entry.is_regular_file() ? 1 : 0;
        }
        return count;
    };
    const auto join = [&, &login = login](const std::string& digest) {
        auto reply = bound.request(
            8105,
            TqE2eClient::requestBody(kDemoAlphaDomain, {{"sessionId", login["sessionId"]},
                                                        {"resourceId", "big"},
                                                        {"partResourceIdList", ids},
                                                        {"md5", digest},
                                                        {"fileName", "big.bin"}}),
            60s);
        return reply && reply->body ? (*reply->body)["stateCode"].get<int>() : -1;
    };

    const std::size_t filesBefore = storedFiles();
    EXPECT_EQ(join(tqdev::md5Hex(std::string("not the file"))), 802);
    EXPECT_EQ(storedFiles(), filesBefore) << "a refused join keeps nothing";

    const std::uint64_t before = resident();
    ASSERT_TRUE(server_->resetPeakMemory());
    ASSERT_EQ(join(md5), 0);
    const auto memory = server_->memory();
    ASSERT_TRUE(memory);
    EXPECT_LT(memory->peakBytes - std::min(before, memory->peakBytes), 16 * kMiB)
        << "the peak grew from " << before / kMiB << " MiB to " << memory->peakBytes / kMiB
        << " MiB while joining 48 MiB";
    const auto stored =
        server_->control("GET", std::string("/resources/big?domain=") + kDemoAlphaDomain);
    ASSERT_EQ(stored.status, 200);
    EXPECT_EQ(stored.body["md5"], md5);
    EXPECT_EQ(stored.body["fileSize"], kParts * kMiB);
    EXPECT_EQ(storedFiles(), filesBefore + 1);
}

}  // namespace
