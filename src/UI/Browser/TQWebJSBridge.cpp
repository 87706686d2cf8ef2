/*
 * Answers the calls a web page makes to the application, by two routes. Named actions with JSON
 * data come through a table that registerNativeActions turns into handlers; an operation reads its
 * arguments, then replies, hands the data to the delegate or just accepts the call. Business calls
 * come through bussinessBridge, which decides whether the page may make them and passes them to
 * the resource download or to the handler delegate. Both routes read JSON with the same small
 * helpers, which do not throw on a missing key or a wrong type. Either delegate may be null, so it
 * is tested before use.
 */
#include "UI/Browser/TQWebJSBridge.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <limits>
#include <utility>

#include "Business/Organization/LocalOrganization.h"
#include "Business/Resource/TqResourceBus.h"
#include "TqProtocol/Util/CoreUtils.h"
#include "TqProtocol/Util/JsonText.h"
#include "TqProtocol/Util/QrLog.h"
#include "UI/Browser/TQWebJSBridgeDelegate.h"
#include "UI/Browser/TqHandlerBridgeDelegate.h"
#include "UI/Browser/TqWebJSPermission.h"
#include "UI/Browser/TqWebServices.h"

namespace {

using ActionJson = nlohmann::ordered_json;
using ActionData = std::optional<ActionJson>;

// The one catalog and action the bridge serves itself; bussinessBridge compares the first,
// downloadResourceActions the second.
constexpr const char* kDownloadResourceCatalog = "DownloadResource";
constexpr const char* kHeaderImageAction = "HeaderImage";
// Texts sent under "fail" when an id is missing that an earlier call would have given the page.
// Each names the call the page has to make first.
constexpr const char* kStartRecordFirst = "请先使用 startRecord 接口录制一段声音";
constexpr const char* kUploadVoiceFirst = "请先使用 uploadVoice 上传声音";
constexpr const char* kOpenVideoFirst = "请先使用 openVideo 录制一段视频";
constexpr const char* kUploadVideoFirst = "请先使用 uploadVideo 上传视频";
// A business call's parm is page input, read as a fetched batch is.
constexpr std::size_t kMaxParmBytes = TqWebBridgeCore::kMaxFetchedBytes;

// The value under `key` when the data is an object holding it.
const ActionJson* valueOf(const ActionData& data, const char* key) {
    // Absent data, data that is not an object and a missing key all give null, so callers need one
    // test. The pointer refers into the data and is good just as long as the data lives unchanged.
    if (!data || !data->is_object()) {
        return nullptr;
    }
    const auto found = data->find(key);
    return found != data->end() ? &*found : nullptr;
}

// A value of the wrong type counts as absent.
std::optional<std::string> textOf(const ActionData& data, const char* key) {
    const ActionJson* value = valueOf(data, key);
    if (value == nullptr || !value->is_string()) {
        return std::nullopt;
    }
    return value->get<std::string>();
}

// True for the JSON value true alone: a missing key, the number 1 and the text "true" all count as
// false.
bool flagOf(const ActionData& data, const char* key) {
    const ActionJson* value = valueOf(data, key);
    return value != nullptr && value->is_boolean() && value->get<bool>();
}

// Takes the pointer valueOf returns, null included, so the two can be nested.
std::optional<std::int64_t> integerOf(const ActionJson* value) {
    if (value == nullptr) {
        return std::nullopt;
    }
    if (value->is_number_integer()) {
        return value->get<std::int64_t>();
    }
    // Scripts may send a whole number as a float. The range is tested before the cast, because
    // casting a double that does not fit is undefined; a fraction is cut off, so 48.6 gives 48.
    // NaN fails both comparisons and counts as absent.
    if (value->is_number_float()) {
        const double number = value->get<double>();
        if (number >= static_cast<double>(std::numeric_limits<std::int32_t>::min()) &&
            number <= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
            return static_cast<std::int64_t>(number);
        }
    }
    return std::nullopt;
}

// The texts of a list; nothing when the value is not a list.
std::optional<std::vector<std::string>> textsOf(const ActionData& data, const char* key) {
    const ActionJson* value = valueOf(data, key);
    if (value == nullptr || !value->is_array()) {
        return std::nullopt;
    }
    std::vector<std::string> texts;
    // Elements that are not strings are dropped and the rest keep their order: ["a", 5, "b"] gives
    // "a" and "b". An empty list stays a list, distinct from no list.
    for (const auto& element : *value) {
        if (element.is_string()) {
            texts.push_back(element.get<std::string>());
        }
    }
    return texts;
}

// The reply is a callable that may be empty, and calling an empty one would throw, hence the test.
void answerFail(const TqWebBridgeCore::Reply& reply, const char* text) {
    if (reply) {
        reply(ActionJson{{"fail", text}}, TqWebJSMessage::kFail);
    }
}

// Decodes in one pass, so "%2541" becomes "%41" and is not decoded again. A percent sign without
// two hex digits after it stays as it is: "50%" and "%zz" come out unchanged.
std::string percentDecoded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] == '%' && at + 2 < text.size() &&
            std::isxdigit(static_cast<unsigned char>(text[at + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[at + 2]))) {
            out += static_cast<char>(std::stoi(std::string(text.substr(at + 1, 2)), nullptr, 16));
            // Skips the two digits; the loop's own step passes the percent sign.
            at += 2;
        } else {
            out += text[at];
        }
    }
    return out;
}

