/*
 * Ties the keys of a configuration dictionary to the switches of TqOrgConfig and builds a
 * configuration from such a dictionary.
 */
#include "TqProtocol/Base/TqOrgConfig.h"

#include "TqProtocol/Base/TqJsonOutputKeys.h"

TQ_JSON_FIELDS(TqOrgConfig, IPhoneFristSplashResId, IPhoneFirstSplash_New_ResId,
               Iphone640FirstSplashResId2, Iphone1242FirstSplashResId2, FirstScreenTitle,
               ForbidModifyPhonePmc, ForbidModifyPasswordPmc, ForbidMembersModifyPhoneNumber,
               ForbidMembersModifyCard,
               TQ_JSON_FIELD(configEnableKnowledgeBase).key("EnableKnowledgeBase"),
               IsHideOrgMemberCount, EnableAdvanceSelect, EnableDataSearch, EnableForwardedToWeixin,
               EnableAudioConClientSwitch, EnableGlobalWaterMark, EnableDocumentWatermark,
               EnableUserOnlineSwitch, EnableUserRegisteredSwitch, DisableTuqoraNews,
               EnableRemindCall, EnableINTRemindCall, EnableVideoSessionAndCall,
               EnableVirtualOrganization, SpokesPersonDrawerName, jusTalkAppKey, MobileLayoutConf,
               OuterContactLimit);

TqOrgConfig TqOrgConfig::fromDictionary(const nlohmann::ordered_json& json) {
    // Starts from the member defaults, since the reader touches a field only when its key is
    // present: without "EnableUserOnlineSwitch" that switch stays true, and JSON that is not an
    // object gives the defaults throughout.
    TqOrgConfig config;
    tq::readByOutputKeys(config, json);
    return config;
}
