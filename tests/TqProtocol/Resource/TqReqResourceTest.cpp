/*
 * Runs the resource service over a fake transport and checks the packets it sends, the answers it
 * hands back and the error codes it produces itself. The fixture registers the services and opens
 * a single route, for kResourceAlpha, so a request for gone.example finds none. A typical test
 * calls service_, looks at transport_->sent(), answers a packet by its index and reads the result
 * from a TqAnswer. That index counts the packets sent since the fixture was set up, so one extra
 * packet shifts the answers that follow. The table from operations() serves both the routed and
 * the unrouted test.
 */
#include "TqProtocol/Resource/TqReqResource.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <future>
#include <nlohmann/json.hpp>

#include "Platform/TqClock.h"
#include "TqProtocol/Base/TqOrgServerInfo.h"
#include "TqProtocol/Base/TqOrganization.h"
#include "TqProtocol/Base/TqResponseRegistry.h"
#include "TqProtocol/Base/TqServiceManager.h"
#include "TqProtocol/ProtocolNotify/TqPtclNotifyDispatch.h"
#include "TqProtocol/Resource/TqHttpOperation.h"
#include "TqProtocol/Resource/TqResNetMgr.h"
#include "TqProtocol/TqServicesRegistration.h"
#include "support/TqFakeServiceTransport.h"
#include "support/TqServiceAnswer.h"
#include "support/TqServiceFixture.h"
#include "support/TqTestHome.h"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;
using ResourceDone = std::function<void(std::shared_ptr<TqRespDataBase>)>;

constexpr const char* kResourceAlpha = "alpha.example";
// Sixteen bytes, the key size of AES-128, which sealWithOpenSsl needs because it reads the key
// through a bare pointer without a length.
const tq::Bytes kSessionKey = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                               0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};

// The service as the composition root registers it, over a fake hub and pool.
class TqReqResourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        tqRegisterServices(manager_);
        service_ = manager_.findService<TqReqResource>();
        // A fatal assertion, because the tests use service_ without checking it again.
        ASSERT_NE(service_, nullptr);
        TqOrgSession session;
        session.sessionId = "session-1";
        session.sessionKey = kSessionKey;
        transport_->addSessionRoute(kResourceAlpha, 10001, session);
    }
    void TearDown() override {
        // This runs before the members are destroyed: first the transport lets go of what it
        // holds, then the executor gets up to five seconds to finish, so that late callbacks do
        // not meet a fixture that is gone.
        transport_->releaseAll();
        TqExecutor::waitForIdle(std::chrono::seconds(5));
    }

    TqScopedVirtualClock clock_;
    // The order of these members matters, since C++ initialises them as declared: dispatch_ is
    // built from transport_ and registry_, and manager_ from transport_ and dispatch_.
    std::shared_ptr<TqFakeServiceTransport> transport_ = std::make_shared<TqFakeServiceTransport>();
    TqResponseRegistry registry_;
    TqPtclNotifyDispatch dispatch_{transport_, registry_};
    TqServiceManager manager_{transport_, dispatch_};
    std::shared_ptr<TqReqResource> service_;
};

// Lets one ResourceDone receive the answers of differently typed operations: the returned callback
// takes the concrete response and passes it on as its base pointer. Response cannot be deduced
// from the argument, so callers name it, and it has to derive from TqRespDataBase.
template <class Response>
TqRespCallback<Response> forwardResource(ResourceDone done) {
    return [done = std::move(done)](std::shared_ptr<Response> response) { done(response); };
}

// One row of the operation table: how to start the request, and which packet code, body text and
// answer class it must lead to. The body is compared as text, so the order of its fields counts
// too.
struct ResourceOperation {
    const char* name;
    std::function<void(TqReqResource&, const std::string& domain, ResourceDone)> call;
    std::uint32_t code;
    std::string body;  // without the base fields
    const char* answerClass;
};