// The local path of a "file:" URL without a host (or "localhost"); nothing
// for any other URL.
std::optional<std::filesystem::path> localPathOf(std::string_view url) {
    constexpr std::string_view kFileScheme = "file://";
    if (url.size() < kFileScheme.size()) {
        return std::nullopt;
    }
    for (std::size_t at = 0; at < kFileScheme.size(); ++at) {
        if (std::tolower(static_cast<unsigned char>(url[at])) != kFileScheme[at]) {
            return std::nullopt;
        }
    }
    std::string_view rest = url.substr(kFileScheme.size());
    if (rest.rfind("localhost/", 0) == 0) {
        rest.remove_prefix(std::string_view("localhost").size());
    }
    if (rest.empty() || rest.front() != '/') {
        return std::nullopt;
    }
    // Query and fragment are cut before decoding. In the other order an escaped "%3F" inside a
    // file name would turn into a question mark and cut the name short.
    rest = rest.substr(0, rest.find_first_of("?#"));
    const std::string decoded = percentDecoded(rest);
    // "%00" decodes to a null byte, at which file functions taking C strings would end the path,
    // so the path tested and the path opened could differ.
    if (decoded.find('\0') != std::string::npos) {
        return std::nullopt;
    }
    // Normalising has to follow decoding, so that "%2e%2e" is resolved as ".." as well. It works
    // on the text alone and does not look at the disk or follow links.
    return std::filesystem::path(decoded).lexically_normal();
}

std::string fileUrlOf(const std::string& path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string url = "file://";
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) || byte == '/' || byte == '-' || byte == '_' || byte == '.' ||
            byte == '~') {
            url += c;
        } else {
            url += '%';
            // High half of the byte first, then the low half: a space, 0x20, gives "20".
            url += kHex[byte >> 4U];
            url += kHex[byte & 0x0FU];
        }
    }
    return url;
}

}  // namespace

// The permission object is made from the member, because the parameter has been moved from by
// then. Members are initialised in the order of their declaration, so services_ must be declared
// before permission_.
TQWebJSBridge::TQWebJSBridge(std::shared_ptr<TqWebServices> services)
    : services_(std::move(services)), permission_(TqWebJSPermission::create(services_)) {}

// Takes back the pointer that setDelegate passed on, so the permission object does not keep it
// past the life of the bridge.
TQWebJSBridge::~TQWebJSBridge() { permission_->setDelegate(nullptr); }

// The bridge and its permission object must share one delegate, so both are set here; null
// detaches both.
void TQWebJSBridge::setDelegate(TQWebJSBridgeDelegate* delegate) {
    delegate_ = delegate;
    permission_->setDelegate(delegate);
}

// Logs when there is no delegate or it has no organization, but still returns null; callers must
// be ready for that.
std::shared_ptr<LocalOrganization> TQWebJSBridge::svrOrg() {
    auto org = delegate_ != nullptr ? delegate_->getSvrOrg() : nullptr;
    if (!org) {
        TQLOG_ERROR("TQWebJSBridge svrOrg null");
    }
    return org;
}

