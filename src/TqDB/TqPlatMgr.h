#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "Platform/TqExport.h"

class TqOrganization;
class TqPlatform;
class TqUserDefaults;

// The process-wide registry of platforms (one per organisation domain, each
// owning that organisation's database), and the application's folders and
// two user settings: the mobile number of the current login ("loginMobile")
// and the download folder ("downloadPath"). Every folder accessor creates
// its folder (mode 0700) when missing and answers a path ending in "/".
// Only the database files depend on the login mobile; all other folders are
// shared by every login and organisation. Safe from any thread.
class TQ_PROGRAM_EXPORT TqPlatMgr {
public:
    static constexpr const char* kApplicationFolder = "tuqora_osx/";
    static constexpr const char* kLoginMobileKey = "loginMobile";
    static constexpr const char* kDownloadPathKey = "downloadPath";

    // The registry of the process's TqCore (a thin accessor).
    static TqPlatMgr& instance();
    // The folder that holds the application's data: the writable location
    // a registry of the process is made with.
    static std::string applicationSupportLocation();

    // A registry over a settings store and the folder that stands for the
    // writable location.
    TqPlatMgr(TqUserDefaults& defaults, const std::string& writableLocation);
    ~TqPlatMgr();
    TqPlatMgr(const TqPlatMgr&) = delete;
    TqPlatMgr& operator=(const TqPlatMgr&) = delete;

    // The registered platform of the organisation's domain, or a new one
    // registered under it; null for an organisation without a domain.
    std::shared_ptr<TqPlatform> createPlatformWithOrg(const std::shared_ptr<TqOrganization>& org);
    // Null for an empty or unknown domain.
    std::shared_ptr<TqPlatform> platformWithDomain(const std::string& domain);

    std::string applicationPath() const;
    void setApplicationPath(std::string path);
    std::string loginMobile() const;
    // Stores and writes the number when it differs from the current one.
    void setLoginMobile(const std::string& mobile);
    // The download folder as set; "" until first asked for.
    std::string downloadPath() const;
    void setDownloadPath(std::string path);

    // The download folder: the setting, else the user's download folder.
    std::string downloadFilesPath();
    // The same folder, without making it when it is missing.
    std::string downloadFilesPathAsSet();
    // Whether the user chose the download folder (a setting is stored).
    bool isDownloadPathChosen() const;
    // A trailing "/" is added; a different folder is stored and written.
    void setDownloadFilesPath(const std::string& path);

    std::string appPath();
    // The folder of this login's database files: the application folder and
    // the login mobile.
    std::string appMobilePath();
    std::string downloadFilesTempPath();
    std::string imagePath();
    std::string voicePath();
    std::string encryptPath();
    std::string decryptPath();
    std::string copypastePath();
    std::string screencapturePath();
    std::string logPath();
    std::string updatePackagePath();

    // True when `name` is a file name of its own: not empty, no separator,
    // no ".." and nothing that sanitising would change.
    static bool isSafePathComponent(const std::string& name);

private:
    std::string subfolder(const char* name);

    TqUserDefaults& defaults_;
    mutable std::mutex mutex_;  // the fields below
    std::string applicationPath_;
    std::string loginMobile_;
    std::string downloadPath_;
    std::mutex mapMutex_;
    std::map<std::string, std::shared_ptr<TqPlatform>> platformMap_;
};

// The folder answers that the business manager gives the file transfers
// (TqServiceManagerDelegate's six folder questions): the registry's folders,
// whatever the domain.
class TqPlatFolderAnswers {
public:
    explicit TqPlatFolderAnswers(TqPlatMgr& registry) : registry_(registry) {}

    std::string onGetDownloadTempPathWithDomain(const std::string&) {
        return registry_.downloadFilesTempPath();
    }
    std::string onGetDownloadPathWithDomain(const std::string&) {
        return registry_.downloadFilesPath();
    }
    std::string onGetImagePathWithDomain(const std::string&) { return registry_.imagePath(); }
    std::string onGetVoicePathWithDomain(const std::string&) { return registry_.voicePath(); }
    std::string onGetEncryptPathWithDomain(const std::string&) { return registry_.encryptPath(); }
    std::string onGetDecryptPathWithDomain(const std::string&) { return registry_.decryptPath(); }

private:
    TqPlatMgr& registry_;
};