// The first row has to remain the post of bytes 1, 2, 3, because the packet test checks the
// attachment of packet 0 after its loop. Lambdas that need a resource description capture it by
// value, as the locals here are gone when the rows run.
std::vector<ResourceOperation> operations() {
    TqModelResourceInfo file;
    file.resourceId = "R";
    file.fileName = "报告.pdf";
    file.mimeType = "application/pdf";
    file.provider = "tq-pc";
    file.md5 = "0123456789abcdef0123456789abcdef";
    file.size = 3145728;
    // With a size of 0 and no digest, the expected body has neither a fileSize nor an md5 field,
    // rather than a zero or a null.
    TqModelResourceInfo empty = file;
    empty.resourceId = "R@2";
    empty.size = 0;
    empty.md5 = std::nullopt;
    return {
        {"post",
         [file](auto& s, auto& d, ResourceDone done) {
             s.postResourceData({1, 2, 3}, file, d, forwardResource<TqRespPostResource>(done));
         },
         8101,
         R"("fileName":"报告.pdf","mimeType":"application/pdf","resourceId":"R",)"
         R"("appId":"tq-pc","md5":"0123456789abcdef0123456789abcdef","fileSize":3145728)",
         "TqRespPostResource"},
        {"post of size 0",
         [empty](auto& s, auto& d, ResourceDone done) {
             s.postResourceData({1}, empty, d, forwardResource<TqRespPostResource>(done));
         },
         8101,
         R"("fileName":"报告.pdf","mimeType":"application/pdf","resourceId":"R@2",)"
         R"("appId":"tq-pc")",
         "TqRespPostResource"},
        {"query by id",
         [](auto& s, auto& d, ResourceDone done) {
             s.queryResourceInfo("R", std::nullopt, d,
                                 forwardResource<TqRespQueryResourceInfo>(done));
         },
         8103, R"("resourceId":"R")", "TqRespQueryResourceInfo"},
        {"query by digest",
         [](auto& s, auto& d, ResourceDone done) {
             // The id is absent here and the digest in the row before; the absent one is left out
             // of the body.
             s.queryResourceInfo(std::nullopt, "abc", d,
                                 forwardResource<TqRespQueryResourceInfo>(done));
         },
         8103, R"("md5":"abc")", "TqRespQueryResourceInfo"},
        {"query by id and digest",
         [](auto& s, auto& d, ResourceDone done) {
             s.queryResourceInfo("R", "abc", d, forwardResource<TqRespQueryResourceInfo>(done));
         },
         8103, R"("resourceId":"R","md5":"abc")", "TqRespQueryResourceInfo"},
        {"part from 0",
         [](auto& s, auto& d, ResourceDone done) {
             s.getPartResource("R", 0, 1048576, d, forwardResource<TqRespGetPartResource>(done));
         },
         8104, R"("resourceId":"R","position":0,"length":1048576)", "TqRespGetPartResource"},
        {"join",
         [file](auto& s, auto& d, ResourceDone done) {
             // The ids go in shuffled and are expected in number order, so the operation itself
             // sorts them. A text sort would put R@10 before R@9.
             s.completePartResource(file, {"R@10", "R@9", "R@1", "R@0"}, d,
                                    forwardResource<TqRespCompletePartResource>(done));
         },
         8105,
         R"("fileName":"报告.pdf","mimeType":"application/pdf","resourceId":"R",)"
         R"("partResourceIdList":["R@0","R@1","R@9","R@10"],)"
         R"("md5":"0123456789abcdef0123456789abcdef","appId":"tq-pc")",
         "TqRespCompletePartResource"},
        {"parts",
         [](auto& s, auto& d, ResourceDone done) {
             s.queryPartsResourceInfo("R", d, forwardResource<TqRespQueryPartsResourceInfo>(done));
         },
         8106, R"("resourceId":"R")", "TqRespQueryPartsResourceInfo"},
        {"copy",
         [](auto& s, auto& d, ResourceDone done) {
             s.saveAsResourceFromResourceId("OLD", "NEW", "a.txt", "tq-pc", d,
                                            forwardResource<TqRespSaveAsResource>(done));
         },
         8107,
         R"("fromResourceId":"OLD","toResourceId":"NEW","toFileName":"a.txt","toAppId":"tq-pc")",
         "TqRespSaveAsResource"},
        {"key",
         [](auto& s, auto& d, ResourceDone done) {
             s.queryResouceKey("R", d, forwardResource<TqRespQueryResourceKey>(done));
         },
         8108, R"("resourceId":"R")", "TqRespQueryResourceKey"},
    };
}