// The verdict on a batch is left wholly to the permission object, which also answers "config" and
// the trusted-page question.
TqWebJSRefusals TQWebJSBridge::tqJSMessageCantFlushed(const std::vector<TqWebJSMessage>& batch) {
    return permission_->tqJSMessageCantFlushed(batch);
}

// --- The action table --------------------------------------------------------

const std::vector<TQWebJSBridge::NativeAction>& TQWebJSBridge::nativeActions() {
    using B = TQWebJSBridge;
    // A row holds the name the page calls, a selector-style name and the method that runs. The
    // first two can differ or even cross over: the page's "recordVideo" stands beside "takeVideo",
    // and its "takeVideo" beside "recordVideoH5". The table is static, so it is built once and the
    // returned reference stays good.
    static const std::vector<NativeAction> table = {
        {"chooseImage", "imagePicker:completion:", &B::imagePicker},
        {"previewImage", "previewImageWithResourceList:currentResource:", &B::previewImage},
        {"uploadImage", "uploadFileWithFilePath:showProgress:completion:", &B::uploadImage},
        {"downloadImage", "downloadResource:showProgress:completion:", &B::downloadImage},
        {"openLocation", "openLocation:completion:", &B::acceptOnly},
        {"getLocation", "getLocation:completion:", &B::getLocation},
        {"selectLocation", "selectLocation:completion:", &B::acceptOnly},
        {"hideOptionMenu", "hideOptionMenu:completion:", &B::hideOptionMenu},
        {"showOptionMenu", "showOptionMenu:completion:", &B::showOptionMenu},
        {"hideMenuItems", "hideMenuItems:completion:", &B::acceptOnly},
        {"showMenuItems", "showMenuItems:completion:", &B::showMenuItems},
        {"hideAllNonBaseMenuItem", "hideAllNonBaseMenuItem:completion:", &B::acceptOnly},
        {"showAllNonBaseMenuItem", "showAllNonBaseMenuItem:completion:", &B::acceptOnly},
        {"closeWindow", "closeWindow:completion:", &B::acceptOnly},
        {"shareMail", "shareMail:completion:", &B::shareMail},
        {"createMenu", "creatMenu:completion:", &B::creatMenu},
        {"registerMenuList", "registerMenuList:completion:", &B::registerMenuList},
        {"getNetworkType", "getNetworkType:completion:", &B::acceptOnly},
        {"checkJsApi", "checkJsApi:completion:", &B::acceptOnly},
        {"config", "checkAPIConfig:completion:", &B::checkAPIConfig},
        {"pickDate", "pickDate:completion:", &B::acceptOnly},
        {"pickItem", "pickItem:completion:", &B::acceptOnly},
        {"openVoiceRecorder", "openVoiceRecorder:completion:", &B::acceptOnly},
        {"openVoicePlayer", "playVoice:completion:", &B::acceptOnly},
        {"scanQRCode", "scanQRCode:completion:", &B::acceptOnly},
        {"wifiDeviceInfo", "wifiDeviceInfo:completion:", &B::acceptOnly},
        {"getWifiApList", "getWifiApList:completion:", &B::acceptOnly},
        {"checkBlueTooth", "checkBlueTooth:completion:", &B::checkBlueTooth},
        {"handWrite", "handWrite:completion:", &B::handWrite},
        {"recordVideo", "takeVideo:completion:", &B::acceptOnly},
        {"openVideo", "openVideo:completion:", &B::acceptOnly},
        {"checkNFC", "checkNFC:completion:", &B::checkNFC},
        {"setEnablePullRefresh", "setEnablePullRefresh:completion:", &B::acceptOnly},
        {"setForbiddenPullRefresh", "setForbiddenPullRefresh:completion:", &B::acceptOnly},
        {"getDeviceInfo", "getDeviceInfo:completion:", &B::getDeviceInfo},
        {"startRecord", "startRecordH5:completion:", &B::acceptOnly},
        {"stopRecord", "stopRecordH5:completion:", &B::acceptOnly},
        {"onVoiceRecordEnd", "onVoiceRecordEndH5:completion:", &B::acceptOnly},
        {"playVoice", "playVoiceH5:completion:", &B::playVoiceH5},
        {"pauseVoice", "pauseVoiceH5:completion:", &B::acceptOnly},
        {"stopVoice", "stopVoiceH5:completion:", &B::acceptOnly},
        {"onVoicePlayEnd", "onVoicePlayEndH5:completion:", &B::acceptOnly},
        {"uploadVoice", "uploadVoiceH5:completion:", &B::uploadVoiceH5},
        {"downloadVoice", "downloadVoiceH5:completion:", &B::downloadVoiceH5},
        {"takeVideo", "recordVideoH5:completion:", &B::acceptOnly},
        {"playVideo", "openVideoH5:completion:", &B::openVideoH5},
        {"uploadVideo", "uploadVideoH5:completion:", &B::uploadVideoH5},
        {"downloadVideo", "downloadVideoH5:completion:", &B::downloadVideoH5},
        {"openKnowledge", "openKnowledge:completion:", &B::acceptOnly},
        {"openMyDocument", "openMyDocument:completion:", &B::acceptOnly},
        {"openConference", "openConference:completion:", &B::acceptOnly},
        {"openNotice", "openNotice:completion:", &B::acceptOnly},
        {"openMyFavorite", "openMyFavorite:completion:", &B::acceptOnly},
        {"openQunList", "openQunList:completion:", &B::acceptOnly},
        {"openWorkbenchApp", "openWorkbenchApp:completion:", &B::acceptOnly},
        {"createQun", "createQun:completion:", &B::acceptOnly},
        {"createVoip", "createVoip:completion:", &B::acceptOnly},
        {"createAudioConf", "createAudioConf:completion:", &B::acceptOnly},
        {"createVideoCall", "createVideoCall:completion:", &B::acceptOnly},
        {"createVideoConf", "createVideoConf:completion:", &B::acceptOnly},
        {"startTransferOrders", "transferOrders:completion:", &B::acceptOnly},
    };
    return table;
}

