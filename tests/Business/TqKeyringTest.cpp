#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Business/TqGlobalSettingsBus.h"
#include "Platform/TqFileIO.h"
#include "Platform/TqPaths.h"
#include "TqProtocol/Util/CoreUtils.h"
#include "TqProtocol/Util/EncryptUtils.h"
#include "support/TqRunProgram.h"
#include "support/TqTestHome.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kKeyringMobile = "13800000001";
constexpr const char* kKeyringDomain = "a.example";
constexpr const char* kPassword = "pwd-form-keyring";

// The remembered password of a probe process, in a fresh home: the
// process's own credential store decides where it goes.
class TqKeyringTest : public TqTestHome {
protected:
    void SetUp() override {
        TqTestHome::SetUp();
        runtime_ = home() / "run";
        ASSERT_TRUE(TqPaths::ensureDirectory(runtime_));
    }

    // The probe's argument list for one mode.
    std::vector<std::string> probe(const char* mode) const {
        return {TQ_KEYRING_PROBE, mode, kKeyringMobile, kKeyringDomain, kPassword};
    }

    // The password form as the settings seal it, on this machine.
    std::string sealed() const {
        const std::string name =
            TqGlobalSettingsBus::accountKey(kKeyringMobile, kKeyringDomain, "_pinfo");
        auto key = TqGlobalSettingsBus::cryptKey(name, *CoreUtils::getClientNativeId());
        key.resize(EncryptUtils::kAesKeyLength);
        return *EncryptUtils::encryptStrToBase64StrAES(kPassword, key);
    }

    std::vector<fs::path> configFilesHolding(const std::string& text) const {
        std::vector<fs::path> found;
        for (const auto& entry : fs::recursive_directory_iterator(home() / ".config")) {
            auto content = entry.is_regular_file() ? tq::readSmallFile(entry.path()) : std::nullopt;
            if (content && content->find(text) != std::string::npos) {
                found.push_back(entry.path());
            }
        }
        return found;
    }

    fs::path credentialsFile() const { return home() / ".config/Tuqora/credentials.json"; }

    fs::path runtime_;
};

TEST_F(TqKeyringTest, WithASecretServiceThePasswordIsInNoFileOfTheConfigFolder) {
    // A session bus and an unlocked keyring of the test's own; both end with
    // the session. Leak checks stay off in there: the keyring library keeps
    // its connection for the life of the process.
    const std::string script =
        "printf tq-test | gnome-keyring-daemon --unlock --components=secrets >/dev/null || exit 3; "
        "\"$0\" store \"$1\" \"$2\" \"$3\" && \"$0\" expect \"$1\" \"$2\" \"$3\"";
    const int status =
        tqRunProgram({"env", "XDG_RUNTIME_DIR=" + runtime_.string(), "ASAN_OPTIONS=detect_leaks=0",
                      "dbus-run-session", "--", "sh", "-c", script, TQ_KEYRING_PROBE,
                      kKeyringMobile, kKeyringDomain, kPassword});
    ASSERT_EQ(status, 0);

    EXPECT_TRUE(fs::exists(home() / ".local/share/keyrings/login.keyring"));
    EXPECT_TRUE(fs::exists(home() / ".config/Tuqora/settings.json"));
    EXPECT_FALSE(fs::exists(credentialsFile()));
    EXPECT_TRUE(configFilesHolding(kPassword).empty());
    EXPECT_TRUE(configFilesHolding(sealed()).empty());
}

TEST_F(TqKeyringTest, WithoutASecretServiceThePasswordIsSealedInAFileOnlyTheUserReads) {
    const std::vector<std::string> noBus = {"env", "-u", "DBUS_SESSION_BUS_ADDRESS",
                                            "XDG_RUNTIME_DIR=" + runtime_.string()};
    auto run = [&](const char* mode) {
        auto argv = noBus;
        for (auto& arg : probe(mode)) argv.push_back(arg);
        return tqRunProgram(argv);
    };
    ASSERT_EQ(run("store"), 0);
    ASSERT_EQ(run("expect"), 0);

    struct stat info {};
    ASSERT_EQ(::stat(credentialsFile().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_TRUE(configFilesHolding(kPassword).empty());
    EXPECT_EQ(configFilesHolding(sealed()), std::vector<fs::path>{credentialsFile()});
}

}  // namespace