TEST_F(TqReqResourceTest, EachPacketGoesOnTheShortSessionConnectionWithItsBody) {
    const auto ops = operations();
    // Packets pile up in the transport over the whole loop, so row i must find i + 1 of them and
    // own the one at index i. The assertion on the size also guards the indexing below it.
    for (std::size_t i = 0; i < ops.size(); ++i) {
        const auto& op = ops[i];
        SCOPED_TRACE(op.name);
        TqAnswer<TqRespDataBase> answer;
        op.call(*service_, kResourceAlpha, answer.callback());
        const auto sent = transport_->sent();
        ASSERT_EQ(sent.size(), i + 1) << "one packet";
        EXPECT_EQ(sent[i].package->getPtclModelType(), op.code);
        EXPECT_TRUE(sent[i].shortSession) << "never the session connection";
        EXPECT_EQ(sent[i].body.dump(), "{" + op.body + "," + kTqServiceBaseFields + "}");
        // State code 0 is the whole reply, which shows that the answer class follows from the
        // request and not from the content of the reply.
        transport_->answer(i, {{"stateCode", 0}});
        EXPECT_EQ(answer.get()->className(), op.answerClass);
        EXPECT_TRUE(answer.onResponseQueue());
        EXPECT_EQ(answer.calls(), 1);
    }
    EXPECT_EQ(transport_->sent()[0].package->getAttachData(), (tq::Bytes{1, 2, 3}))
        << "the posted bytes are the attachment";
}

// Without a route the callback runs on the caller's own thread before the call returns, whereas a
// routed answer arrives on the response queue. A caller must therefore be ready for its callback
// to run inside the call.
TEST_F(TqReqResourceTest, WithoutARoutePacketsAnswerMinus13AtOnceAndControlOnlyLogs) {
    for (const auto& op : operations()) {
        SCOPED_TRACE(op.name);
        TqAnswer<TqRespDataBase> answer;
        op.call(*service_, "gone.example", answer.callback());
        ASSERT_TRUE(answer.answered());
        EXPECT_TRUE(answer.onCallerThread());
        EXPECT_EQ(answer.get()->stateCode, -13);
        EXPECT_EQ(answer.get()->className(), op.answerClass);
    }
    // Collects the codes in call order. The comparison below happens without any waiting, so both
    // transfers have to report their -13 before they return.
    std::vector<std::int64_t> finished;
    TqResLoadInfo request;
    request.resouceInfo.resourceId = "R";
    request.finishBlock = [&](const TqModelResourceInfo& info, std::int64_t code,
                              const std::optional<std::string>& desc) {
        EXPECT_EQ(info.resourceId, "R");
        EXPECT_EQ(desc, std::nullopt);
        finished.push_back(code);
    };
    service_->downloadResource(request, "gone.example");
    service_->uploadResource(request, "gone.example");
    // A transfer without a finish block must cope with the missing route as well; the list stays
    // at two codes.
    request.finishBlock = nullptr;
    service_->downloadResource(request, "gone.example");  // nothing to answer
    service_->pauseDownload("R", "gone.example");
    service_->cancelUpload("R", "gone.example");
    EXPECT_FALSE(service_->isResDownloading("R", "gone.example"));
    EXPECT_EQ(finished, (std::vector<std::int64_t>{-13, -13}));
    // Expectations inside a callback pass unnoticed if it never runs, so the calls are counted and
    // compared with 2 afterwards.
    int fetches = 0;
    service_->responseFromUrl("http://x/", "gone.example",
                              [&](std::int32_t code, auto desc, auto object) {
                                  EXPECT_EQ(code, -13);
                                  EXPECT_FALSE(desc);
                                  EXPECT_FALSE(object);
                                  ++fetches;
                              });
    service_->getImageFromUrl("http://x/a.png", "", "gone.example",
                              [&](std::int32_t code, auto desc, auto path) {
                                  EXPECT_EQ(code, -13);
                                  EXPECT_FALSE(desc);
                                  EXPECT_FALSE(path);
                                  ++fetches;
                              });
    EXPECT_EQ(fetches, 2);
    EXPECT_TRUE(transport_->sent().empty());
}

