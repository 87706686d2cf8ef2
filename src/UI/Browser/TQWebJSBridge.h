#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "UI/Browser/TqWebBridge.h"

class LocalOrganization;
class TQWebJSBridgeDelegate;
class TqHandlerBridgeDelegate;
class TqWebJSPermission;
class TqWebServices;

// The client's page bridge: the front end with the 61 native actions a
// page calls by handler name, the permission filter that refuses what the
// page may not call, and the business calls of the page's window object
// "tqpc". One per page, made by the page host; main thread only.
//
// Most actions accept the call and never answer; the answering ones, the
// missing-input answers and the host calls are in nativeActions(). A
// business call's catalog "DownloadResource" is ours ("HeaderImage"); any
// other goes to the handler delegate, and without one nothing happens. A
// page without a handler delegate (the in-app browser) makes business
// calls only from the application's own pages or a trusted page of its
// organisation; every other call is answered with code 1.
class TQWebJSBridge : public TqWebBridge {
public:
    // One action: its name, the name of its operation, what it runs.
    struct NativeAction {
        const char* name;
        const char* operation;
        void (TQWebJSBridge::*run)(const std::optional<Json>& data, Reply reply);
    };

    // The code of a refused or malformed business call.
    static constexpr std::int32_t kBusinessFail = 1;

    template <class View>
    static std::shared_ptr<TQWebJSBridge> bridge(View* view,
                                                 std::shared_ptr<TqWebServices> services) {
        return bindWith<TQWebJSBridge>(dynamic_cast<TqWebBridgePage*>(view), [&services] {
            return std::shared_ptr<TQWebJSBridge>(new TQWebJSBridge(std::move(services)));
        });
    }
    template <class View>
    static std::shared_ptr<TQWebJSBridge> bridgeForWebView(
        View* view, std::shared_ptr<TqWebServices> services) {
        return bridge(view, std::move(services));
    }
    template <class View>
    static std::shared_ptr<TQWebJSBridge> bridgeForWebView(
        View* view, TqWebViewDelegate* delegate, std::shared_ptr<TqWebServices> services) {
        auto made = bridge(view, std::move(services));
        if (made) {
            made->setWebViewDelegate(delegate);
        }
        return made;
    }

    ~TQWebJSBridge() override;

    // The page host and the receiver of business calls; neither owned, each
    // cleared by its owner before it goes.
    void setDelegate(TQWebJSBridgeDelegate* delegate);
    TQWebJSBridgeDelegate* delegate() const { return delegate_; }
    void setHandlerDelegate(TqHandlerBridgeDelegate* handler) { handlerDelegate_ = handler; }
    TqHandlerBridgeDelegate* handlerDelegate() const { return handlerDelegate_; }
    TqWebJSPermission& permission() { return *permission_; }

    // The host's organisation account; none (logged) without one.
    std::shared_ptr<LocalOrganization> svrOrg();

    // The actions in the order they are registered.
    static const std::vector<NativeAction>& nativeActions();

    TqWebJSRefusals tqJSMessageCantFlushed(const std::vector<TqWebJSMessage>& batch) override;
    void registerNativeActions() override;
    void bussinessBridge(const std::string& catalog, const std::string& action,
                         const std::string& noticeId, const std::string& parm, std::int32_t tag,
                         PcCallback callback) override;
    void NoticeCloseWebWindow() override;

    // Whether `url` is a page of the application's own (a file in its pages'
    // folder).
    bool isApplicationPage(std::string_view url) const;

    // --- The operations -----------------------------------------------------
    void imagePicker(const std::optional<Json>& data, Reply reply);
    void previewImage(const std::optional<Json>& data, Reply reply);
    void previewImageWithResourceList(const std::vector<std::string>& list,
                                      const std::string& current);
    void uploadImage(const std::optional<Json>& data, Reply reply);
    void downloadImage(const std::optional<Json>& data, Reply reply);
    void uploadFileWithFilePath(const std::optional<std::vector<std::string>>& localIds,
                                bool showProgress, const Reply& reply);
    void downloadResource(const std::optional<std::string>& serverId, bool showProgress,
                          const Reply& reply);
    void getLocation(const std::optional<Json>& data, Reply reply);
    void hideOptionMenu(const std::optional<Json>& data, Reply reply);
    void showOptionMenu(const std::optional<Json>& data, Reply reply);
    void showMenuItems(const std::optional<Json>& data, Reply reply);
    void shareMail(const std::optional<Json>& data, Reply reply);
    void creatMenu(const std::optional<Json>& data, Reply reply);
    void registerMenuList(const std::optional<Json>& data, Reply reply);
    void checkAPIConfig(const std::optional<Json>& data, Reply reply);
    void checkBlueTooth(const std::optional<Json>& data, Reply reply);
    void handWrite(const std::optional<Json>& data, Reply reply);
    void checkNFC(const std::optional<Json>& data, Reply reply);
    void getDeviceInfo(const std::optional<Json>& data, Reply reply);
    void playVoiceH5(const std::optional<Json>& data, Reply reply);
    void uploadVoiceH5(const std::optional<Json>& data, Reply reply);
    void downloadVoiceH5(const std::optional<Json>& data, Reply reply);
    void openVideoH5(const std::optional<Json>& data, Reply reply);
    void uploadVideoH5(const std::optional<Json>& data, Reply reply);
    void downloadVideoH5(const std::optional<Json>& data, Reply reply);
    // The actions that accept the call and never answer.
    void acceptOnly(const std::optional<Json>& data, Reply reply);

    void showImagePickerWithMaxNumber(std::int64_t maxNumber, bool watermark, bool originalImage,
                                      const Reply& reply);
    void takePhotoWithWatermark(bool watermark, bool originalImage, const Reply& reply);
    void goToMeetingRoom(const std::optional<Json>& data);
    void popoverListCB(const std::optional<Json>& list, std::int64_t count);
    static std::optional<Json> modifyImageWithData(std::optional<Json> data,
                                                   const std::optional<Json>& options);

    // "DownloadResource": "HeaderImage" downloads the header picture the
    // call names; other actions never answer.
    void downloadResourceActions(const TqPcJSMessage& message, PcCallback callback);

private:
    explicit TQWebJSBridge(std::shared_ptr<TqWebServices> services);

    // Whether the page shown now may make business calls without a handler
    // delegate.
    bool businessCallsAllowed();

    std::shared_ptr<TqWebServices> services_;
    std::shared_ptr<TqWebJSPermission> permission_;
    TQWebJSBridgeDelegate* delegate_ = nullptr;
    TqHandlerBridgeDelegate* handlerDelegate_ = nullptr;
};
