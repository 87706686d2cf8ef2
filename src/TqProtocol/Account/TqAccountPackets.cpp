/*
 * Fills in the account requests whose fields must be derived before sending. Password login and
 * reconnect each take a new UUID and the current time and join them with a secret into the
 * authentication token: the password form for the one, the session key for the other. The random
 * and time stamp travel beside the token, so they must be the same values it was made from. The
 * server-list and SMS requests carry the sealed native id instead.
 */
#include "TqProtocol/Account/TqAccountPackets.h"

#include "Platform/TqClock.h"
#include "TqProtocol/Util/CoreUtils.h"
#include "TqProtocol/Util/EncryptUtils.h"
#include "TqProtocol/Util/MD5Addition.h"
#include "TqProtocol/Util/ObjectFastJson.h"

TQ_JSON_FIELDS(TqPtclQueryRealServerList, secretMobile, clientNativeId);
TQ_JSON_FIELDS(TqPtclGetRandom, loginName);
TQ_JSON_FIELDS(TqPtclLoginMobilePassword, loginName, random, allowPush, timestamp, authToken,
               checkCode, isSecLogin, serverIdentity, pwdMD5WithSValue, sessionKey);
TQ_JSON_FIELDS(TqPtclGetQRCode, operationType);
TQ_JSON_FIELDS(TqPtclLoginWithQRCode, loginQRCode, allowPush);
TQ_JSON_FIELDS(TqPtclReconnect, random, timestamp, authToken);
TQ_JSON_FIELDS(TqPtclLogout);
TQ_JSON_FIELDS(TqPtclUserSendCheckCodeSMS, mobile, clientNativeId);
TQ_JSON_FIELDS(TqPtclRegisterWithCheckCode, loginName, password, checkCode, name, isSecLogin);
TQ_JSON_FIELDS(TqPtclIsMobileRegistered, mobile, serverIdentity);
TQ_JSON_FIELDS(TqPtclModifyDeviceTokenStatus, token, status, cert, tokenType);
TQ_JSON_FIELDS(TqPtclQueryUpdatePackage, loginName, edition);
TQ_JSON_FIELDS(TqPtclQueryOnlineStatusByUserUniId, userUniId);
TQ_JSON_FIELDS(TqPtclSubmitFeedback, userUniId, content);
TQ_JSON_FIELDS(TqPtclQueryThirdPartyAppList);

namespace {

// "random;timestamp;secret", the text every authentication token covers.
std::string makeAuthToken(const std::string& random, std::uint64_t timestamp,
                          std::string_view secret) {
    // With random "ab", timestamp 5 and secret "k" the text is "ab;5;k". Order and separators are
    // part of what the token covers, so changing either changes the token.
    std::string text = random;
    text += ';';
    text += std::to_string(timestamp);
    text += ';';
    text += secret;
    return EncryptUtils::getEncryptAuthToken(text);
}

std::uint64_t nowMillis() { return static_cast<std::uint64_t>(TqClock::shared().wallMillis()); }

std::string sealedNativeId() {
    // A missing native id is sealed as empty text, so the field is set either way.
    return EncryptUtils::getStringRSA(CoreUtils::getClientNativeId().value_or(""));
}

}  // namespace

std::shared_ptr<TqPtclQueryRealServerList> TqPtclQueryRealServerList::create(
    std::string_view mobile) {
    auto package = std::make_shared<TqPtclQueryRealServerList>();
    package->secretMobile = tq::MD5(mobile);
    package->clientNativeId = sealedNativeId();
    return package;
}

std::string TqPtclLoginMobilePassword::passwordForm(
    std::string_view password, const std::string& svalue,
    const std::optional<std::string>& rememberedForm) {
    // A remembered form is returned as it stands: password and svalue are then ignored, and no
    // second salting takes place. An empty one counts as not given.
    if (rememberedForm && !rememberedForm->empty()) {
        return *rememberedForm;
    }
    std::string form = EncryptUtils::base64EncodeData(EncryptUtils::getPasswordMD5(password));
    // The salt goes before the base64 text, not before the raw hash: svalue "s" and form "Zg=="
    // give the MD5 of "sZg==".
    if (!svalue.empty()) {
        form = EncryptUtils::base64EncodeData(EncryptUtils::getStringMD5Data(svalue + form));
    }
    return form;
}

std::shared_ptr<TqPtclLoginMobilePassword> TqPtclLoginMobilePassword::create(
    const std::string& mobile, std::string_view password, const std::string& svalue,
    const std::optional<std::string>& rememberedForm, const std::optional<std::string>& checkCode,
    const std::optional<std::string>& serverIdentity) {
    auto package = std::make_shared<TqPtclLoginMobilePassword>();
    // Made once, because token, session key and pwdMD5WithSValue must agree on it. The token takes
    // the base64 text, the session key its decoded bytes, or no bytes if decoding fails. The
    // random must be set before both, as they dereference it.
    const std::string form = passwordForm(password, svalue, rememberedForm);
    package->random = CoreUtils::getUUID();
    package->timestamp = nowMillis();
    package->authToken = makeAuthToken(*package->random, package->timestamp, form);
    package->isSecLogin = svalue.empty() ? 0 : 1;
    package->allowPush = 1;
    package->checkCode = checkCode;
    package->loginName = mobile;
    package->serverIdentity = serverIdentity;
    package->sessionKey = EncryptUtils::getSessionKeyForPassWord(
        EncryptUtils::base64DecodeString(form).value_or(tq::Bytes()), *package->random);
    package->pwdMD5WithSValue = form;
    return package;
}

std::shared_ptr<TqPtclReconnect> TqPtclReconnect::create(const tq::Bytes& sessionKey) {
    // The session key enters the token as base64 text and has no field of its own in this packet.
    auto package = std::make_shared<TqPtclReconnect>();
    package->random = CoreUtils::getUUID();
    package->timestamp = nowMillis();
    package->authToken = makeAuthToken(*package->random, package->timestamp,
                                       EncryptUtils::base64EncodeData(sessionKey));
    return package;
}

// Sealing here leaves the caller just the mobile number to set among this class's own fields.
TqPtclUserSendCheckCodeSMS::TqPtclUserSendCheckCodeSMS()
    : TqRequestClientInfoPackage(protocolType()), clientNativeId(sealedNativeId()) {}
