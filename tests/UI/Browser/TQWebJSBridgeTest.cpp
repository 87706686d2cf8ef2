#include "UI/Browser/TQWebJSBridge.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Business/Organization/LocalOrganization.h"
#include "Business/Organization/TqJsVerifyManager.h"
#include "TqProtocol/Base/TqOrganization.h"
#include "UI/Browser/TQWebJSBridgeDelegate.h"
#include "UI/Browser/TqFakeBridgePage.h"
#include "UI/Browser/TqFakeWebPage.h"
#include "UI/Browser/TqHandlerBridgeDelegate.h"
#include "UI/Browser/TqWebServices.h"
#include "support/TqTestMainLoop.h"

namespace {

using actionJson = nlohmann::ordered_json;

constexpr const char* kActionDomain = "alpha.actions.test";
constexpr const char* kAppPagesFolder = "/opt/tuqora/resources";
constexpr const char* kAppPage = "file:///opt/tuqora/resources/pages/card.html";
constexpr const char* kTrustedPage = "https://apps.alpha.test/app/index.html";

// The page host: its organisation, URLs and every optional call it heard.
class FakeActionHost final : public TQWebJSBridgeDelegate {
public:
    std::shared_ptr<LocalOrganization> org;
    std::string currentUrl = kTrustedPage;
    std::vector<std::string> heard;
    MenuListReply menuReply;

    std::shared_ptr<LocalOrganization> getSvrOrg() override { return org; }
    std::string getLoadUrl() override { return currentUrl; }
    std::string getCurrentUrl() override { return currentUrl; }
    void loadingStart(bool on) override {
        heard.push_back(on ? "loadingStart 1" : "loadingStart 0");
    }
    void hideRightBarItem(bool hide) override {
        heard.push_back(hide ? "hideRightBarItem 1" : "hideRightBarItem 0");
    }
    void showMenuItems(const std::optional<actionJson>& data) override {
        heard.push_back("showMenuItems " + data.value_or(actionJson()).dump());
    }
    void shareMail(const std::optional<actionJson>& data) override {
        heard.push_back("shareMail " + data.value_or(actionJson()).dump());
    }
    void createMenu(const std::optional<actionJson>& data) override {
        heard.push_back("createMenu " + data.value_or(actionJson()).dump());
    }
    void registerMenuList(const std::optional<actionJson>& data, MenuListReply reply) override {
        heard.push_back("registerMenuList " + data.value_or(actionJson()).dump());
        menuReply = std::move(reply);
    }
};

// The business seam: trusted pages, downloads kept until the test answers.
class FakeActionServices final : public TqWebServices {
public:
    std::shared_ptr<TqJsVerifyManager> holder;
    std::vector<std::pair<std::string, DownloadAnswer>> downloads;

    std::shared_ptr<TqJsVerifyManager> jsVerifyManager(const std::string&) override {
        return holder;
    }
    void checkAPIConfig(const std::shared_ptr<LocalOrganization>&, const actionJson&,
                        ConfigAnswer cb) override {
        cb(0, std::nullopt);
    }
    void downloadResource(const std::string& resId, std::int32_t resType,
                          const std::shared_ptr<LocalOrganization>& org,
                          DownloadAnswer cb) override {
        EXPECT_EQ(resType, 0);
        EXPECT_TRUE(org);
        downloads.emplace_back(resId, std::move(cb));
    }
    std::optional<std::filesystem::path> applicationPagesFolder() override {
        return std::filesystem::path(kAppPagesFolder);
    }
};

class FakeBusinessHandler final : public TqHandlerBridgeDelegate {
public:
    std::vector<TqPcJSMessage> messages;
    std::vector<JsCallback> callbacks;
    void handleJsAction(const TqPcJSMessage& message, JsCallback callback) override {
        messages.push_back(message);
        callbacks.push_back(std::move(callback));
    }
};

class TQWebJSBridgeTest : public testing::Test {
protected:
    void SetUp() override {
        host_.org = std::make_shared<LocalOrganization>(
            TqOrganization::organizationWithDomain(kActionDomain));
        services_->holder = std::make_shared<TqJsVerifyManager>(kActionDomain);
        TqModelJSVerifyInfo trusted;
        trusted.jsUrl = kTrustedPage;
        trusted.jsApiList = {"allJsApi"};
        services_->holder->setJsVerifyInfo({{kTrustedPage, trusted}});
        bridge_ = TQWebJSBridge::bridgeForWebView(&page_, nullptr, services_);
        ASSERT_NE(bridge_, nullptr);
        bridge_->setDelegate(&host_);
        bridge_->didFinishLoad(kTrustedPage);
    }
    void TearDown() override { TqTestMainLoop::shared().drain(); }

