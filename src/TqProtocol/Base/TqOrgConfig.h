#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

#include "Platform/TqTypes.h"
#include "TqProtocol/Util/TqJsonModel.h"

// The user's session with an organisation, written at each login and not
// part of the profile's JSON form.
struct TqOrgSession {
    std::optional<std::string> userUniId;
    std::optional<std::string> sessionId;
    // 16 bytes from the login: signed URLs and the short-session binding.
    tq::Bytes sessionKey;
    // The server's component versions from the login answer.
    std::map<std::string, std::int64_t> versionInfo;
};

// The organisation's configuration switches, filled from one
// configuration dictionary; never part of the JSON form. Defaults are the
// values when a key is absent.
struct TqOrgConfig {
    TQ_JSON_MODEL(TqOrgConfig);

    std::optional<std::string> IPhoneFristSplashResId;
    std::optional<std::string> IPhoneFirstSplash_New_ResId;
    std::optional<std::string> Iphone640FirstSplashResId2;
    std::optional<std::string> Iphone1242FirstSplashResId2;
    std::optional<std::string> FirstScreenTitle;
    std::int32_t ForbidModifyPhonePmc = 0;
    std::int32_t ForbidModifyPasswordPmc = 0;
    std::int32_t ForbidMembersModifyPhoneNumber = 0;
    std::int32_t ForbidMembersModifyCard = 0;
    // Read from the key "EnableKnowledgeBase".
    std::int32_t configEnableKnowledgeBase = 0;
    // Hides the member counts in the organisation tree.
    bool IsHideOrgMemberCount = false;
    bool EnableAdvanceSelect = false;
    bool EnableDataSearch = false;
    bool EnableForwardedToWeixin = false;
    bool EnableAudioConClientSwitch = true;
    bool EnableGlobalWaterMark = false;
    bool EnableDocumentWatermark = false;
    bool EnableUserOnlineSwitch = true;
    bool EnableUserRegisteredSwitch = true;
    bool DisableTuqoraNews = false;
    bool EnableRemindCall = false;
    bool EnableINTRemindCall = false;
    bool EnableVideoSessionAndCall = false;
    bool EnableVirtualOrganization = false;
    std::optional<std::string> SpokesPersonDrawerName;
    std::optional<std::string> jusTalkAppKey;
    std::optional<std::string> MobileLayoutConf;
    std::int32_t OuterContactLimit = 0;

    // A configuration made from a dictionary: flags by their boolean
    // reading ("1", "true", 1), numbers by their integer reading.
    static TqOrgConfig fromDictionary(const nlohmann::ordered_json& json);
};