TEST_F(TqReqResourceTest, AFileFromAUrlIsFetchedOnlyFromTheOrganisationsOwnServers) {
    transport_->findOrganization(kResourceAlpha)->updateInfo([](TqOrgServerInfo& info) {
        info.serverAttr.resDownloadServer = "https://res.alpha.example";
        info.serverAttr.webBaseUrl = "http://web.alpha.example:8080/portal";
    });
    const fs::path folder = tqMakeTempDir("tq-url-fetch-");
    // Besides foreign hosts and other schemes, the list has addresses that only look like the
    // download server, with a user name and password before the host or a backslash in front of an
    // @. The last entry is no URL at all.
    const char* refused[] = {
        "https://127.0.0.1/a.png",
        "http://10.0.0.8/a.png",
        "https://res.alpha.example:8443/a.png",
        "http://res.alpha.example/a.png",
        "https://web.alpha.example:8080/a.png",
        "https://user:pw@res.alpha.example/a.png",
        "https://res.alpha.example\\@127.0.0.1/a.png",
        "file:///etc/passwd",
        "ftp://res.alpha.example/a.png",
        "not a url",
    };
    for (const char* url : refused) {
        SCOPED_TRACE(url);
        std::optional<std::int32_t> code;
        std::optional<std::string> path;
        for (const std::string& target : {(folder / "a.png").string(), std::string()}) {
            service_->getImageFromUrl(url, target, kResourceAlpha,
                                      [&](std::int32_t c, auto, auto p) {
                                          code = c;
                                          path = p;
                                      });
            ASSERT_TRUE(code) << "refused at once";
            EXPECT_EQ(*code, TqHttpOperation::kUrlRefused);
            EXPECT_FALSE(path);
        }
    }
    EXPECT_TRUE(fs::is_empty(folder)) << "nothing written";
    EXPECT_TRUE(transport_->sent().empty());
    fs::remove_all(folder);
}

TEST_F(TqReqResourceTest, PartIdsSortByTheirNumberNotTheirText) {
    // As text, R@10 would sort between R@1 and R@2; by number it comes last.
    std::vector<std::string> ids = {"R@10", "R@2", "R@1", "R@9", "R@0"};
    TqReqResource::sortPartResourceIds(ids);
    EXPECT_EQ(ids, (std::vector<std::string>{"R@0", "R@1", "R@2", "R@9", "R@10"}));
    std::vector<std::string> none;
    TqReqResource::sortPartResourceIds(none);
    EXPECT_TRUE(none.empty());
}