    // The page calls `action` with `data` and a callback id; its replies.
    std::vector<actionJson> call(const std::string& action, const actionJson& data) {
        const std::size_t before = page_.sent().size();
        actionJson message = {{"handlerName", action}, {"callbackId", "cb_" + action}};
        if (!data.is_null()) {
            message["data"] = data;
        }
        page_.queue = actionJson::array({message}).dump();
        bridge_->decidePolicyForNavigation("tq://__has_msg__", TqWebNavigationType::Other, true);
        const auto sent = page_.sent();
        return {sent.begin() + static_cast<std::ptrdiff_t>(before), sent.end()};
    }
    // A business call with a callback, its answers.
    std::vector<std::string> business(const std::string& catalog, const std::string& action,
                                      const std::string& parm) {
        const std::size_t before = page_.answers().size();
        bridge_->pageBusinessCall(catalog, action, "n1", parm, 7, 5);
        const auto answers = page_.answers();
        return {answers.begin() + static_cast<std::ptrdiff_t>(before), answers.end()};
    }

    TqFakeWebPage page_;
    FakeActionHost host_;
    std::shared_ptr<FakeActionServices> services_ = std::make_shared<FakeActionServices>();
    std::shared_ptr<TQWebJSBridge> bridge_;
};

const std::vector<std::string> kActionOrder = {"chooseImage",
                                               "previewImage",
                                               "uploadImage",
                                               "downloadImage",
                                               "openLocation",
                                               "getLocation",
                                               "selectLocation",
                                               "hideOptionMenu",
                                               "showOptionMenu",
                                               "hideMenuItems",
                                               "showMenuItems",
                                               "hideAllNonBaseMenuItem",
                                               "showAllNonBaseMenuItem",
                                               "closeWindow",
                                               "shareMail",
                                               "createMenu",
                                               "registerMenuList",
                                               "getNetworkType",
                                               "checkJsApi",
                                               "config",
                                               "pickDate",
                                               "pickItem",
                                               "openVoiceRecorder",
                                               "openVoicePlayer",
                                               "scanQRCode",
                                               "wifiDeviceInfo",
                                               "getWifiApList",
                                               "checkBlueTooth",
                                               "handWrite",
                                               "recordVideo",
                                               "openVideo",
                                               "checkNFC",
                                               "setEnablePullRefresh",
                                               "setForbiddenPullRefresh",
                                               "getDeviceInfo",
                                               "startRecord",
                                               "stopRecord",
                                               "onVoiceRecordEnd",
                                               "playVoice",
                                               "pauseVoice",
                                               "stopVoice",
                                               "onVoicePlayEnd",
                                               "uploadVoice",
                                               "downloadVoice",
                                               "takeVideo",
                                               "playVideo",
                                               "uploadVideo",
                                               "downloadVideo",
                                               "openKnowledge",
                                               "openMyDocument",
                                               "openConference",
                                               "openNotice",
                                               "openMyFavorite",
                                               "openQunList",
                                               "openWorkbenchApp",
                                               "createQun",
                                               "createVoip",
                                               "createAudioConf",
                                               "createVideoCall",
                                               "createVideoConf",
                                               "startTransferOrders"};

}  // namespace

