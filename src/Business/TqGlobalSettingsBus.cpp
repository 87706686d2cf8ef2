/*
 * Keeps the client's settings in four places: the settings store, the credential store for
 * passwords, memory, and a read-only deployment file read once at construction. Last domain, login
 * type and the enter-to-send switch are mirrored in members under mutex_; the other stored values
 * are read from their store on each call. Per-account entries go through one path: a name is built
 * from mobile, domain and suffix, an AES key is derived from that name and this machine's id, and
 * the text is sealed before it is stored. Reading runs the same path backwards and yields nullopt
 * when a step fails.
 */
#include "Business/TqGlobalSettingsBus.h"

#include <charconv>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "Platform/SoundPlayer.h"
#include "Platform/TqCredentialStore.h"
#include "Platform/TqFileIO.h"
#include "Platform/TqMainBundle.h"
#include "Platform/TqUserDefaults.h"
#include "TqDB/TqPlatMgr.h"
#include "TqProtocol/Base/TqOrganization.h"
#include "TqProtocol/Util/CoreUtils.h"
#include "TqProtocol/Util/EncryptUtils.h"
#include "TqProtocol/Util/JsonText.h"
#include "TqProtocol/Util/QrLog.h"

namespace {

using ordered_json = nlohmann::ordered_json;

// These suffixes are part of the stored names, and for sealed entries the name also feeds the AES
// key. Changing one therefore orphans what is stored under the old name, and moving the bytes to a
// new name does not help, because they no longer decrypt there.
constexpr std::string_view kServerListSuffix = "_pserver";
constexpr std::string_view kRememberSuffix = "_part";
constexpr std::string_view kAutoLoginSuffix = "_pauto";
constexpr std::string_view kPasswordSuffix = "_pinfo";
constexpr std::string_view kOrgConfigSuffix = "_pconfig";

// A deployment file is small; anything larger is not one.
constexpr std::size_t kMaxExtraInfoSize = 1 << 20;

const char* const kWelcomeTips[] = {
    "小贴士：搜索同事的姓名、手机号，可直接找到他~",
    "小贴士：聊天记录永久保存，多端实时同步~",
    "小贴士：发通知，支持插入调查问卷",
};
// Must equal the number of entries in kWelcomeTips: getWelcomeTip uses it both as the modulus and
// as the bound before it indexes the array.
constexpr std::int64_t kWelcomeTipCount = 3;

// Replaces from left to right and in place. `from` must not be empty, since an empty text is found
// at every position and the loop would not end.
void replaceAll(std::string& text, std::string_view from, std::string_view to) {
    // The search resumes after the inserted text, so a replacement that itself contains `from` is
    // not replaced again.
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

// A number of the deployment file: an integer, or a text of one.
std::optional<std::int64_t> integerValue(const ordered_json& dict, const char* key) {
    const auto found = dict.find(key);
    if (found == dict.end()) {
        return std::nullopt;
    }
    if (found->is_number_integer()) {
        return found->get<std::int64_t>();
    }
    // The fraction is cut off, not rounded: 8080.9 gives 8080.
    if (found->is_number_float()) {
        return static_cast<std::int64_t>(found->get<double>());
    }
    if (found->is_string()) {
        const auto& text = found->get_ref<const std::string&>();
        std::int64_t value = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        // The whole text has to be the number: "8080" gives 8080, while "8080x", " 8080", "+8080"
        // and an empty text give nullopt. A number too large for 64 bits sets an error and is
        // refused as well.
        if (error == std::errc() && end == text.data() + text.size()) {
            return value;
        }
    }
    return std::nullopt;
}

// A missing key and a value of another type both come back as an empty text, so callers need only
// one check for "not configured".
std::string stringValue(const ordered_json& dict, const char* key) {
    const auto found = dict.find(key);
    return found != dict.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// SHA-1, MD5, SHA-1, MD5: a 16-byte digest.
tq::Bytes fourDigests(std::string_view text) {
    // Each round hashes the raw bytes of the round before. The order and number of rounds are part
    // of the stored format: any change gives other keys, and existing entries stop decrypting.
    tq::Bytes bytes(text.begin(), text.end());
    bytes = EncryptUtils::getDataSha1Data(bytes);
    bytes = EncryptUtils::getDataMD5Data(bytes);
    bytes = EncryptUtils::getDataSha1Data(bytes);
    return EncryptUtils::getDataMD5Data(bytes);
}

// The AES key of an entry: the first 16 bytes of its derived key.
std::optional<tq::Bytes> cipherKey(const std::optional<tq::Bytes>& key) {
    // Covers both a machine without an id (nullopt) and a failed derivation, which cryptKey
    // reports as empty bytes. Callers then see one case, no key, and do not encrypt with a short
    // one.
    if (!key || key->size() < EncryptUtils::kAesKeyLength) {
        return std::nullopt;
    }
    return tq::Bytes(key->begin(), key->begin() + EncryptUtils::kAesKeyLength);
}

}  // namespace

// A path in the environment variable wins over the file in the bundle's resources. A variable that
// is set but empty counts as not set.
std::filesystem::path TqGlobalSettingsBus::defaultExtraInfoFile() {
    if (const char* file = std::getenv(kExtraInfoVariable); file != nullptr && *file != '\0') {
        return file;
    }
    return TqMainBundle::resourcesDirectory() / kExtraInfoResource;
}

TqGlobalSettingsBus::TqGlobalSettingsBus(TqUserDefaults& defaults, TqPlatMgr& platMgr,
                                         TqCredentialStore& credentials,
                                         std::shared_ptr<SoundPlayer> sounds,
                                         std::filesystem::path soundsFolder,
                                         const std::filesystem::path& extraInfoFile)
    : defaults_(defaults),
      platMgr_(platMgr),
      credentials_(credentials),
      sounds_(std::move(sounds)),
      soundsFolder_(std::move(soundsFolder)),
      userInfoDict_(std::make_unique<ordered_json>(ordered_json::object())) {
    // userInfoDict_ already points to an empty object here, because loading assigns through that
    // pointer.
    loadGlobalSettings(extraInfoFile);
}

TqGlobalSettingsBus::~TqGlobalSettingsBus() = default;

// Reads the store and parses the file into locals first, then publishes all of them under one
// lock, so mutex_ is not held during file work and a reader does not see half of a load.
void TqGlobalSettingsBus::loadGlobalSettings(const std::filesystem::path& extraInfoFile) {
    auto lastDomain = defaults_.stringForKey(kLastDomainKey);
    // Any stored value other than 1 becomes 0; a stored 2, for example, loads as 0.
    const std::int64_t loginType = defaults_.integerForKey(kLoginTypeKey) == 1 ? 1 : 0;
    // hasKey tells "never chosen", which means on, from a stored false.
    const bool enterSend =
        defaults_.hasKey(kEnterSendKey) ? defaults_.boolForKey(kEnterSendKey) : true;

    // Stays an empty object when the file gives no text or no JSON object. The deployment getters
    // then answer with their defaults, and startup goes on.
    ordered_json extraInfo = ordered_json::object();
    if (auto text = tq::readSmallFile(extraInfoFile, kMaxExtraInfoSize)) {
        auto parsed = tq::JSONValue(*text);
        if (parsed && parsed->is_object()) {
            extraInfo.update(*parsed);
        } else {
            TQLOG_ERROR("extra info is no JSON object: %s", extraInfoFile.c_str());
        }
    }

    std::lock_guard lock(mutex_);
    lastDomain_ = std::move(lastDomain);
    loginType_ = loginType;
    enterSend_ = enterSend;
    *userInfoDict_ = std::move(extraInfo);
}

// --- Global values -------------------------------------------------------------

std::optional<std::string> TqGlobalSettingsBus::lastDomain() const {
    std::lock_guard lock(mutex_);
    return lastDomain_;
}

void TqGlobalSettingsBus::setLastDomain(const std::string& domain) {
    {
        std::lock_guard lock(mutex_);
        // lastDomain_ is an optional, so a domain that was never set differs from every text, even
        // an empty one, and the first call is stored.
        if (lastDomain_ == domain) {
            return;
        }
        lastDomain_ = domain;
    }
    // The store is written after the lock is released; mutex_ guards only the member.
    defaults_.setString(kLastDomainKey, domain);
}

std::int64_t TqGlobalSettingsBus::loginType() const {
    std::lock_guard lock(mutex_);
    return loginType_;
}

void TqGlobalSettingsBus::setLoginType(std::int64_t type) {
    {
        std::lock_guard lock(mutex_);
        if (loginType_ == type) {
            return;
        }
        loginType_ = type;
    }
    // Reached only when the value changed, so repeating the current type costs no write.
    defaults_.setInteger(kLoginTypeKey, type);
}

bool TqGlobalSettingsBus::isEnterSend() const {
    std::lock_guard lock(mutex_);
    return enterSend_;
}

void TqGlobalSettingsBus::setEnterSend(bool enterSend) {
    {
        std::lock_guard lock(mutex_);
        if (enterSend_ == enterSend) {
            return;
        }
        enterSend_ = enterSend;
    }
    defaults_.setBool(kEnterSendKey, enterSend);
}

// Gives the form shown to the user: a stored "Command+Shift+A" comes back as "⌘+⇧+A". The fallback
// is returned untouched, so it must already be in that form.
std::string TqGlobalSettingsBus::shortcut(const char* key, const char* fallback) const {
    std::string text = defaults_.stringForKey(key).value_or("");
    if (text.empty()) {
        return fallback;
    }
    replaceAll(text, "Command", "⌘");
    replaceAll(text, "Shift", "⇧");
    return text;
}

void TqGlobalSettingsBus::setShortcut(const char* key, const char* fallback,
                                      const std::string& text) {
    // Compares with the shown form, not with the stored text. With "Command+A" stored, setting
    // "⌘+A" writes nothing, and neither does setting the fallback while no shortcut is stored.
    if (text != shortcut(key, fallback)) {
        defaults_.setString(key, text);
    }
}

std::string TqGlobalSettingsBus::getScreenCaptureShortcut() const {
    return shortcut(kScreenCaptureShortcutKey, kDefaultScreenCaptureShortcut);
}

void TqGlobalSettingsBus::setScreenCaptureShortcut(const std::string& text) {
    setShortcut(kScreenCaptureShortcutKey, kDefaultScreenCaptureShortcut, text);
}

std::string TqGlobalSettingsBus::getOpenTuqoraShortcut() const {
    return shortcut(kOpenTuqoraShortcutKey, kDefaultOpenTuqoraShortcut);
}

void TqGlobalSettingsBus::setOpenTuqoraShortcut(const std::string& text) {
    setShortcut(kOpenTuqoraShortcutKey, kDefaultOpenTuqoraShortcut, text);
}

bool TqGlobalSettingsBus::getMsgIncommingSound() const {
    // Sounds are on until the user has stored a choice.
    return defaults_.hasKey(kMsgIncommingSoundKey) ? defaults_.boolForKey(kMsgIncommingSoundKey)
                                                   : true;
}

void TqGlobalSettingsBus::setMsgIncommingSound(bool on) {
    // Compares with the effective value, default included: switching on while nothing is stored
    // leaves the store without the key.
    if (on != getMsgIncommingSound()) {
        defaults_.setBool(kMsgIncommingSoundKey, on);
    }
}

std::int64_t TqGlobalSettingsBus::getBrowserFontSize() const {
    // A size that was never stored reads as 1, and setBrowserFontSize does not write that 1 while
    // the key is missing.
    return defaults_.hasKey(kBrowserFontSizeKey) ? defaults_.integerForKey(kBrowserFontSizeKey) : 1;
}

void TqGlobalSettingsBus::setBrowserFontSize(std::int64_t size) {
    if (size != getBrowserFontSize()) {
        defaults_.setInteger(kBrowserFontSizeKey, size);
    }
}

// Each call moves the turn on and stores it, so asking twice gives two different tips. Without a
// stored turn the index is 0; later calls give 1, 2 and then (2 + 1) % 3 = 0 again.
std::string TqGlobalSettingsBus::getWelcomeTip() {
    const std::int64_t index =
        defaults_.hasKey(kWelcomeOrderKey)
            ? (defaults_.integerForKey(kWelcomeOrderKey) + 1) % kWelcomeTipCount
            : 0;
    // The new turn is stored before the range check, so a negative one climbs back: a stored -5
    // gives (-5 + 1) % 3 = -1 and no tip, and the next call gives 0.
    defaults_.setInteger(kWelcomeOrderKey, index);
    // Only a negative stored turn gives an index outside the tips.
    return index >= 0 && index < kWelcomeTipCount ? kWelcomeTips[index] : "";
}

// The login mobile lives in the platform manager; this class keeps no copy that could differ from
// it.
std::string TqGlobalSettingsBus::phoneNumber() const { return platMgr_.loginMobile(); }

void TqGlobalSettingsBus::setPhoneNumber(const std::string& mobile) {
    platMgr_.setLoginMobile(mobile);
}

// --- Per account -----------------------------------------------------------------

std::string TqGlobalSettingsBus::serverListKey(const std::string& mobile) {
    // The list belongs to the mobile alone, without a domain: mobile "100" gives "100_pserver".
    return mobile + std::string(kServerListSuffix);
}

std::string TqGlobalSettingsBus::accountKey(const std::string& mobile, const std::string& domain,
                                            std::string_view suffix) {
    // Mobile "100", domain "acme" and the password suffix give "100_acme_pinfo". The same text
    // serves as the storage name and as the key name for the derivation.
    return mobile + "_" + domain + std::string(suffix);
}

// Nullopt means that nothing is stored or that it cannot be read. An array without objects gives
// an empty list instead, since elements of other types are skipped.
std::optional<std::vector<std::shared_ptr<TqOrganization>>> TqGlobalSettingsBus::serverListByMobile(
    const std::string& mobile) const {
    const auto text = decryptEntry(serverListKey(mobile));
    if (!text) {
        return std::nullopt;
    }
    const auto list = tq::JSONValue(*text);
    if (!list || !list->is_array()) {
        TQLOG_ERROR("stored server list unreadable");
        return std::nullopt;
    }
    std::vector<std::shared_ptr<TqOrganization>> profiles;
    for (const auto& item : *list) {
        if (item.is_object()) {
            profiles.push_back(TqOrganization::fromJson(item));
        }
    }
    return profiles;
}

void TqGlobalSettingsBus::setServerList(
    const std::vector<std::shared_ptr<TqOrganization>>& serverList, const std::string& mobile) {
    const std::string key = serverListKey(mobile);
    ordered_json list = ordered_json::array();
    for (const auto& profile : serverList) {
        if (profile) {
            // The JSON form holds the server description only: no session.
            list.push_back(profile->packJsonData());
        }
    }
    // A list that is empty or holds only null pointers removes the entry, so the next read reports
    // nullopt and not an empty list.
    if (list.empty()) {
        defaults_.removeObjectForKey(key);
        return;
    }
    encryptEntry(key, list.dump());
}

// `current` is the value the caller has just read for the same key; the store is touched only when
// the two differ.
void TqGlobalSettingsBus::setFlag(const std::string& key, bool value, bool current) {
    if (value != current) {
        defaults_.setBool(key, value);
    }
}

bool TqGlobalSettingsBus::isRememberPasswordForMobile(const std::string& mobile,
                                                      const std::string& domain) const {
    return defaults_.boolForKey(accountKey(mobile, domain, kRememberSuffix));
}

void TqGlobalSettingsBus::setRememberPasswordForMobile(const std::string& mobile, bool remember,
                                                       const std::string& domain) {
    setFlag(accountKey(mobile, domain, kRememberSuffix), remember,
            isRememberPasswordForMobile(mobile, domain));
}

bool TqGlobalSettingsBus::isAutoLoginForMobile(const std::string& mobile,
                                               const std::string& domain) const {
    return defaults_.boolForKey(accountKey(mobile, domain, kAutoLoginSuffix));
}

void TqGlobalSettingsBus::setAutoLoginForMobile(const std::string& mobile, bool autoLogin,
                                                const std::string& domain) {
    setFlag(accountKey(mobile, domain, kAutoLoginSuffix), autoLogin,
            isAutoLoginForMobile(mobile, domain));
}

// The credential store holds the password as Base64 of AES output, so it has to be looked up and
// then decrypted with the key derived from the entry's name.
std::optional<std::string> TqGlobalSettingsBus::passwordForMobile(const std::string& mobile,
                                                                  const std::string& domain) const {
    const std::string key = accountKey(mobile, domain, kPasswordSuffix);
    const auto stored = credentials_.lookup(key);
    if (!stored || stored->empty()) {
        return std::nullopt;
    }
    const auto aesKey = cipherKey(getPasswordCryptKey(key));
    auto password =
        aesKey ? EncryptUtils::decryptBase64StrToStrAES(*stored, *aesKey) : std::nullopt;
    // An empty result counts as unreadable, because setPasswordForMobile removes the entry for an
    // empty password and does not seal one.
    if (!password || password->empty()) {
        TQLOG_ERROR("remembered password unreadable, domain:%s", domain.c_str());
        return std::nullopt;
    }
    return password;
}

void TqGlobalSettingsBus::setPasswordForMobile(const std::string& mobile,
                                               const std::optional<std::string>& password,
                                               const std::string& domain) {
    const std::string key = accountKey(mobile, domain, kPasswordSuffix);
    // No password means forget: the credential is removed, and no key is needed for that.
    if (!password || password->empty()) {
        credentials_.remove(key);
        return;
    }
    const auto aesKey = cipherKey(getPasswordCryptKey(key));
    const auto sealed =
        aesKey ? EncryptUtils::encryptStrToBase64StrAES(*password, *aesKey) : std::nullopt;
    // Without a sealed text the credential store is not called. The caller gets no result, so a
    // failure shows only in the log, which names the domain but neither mobile nor password.
    if (!sealed || !credentials_.store(key, *sealed)) {
        TQLOG_ERROR("password not remembered, domain:%s", domain.c_str());
    }
}

std::optional<ordered_json> TqGlobalSettingsBus::orgConfigForMobile(
    const std::string& mobile, const std::string& domain) const {
    const auto text = decryptEntry(accountKey(mobile, domain, kOrgConfigSuffix));
    if (!text) {
        return std::nullopt;
    }
    auto config = tq::JSONValue(*text);
    if (!config || !config->is_object()) {
        TQLOG_ERROR("stored organisation configuration unreadable, domain:%s", domain.c_str());
        return std::nullopt;
    }
    return config;
}

// True means the store now matches the request, including when a missing, empty or non-object
// configuration removed the entry. False means that nothing could be sealed.
bool TqGlobalSettingsBus::setOrgConfigForMobile(const std::string& mobile,
                                                const std::optional<ordered_json>& orgConfig,
                                                const std::string& domain) {
    const std::string key = accountKey(mobile, domain, kOrgConfigSuffix);
    if (!orgConfig || !orgConfig->is_object() || orgConfig->empty()) {
        defaults_.removeObjectForKey(key);
        return true;
    }
    return encryptEntry(key, orgConfig->dump());
}

// An absent or empty entry is the normal first-run case and returns quietly; only bytes that exist
// but do not open are logged. The log line leaves out the key, which contains the mobile number.
std::optional<std::string> TqGlobalSettingsBus::decryptEntry(const std::string& key) const {
    const auto bytes = defaults_.dataForKey(key);
    if (!bytes || bytes->empty()) {
        return std::nullopt;
    }
    const auto aesKey = cipherKey(getPasswordCryptKey(key));
    auto text = aesKey ? EncryptUtils::decryptStringAES(*bytes, *aesKey) : std::nullopt;
    if (!text) {
        TQLOG_ERROR("stored settings entry does not decrypt");
    }
    return text;
}

// Seals before it touches the store, so a failure leaves the earlier entry under this key as it
// was. The key comes from the entry's own name, as in decryptEntry, and the two must stay in step.
bool TqGlobalSettingsBus::encryptEntry(const std::string& key, std::string_view plain) {
    const auto aesKey = cipherKey(getPasswordCryptKey(key));
    const auto sealed = aesKey ? EncryptUtils::encryptStringAES(plain, *aesKey) : std::nullopt;
    if (!sealed) {
        TQLOG_ERROR("settings entry not stored: no key");
        return false;
    }
    defaults_.setData(key, *sealed);
    return true;
}

// --- The store itself ----------------------------------------------------------------

nlohmann::json TqGlobalSettingsBus::getNormalSectionValueForKey(const std::string& key) const {
    return defaults_.objectForKey(key);
}

void TqGlobalSettingsBus::setNormalSectionValue(const nlohmann::json& value,
                                                const std::string& key) {
    defaults_.setObject(key, value);
}

// The two sections are one store: the names tell global from per-account values.
nlohmann::json TqGlobalSettingsBus::getPasswordSectionValueForKey(const std::string& key) const {
    return getNormalSectionValueForKey(key);
}

void TqGlobalSettingsBus::setPasswordSectionValue(const nlohmann::json& value,
                                                  const std::string& key) {
    setNormalSectionValue(value, key);
}

void TqGlobalSettingsBus::removePasswordSectionValueForKey(const std::string& key) {
    defaults_.removeObjectForKey(key);
}

// Encrypts the digest of the entry's name, using the digest of the machine id as the AES key. The
// result must be the same for the same pair on every run, as it is not saved anywhere and is
// derived again for each read. Different names lead to different keys, so sealed bytes copied to
// another account's entry do not open there.
tq::Bytes TqGlobalSettingsBus::cryptKey(std::string_view keyName, std::string_view clientNativeId) {
    const tq::Bytes nameDigest = fourDigests(keyName);
    const tq::Bytes idDigest = fourDigests(clientNativeId);
    // A failed encryption becomes empty bytes, which cipherKey turns into "no key".
    return EncryptUtils::encryptDataAES(nameDigest, idDigest).value_or(tq::Bytes());
}

std::optional<tq::Bytes> TqGlobalSettingsBus::getServerListCryptKey(
    const std::string& keyName) const {
    // Server lists use the same derivation as passwords; only the key name sets them apart.
    return getPasswordCryptKey(keyName);
}

std::optional<tq::Bytes> TqGlobalSettingsBus::getPasswordCryptKey(
    const std::string& keyName) const {
    // Bound to this machine: without its id there is no key, and nothing is
    // stored that another machine's id could open.
    const auto nativeId = CoreUtils::getClientNativeId();
    if (!nativeId) {
        return std::nullopt;
    }
    return cryptKey(keyName, *nativeId);
}

// --- Deployment values and constants -----------------------------------------------------

ordered_json TqGlobalSettingsBus::userInfoDict() const {
    // Returns a copy made under the lock, so callers can search it without holding mutex_.
    std::lock_guard lock(mutex_);
    return *userInfoDict_;
}

std::string TqGlobalSettingsBus::getDirectoryServerIp() const {
    std::string ip = stringValue(userInfoDict(), "TqDirSocketIp");
    return ip.empty() ? kDefaultDirectoryServerIp : ip;
}

std::int32_t TqGlobalSettingsBus::getDirectoryServerPort() const {
    const auto port = integerValue(userInfoDict(), "TqDirSocketPort");
    // A port outside 1 to 65535 is treated like a missing one: both 0 and 70000 give the default.
    // The check comes before the cast, so the narrowing cannot change the value.
    return port && *port >= 1 && *port <= 65535 ? static_cast<std::int32_t>(*port)
                                                : kDefaultDirectoryServerPort;
}

std::string TqGlobalSettingsBus::getDirectoryBackupIpPorts() const {
    return stringValue(userInfoDict(), "TqDirBackupIpPorts");
}

std::int32_t TqGlobalSettingsBus::deviceTokenCert() const {
    const auto cert = integerValue(userInfoDict(), "TqDeviceTokenCert");
    // Negative values, values beyond 32 bits and a missing key all give 0.
    return cert && *cert >= 0 && *cert <= INT32_MAX ? static_cast<std::int32_t>(*cert) : 0;
}

std::string TqGlobalSettingsBus::getVersionMajor() { return TqMainBundle::shortVersionString(); }

std::string TqGlobalSettingsBus::getVersionMin() { return TqMainBundle::bundleVersion(); }

// --- Sounds ------------------------------------------------------------------------------

std::uint32_t TqGlobalSettingsBus::SoundFile(std::int32_t priority) {
    // Priorities other than 1 and 2 fall back to message0.wav.
    const char* name = priority == 1   ? "message1.wav"
                       : priority == 2 ? "message2.wav"
                                       : "message0.wav";
    return getSoundIdFromUrl(soundsFolder_ / name);
}

// Returns the id of a loaded sound, loading it on first use. 0 stands for no sound, either because
// there is no player or because the file could not be made into one.
std::uint32_t TqGlobalSettingsBus::getSoundIdFromUrl(const std::filesystem::path& file) {
    if (!sounds_) {
        return 0;
    }
    {
        std::lock_guard lock(mutex_);
        if (const auto found = soundIds_.find(file.string()); found != soundIds_.end()) {
            return found->second;
        }
    }
    // Called without the lock, so other settings stay readable while the sound is made. Another
    // thread may add the same file meanwhile, which the emplace below settles.
    const std::uint32_t id = sounds_->createSound(file);
    // A failure is not remembered: the next play tries the file again.
    if (id == 0) {
        return 0;
    }
    std::lock_guard lock(mutex_);
    // Two first plays at once keep the first id made.
    return soundIds_.emplace(file.string(), id).first->second;
}

void TqGlobalSettingsBus::soundNewMsgWithPriority(std::int32_t priority) {
    // A non-zero id also proves that sounds_ is set, since getSoundIdFromUrl returns 0 without a
    // player; no second null check is needed.
    if (const std::uint32_t id = SoundFile(priority); id != 0) {
        sounds_->playSound(id);
    }
}

// --- Memory only -----------------------------------------------------------------------------

std::string TqGlobalSettingsBus::deviceToken() const {
    // The token is not written to the store, so it is empty after each start until setDeviceToken
    // is called.
    std::lock_guard lock(mutex_);
    return deviceToken_;
}

void TqGlobalSettingsBus::setDeviceToken(std::string token) {
    std::lock_guard lock(mutex_);
    deviceToken_ = std::move(token);
}