void TQWebJSBridge::registerNativeActions() {
    for (const NativeAction& action : nativeActions()) {
        // The handler captures the bare bridge pointer, so it must not be called once the bridge
        // is gone. The member pointer is copied into it and the reply is moved on to the
        // operation.
        registerHandler(action.name, [this, run = action.run](const ActionData& data, Reply reply) {
            (this->*run)(data, std::move(reply));
        });
    }
}

// --- The operations ----------------------------------------------------------

void TQWebJSBridge::acceptOnly(const ActionData&, Reply) {}

void TQWebJSBridge::imagePicker(const ActionData& data, Reply reply) {
    bool onlyCamera = false;
    // When "onlyCamera" is present it decides, even with a wrong type: "yes" counts as false and
    // "sourceType" is not consulted. Without it, a source list of just "camera" means camera only,
    // while "album" and "camera" together do not.
    if (const ActionJson* only = valueOf(data, "onlyCamera"); only != nullptr) {
        onlyCamera = only->is_boolean() && only->get<bool>();
    } else {
        const auto sources = textsOf(data, "sourceType");
        onlyCamera = sources && sources->size() == 1 && sources->front() == "camera";
    }
    const bool needOriginal = flagOf(data, "needOriginal");
    const bool watermark = flagOf(data, "watermark");
    if (onlyCamera) {
        takePhotoWithWatermark(watermark, needOriginal, reply);
        return;
    }
    // Read as the picker would; nothing is shown.
    const auto sources = textsOf(data, "sourceType");
    const bool album =
        sources && std::find(sources->begin(), sources->end(), "album") != sources->end();
    auto count = integerOf(valueOf(data, "maxCount"));
    if (!count) {
        count = integerOf(valueOf(data, "count"));
    }
    (void)album;
    (void)count;
}

void TQWebJSBridge::previewImage(const ActionData& data, Reply) {
    // A missing list becomes an empty one and a missing current picture an empty text.
    previewImageWithResourceList(textsOf(data, "urls").value_or(std::vector<std::string>()),
                                 textOf(data, "current").value_or(""));
}

void TQWebJSBridge::previewImageWithResourceList(const std::vector<std::string>& list,
                                                 const std::string& current) {
    // The current picture's place and each address's query parameters, as
    // a viewer would take them; nothing is shown.
    const auto at = std::find(list.begin(), list.end(), current);
    (void)at;
    for (const auto& url : list) {
        if (url.empty()) {
            continue;
        }
        const auto query = url.find('?');
        std::string_view rest = query == std::string::npos
                                    ? std::string_view()
                                    : std::string_view(url).substr(query + 1);
        while (!rest.empty()) {
            const auto amp = rest.find('&');
            rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
        }
    }
}