TEST_F(TQWebJSBridgeTest, SixtyOneActionsInOrderWithTheirOperations) {
    std::vector<std::string> names;
    std::map<std::string, std::string> operations;
    for (const auto& action : TQWebJSBridge::nativeActions()) {
        names.emplace_back(action.name);
        operations[action.name] = action.operation;
        EXPECT_EQ(bridge_->base().messageHandlers().count(action.name), 1u) << action.name;
    }
    EXPECT_EQ(names, kActionOrder);
    EXPECT_EQ(bridge_->base().messageHandlers().size(), 61u);
    const std::map<std::string, std::string> renamed = {
        {"chooseImage", "imagePicker:completion:"},
        {"previewImage", "previewImageWithResourceList:currentResource:"},
        {"uploadImage", "uploadFileWithFilePath:showProgress:completion:"},
        {"downloadImage", "downloadResource:showProgress:completion:"},
        {"createMenu", "creatMenu:completion:"},
        {"config", "checkAPIConfig:completion:"},
        {"openVoicePlayer", "playVoice:completion:"},
        {"recordVideo", "takeVideo:completion:"},
        {"stopVoice", "stopVoiceH5:completion:"},
        {"takeVideo", "recordVideoH5:completion:"},
        {"playVideo", "openVideoH5:completion:"},
        {"downloadVideo", "downloadVideoH5:completion:"},
        {"startTransferOrders", "transferOrders:completion:"},
        {"getDeviceInfo", "getDeviceInfo:completion:"}};
    for (const auto& [action, operation] : renamed) {
        EXPECT_EQ(operations[action], operation) << action;
    }
}

TEST_F(TQWebJSBridgeTest, AnsweringActionsAnswerAsTheTableSays) {
    struct Case {
        const char* action;
        actionJson data;
        // "status responseData" of the one reply; "" for none.
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"checkNFC", actionJson::object(),
         R"(success {"nfcid":"NFC接口测试","nfcdata":"手机NFC功能未开放"})"},
        {"uploadImage", {{"localIds", actionJson::array()}}, "fail -"},
        {"uploadImage", actionJson::object(), "fail -"},
        {"uploadImage", {{"localIds", "not a list"}}, "fail -"},
        {"uploadImage", {{"localId", "l1"}}, ""},
        {"uploadImage", {{"localIds", {"l1"}}}, ""},
        {"downloadImage", actionJson::object(), "fail -"},
        {"downloadImage", {{"serverId", 12}}, "fail -"},
        {"downloadImage", {{"serverId", ""}}, ""},
        {"playVoice", actionJson::object(),
         R"(fail {"fail":"请先使用 startRecord 接口录制一段声音"})"},
        {"playVoice", {{"localId", 5}}, R"(fail {"fail":"请先使用 startRecord 接口录制一段声音"})"},
        {"playVoice", {{"localId", "v"}}, ""},
        {"uploadVoice",
         {{"localId", ""}},
         R"(fail {"fail":"请先使用 startRecord 接口录制一段声音"})"},
        {"uploadVoice", {{"localId", "v"}}, ""},
        {"downloadVoice", actionJson::object(), R"(fail {"fail":"请先使用 uploadVoice 上传声音"})"},
        {"downloadVoice", {{"serverId", "s"}}, ""},
        {"uploadVideo", actionJson::object(), R"(fail {"fail":"请先使用 openVideo 录制一段视频"})"},
        {"downloadVideo", actionJson(), R"(fail {"fail":"请先使用 uploadVideo 上传视频"})"},
        {"downloadVideo", {{"serverId", "s"}}, ""},
    };
    for (const Case& c : cases) {
        const auto replies = call(c.action, c.data);
        std::string got;
        if (!replies.empty()) {
            ASSERT_EQ(replies.size(), 1u) << c.action;
            got = replies[0]["status"].get<std::string>() + " " +
                  (replies[0].contains("responseData") ? replies[0]["responseData"].dump() : "-");
        }
        EXPECT_EQ(got, c.expected) << c.action << " " << c.data.dump();
    }
    const auto device = call("getDeviceInfo", actionJson());
    ASSERT_EQ(device.size(), 1u);
    EXPECT_EQ(device[0]["status"], "success");
    EXPECT_FALSE(device[0]["responseData"]["deviceId"].get<std::string>().empty());
}

