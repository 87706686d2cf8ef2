#pragma once

#include <QtCore/QPointer>
#include <QtCore/QRect>
#include <QtCore/QSize>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "TqProtocol/Org/TqModelBizcardDetail.h"
#include "UI/WebPage/TqWebWindowController.h"

class TqBizcardServices;

// The web person card: the window of the application's page "personCard"
// showing one person, beside the rectangle it was asked for. The page is
// loaded once, at creation; each later person reloads it. The window sizes
// itself by the page at each finished load, closes on the page's Esc and on losing
// activation, and serves the page's card actions (catalogs "PersonCard"
// and "Transmit") through the card's services. Main thread only.
class TqCardWindowController final : public TqWebWindowController {
    Q_OBJECT

public:
    // The smallest window a page may ask for.
    static constexpr int kMinWidth = 200;
    static constexpr int kMinHeight = 150;
    static constexpr int kGap = 10;
    static constexpr int kToastOffset = 170;

    explicit TqCardWindowController(
        std::shared_ptr<TqBizcardServices> cards,
        std::shared_ptr<TqWebViewServices> services = std::make_shared<TqWebViewServices>(),
        std::shared_ptr<TqWebServices> webServices = nullptr, QWebEngineProfile* profile = nullptr);
    ~TqCardWindowController() override;

    static TqCardWindowController& instance();

    // Shows the person's card beside `rect` (global coordinates).
    void showCardDetail(const std::string& dialogId, const std::string& name,
                        const std::string& photoResId, const QRect& rect);

    // The window's frame for a page asking `page`: the size kept within
    // `screen` and at least 200 × 150; 10 right of `anchor`, or left of it
    // when the right would leave the screen; centred vertically on it,
    // inside the screen.
    static QRect cardFrame(QSizeF page, const QRect& anchor, const QRect& screen);

    // Over whom the forward picker opens.
    void setParentWindow(QWidget* parent) { parentWindow_ = parent; }

    const std::string& dialogId() const { return dialogId_; }
    const std::optional<TqModelBizcardDetail>& card() const { return card_; }

    void webViewDidFinishLoadForFrame(QSizeF size) override;
    void webViewLoadFinished(std::int32_t failed, bool canGoBack) override;

protected:
    void handlePageAction(const TqPcJSMessage& message, JsCallback callback) override;

private:
    void initFinished(const JsCallback& callback);
    void getCardDetail(JsCallback callback);
    void getOnlineStatus(JsCallback callback);
    void modifyCard(const TqPcJSMessage& message, JsCallback callback);
    void modifyRemark(const TqPcJSMessage& message, JsCallback callback);
    void selectPeople();
    void sendEmail(const TqPcJSMessage& message, const JsCallback& callback);
    void openDialogWnd(const TqPcJSMessage& message);
    void addContact(JsCallback callback);

    std::shared_ptr<TqBizcardServices> cards_;
    QPointer<QWidget> parentWindow_;
    std::string dialogId_;
    std::string name_;
    std::string photoResId_;
    QRect anchor_;
    std::optional<TqModelBizcardDetail> card_;
    // The page's first load is under way: a person shown meanwhile waits
    // for it instead of loading again.
    bool loading_ = true;
    // The page of the current load has asked who it shows.
    bool pageAsked_ = false;
};