TEST_F(TqReqResourceTest, AnswersAreReadIntoTheirModels) {
    TqAnswer<TqRespQueryPartsResourceInfo> parts;
    TqAnswer<TqRespQueryPartsResourceInfo> noParts;
    TqAnswer<TqRespGetPartResource> part;
    TqAnswer<TqRespPostResource> posted;
    // Four requests go out before the first reply, so the indexes 0 to 3 used below follow the
    // order of these calls.
    service_->queryPartsResourceInfo("R", kResourceAlpha, parts.callback());
    service_->queryPartsResourceInfo("S", kResourceAlpha, noParts.callback());
    service_->getPartResource("R", 4, 3, kResourceAlpha, part.callback());
    service_->postResourceData({7}, TqModelResourceInfo(), kResourceAlpha, posted.callback());
    transport_->answer(0, json::parse(R"({"stateCode":0,"resourceInfoList":[)"
                                      R"({"resourceId":"R@2","size":9},{"resourceId":"R@0"}]})"));
    transport_->answer(1, json::parse(R"({"stateCode":0,"resourceInfoList":[]})"));
    // This reply needs raw bytes beside its JSON, so the frame is built by hand, given its
    // attachment and passed to the block of packet 2 directly.
    auto frame = TqFakeServiceTransport::frame(json::parse(R"({"stateCode":0,"md5":"x"})"));
    frame->setAttachData({5, 6, 7});
    transport_->sent()[2].block.answer(frame);
    transport_->answer(3, json::parse(R"({"stateCode":0,"resourceInfo":{"resourceId":"R",)"
                                      R"("size":1,"resUrl":"/res/file/R"}})"));

    ASSERT_EQ(parts.get()->resourceInfoList.size(), 2u);
    // The parts keep the order of the reply, R@2 before R@0; nothing sorts them on the way in.
    EXPECT_EQ(parts.get()->resourceInfoList[0].resourceId, "R@2");
    EXPECT_EQ(parts.get()->resourceInfoList[0].size, 9u);
    EXPECT_EQ(parts.get()->resourceInfoList[1].resourceId, "R@0");
    EXPECT_EQ(noParts.get()->stateCode, 0);
    EXPECT_TRUE(noParts.get()->resourceInfoList.empty());
    EXPECT_EQ(part.get()->getAttachData(), (tq::Bytes{5, 6, 7}));
    EXPECT_EQ(part.get()->md5, "x");
    EXPECT_EQ(posted.get()->resourceInfo.resUrl, "/res/file/R");
}

// The server's form of a file key: AES-128-ECB with PKCS#7 padding under
// the session key, then base64, worked out here with OpenSSL itself.
std::string sealWithOpenSsl(const std::string& key, const tq::Bytes& sessionKey) {
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    // PKCS#7 adds between 1 and 16 bytes, so 16 spare bytes are enough for any key text.
    std::vector<unsigned char> sealed(key.size() + 16);
    int written = 0;
    int last = 0;
    // ECB takes no initialisation vector, hence the last nullptr; padding is on by default in
    // OpenSSL.
    EVP_EncryptInit_ex(context, EVP_aes_128_ecb(), nullptr, sessionKey.data(), nullptr);
    EVP_EncryptUpdate(context, sealed.data(), &written,
                      reinterpret_cast<const unsigned char*>(key.data()),
                      static_cast<int>(key.size()));
    // Writes the padded last block behind what the update produced. For the 17-byte text the
    // update gives 16 bytes and this call another 16.
    EVP_EncryptFinal_ex(context, sealed.data() + written, &last);
    EVP_CIPHER_CTX_free(context);
    // Base64 yields 4 characters for every 3 bytes begun, and EVP_EncodeBlock adds a zero byte
    // that its return value leaves out. For 32 bytes that is 4 * 11 + 1 = 45 bytes of room and a
    // length of 44.
    std::vector<unsigned char> text(4 * ((written + last + 2) / 3) + 1);
    const int length = EVP_EncodeBlock(text.data(), sealed.data(), written + last);
    return std::string(reinterpret_cast<const char*>(text.data()),
                       static_cast<std::size_t>(length));
}