TEST_F(TQWebJSBridgeTest, SilentActionsStaySilentAlsoWithACallbackId) {
    const std::vector<std::string> answering = {"config",        "getDeviceInfo",   "checkNFC",
                                                "uploadImage",   "downloadImage",   "playVoice",
                                                "uploadVoice",   "downloadVoice",   "uploadVideo",
                                                "downloadVideo", "registerMenuList"};
    int silent = 0;
    for (const auto& name : kActionOrder) {
        if (std::find(answering.begin(), answering.end(), name) != answering.end()) {
            continue;
        }
        ++silent;
        // Inputs of every kind the actions read: none of them answers.
        const actionJson data = {
            {"localId", "a"},         {"serverId", "b"},          {"urls", {"u?x=1&y=2", ""}},
            {"current", "u?x=1&y=2"}, {"sourceType", {"camera"}}, {"onlyCoordinate", true}};
        EXPECT_TRUE(call(name, data).empty()) << name;
        EXPECT_TRUE(call(name, actionJson()).empty()) << name;
    }
    EXPECT_EQ(silent, 50) << "39 that do nothing and 11 that read or call the host";
}

TEST_F(TQWebJSBridgeTest, HostCallsGoToTheHostAndTheMenuListAnswersAsTheHostDoes) {
    const actionJson data = {{"menu", {"a"}}};
    for (const char* name : {"hideOptionMenu", "showOptionMenu", "showMenuItems", "shareMail",
                             "createMenu", "checkBlueTooth", "handWrite"}) {
        EXPECT_TRUE(call(name, data).empty()) << name;
    }
    EXPECT_EQ(host_.heard,
              (std::vector<std::string>{
                  "hideRightBarItem 1", "hideRightBarItem 0", R"(showMenuItems {"menu":["a"]})",
                  R"(shareMail {"menu":["a"]})", R"(createMenu {"menu":["a"]})", "loadingStart 1",
                  "loadingStart 1"}));
    EXPECT_TRUE(call("registerMenuList", data).empty());
    ASSERT_TRUE(host_.menuReply);
    host_.menuReply(actionJson{{"picked", 2}}, TqWebJSMessage::kSuccess);
    const auto sent = page_.sent();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back()["responseId"], "cb_registerMenuList");
    EXPECT_EQ(sent.back()["responseData"], (actionJson{{"picked", 2}}));
}