void TQWebJSBridge::uploadImage(const ActionData& data, Reply reply) {
    auto list = textsOf(data, "localIds");
    // The single "localId" is a fallback for a missing "localIds": {"localId": "a"} becomes the
    // list ["a"]. A "localIds" of the wrong type is still present, so the fallback is not tried
    // and the upload fails for want of a list.
    if (valueOf(data, "localIds") == nullptr) {
        if (auto one = textOf(data, "localId")) {
            list = std::vector<std::string>{std::move(*one)};
        }
    }
    uploadFileWithFilePath(list, flagOf(data, "isShowProgressTips"), reply);
}

void TQWebJSBridge::downloadImage(const ActionData& data, Reply reply) {
    downloadResource(textOf(data, "serverId"), flagOf(data, "isShowProgressTips"), reply);
}

void TQWebJSBridge::uploadFileWithFilePath(const std::optional<std::vector<std::string>>& localIds,
                                           bool, const Reply& reply) {
    // A missing list and an empty one are refused alike, with a failure that carries no data.
    if ((!localIds || localIds->empty()) && reply) {
        reply(std::nullopt, TqWebJSMessage::kFail);
    }
}

void TQWebJSBridge::downloadResource(const std::optional<std::string>& serverId, bool,
                                     const Reply& reply) {
    // This test catches a missing id but lets an empty one pass; downloadVoiceH5 and
    // downloadVideoH5 test for emptiness before they call.
    if (!serverId && reply) {
        reply(std::nullopt, TqWebJSMessage::kFail);
    }
}

void TQWebJSBridge::getLocation(const ActionData& data, Reply) {
    (void)flagOf(data, "onlyCoordinate");
}

// Shares one delegate call with showOptionMenu: true hides the item, false brings it back.
void TQWebJSBridge::hideOptionMenu(const ActionData&, Reply) {
    if (delegate_ != nullptr) {
        delegate_->hideRightBarItem(true);
    }
}

void TQWebJSBridge::showOptionMenu(const ActionData&, Reply) {
    if (delegate_ != nullptr) {
        delegate_->hideRightBarItem(false);
    }
}

void TQWebJSBridge::showMenuItems(const ActionData& data, Reply) {
    if (delegate_ != nullptr) {
        delegate_->showMenuItems(data);
    }
}

void TQWebJSBridge::shareMail(const ActionData& data, Reply) {
    if (delegate_ != nullptr) {
        delegate_->shareMail(data);
    }
}

void TQWebJSBridge::creatMenu(const ActionData& data, Reply) {
    if (delegate_ != nullptr) {
        delegate_->createMenu(data);
    }
}

void TQWebJSBridge::registerMenuList(const ActionData& data, Reply reply) {
    if (delegate_ != nullptr) {
        // The reply moves to the delegate, which from here on is the one to answer the page.
        delegate_->registerMenuList(data, std::move(reply));
    }
}

void TQWebJSBridge::checkAPIConfig(const ActionData& data, Reply reply) {
    // The reply goes along with the data, so the permission object answers "config" itself.
    permission_->checkAPIConfig(data, std::move(reply));
}

void TQWebJSBridge::checkBlueTooth(const ActionData& data, Reply) {
    (void)textsOf(data, "names");
    if (delegate_ != nullptr) {
        delegate_->loadingStart(true);
    }
}

void TQWebJSBridge::handWrite(const ActionData& data, Reply) {
    (void)flagOf(data, "watermark");
    (void)textOf(data, "watermarkContent");
    (void)integerOf(valueOf(data, "maxStars"));
    if (delegate_ != nullptr) {
        delegate_->loadingStart(true);
    }
}

void TQWebJSBridge::checkNFC(const ActionData&, Reply reply) {
    if (reply) {
        // The answer is two fixed texts with a success status, whatever data the page sent.
        // Without services the texts are used as written instead of going through uiText.
        reply(ActionJson{{"nfcid", services_ ? services_->uiText("NFC接口测试") : "NFC接口测试"},
                         {"nfcdata", services_ ? services_->uiText("手机NFC功能未开放")
                                               : "手机NFC功能未开放"}},
              TqWebJSMessage::kSuccess);
    }
}

