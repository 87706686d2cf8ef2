#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Business/TqBaseBus.h"
#include "Platform/TqTypes.h"

class SoundPlayer;
class TqCredentialStore;
class TqOrganization;
class TqPlatMgr;
class TqUserDefaults;

// The application's settings: the global ones and those of each account
// (login mobile and organisation domain) in the settings store, the
// deployment values of "TqExtraInfo", the version constants, the
// new-message sounds, the welcome tips, and three values held in memory
// only (the push token and the two logging switches). Created first by the
// business manager. Safe from any thread.
//
// Secrets at rest: the remembered password form of an account lives in the
// credential store (the Secret Service, or a 0600 file), never in the
// settings file. The server profiles and the organisation configuration are
// kept in the settings file encrypted under a key bound to the entry's name
// and to this machine; a profile's stored form never holds its session.
class TqGlobalSettingsBus final : public TqBaseBus {
public:
    static constexpr const char* kLastDomainKey = "lastDomain";
    static constexpr const char* kLoginTypeKey = "loginType";
    static constexpr const char* kEnterSendKey = "isEnterSend";
    static constexpr const char* kScreenCaptureShortcutKey = "screencaptureShortcut";
    static constexpr const char* kOpenTuqoraShortcutKey = "openTuqoraShortcut";
    static constexpr const char* kMsgIncommingSoundKey = "msgIncommingSound";
    static constexpr const char* kBrowserFontSizeKey = "webBrowserFontSize";
    static constexpr const char* kWelcomeOrderKey = "welcomeOrder";

    // Ctrl+Alt+A and Ctrl+Alt+W on this desktop: Ctrl+Shift+W would take
    // every other program's close-tab key away while the client runs.
    static constexpr const char* kDefaultScreenCaptureShortcut = "⌘+⌥+A";
    static constexpr const char* kDefaultOpenTuqoraShortcut = "⌘+⌥+W";
    // The directory server when "TqExtraInfo" names none: the development
    // server's address (a deployment ships its own "TqExtraInfo").
    static constexpr const char* kDefaultDirectoryServerIp = "127.0.0.1";
    static constexpr std::int32_t kDefaultDirectoryServerPort = 62716;

    // The resource file of the deployment values, a JSON object.
    static constexpr const char* kExtraInfoResource = "TqExtraInfo.json";
    // A file that stands in for it (tests, the development server's
    // client.json).
    static constexpr const char* kExtraInfoVariable = "TQ_EXTRA_INFO";
    // $TQ_EXTRA_INFO when set, else the resource beside the executable.
    static std::filesystem::path defaultExtraInfoFile();

    // Loads the global values and the deployment values of `extraInfoFile`
    // (a missing file leaves every default); sounds come from
    // `soundsFolder` through `sounds` (none: silent).
    TqGlobalSettingsBus(TqUserDefaults& defaults, TqPlatMgr& platMgr,
                        TqCredentialStore& credentials, std::shared_ptr<SoundPlayer> sounds,
                        std::filesystem::path soundsFolder,
                        const std::filesystem::path& extraInfoFile);
    ~TqGlobalSettingsBus() override;

    // --- Global values, held in memory from creation on ---
    std::optional<std::string> lastDomain() const;
    void setLastDomain(const std::string& domain);
    // 0 password, 1 QR code; a stored value other than 1 loads as 0.
    std::int64_t loginType() const;
    void setLoginType(std::int64_t type);
    bool isEnterSend() const;
    void setEnterSend(bool enterSend);

    // --- Global values, read at every call ---
    // The stored text with "Command" and "Shift" shown as "⌘" and "⇧"; the
    // default when absent or empty.
    std::string getScreenCaptureShortcut() const;
    void setScreenCaptureShortcut(const std::string& shortcut);
    std::string getOpenTuqoraShortcut() const;
    void setOpenTuqoraShortcut(const std::string& shortcut);
    bool getMsgIncommingSound() const;
    void setMsgIncommingSound(bool on);
    std::int64_t getBrowserFontSize() const;
    void setBrowserFontSize(std::int64_t size);
    // The next of the three tips in turn (the turn is stored).
    std::string getWelcomeTip();

    // The login mobile number, kept by the platform registry.
    std::string phoneNumber() const;
    void setPhoneNumber(const std::string& mobile);

