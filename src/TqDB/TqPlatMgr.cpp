/*
 * Hands out one shared platform per organisation domain and works out the application's folders.
 * The platform map has its own lock, mapMutex_, while mutex_ guards the paths and the login
 * mobile. Folder accessors build their path from the current applicationPath_ at each call, so a
 * changed path takes effect at the next one. The login mobile and the chosen download folder are
 * also written to the user defaults, from which they are read back.
 */
#include "TqDB/TqPlatMgr.h"

#include "Platform/TqPaths.h"
#include "Platform/TqSharedSlot.h"
#include "Platform/TqUserDefaults.h"
#include "TqDB/TqPlatform.h"
#include "TqDB/TqStandardPaths.h"
#include "TqProtocol/Base/TqOrganization.h"
#include "TqProtocol/Util/TqSafePath.h"

namespace {

std::string withSlash(std::string path) {
    // An empty path stays empty, since adding a slash would turn it into the root folder.
    if (!path.empty() && path.back() != '/') {
        path += '/';
    }
    return path;
}

// Folder creation errors are not the caller's: the path is answered anyway.
const std::string& ensureDirectoryExists(const std::string& path) {
    if (!path.empty()) {
        TqPaths::ensureDirectory(path);
    }
    // This is the caller's own argument, often a temporary, so callers must copy it in the same
    // expression, as returning std::string by value does.
    return path;
}

}  // namespace

TqPlatMgr& TqPlatMgr::instance() { return TqSharedSlot<TqPlatMgr>::get("platform registry"); }

std::string TqPlatMgr::applicationSupportLocation() {
    return TqStandardPaths::writableLocation(TqStandardPaths::kApplicationSupport);
}

TqPlatMgr::TqPlatMgr(TqUserDefaults& defaults, const std::string& writableLocation)
    : defaults_(defaults),
      applicationPath_(writableLocation + "/" + kApplicationFolder),
      loginMobile_(defaults.stringForKey(kLoginMobileKey).value_or("")) {}

TqPlatMgr::~TqPlatMgr() = default;

std::shared_ptr<TqPlatform> TqPlatMgr::createPlatformWithOrg(
    const std::shared_ptr<TqOrganization>& org) {
    const std::string domain = org ? org->domain() : std::string();
    if (domain.empty()) {
        return nullptr;
    }
    std::lock_guard lock(mapMutex_);
    // Holding mapMutex_ during construction gives two threads asking at once the same platform.
    // The constructor must therefore not look up platforms here, as std::mutex is not recursive.
    // If it throws, the null slot stays and the next call tries again.
    auto& platform = platformMap_[domain];
    if (!platform) {
        platform = std::make_shared<TqPlatform>(org, *this);
    }
    return platform;
}

std::shared_ptr<TqPlatform> TqPlatMgr::platformWithDomain(const std::string& domain) {
    if (domain.empty()) {
        return nullptr;
    }
    std::lock_guard lock(mapMutex_);
    const auto found = platformMap_.find(domain);
    return found == platformMap_.end() ? nullptr : found->second;
}

std::string TqPlatMgr::applicationPath() const {
    std::lock_guard lock(mutex_);
    return applicationPath_;
}

void TqPlatMgr::setApplicationPath(std::string path) {
    std::lock_guard lock(mutex_);
    // Taken as it is, so it must end in "/": subfolder names are appended directly, and
    // "/data/app" would give "/data/appimage/".
    applicationPath_ = std::move(path);
}

std::string TqPlatMgr::loginMobile() const {
    std::lock_guard lock(mutex_);
    return loginMobile_;
}

void TqPlatMgr::setLoginMobile(const std::string& mobile) {
    {
        std::lock_guard lock(mutex_);
        if (mobile == loginMobile_) {
            return;
        }
        loginMobile_ = mobile;
    }
    defaults_.setString(kLoginMobileKey, mobile);
}

std::string TqPlatMgr::downloadPath() const {
    std::lock_guard lock(mutex_);
    return downloadPath_;
}

void TqPlatMgr::setDownloadPath(std::string path) {
    std::lock_guard lock(mutex_);
    downloadPath_ = std::move(path);
}

std::string TqPlatMgr::downloadFilesPath() {
    return ensureDirectoryExists(downloadFilesPathAsSet());
}

std::string TqPlatMgr::downloadFilesPathAsSet() {
    std::lock_guard lock(mutex_);
    // Resolved once and then kept. The fallback is not written to the defaults, so
    // isDownloadPathChosen stays false for it.
    if (downloadPath_.empty()) {
        std::string chosen = defaults_.stringForKey(kDownloadPathKey).value_or("");
        if (chosen.empty()) {
            chosen = TqPaths::downloadDir().string();
        }
        downloadPath_ = withSlash(std::move(chosen));
    }
    return downloadPath_;
}

bool TqPlatMgr::isDownloadPathChosen() const {
    return !defaults_.stringForKey(kDownloadPathKey).value_or("").empty();
}

void TqPlatMgr::setDownloadFilesPath(const std::string& path) {
    // With the slash added before comparing, "/a" and "/a/" are the same folder. An empty path
    // clears the setting, and the next question falls back to the user's download folder.
    const std::string folder = withSlash(path);
    {
        std::lock_guard lock(mutex_);
        if (folder == downloadPath_) {
            return;
        }
        downloadPath_ = folder;
    }
    defaults_.setString(kDownloadPathKey, folder);
}

std::string TqPlatMgr::appPath() { return ensureDirectoryExists(applicationPath()); }

std::string TqPlatMgr::appMobilePath() {
    // One copy serves both the check and the path, so a login changing meanwhile cannot mix two
    // numbers.
    const std::string mobile = loginMobile();
    if (mobile.empty()) {
        return appPath();
    }
    // A number that is no file name of its own never leads outside the
    // application folder; the store refuses to open a database there.
    const std::string component =
        isSafePathComponent(mobile) ? mobile : tq::sanitizedPathComponent(mobile);
    return ensureDirectoryExists(applicationPath() + component + "/");
}

std::string TqPlatMgr::subfolder(const char* name) {
    // Each name brings its own trailing "/".
    return ensureDirectoryExists(applicationPath() + name);
}

std::string TqPlatMgr::downloadFilesTempPath() { return subfolder(".tqtmp/"); }
std::string TqPlatMgr::imagePath() { return subfolder("image/"); }
std::string TqPlatMgr::voicePath() { return subfolder("voice/"); }
std::string TqPlatMgr::encryptPath() { return subfolder("encrypt/"); }
std::string TqPlatMgr::decryptPath() { return subfolder("decrypt/"); }
std::string TqPlatMgr::copypastePath() { return subfolder("copypaste/"); }
std::string TqPlatMgr::screencapturePath() { return subfolder("screencapture/"); }
std::string TqPlatMgr::logPath() { return subfolder("log/"); }
std::string TqPlatMgr::updatePackagePath() { return subfolder("update/"); }

bool TqPlatMgr::isSafePathComponent(const std::string& name) {
    return !name.empty() && tq::sanitizedPathComponent(name) == name;
}
