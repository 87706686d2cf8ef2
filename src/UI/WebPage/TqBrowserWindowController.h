#pragma once

#include <QtCore/QPointer>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "TqProtocol/UserMessage/TqModelUserMessage.h"
#include "UI/NSUIControl/TqInAppBrowser.h"
#include "UI/NSUIControl/TqWindowController.h"
#include "UI/WebPage/TqBrowserFontSetViewController.h"
#include "UI/WebPage/TqWebViewController.h"

class TqBackgroundColorView;
class TqKitButton;
class TqKitControl;
class TqKitPopover;
class TqResizableWindow;

// The in-app browser: one window (instance()) with a tool bar (back,
// refresh, font size, copy link, the system browser, forward to chats; the
// favourite button stays hidden) above a web view controller. Links of
// chat messages, activities and the password pages open here; the font
// popover zooms the page in five steps, kept across the links followed
// inside the page and back to 100 % for every link shown. Main thread only.
class TqBrowserWindowController : public TqWindowController,
                                  public TqWebViewControllerDelegate,
                                  public TqBrowserFontSetViewControllerDelegate {
    Q_OBJECT

public:
    static constexpr int kTitleBarHeight = 42;
    static constexpr int kButtonSize = 24;

    explicit TqBrowserWindowController(
        std::shared_ptr<TqWebViewServices> services = std::make_shared<TqWebViewServices>(),
        std::shared_ptr<TqWebServices> webServices = nullptr, QWebEngineProfile* profile = nullptr);
    ~TqBrowserWindowController() override;

    // The application's browser, made on first use and kept.
    static TqBrowserWindowController& instance();
    // Makes the application's browser the one links open in.
    static void installInApp();

    void showBrowserWindow(const std::string& url, std::int32_t source,
                           const std::optional<TqModelUserMessage>& message);
    bool isCanFoward() const;
    void btnBarClicked(TqKitControl* sender);

    // TqWebViewControllerDelegate.
    std::shared_ptr<LocalOrganization> serverOrg() override { return svrOrg(); }
    void webViewLoadFinished(std::int32_t failed, bool canGoBack) override;
    // TqBrowserFontSetViewControllerDelegate.
    void fontSizeChange(std::int32_t step) override;

    TqResizableWindow* browserWindow() const;
    TqWebViewController* webViewController() const { return webViewController_.get(); }
    TqKitButton* btnBack() const { return btnBack_; }
    TqKitButton* btnRefresh() const { return btnRefresh_; }
    TqKitButton* btnFont() const { return btnFont_; }
    TqKitButton* btnLink() const { return btnLink_; }
    TqKitButton* btnBrowser() const { return btnBrowser_; }
    TqKitButton* btnFoward() const { return btnFoward_; }
    TqKitButton* btnFavorite() const { return btnFavorite_; }
    TqKitPopover* fontSettingPopover() const { return fontSettingPopover_; }
    TqBrowserFontSetViewController* fontSetViewController() const { return fontSet_.get(); }
    std::int32_t linkSource() const { return linkSource_; }
    const std::optional<TqModelUserMessage>& orginMessage() const { return orginMessage_; }
    std::int32_t fontSize() const { return fontSize_; }

private:
    void windowDidLoad();
    void toggleFontPopover();
    void forward();

    std::unique_ptr<TqWebViewController> webViewController_;
    TqBackgroundColorView* viewTools_ = nullptr;
    TqBackgroundColorView* viewContent_ = nullptr;
    TqKitButton* btnBack_ = nullptr;
    TqKitButton* btnRefresh_ = nullptr;
    TqKitButton* btnFont_ = nullptr;
    TqKitButton* btnLink_ = nullptr;
    TqKitButton* btnBrowser_ = nullptr;
    TqKitButton* btnFoward_ = nullptr;
    TqKitButton* btnFavorite_ = nullptr;
    // Owned (a child of the controller); deleted when replaced or closed
    // by its button.
    TqKitPopover* fontSettingPopover_ = nullptr;
    std::unique_ptr<TqBrowserFontSetViewController> fontSet_;
    std::int32_t linkSource_ = 0;
    std::optional<TqModelUserMessage> orginMessage_;
    std::int32_t fontSize_ = 2;
};

// The in-app browser as the kit's link opening reaches it.
class TqBrowserInApp final : public TqInAppBrowser {
public:
    bool showBrowserWindow(const std::shared_ptr<LocalOrganization>& org, const std::string& url,
                           std::int32_t source,
                           const std::optional<TqModelUserMessage>& message) override;
};
