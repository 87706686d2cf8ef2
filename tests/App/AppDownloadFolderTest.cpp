#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "App/AppDelegate.h"
#include "Business/TqCore.h"
#include "TqDB/TqPlatMgr.h"
#include "support/TqTestHome.h"

namespace fs = std::filesystem;

namespace {

using AppDownloadFolderTest = TqTestHome;

// The download-folder check after the first login, over the process's own
// folders: a folder the user chose and then removed is found gone (and
// not made again by the look), so that the user is asked for a new one.
TEST_F(AppDownloadFolderTest, TheCheckFindsAChosenFolderGoneAndMakesNothing) {
    TqCore core;
    const AppDelegate::Environment env = AppDelegate::Environment::standard();
    const fs::path chosen = home() / "chosen-downloads";
    TqPlatMgr::instance().setDownloadFilesPath(chosen.string());

    EXPECT_EQ(env.downloadFilesPath(), chosen.string() + "/");
    EXPECT_FALSE(env.folderExists(env.downloadFilesPath()));
    EXPECT_FALSE(fs::exists(chosen));

    fs::create_directories(chosen);
    EXPECT_TRUE(env.folderExists(env.downloadFilesPath()));

    // Nothing chosen: the desktop's download folder, made when missing.
    TqPlatMgr::instance().setDownloadFilesPath("");
    EXPECT_TRUE(env.folderExists(env.downloadFilesPath()));
}

}  // namespace