void TQWebJSBridge::getDeviceInfo(const ActionData&, Reply reply) {
    // A missing id becomes an empty text. The page still gets the "deviceId" key then, but with
    // the failure status.
    const std::string deviceId = CoreUtils::getClientNativeId().value_or("");
    if (reply) {
        reply(ActionJson{{"deviceId", deviceId}},
              deviceId.empty() ? TqWebJSMessage::kFail : TqWebJSMessage::kSuccess);
    }
}

void TQWebJSBridge::playVoiceH5(const ActionData& data, Reply reply) {
    // A missing id, one that is not a string and an empty one all end as an empty text here and
    // get the same message.
    if (textOf(data, "localId").value_or("").empty()) {
        answerFail(reply, kStartRecordFirst);
    }
}

void TQWebJSBridge::uploadVoiceH5(const ActionData& data, Reply reply) {
    const std::string localId = textOf(data, "localId").value_or("");
    if (localId.empty()) {
        answerFail(reply, kStartRecordFirst);
        return;
    }
    // A voice takes the same path as images, as a list of one id.
    uploadFileWithFilePath(std::vector<std::string>{localId}, flagOf(data, "isShowProgressTips"),
                           reply);
}

void TQWebJSBridge::downloadVoiceH5(const ActionData& data, Reply reply) {
    const std::string serverId = textOf(data, "serverId").value_or("");
    if (serverId.empty()) {
        answerFail(reply, kUploadVoiceFirst);
        return;
    }
    // The id is known not to be empty here, so the missing-id failure in downloadResource cannot
    // arise.
    downloadResource(serverId, flagOf(data, "isShowProgressTips"), reply);
}

void TQWebJSBridge::openVideoH5(const ActionData& data, Reply) { (void)textOf(data, "localId"); }

void TQWebJSBridge::uploadVideoH5(const ActionData& data, Reply reply) {
    if (textOf(data, "localId").value_or("").empty()) {
        answerFail(reply, kOpenVideoFirst);
    }
}

void TQWebJSBridge::downloadVideoH5(const ActionData& data, Reply reply) {
    const std::string serverId = textOf(data, "serverId").value_or("");
    if (serverId.empty()) {
        answerFail(reply, kUploadVideoFirst);
        return;
    }
    downloadResource(serverId, flagOf(data, "isShowProgressTips"), reply);
}

void TQWebJSBridge::showImagePickerWithMaxNumber(std::int64_t, bool, bool, const Reply&) {}

void TQWebJSBridge::takePhotoWithWatermark(bool, bool, const Reply&) {}

void TQWebJSBridge::goToMeetingRoom(const ActionData&) {}

void TQWebJSBridge::popoverListCB(const ActionData&, std::int64_t) {}

std::optional<TQWebJSBridge::Json> TQWebJSBridge::modifyImageWithData(std::optional<Json> data,
                                                                      const ActionData&) {
    return data;
}

// --- Business calls ------------------------------------------------------------

bool TQWebJSBridge::isApplicationPage(std::string_view url) const {
    // True for a "file:" page below the application's pages folder. With the folder /app/pages,
    // /app/pages/a/b.html is relative "a/b.html" and passes; /app/other.html gives "../other.html"
    // and the folder itself gives ".", and both are refused. Comparing path elements, not text,
    // also keeps out /app/pages2/x.html, which merely starts with the same letters.
    const auto path = localPathOf(url);
    const auto folder = services_ ? services_->applicationPagesFolder() : std::nullopt;
    // No services, no folder and an empty folder all mean that no page counts as the application's
    // own.
    if (!path || !folder || folder->empty()) {
        return false;
    }
    const std::filesystem::path base = folder->lexically_normal();
    const std::filesystem::path relative = path->lexically_relative(base);
    return !relative.empty() && *relative.begin() != ".." && relative != ".";
}

bool TQWebJSBridge::businessCallsAllowed() {
    // The address is asked for on each call, so the answer follows the page as it changes. Without
    // a delegate it is empty, which localPathOf rejects, and the permission object alone decides.
    const std::string current = delegate_ != nullptr ? delegate_->getCurrentUrl() : std::string();
    return isApplicationPage(current) || permission_->isTrustedPage();
}