TEST_F(TqReqResourceTest, TheFileKeyComesBackDecipheredUnderTheSessionKey) {
    const std::string sealed = sealWithOpenSsl("资源密钥-2024", kSessionKey);
    ASSERT_EQ(sealed.size(), 44u) << "17 bytes of UTF-8 in two blocks";
    struct Case {
        const char* what;
        json answer;
        std::int32_t code;
        std::optional<std::string> key;
    };
    // A reply that reports failure keeps its own state code and its key still sealed. If the reply
    // reports success but the key cannot be deciphered, the code becomes -14 and the key is
    // dropped. AAEC is valid base64 but decodes to 3 bytes, less than one 16-byte block.
    const Case cases[] = {
        {"sealed", {{"stateCode", 0}, {"cipherKey", sealed}}, 0, "资源密钥-2024"},
        {"refused: passed on untouched",
         {{"stateCode", 404}, {"stateDesc", "无"}, {"cipherKey", sealed}},
         404,
         sealed},
        {"not base64", {{"stateCode", 0}, {"cipherKey", "%%%"}}, -14, std::nullopt},
        {"not whole blocks", {{"stateCode", 0}, {"cipherKey", "AAEC"}}, -14, std::nullopt},
        {"no key at all", {{"stateCode", 0}}, -14, std::nullopt},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        TqAnswer<TqRespQueryResourceKey> answer;
        service_->queryResouceKey("R", kResourceAlpha, answer.callback());
        transport_->answer(i, cases[i].answer);
        EXPECT_EQ(answer.get()->stateCode, cases[i].code);
        EXPECT_EQ(answer.get()->cipherKey, cases[i].key);
    }
}

// The key in the reply is sealed correctly under the full session key, so the shortened session
// key alone causes the -14. The test changes a copy of the session and has to set it back on the
// organisation for the service to see it.
TEST_F(TqReqResourceTest, AKeyUnderASessionKeyOfAnotherLengthFailsTheQuery) {
    auto org = transport_->findOrganization(kResourceAlpha);
    TqOrgSession session = *org->session();
    session.sessionKey.resize(8);
    org->setSession(session);
    TqAnswer<TqRespQueryResourceKey> answer;
    service_->queryResouceKey("R", kResourceAlpha, answer.callback());
    transport_->answer(0, {{"stateCode", 0}, {"cipherKey", sealWithOpenSsl("k", kSessionKey)}});
    EXPECT_EQ(answer.get()->stateCode, -14);
    EXPECT_EQ(answer.get()->cipherKey, std::nullopt);
}

TEST_F(TqReqResourceTest, TheDomainsTransferManagerIsMadeOnceAndReachedThroughTheService) {
    // The service manager hands out a more general type; the cast gives access to the domain, the
    // queue and dispatchOnQueue, and the assertion stops the test if the object is of another
    // class.
    auto manager = std::dynamic_pointer_cast<TqResNetMgr>(manager_.getResNetMgr(kResourceAlpha));
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager_.getResNetMgr(kResourceAlpha), manager);
    EXPECT_EQ(manager->domain(), kResourceAlpha);
    TqResLoadInfo request;
    request.resouceInfo.resourceId = "R";
    service_->downloadResource(request, kResourceAlpha);
    // The download is taken in on the manager's queue, not inside the call. Waiting for a task
    // posted after it relies on the queue keeping its order: once this one has run, the request
    // before it has been handled. Without the wait the next check could come too early.
    std::promise<void> settled;
    manager->dispatchOnQueue([&] { settled.set_value(); });
    settled.get_future().wait();
    EXPECT_TRUE(service_->isResDownloading("R", kResourceAlpha))
        << "waiting: no workers are installed";
    EXPECT_EQ(manager->downloadQueue(), (std::vector<std::string>{"R"}));
    service_->cancelDownload("R", kResourceAlpha);
    // Cancelling needs the same wait, with a new promise because one can be fulfilled only once.
    std::promise<void> cancelled;
    manager->dispatchOnQueue([&] { cancelled.set_value(); });
    cancelled.get_future().wait();
    EXPECT_FALSE(service_->isResDownloading("R", kResourceAlpha));
}

}  // namespace
