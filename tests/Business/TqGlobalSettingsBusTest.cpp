/*
 * Runs the settings bus over a defaults store, a credentials file and a TqExtraInfo.json in the
 * test's home folder, and checks both what it answers and what it leaves on disk. Tests either put
 * values in place first and then make a bus, or write through the setters and read back through
 * getters, a second bus, the raw keys or a search of the files. The literal keys are part of what
 * is checked, so renaming one in the bus breaks these tests.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "Business/TqBusinessFixture.h"
#include "Platform/TqFileIO.h"
#include "TqProtocol/Util/CoreUtils.h"
#include "TqProtocol/Util/EncryptUtils.h"

namespace {

namespace fs = std::filesystem;
using ordered_json = nlohmann::ordered_json;

// Literal keys further down, such as 13800000001_a.example_part, start with this number and have
// to change together with it.
constexpr const char* kSettingsMobile = "13800000001";

// Takes two digits per byte, so "f55b" gives 0xf5 and 0x5b. An odd last digit is dropped, empty
// text gives no bytes, and a pair such as "zz" makes std::stoi throw.
tq::Bytes fromHex(const std::string& hex) {
    tq::Bytes bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

// Each test makes its own bus instead of getting one from the fixture, so it can fill the store
// and the files beforehand.
class TqGlobalSettingsBusTest : public TqBusinessTest {
protected:
    // A settings bus made now, over what the store and files hold now.
    std::unique_ptr<TqGlobalSettingsBus> makeSettings() {
        return std::make_unique<TqGlobalSettingsBus>(TqUserDefaults::standard(), *platMgr_,
                                                     *credentials_, sounds_, home() / "sounds",
                                                     home() / "TqExtraInfo.json");
    }
    void writeExtraInfo(const std::string& text) {
        ASSERT_TRUE(tq::writeFileAtomically(home() / "TqExtraInfo.json", text, 0644));
    }
    TqUserDefaults& store() { return TqUserDefaults::standard(); }

    // Every file below a folder whose content holds the text.
    std::vector<fs::path> filesHolding(const fs::path& folder, const std::string& text) {
        std::vector<fs::path> found;
        // Has pending values written out first, since an empty result would otherwise say nothing
        // about what reaches the disk.
        store().synchronize();
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            if (!entry.is_regular_file()) continue;
            auto content = tq::readSmallFile(entry.path());
            if (content && content->find(text) != std::string::npos) {
                found.push_back(entry.path());
            }
        }
        return found;
    }
};

TEST_F(TqGlobalSettingsBusTest, EveryKeysDefault) {
    auto settings = makeSettings();
    EXPECT_FALSE(settings->lastDomain());
    EXPECT_EQ(settings->loginType(), 0);
    EXPECT_TRUE(settings->isEnterSend());
    EXPECT_EQ(settings->getScreenCaptureShortcut(), "⌘+⌥+A");
    EXPECT_EQ(settings->getOpenTuqoraShortcut(), "⌘+⌥+W");
    EXPECT_TRUE(settings->getMsgIncommingSound());
    EXPECT_EQ(settings->getBrowserFontSize(), 1);
    EXPECT_FALSE(settings->serverListByMobile(kSettingsMobile));
    EXPECT_FALSE(settings->isRememberPasswordForMobile(kSettingsMobile, "a.example"));
    EXPECT_FALSE(settings->isAutoLoginForMobile(kSettingsMobile, "a.example"));
    EXPECT_FALSE(settings->passwordForMobile(kSettingsMobile, "a.example"));
    EXPECT_FALSE(settings->orgConfigForMobile(kSettingsMobile, "a.example"));
    // No "TqExtraInfo": the built-in directory server.
    EXPECT_EQ(settings->getDirectoryServerIp(), "127.0.0.1");
    EXPECT_EQ(settings->getDirectoryServerPort(), 62716);
    EXPECT_EQ(settings->getDirectoryBackupIpPorts(), "");
    EXPECT_EQ(settings->deviceTokenCert(), 0);
    EXPECT_EQ(settings->getVersionMajor(), "4.0.4");
    EXPECT_EQ(settings->getVersionMin(), "601441");
    EXPECT_EQ(settings->getUpdateEdition(), 0);
    // Memory only, empty at every launch.
    EXPECT_EQ(settings->deviceToken(), "");
    EXPECT_FALSE(settings->outPutPtclBody());
    EXPECT_FALSE(settings->logLocalFile());
    // Reading wrote nothing.
    EXPECT_FALSE(store().hasKey("isEnterSend"));
    EXPECT_FALSE(store().hasKey("msgIncommingSound"));
}

TEST_F(TqGlobalSettingsBusTest, StoredValuesAsTheyAreRead) {
    struct Case {
        const char* name;
        std::function<void()> store;
        std::function<std::string(TqGlobalSettingsBus&)> read;
        std::string expected;
    };
    auto& defaults = store();
    // Login type 1 is kept while 2 and -1 read as 0, a shortcut in words comes back with signs,
    // and an empty shortcut gives the default. The cases share one store and are not undone, so a
    // later login type overwrites the one before.
    const std::vector<Case> cases = {
        {"login type 1", [&] { defaults.setInteger("loginType", 1); },
         [](auto& s) { return std::to_string(s.loginType()); }, "1"},
        {"login type 2", [&] { defaults.setInteger("loginType", 2); },
         [](auto& s) { return std::to_string(s.loginType()); }, "0"},
        {"login type -1", [&] { defaults.setInteger("loginType", -1); },
         [](auto& s) { return std::to_string(s.loginType()); }, "0"},
        {"enter sends off", [&] { defaults.setBool("isEnterSend", false); },
         [](auto& s) { return std::to_string(s.isEnterSend()); }, "0"},
        {"shortcut in words",
         [&] { defaults.setString("screencaptureShortcut", "Command+Shift+X"); },
         [](auto& s) { return s.getScreenCaptureShortcut(); }, "⌘+⇧+X"},
        {"shortcut empty", [&] { defaults.setString("openTuqoraShortcut", ""); },
         [](auto& s) { return s.getOpenTuqoraShortcut(); }, "⌘+⌥+W"},
        {"sound off", [&] { defaults.setBool("msgIncommingSound", false); },
         [](auto& s) { return std::to_string(s.getMsgIncommingSound()); }, "0"},
        {"font size", [&] { defaults.setInteger("webBrowserFontSize", 3); },
         [](auto& s) { return std::to_string(s.getBrowserFontSize()); }, "3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.store();
        // Made after the value is stored and anew for each case, so nothing read for an earlier
        // case can answer.
        auto settings = makeSettings();
        EXPECT_EQ(c.read(*settings), c.expected);
    }
}

TEST_F(TqGlobalSettingsBusTest, DeploymentValuesAsTheyAreRead) {
    struct Case {
        std::string extraInfo;
        std::string ip;
        std::int32_t port;
        std::string backups;
        std::int32_t cert;
    };
    // A port is taken as a number or as digits in a string, so "7001" gives 7001, while 0, "abc"
    // and 70000, which is above the 65535 a port can hold, give 62716. An empty address and a
    // TqDeviceTokenCert of -1 fall back too, and a file that is no JSON object counts as having no
    // values. The first entry's two raw strings join into one JSON text.
    const std::vector<Case> cases = {
        {R"({"TqDirSocketIp":"dir.example","TqDirSocketPort":7000,)"
         R"("TqDirBackupIpPorts":"b1:1,b2:2","TqDeviceTokenCert":2})",
         "dir.example", 7000, "b1:1,b2:2", 2},
        {R"({"TqDirSocketIp":"","TqDirSocketPort":0,"TqDeviceTokenCert":-1})", "127.0.0.1", 62716,
         "", 0},
        {R"({"TqDirSocketPort":"abc"})", "127.0.0.1", 62716, "", 0},
        {R"({"TqDirSocketPort":"7001"})", "127.0.0.1", 7001, "", 0},
        {R"({"TqDirSocketPort":70000})", "127.0.0.1", 62716, "", 0},
        {R"(["not", "a", "dictionary"])", "127.0.0.1", 62716, "", 0},
        {"not json", "127.0.0.1", 62716, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extraInfo);
        // Replaces the file of the previous case, so a key left out here gives the default and not
        // the earlier value.
        writeExtraInfo(c.extraInfo);
        auto settings = makeSettings();
        EXPECT_EQ(settings->getDirectoryServerIp(), c.ip);
        EXPECT_EQ(settings->getDirectoryServerPort(), c.port);
        EXPECT_EQ(settings->getDirectoryBackupIpPorts(), c.backups);
        EXPECT_EQ(settings->deviceTokenCert(), c.cert);
    }
}

TEST_F(TqGlobalSettingsBusTest, SettersWriteOnlyWhatChanges) {
    auto settings = makeSettings();
    // The getters' defaults: nothing to write.
    settings->setScreenCaptureShortcut("⌘+⌥+A");
    settings->setMsgIncommingSound(true);
    settings->setBrowserFontSize(1);
    settings->setEnterSend(true);
    settings->setLoginType(0);
    settings->setRememberPasswordForMobile(kSettingsMobile, false, "a.example");
    settings->setAutoLoginForMobile(kSettingsMobile, false, "a.example");
    // Absent keys show that a setter compares with what its getter answers, not with whether a key
    // exists. Account keys join mobile, domain and a suffix with underscores.
    for (const char* key :
         {"screencaptureShortcut", "msgIncommingSound", "webBrowserFontSize", "isEnterSend",
          "loginType", "13800000001_a.example_part", "13800000001_a.example_pauto"}) {
        EXPECT_FALSE(store().hasKey(key)) << key;
    }

    // A shortcut stored in words reads with the signs; setting what it
    // reads writes nothing.
    store().setString("openTuqoraShortcut", "Command+Shift+Q");
    // The getter gives ⌘+⇧+Q here, which differs from the stored words, so a setter comparing with
    // the raw text would rewrite the key.
    settings->setOpenTuqoraShortcut(settings->getOpenTuqoraShortcut());
    EXPECT_EQ(store().stringForKey("openTuqoraShortcut"), "Command+Shift+Q");

    settings->setRememberPasswordForMobile(kSettingsMobile, true, "a.example");
    settings->setLoginType(1);
    EXPECT_TRUE(settings->isRememberPasswordForMobile(kSettingsMobile, "a.example"));
    EXPECT_FALSE(settings->isRememberPasswordForMobile(kSettingsMobile, "b.example"));
    EXPECT_EQ(store().integerForKey("loginType"), 1);
}

TEST_F(TqGlobalSettingsBusTest, TheLastDomainFollowsTheLastSwitch) {
    auto settings = makeSettings();
    for (const char* domain : {"a.example", "b.example", "a.example"}) {
        settings->setLastDomain(domain);
    }
    EXPECT_EQ(settings->lastDomain(), "a.example");
    // A second bus has to get the domain from the store, so this shows it was saved and not merely
    // remembered by the first.
    EXPECT_EQ(makeSettings()->lastDomain(), "a.example");
}

TEST_F(TqGlobalSettingsBusTest, PerAccountValuesComeBackAndAnEmptyValueRemovesThem) {
    auto settings = makeSettings();
    auto a = TqOrganization::organizationWithDomain("a.example");
    a->updateInfo([](TqOrgServerInfo& info) { info.orgName = "组织A"; });
    TqOrgSession session;
    // A text that can be searched for later: it must turn up neither in the list read back nor in
    // the files.
    session.sessionId = "live-session-id";
    session.sessionKey = tq::Bytes(16, 0x42);
    a->setSession(session);
    auto b = TqOrganization::organizationWithDomain("b.example");

    settings->setServerList({a, b}, kSettingsMobile);
    settings->setOrgConfigForMobile(kSettingsMobile, ordered_json{{"EnableDataSearch", true}},
                                    "a.example");
    settings->setPasswordForMobile(kSettingsMobile, "pwd-form-1", "a.example");

    const auto list = settings->serverListByMobile(kSettingsMobile);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 2u);
    EXPECT_EQ((*list)[0]->domain(), "a.example");
    EXPECT_EQ((*list)[0]->info()->orgName, "组织A");
    EXPECT_FALSE((*list)[0]->sessionId());  // a stored profile holds no session
    EXPECT_EQ((*list)[1]->domain(), "b.example");
    // The parentheses around the expected JSON are needed: the macro would take the comma inside
    // its braces as a separator between arguments.
    EXPECT_EQ(*settings->orgConfigForMobile(kSettingsMobile, "a.example"),
              (ordered_json{{"EnableDataSearch", true}}));
    EXPECT_EQ(settings->passwordForMobile(kSettingsMobile, "a.example"), "pwd-form-1");
    EXPECT_FALSE(settings->passwordForMobile(kSettingsMobile, "b.example"));
    // Encrypted at rest, and no session in any form.
    const fs::path config = home() / ".config";
    EXPECT_TRUE(filesHolding(config, "live-session-id").empty());
    // The name was read back above, so it is stored; not finding it as plain text shows that the
    // list is sealed.
    EXPECT_TRUE(filesHolding(config, "组织A").empty());

    // An empty list, object or string deletes the entry instead of storing an empty one, which is
    // why the raw keys of the list and the configuration are checked as well as the getters.
    settings->setServerList({}, kSettingsMobile);
    settings->setOrgConfigForMobile(kSettingsMobile, ordered_json::object(), "a.example");
    settings->setPasswordForMobile(kSettingsMobile, "", "a.example");

    EXPECT_FALSE(store().hasKey("13800000001_pserver"));
    EXPECT_FALSE(store().hasKey("13800000001_a.example_pconfig"));
    EXPECT_FALSE(settings->passwordForMobile(kSettingsMobile, "a.example"));
    EXPECT_FALSE(settings->serverListByMobile(kSettingsMobile));
    EXPECT_FALSE(settings->orgConfigForMobile(kSettingsMobile, "a.example"));
}

TEST_F(TqGlobalSettingsBusTest, TheRememberedPasswordStaysOutOfTheSettingsFile) {
    auto settings = makeSettings();
    settings->setPasswordForMobile(kSettingsMobile, "pwd-form-2", "a.example");
    store().synchronize();

    // Without a Secret Service: the credentials file, only the user's, with
    // the password form sealed as the settings seal it.
    const fs::path file = credentials_->file();
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const auto sealed = credentials_->lookup("13800000001_a.example_pinfo");
    ASSERT_TRUE(sealed);
    // The derived key is brought to the cipher's key length before use, so the same resize is
    // needed here for the sealed text to open.
    auto key = *settings->getPasswordCryptKey("13800000001_a.example_pinfo");
    key.resize(EncryptUtils::kAesKeyLength);
    EXPECT_EQ(EncryptUtils::decryptBase64StrToStrAES(*sealed, key), "pwd-form-2");
    EXPECT_TRUE(filesHolding(home(), "pwd-form-2").empty());
    // Finding the sealed text in the credentials file alone also proves that the search does see
    // stored text, which gives the empty result above its meaning.
    EXPECT_TRUE(filesHolding(home(), *sealed) == std::vector<fs::path>{file});
    EXPECT_FALSE(store().hasKey("13800000001_a.example_pinfo"));
}

TEST_F(TqGlobalSettingsBusTest, TheKeyOfAnEntryIsBoundToItsNameAndTheMachine) {
    // Worked out apart from the code: SHA-1, MD5, SHA-1, MD5 of each text,
    // then AES-128-ECB with PKCS#7 padding.
    EXPECT_EQ(TqGlobalSettingsBus::cryptKey("13800000001_a.example_pinfo",
                                            "4F2A3B1C-0000-1111-2222-333344445555"),
              fromHex("f55b204e4637099c3bbbc65833f0c61bf9bf414037ded886fd36c1659d3a85d8"));
    auto settings = makeSettings();
    // Ties the instance method to the static one: the bus adds this machine's native id to the
    // entry name, so a value sealed here needs the same id to be opened.
    EXPECT_EQ(settings->getServerListCryptKey("x_pserver"),
              TqGlobalSettingsBus::cryptKey("x_pserver", *CoreUtils::getClientNativeId()));
    EXPECT_NE(settings->getPasswordCryptKey("a"), settings->getPasswordCryptKey("b"));
}

TEST_F(TqGlobalSettingsBusTest, WelcomeTipsTakeTurns) {
    auto settings = makeSettings();
    // The fourth call is back at the first tip, so the turn wraps around after three.
    const std::vector<std::string> expected = {
        "小贴士：搜索同事的姓名、手机号，可直接找到他~", "小贴士：聊天记录永久保存，多端实时同步~",
        "小贴士：发通知，支持插入调查问卷", "小贴士：搜索同事的姓名、手机号，可直接找到他~"};
    for (const auto& tip : expected) {
        EXPECT_EQ(settings->getWelcomeTip(), tip);
    }
    // Changed without telling the bus, which reads the turn from the store on the next call. A
    // turn outside the list gives empty text instead of an index error.
    store().setInteger("welcomeOrder", -3);
    EXPECT_EQ(settings->getWelcomeTip(), "");
}

TEST_F(TqGlobalSettingsBusTest, NewMessageSoundsAreMadeOncePerFile) {
    sounds_->missing = {"message2.wav"};
    auto settings = makeSettings();
    // Priority 0 makes message0 and plays 1, then 1 makes message1 and plays 2; 7 and the next 1
    // reuse those and play 1 and 2 again. Both calls with 2 try message2, get 0 and play nothing.
    for (std::int32_t priority : {0, 1, 7, 1, 2, 2}) {
        settings->soundNewMsgWithPriority(priority);
    }
    // message0 for any priority but 1 and 2; a file that gave 0 is tried again.
    const std::vector<std::string> created = {"message0.wav", "message1.wav", "message2.wav",
                                              "message2.wav"};
    EXPECT_EQ(sounds_->created, created);
    const std::vector<std::uint32_t> played = {1, 2, 1, 2};
    EXPECT_EQ(sounds_->played, played);
}

}  // namespace