void TQWebJSBridge::bussinessBridge(const std::string& catalog, const std::string& action,
                                    const std::string& noticeId, const std::string& parm,
                                    std::int32_t tag, PcCallback callback) {
    TqPcJSMessage message;
    message.catalog = catalog;
    message.action = action;
    message.noticeId = noticeId;
    message.parm = parm;
    message.tag = tag;
    // The page is tested here when no handler delegate is set. The test stands before the
    // dispatch, so a refused call gets its failure without reaching either branch below.
    if (handlerDelegate_ == nullptr && !businessCallsAllowed()) {
        TQLOG_WARN("TQWebJSBridge: a business call of a page that may not make one is refused");
        if (callback) {
            callback(kBusinessFail, std::nullopt);
        }
        return;
    }
    // This catalog stays in the bridge even when a handler delegate is set, so it has to be
    // compared before the delegate gets its turn.
    if (catalog == kDownloadResourceCatalog) {
        downloadResourceActions(message, std::move(callback));
        return;
    }
    if (handlerDelegate_ != nullptr) {
        handlerDelegate_->handleJsAction(message, std::move(callback));
    }
}

void TQWebJSBridge::NoticeCloseWebWindow() {
    if (handlerDelegate_ == nullptr) {
        return;
    }
    TqPcJSMessage message;
    message.action = "closewnd";
    // Goes straight to the handler delegate, past the checks in bussinessBridge, as the call comes
    // with no page input; no callback is passed because no answer is awaited.
    handlerDelegate_->handleJsAction(message, nullptr);
}

void TQWebJSBridge::downloadResourceActions(const TqPcJSMessage& message, PcCallback callback) {
    if (message.action != kHeaderImageAction) {
        return;
    }
    // Holds the callback by reference, so it may be used just up to the point where the callback
    // is moved into the download below.
    const auto fail = [&callback] {
        if (callback) {
            callback(kBusinessFail, std::nullopt);
        }
    };
    std::optional<Json> parm;
    // The length is tested before parsing, so oversized input costs no parsing. Empty or oversized
    // text leaves parm without a value, and the list test below turns that into a failure.
    if (!message.parm.empty() && message.parm.size() <= kMaxParmBytes) {
        parm = tq::JSONValue(message.parm);
    }
    const ActionJson* list = valueOf(parm, "resourceList");
    if (list == nullptr || !list->is_array() || list->empty() || !list->front().is_object()) {
        fail();
        return;
    }
    // The first entry alone is used. It is copied into an optional because the reading helpers
    // take that type.
    const ActionData entry = list->front();
    const auto photoResId = textOf(entry, "photoResId");
    // The size stands beside the list, not inside the entry. It must be from 1 to the 32-bit
    // maximum after truncation, so 0.5 becomes 0 and fails.
    const auto size = integerOf(valueOf(parm, "size"));
    if (!photoResId || !size || *size <= 0 || *size > std::numeric_limits<std::int32_t>::max()) {
        fail();
        return;
    }
    // For example {"resourceList": [{"photoResId": "abc"}], "size": 120} gives "abc_120". The id
    // holds page input, so it is tested as a whole, after the size has been added.
    const std::string resId = *photoResId + "_" + std::to_string(*size);
    if (!TqResourceBus::isSafeResourceId(resId)) {
        fail();
        return;
    }
    // Only the application's own pages learn where the file lies.
    const std::string page = delegate_ != nullptr ? delegate_->getCurrentUrl() : std::string();
    // Narrower than businessCallsAllowed: a page let in through isTrustedPage, or because a
    // handler delegate is set, still fails here unless it lies in the pages folder.
    if (!isApplicationPage(page)) {
        fail();
        return;
    }
    if (!services_) {
        fail();
        return;
    }
    // The closure takes over the callback and does not capture the bridge, so a late answer does
    // not depend on the bridge still being there.
    services_->downloadResource(
        resId, 0, svrOrg(),
        [callback = std::move(callback)](std::int32_t code, std::optional<std::string> localPath) {
            if (!callback) {
                return;
            }
            // Success needs both code 0 and a path. Code 0 without a path is turned into
            // kBusinessFail, so the page does not see a success without an address; other codes
            // pass through unchanged.
            if (code == 0 && localPath) {
                callback(0, fileUrlOf(*localPath));
            } else {
                callback(code == 0 ? kBusinessFail : code, std::nullopt);
            }
        });
}
