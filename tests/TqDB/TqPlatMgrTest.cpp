/*
 * Checks how the registry turns the application folder and the user's settings into the paths the
 * rest of the program uses. The fixture stores a login number and then builds a registry over the
 * standard settings and the application support folder. Tests change a value through the registry
 * or directly in the settings and compare the paths, the stored values and the folders on disk.
 * The last test asks for the same paths through the delegate interface that file transfers use.
 */
#include "TqDB/TqPlatMgr.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "Platform/TqPaths.h"
#include "Platform/TqUserDefaults.h"
#include "TqDB/TqStandardPaths.h"
#include "support/TqPlatFolderDelegate.h"
#include "support/TqTestHome.h"

namespace fs = std::filesystem;

namespace {

class TqPlatMgrTest : public TqTestHome {
protected:
    void SetUp() override {
        TqTestHome::SetUp();
        // Stored before the registry is built, so the first test of the number finds it without
        // any call to setLoginMobile.
        TqUserDefaults::standard().setString("loginMobile", "13900000000");
        registry_ = std::make_unique<TqPlatMgr>(
            TqUserDefaults::standard(),
            TqStandardPaths::writableLocation(TqStandardPaths::kApplicationSupport));
    }
    std::unique_ptr<TqPlatMgr> registry_;
};

TEST_F(TqPlatMgrTest, FoldersLieInTheApplicationFolderAndAreMadePrivate) {
    const std::string app = (TqPaths::appDataDir() / "tuqora_osx").string() + "/";
    EXPECT_EQ(TqStandardPaths::writableLocation(0), TqPaths::appDataDir().string());
    EXPECT_EQ(TqStandardPaths::writableLocation(7), "");
    EXPECT_EQ(registry_->applicationPath(), app);

    using Accessor = std::string (TqPlatMgr::*)();
    // Member pointers let one loop treat all the accessors alike; a new folder accessor needs only
    // one more line here.
    const std::pair<Accessor, std::string> folders[] = {
        {&TqPlatMgr::appPath, app},
        {&TqPlatMgr::appMobilePath, app + "13900000000/"},
        {&TqPlatMgr::downloadFilesTempPath, app + ".tqtmp/"},
        {&TqPlatMgr::imagePath, app + "image/"},
        {&TqPlatMgr::voicePath, app + "voice/"},
        {&TqPlatMgr::encryptPath, app + "encrypt/"},
        {&TqPlatMgr::decryptPath, app + "decrypt/"},
        {&TqPlatMgr::copypastePath, app + "copypaste/"},
        {&TqPlatMgr::screencapturePath, app + "screencapture/"},
        {&TqPlatMgr::logPath, app + "log/"},
        {&TqPlatMgr::updatePackagePath, app + "update/"},
    };
    for (const auto& [accessor, expected] : folders) {
        // The accessor runs before stat looks at the disk, so a folder made on demand exists by
        // then.
        EXPECT_EQ((registry_.get()->*accessor)(), expected);
        struct stat status {};
        ASSERT_EQ(::stat(expected.c_str(), &status), 0) << expected;
        // The mask drops the file type bits from st_mode and leaves the permissions: full rights
        // for the owner, none for others.
        EXPECT_EQ(status.st_mode & 0777, 0700u) << expected;
    }
}

TEST_F(TqPlatMgrTest, TheLoginMobileIsKeptInTheSettings) {
    EXPECT_EQ(registry_->loginMobile(), "13900000000");
    registry_->setLoginMobile("13700000000");
    EXPECT_EQ(TqUserDefaults::standard().stringForKey("loginMobile"), "13700000000");
    EXPECT_EQ(registry_->appMobilePath(), registry_->applicationPath() + "13700000000/");
    // An empty number keeps the database files in the application folder.
    registry_->setLoginMobile("");
    EXPECT_EQ(registry_->appMobilePath(), registry_->applicationPath());
}

TEST_F(TqPlatMgrTest, TheDownloadFolderIsTheSettingOrTheUsersDownloads) {
    // downloadPath gives the bare setting, still empty, whereas downloadFilesPath falls back to
    // Downloads in the home folder and makes it.
    EXPECT_EQ(registry_->downloadPath(), "");
    EXPECT_EQ(registry_->downloadFilesPath(), (home() / "Downloads").string() + "/");
    EXPECT_TRUE(fs::is_directory(home() / "Downloads"));

    const std::string chosen = (home() / "saved").string();
    // Given without a trailing slash; both the answer and the stored setting carry one, so callers
    // can append a file name directly.
    registry_->setDownloadFilesPath(chosen);
    EXPECT_EQ(registry_->downloadFilesPath(), chosen + "/");
    EXPECT_EQ(TqUserDefaults::standard().stringForKey("downloadPath"), chosen + "/");
    // The same folder again writes nothing.
    TqUserDefaults::standard().setString("downloadPath", "elsewhere");
    // "elsewhere" is a marker put in behind the registry's back: a write would replace it with the
    // chosen folder.
    registry_->setDownloadFilesPath(chosen + "/");
    EXPECT_EQ(TqUserDefaults::standard().stringForKey("downloadPath"), "elsewhere");

    // A new registry starts from the setting.
    TqPlatMgr next(TqUserDefaults::standard(), TqStandardPaths::writableLocation(0));
    // Changed after next was built and still picked up, so the setting is read when the folder is
    // asked for, not in the constructor. The missing slash is added on this way too.
    TqUserDefaults::standard().setString("downloadPath", chosen);
    EXPECT_EQ(next.downloadFilesPath(), chosen + "/");
}

TEST_F(TqPlatMgrTest, AChosenDownloadFolderThatIsGoneIsSeenGoneUntilSomeoneNeedsIt) {
    EXPECT_FALSE(registry_->isDownloadPathChosen());
    const fs::path chosen = home() / "chosen";
    // Choosing a folder only records it. downloadFilesPathAsSet reports the choice without
    // touching the disk, and downloadFilesPath makes the folder, so code that only wants to look
    // must use the former.
    registry_->setDownloadFilesPath(chosen.string());
    EXPECT_TRUE(registry_->isDownloadPathChosen());
    EXPECT_FALSE(fs::exists(chosen));
    EXPECT_EQ(registry_->downloadFilesPathAsSet(), chosen.string() + "/");
    EXPECT_FALSE(fs::exists(chosen)) << "asked as set, nothing is made";
    EXPECT_EQ(registry_->downloadFilesPath(), chosen.string() + "/");
    EXPECT_TRUE(fs::is_directory(chosen));
    // Cleared: the desktop's download folder again, chosen by nobody.
    registry_->setDownloadFilesPath("");
    EXPECT_FALSE(registry_->isDownloadPathChosen());
    EXPECT_EQ(registry_->downloadFilesPathAsSet(), (home() / "Downloads").string() + "/");
}

TEST_F(TqPlatMgrTest, TheTransfersFoldersAreTheRegistrysWhateverTheDomain) {
    // Called through the base interface, as a transfer would do it. The empty domain is among the
    // cases because it too must give the ordinary folders.
    TqPlatFolderDelegate standIn(*registry_);
    TqServiceManagerDelegate& delegate = standIn;
    for (const std::string domain : {"a.example", "", "b.example"}) {
        EXPECT_EQ(delegate.onGetDownloadTempPathWithDomain(domain),
                  registry_->applicationPath() + ".tqtmp/");
        EXPECT_EQ(delegate.onGetDownloadPathWithDomain(domain), registry_->downloadFilesPath());
        EXPECT_EQ(delegate.onGetImagePathWithDomain(domain), registry_->imagePath());
        EXPECT_EQ(delegate.onGetVoicePathWithDomain(domain), registry_->voicePath());
        EXPECT_EQ(delegate.onGetEncryptPathWithDomain(domain), registry_->encryptPath());
        EXPECT_EQ(delegate.onGetDecryptPathWithDomain(domain), registry_->decryptPath());
    }
}

}  // namespace