TEST_F(TQWebJSBridgeTest, HeaderImageDownloadsTheNamedPictureForTheApplicationsOwnPages) {
    host_.currentUrl = kAppPage;
    const std::string parm =
        R"({"size":100,"resourceList":[{"photoResId":"abc"},{"photoResId":"x"}]})";
    EXPECT_TRUE(business("DownloadResource", "HeaderImage", parm).empty());
    ASSERT_EQ(services_->downloads.size(), 1u);
    EXPECT_EQ(services_->downloads[0].first, "abc_100");
    services_->downloads[0].second(0, std::string("/home/u/.tq/res/abc 100"));
    EXPECT_EQ(page_.answers(),
              std::vector<std::string>{R"(__tqpcAnswer(5,0,"file:///home/u/.tq/res/abc%20100");)"});

    EXPECT_TRUE(business("DownloadResource", "HeaderImage", parm).empty());
    services_->downloads[1].second(-13, std::nullopt);
    EXPECT_EQ(page_.answers().back(), "__tqpcAnswer(5,-13);")
        << "a failed download: the code alone";

    EXPECT_TRUE(business("DownloadResource", "Other", parm).empty());
    EXPECT_EQ(services_->downloads.size(), 2u) << "other actions of the catalog never answer";
}

TEST_F(TQWebJSBridgeTest, HeaderImageCallsThatCannotBeServedGetCodeOne) {
    host_.currentUrl = kAppPage;
    for (const char* parm :
         {"", "not json", R"({"size":100})", R"({"size":100,"resourceList":[]})",
          R"({"size":100,"resourceList":["abc"]})", R"({"size":100,"resourceList":[{}]})",
          R"({"size":0,"resourceList":[{"photoResId":"abc"}]})",
          R"({"size":"100","resourceList":[{"photoResId":"abc"}]})",
          R"({"size":-5,"resourceList":[{"photoResId":"abc"}]})",
          R"({"size":100,"resourceList":[{"photoResId":"../../etc/passwd"}]})",
          R"({"size":100,"resourceList":[{"photoResId":7}]})"}) {
        EXPECT_EQ(business("DownloadResource", "HeaderImage", parm),
                  std::vector<std::string>{"__tqpcAnswer(5,1);"})
            << parm;
    }
    host_.currentUrl = kTrustedPage;
    EXPECT_EQ(business("DownloadResource", "HeaderImage",
                       R"({"size":100,"resourceList":[{"photoResId":"abc"}]})"),
              std::vector<std::string>{"__tqpcAnswer(5,1);"})
        << "a web page learns no path on the user's disk";
    host_.currentUrl = "file:///opt/tuqora/resources/../../../home/u/x.html";
    EXPECT_EQ(business("DownloadResource", "HeaderImage",
                       R"({"size":100,"resourceList":[{"photoResId":"abc"}]})")
                  .size(),
              1u);
    EXPECT_TRUE(services_->downloads.empty());
}

TEST_F(TQWebJSBridgeTest, CatalogsReachTheHandlerDelegateAndCloseTheWindow) {
    FakeBusinessHandler handler;
    host_.currentUrl = "https://elsewhere.test/";
    EXPECT_TRUE(business("Card", "open", R"({"a":1})").size() == 1)
        << "an untrusted page without a handler delegate is refused";
    EXPECT_EQ(page_.answers().back(), "__tqpcAnswer(5,1);");
    host_.currentUrl = kTrustedPage;
    EXPECT_TRUE(business("Card", "open", R"({"a":1})").empty()) << "no handler: dropped";

    bridge_->setHandlerDelegate(&handler);
    host_.currentUrl = "https://elsewhere.test/";
    EXPECT_TRUE(business("Card", "open", R"({"a":1})").empty());
    ASSERT_EQ(handler.messages.size(), 1u);
    const TqPcJSMessage& message = handler.messages[0];
    EXPECT_EQ(message.catalog, "Card");
    EXPECT_EQ(message.action, "open");
    EXPECT_EQ(message.noticeId, "n1");
    EXPECT_EQ(message.parm, R"({"a":1})");
    EXPECT_EQ(message.tag, 7);
    ASSERT_TRUE(handler.callbacks[0]);
    handler.callbacks[0](0, std::string("done"));
    EXPECT_EQ(page_.answers().back(), R"(__tqpcAnswer(5,0,"done");)");

    bridge_->pageCloseWindow();
    ASSERT_EQ(handler.messages.size(), 2u);
    EXPECT_EQ(handler.messages[1].catalog, "");
    EXPECT_EQ(handler.messages[1].action, "closewnd");
    EXPECT_FALSE(handler.callbacks[1]);
    bridge_->setHandlerDelegate(nullptr);
}

TEST_F(TQWebJSBridgeTest, AnswersForADocumentThatWentAreDropped) {
    FakeBusinessHandler handler;
    bridge_->setHandlerDelegate(&handler);
    business("Card", "open", "{}");
    bridge_->didStartProvisionalLoad("https://next.test/");
    handler.callbacks[0](0, std::string("late"));
    EXPECT_TRUE(page_.answers().empty());
    bridge_->setHandlerDelegate(nullptr);
}

TEST_F(TQWebJSBridgeTest, NoOrganisationIsLogged) {
    TqBridgeLogLines log;
    host_.org.reset();
    EXPECT_EQ(bridge_->svrOrg(), nullptr);
    EXPECT_EQ(log.count("TQWebJSBridge svrOrg null"), 1);
    EXPECT_EQ(TQWebJSBridge::modifyImageWithData(actionJson{{"a", 1}}, std::nullopt),
              (actionJson{{"a", 1}}));
}
