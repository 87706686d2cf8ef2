#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "TqProtocol/WorkBench/TqModelJSVerifyInfo.h"
#include "TqProtocol/WorkBench/TqModelWorkBench.h"

namespace {

using json = nlohmann::ordered_json;

TEST(TqModelJSVerifyInfoTest, ThePermissionListKeepsEveryNameAndAppendsASecondList) {
    TqModelJSVerifyInfo page;
    page.parseJsonData(json::parse(R"({"userUniId":"u1","jsUrl":"https://app.example/a",)"
                                   R"("appId":"app-1"})"));
    EXPECT_EQ(page.jsUrl, "https://app.example/a");
    EXPECT_TRUE(page.jsApiList.empty());

    page.parseJsonData(json::parse(R"({"jsUrl":"https://app.example/b",)"
                                   R"("jsApiList":["getUserInfo","openChat","getUserInfo"]})"));
    page.parseJsonData(json::parse(R"({"jsUrl":"https://app.example/b",)"
                                   R"("jsApiList":["allJsApi",7,"scanQRCode"]})"));
    EXPECT_EQ(page.jsApiList, (std::vector<std::string>{"getUserInfo", "openChat", "getUserInfo",
                                                        "allJsApi", "scanQRCode"}))
        << "in order, repeated names kept, what names nothing skipped";
    EXPECT_EQ(page.jsUrl, "https://app.example/b");
    EXPECT_EQ(page.userUniId, std::nullopt) << "each dictionary sets the texts anew";
}

TEST(TqModelWorkBenchTest, TextsAsTheyComeAndNumbersAsIntegers) {
    TqModelWorkBench app;
    app.parseJsonData(json::parse(
        R"({"code":"kb","appGroupCode":"g1","dialogId":"Qun-1@a","icon":"https://i/x.png",)"
        R"("name":"知识库","path":"knowledge_base","type":"web","appId":"a1","location":"top",)"
        R"("pcAppId":"pc1","callType":"3","isGroup":1,"orderNum":12})"));
    EXPECT_EQ(app.path, "knowledge_base");
    EXPECT_EQ(app.name, "知识库");
    EXPECT_EQ(app.pcAppId, "pc1");
    EXPECT_EQ(app.type, std::nullopt) << "read from no key";
    EXPECT_EQ(app.isGroup, 1);
    EXPECT_EQ(app.orderNum, 12);
    EXPECT_EQ(app.callType, 3);
    EXPECT_EQ(app.pcType, 0) << "missing";
}

}  // namespace