    // --- Per account ---
    // The server profiles of all accounts of the mobile number; nothing when
    // none are stored. An empty list removes the entry.
    std::optional<std::vector<std::shared_ptr<TqOrganization>>> serverListByMobile(
        const std::string& mobile) const;
    void setServerList(const std::vector<std::shared_ptr<TqOrganization>>& serverList,
                       const std::string& mobile);
    bool isRememberPasswordForMobile(const std::string& mobile, const std::string& domain) const;
    void setRememberPasswordForMobile(const std::string& mobile, bool remember,
                                      const std::string& domain);
    bool isAutoLoginForMobile(const std::string& mobile, const std::string& domain) const;
    void setAutoLoginForMobile(const std::string& mobile, bool autoLogin,
                               const std::string& domain);
    // The password form the login answered (in the credential store).
    // Nothing or an empty text removes it.
    std::optional<std::string> passwordForMobile(const std::string& mobile,
                                                 const std::string& domain) const;
    void setPasswordForMobile(const std::string& mobile, const std::optional<std::string>& password,
                              const std::string& domain);
    // The organisation configuration, a JSON object; nothing or an object
    // without members removes it. The setter is false when it could not
    // keep it.
    std::optional<nlohmann::ordered_json> orgConfigForMobile(const std::string& mobile,
                                                             const std::string& domain) const;
    bool setOrgConfigForMobile(const std::string& mobile,
                               const std::optional<nlohmann::ordered_json>& orgConfig,
                               const std::string& domain);

    // The entries' key names.
    static std::string serverListKey(const std::string& mobile);
    static std::string accountKey(const std::string& mobile, const std::string& domain,
                                  std::string_view suffix);

    // --- The store itself; the two sections are one store ---
    nlohmann::json getNormalSectionValueForKey(const std::string& key) const;
    void setNormalSectionValue(const nlohmann::json& value, const std::string& key);
    nlohmann::json getPasswordSectionValueForKey(const std::string& key) const;
    void setPasswordSectionValue(const nlohmann::json& value, const std::string& key);
    void removePasswordSectionValueForKey(const std::string& key);

    // The key of an encrypted entry, bound to its name and the machine:
    // SHA-1, MD5, SHA-1, MD5 of each one's UTF-8 bytes, the name's digest
    // AES-128-ECB encrypted under the id's (32 bytes; the cipher uses the
    // first 16). Nothing without a machine id.
    std::optional<tq::Bytes> getServerListCryptKey(const std::string& keyName) const;
    std::optional<tq::Bytes> getPasswordCryptKey(const std::string& keyName) const;
    static tq::Bytes cryptKey(std::string_view keyName, std::string_view clientNativeId);

    // --- Deployment values ("TqExtraInfo") and constants ---
    nlohmann::ordered_json userInfoDict() const;
    std::string getDirectoryServerIp() const;
    std::int32_t getDirectoryServerPort() const;
    std::string getDirectoryBackupIpPorts() const;
    std::int32_t deviceTokenCert() const;
    // "4.0.4", the build number "601441", and the update edition 0.
    static std::string getVersionMajor();
    static std::string getVersionMin();
    static std::int32_t getUpdateEdition() { return 0; }

    // --- New-message sounds ---
    // The sound of a priority: 1 "message1.wav", 2 "message2.wav", any other
    // "message0.wav", made once and kept (an id of 0 is tried again).
    std::uint32_t SoundFile(std::int32_t priority);
    std::uint32_t getSoundIdFromUrl(const std::filesystem::path& file);
    void soundNewMsgWithPriority(std::int32_t priority);

    // --- Memory only ---
    std::string deviceToken() const;
    void setDeviceToken(std::string token);
    bool outPutPtclBody() const { return outPutPtclBody_.load(); }
    void setOutPutPtclBody(bool on) { outPutPtclBody_.store(on); }
    bool logLocalFile() const { return logLocalFile_.load(); }
    void setLogLocalFile(bool on) { logLocalFile_.store(on); }

private:
    void loadGlobalSettings(const std::filesystem::path& extraInfoFile);
    std::string shortcut(const char* key, const char* fallback) const;
    void setShortcut(const char* key, const char* fallback, const std::string& shortcut);
    void setFlag(const std::string& key, bool value, bool current);
    std::optional<std::string> decryptEntry(const std::string& key) const;
    bool encryptEntry(const std::string& key, std::string_view plain);

    TqUserDefaults& defaults_;
    TqPlatMgr& platMgr_;
    TqCredentialStore& credentials_;
    const std::shared_ptr<SoundPlayer> sounds_;
    const std::filesystem::path soundsFolder_;

    mutable std::mutex mutex_;  // the fields below
    std::unique_ptr<nlohmann::ordered_json> userInfoDict_;
    std::optional<std::string> lastDomain_;
    std::int64_t loginType_ = 0;
    bool enterSend_ = true;
    std::string deviceToken_;
    std::map<std::string, std::uint32_t> soundIds_;

    std::atomic<bool> outPutPtclBody_{false};
    std::atomic<bool> logLocalFile_{false};
};
