/*
 * Shows a person by exchange with a web page. showCardDetail stores the person and starts a load
 * where needed, the page asks for its content through InitFinished and GetCardDetail, and the
 * finished load gives the size by which the window is placed and shown. Other page actions enter
 * through handlePageAction too, mostly act on the stored person and answer through the page's
 * callback. Two flags, loading_ and pageAsked_, decide whether a new person needs a reload, while
 * the detail and status answers compare dialogId_ to drop a reply about an earlier person.
 */
#include "UI/WebCard/TqCardWindowController.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <cmath>
#include <utility>

#include <nlohmann/json.hpp>

#include "Business/Organization/LocalOrganization.h"
#include "Controls/TqKit.h"
#include "TqProtocol/Util/CoreUtils.h"
#include "TqProtocol/Util/JsonText.h"
#include "TqProtocol/Util/ObjectFastJson.h"
#include "TqProtocol/Util/QrLog.h"
#include "TqProtocol/Util/TqDialogIds.h"
#include "UI/Cards/TqBizcardEditRules.h"
#include "UI/Cards/TqBizcardServices.h"
#include "UI/NSUIControl/TqToastGeneralView.h"
#include "UI/Platform/TqAppShell.h"
#include "UI/Platform/TqApplicationObjects.h"
#include "UI/Platform/TqQtMainThread.h"

namespace {

using CardPageJson = nlohmann::ordered_json;

constexpr const char* kCardCatalogPerson = "PersonCard";
constexpr const char* kCardCatalogTransmit = "Transmit";
// A dialog id handed in by the page: bounded, no control characters.

std::string cardPageText(const std::optional<CardPageJson>& parm, const char* key) {
    // Missing parameters, a value that is no object, an absent key and a value that is no string
    // all read as empty text, so callers have one case to test.
    if (!parm || !parm->is_object()) {
        return {};
    }
    const auto found = parm->find(key);
    return found != parm->end() && found->is_string() ? found->get<std::string>() : std::string();
}

// No text means no parameters: the parser is not asked, and cardPageText then gives empty text for
// each key.
std::optional<CardPageJson> cardPageParm(const std::string& text) {
    return text.empty() ? std::nullopt : tq::JSONValue(text);
}

}  // namespace

TqCardWindowController::TqCardWindowController(std::shared_ptr<TqBizcardServices> cards,
                                               std::shared_ptr<TqWebViewServices> services,
                                               std::shared_ptr<TqWebServices> webServices,
                                               QWebEngineProfile* profile)
    : TqWebWindowController(std::move(services), std::move(webServices), profile),
      cards_(std::move(cards)) {
    window()->setObjectName(QStringLiteral("cardWindow"));
    // Esc is the page's: it asks "closewnd". The kit's application-wide key
    // watch would look at the engine's own render objects, whose key events
    // arrive while the engine swaps them.
    enableResignKeyClose(true);
    // Loads before a person is known. If this load ends with dialogId_ still empty,
    // webViewDidFinishLoadForFrame returns without showing the window.
    loadWebViewDocument("personCard");
}

TqCardWindowController::~TqCardWindowController() = default;

TqCardWindowController& TqCardWindowController::instance() {
    return tq::applicationObject<TqCardWindowController>(
        [] { return std::make_unique<TqCardWindowController>(TqBizcardServices::standard()); });
}

void TqCardWindowController::showCardDetail(const std::string& dialogId, const std::string& name,
                                            const std::string& photoResId, const QRect& rect) {
    // An empty id leaves the person shown now, and any load under way, as they are.
    if (dialogId.empty()) {
        return;
    }
    dialogId_ = dialogId;
    name_ = name;
    photoResId_ = photoResId;
    anchor_ = rect;
    // The old detail belongs to the previous person; kept, it would go into a card forwarded by
    // selectPeople before the new detail arrives.
    card_.reset();
    // A load the page has not yet asked about will describe this person; one
    // it has (its scripts run before the load ends) has to start again.
    if (!loading_ || pageAsked_) {
        // Both flags are set before the reload starts, so whatever the page reports during
        // refreshContent counts for the new load.
        loading_ = true;
        pageAsked_ = false;
        refreshContent();
    }
}

// Example: a page of 300 × 400 beside an anchor at (1700, 500) of 40 × 40, on a 1920 × 1080 screen
// at the origin. On the right x would be 1750 and the window would end at 2050, so it goes left to
// 1700 - 300 - 10 = 1390; y is 500 + (40 - 400) / 2 = 320.
QRect TqCardWindowController::cardFrame(QSizeF page, const QRect& anchor, const QRect& screen) {
    // The inner max keeps the upper bound from falling under the lower one, which std::clamp
    // requires. On a screen smaller than the minimum the minimum wins.
    const int w = std::clamp(static_cast<int>(std::lround(page.width())), kMinWidth,
                             std::max(kMinWidth, screen.width()));
    const int h = std::clamp(static_cast<int>(std::lround(page.height())), kMinHeight,
                             std::max(kMinHeight, screen.height()));
    int x = anchor.x() + anchor.width() + kGap;
    if (x + w > screen.x() + screen.width()) {
        x = anchor.x() - w - kGap;
    }
    // The left side may not fit either, so x is forced onto the screen, even over the anchor. A
    // window wider than the screen starts at its left edge.
    x = std::clamp(x, screen.x(), std::max(screen.x(), screen.x() + screen.width() - w));
    int y = anchor.y() + (anchor.height() - h) / 2;
    // A tall window beside an anchor near the top gives a negative offset: with an anchor at y 20,
    // 40 high, and a height of 400, y is -160 and becomes 0.
    y = std::clamp(y, screen.y(), std::max(screen.y(), screen.y() + screen.height() - h));
    return {x, y, w, h};
}

void TqCardWindowController::webViewDidFinishLoadForFrame(QSizeF size) {
    if (dialogId_.empty() || window() == nullptr) {
        return;
    }
    // The anchor's centre picks the screen, so the card opens on the monitor it was asked from.
    // The centre may lie on none, hence the primary screen as second choice.
    QScreen* screen = QGuiApplication::screenAt(anchor_.center());
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    const QRect area = screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    // Placed before it is shown, so the window does not appear at its old position and then jump.
    window()->setGeometry(cardFrame(size, anchor_, area));
    window()->show();
    window()->raise();
    window()->activateWindow();
}

// A failed load ends the wait as well: the next person shown starts a load of its own instead of
// waiting for one that is over.
void TqCardWindowController::webViewLoadFinished(std::int32_t, bool) { loading_ = false; }

void TqCardWindowController::handlePageAction(const TqPcJSMessage& message, JsCallback callback) {
    // The catalog only admits a message; both accepted catalogs reach the same actions below.
    if (message.catalog != kCardCatalogPerson && message.catalog != kCardCatalogTransmit) {
        TQLOG_INFO("card window receive other message of catalog:%s", message.catalog.c_str());
        return;
    }
    const std::string& action = message.action;
    if (action == "InitFinished") {
        // Handlers that answer before they return borrow the callback; those that wait for a
        // service take it over, since it has to outlive this call.
        initFinished(callback);
    } else if (action == "GetCardDetail") {
        getCardDetail(std::move(callback));
    } else if (action == "closewnd") {
        processCloseWithReturnCode(kReturnCancel);
    } else if (action == "GetOnlineStatus") {
        getOnlineStatus(std::move(callback));
    } else if (action == "ModifyCard") {
        modifyCard(message, std::move(callback));
    } else if (action == "ModifyRemark") {
        modifyRemark(message, std::move(callback));
    } else if (action == "SelectPeople") {
        // The same code that initFinished gives the page; a selection for another purpose is
        // ignored.
        if (cardPageText(cardPageParm(message.parm), "code") == "person_card") {
            selectPeople();
        }
    } else if (action == "SendEmail") {
        sendEmail(message, callback);
    } else if (action == "OpenDialogWnd") {
        openDialogWnd(message);
    } else if (action == "AddContactByUserUniID") {
        addContact(std::move(callback));
    }
}

void TqCardWindowController::initFinished(const JsCallback& callback) {
    // Set even when the page wants no answer: it has asked, so a person shown from now on needs a
    // reload.
    pageAsked_ = true;
    if (!callback) {
        return;
    }
    const auto org = svrOrg();
    const std::string domain = org ? org->domain() : std::string();
    CardPageJson answer;
    answer["code"] = "person_card";
    answer["curUserUniID"] = org ? org->userUniId().value_or("") : std::string();
    answer["dialogId"] = dialogId_;
    answer["dialogType"] = 2;
    answer["orgDomain"] = domain;
    answer["name"] = name_.empty() ? std::string("...") : name_;
    // The key is left out, not sent empty, when there is no photo.
    if (!photoResId_.empty()) {
        answer["photoResId"] = photoResId_;
    }
    // Only a person of the user's own organisation gets the switch. The test for an empty domain
    // keeps two unknown domains from passing as equal.
    if (!domain.empty() && CoreUtils::recordDomainFromDialogId(dialogId_) == domain) {
        answer["enableOnlineSwitch"] = 1;
    }
    callback(0, answer.dump());
}

void TqCardWindowController::getCardDetail(JsCallback callback) {
    if (dialogId_.empty()) {
        return;
    }
    // A copy, because another person may be shown while the query runs. If A is asked for and B is
    // shown meanwhile, A's answer no longer matches dialogId_ and reaches neither the page nor
    // card_.
    const std::string asked = dialogId_;
    cards_->getBizcardDetail(asked, svrOrg(), true,
                             tq::guarded(this, [this, asked, callback = std::move(callback)](
                                                   std::optional<TqModelBizcardDetail> detail) {
                                 if (asked != dialogId_) {
                                     return;
                                 }
                                 CardPageJson answer;
                                 answer["orgDomain"] =
                                     svrOrg() ? svrOrg()->domain() : std::string();
                                 // Without a detail the page still gets an answer, holding the
                                 // domain alone, and card_ stays as it was.
                                 if (detail) {
                                     answer["bizcardDetail"] = tq::toJson(*detail);
                                     // Stored after the JSON is made, since the move empties
                                     // `detail`. selectPeople reads it from here.
                                     card_ = std::move(detail);
                                 }
                                 if (callback) {
                                     callback(0, answer.dump());
                                 }
                             }));
}

void TqCardWindowController::getOnlineStatus(JsCallback callback) {
    // The status is not stored, so without a callback there is no use in asking; getCardDetail
    // asks regardless, because it also fills card_.
    if (dialogId_.empty() || !callback) {
        return;
    }
    const std::string asked = dialogId_;
    cards_->queryOnlineStatus(
        svrOrg(), asked,
        tq::guarded(this, [this, asked, callback = std::move(callback)](
                              std::int32_t code, std::vector<std::int64_t> types) {
            // A failed query gives the page no answer at all, not an empty list.
            if (code != 0 || asked != dialogId_) {
                return;
            }
            CardPageJson answer;
            answer["onlineClientTypes"] = types;
            callback(0, answer.dump());
        }));
}

void TqCardWindowController::modifyCard(const TqPcJSMessage& message, JsCallback callback) {
    const auto org = svrOrg();
    // The card changed is the user's own, whoever is shown, so the id comes from the organisation
    // and not from dialogId_.
    const auto own = org ? org->userUniId() : std::nullopt;
    if (!own) {
        if (callback) {
            callback(1, std::nullopt);
        }
        return;
    }
    const auto parm = cardPageParm(message.parm);
    const QString sign =
        tq::cards::limitedEditText(QString::fromStdString(cardPageText(parm, "sign")));
    cards_->modifyCard(*own, org, sign.toStdString(), cardPageText(parm, "photoResId"),
                       [callback = std::move(callback)](std::int32_t code, const std::string&) {
                           if (callback) {
                               // Every failure becomes 1 for the page; modifyRemark hands on the
                               // service's code itself.
                               callback(code == 0 ? 0 : 1, std::nullopt);
                           }
                       });
}

void TqCardWindowController::modifyRemark(const TqPcJSMessage& message, JsCallback callback) {
    if (dialogId_.empty()) {
        return;
    }
    // Unlike modifyCard, this concerns the person shown: the remark goes out under dialogId_.
    const auto parm = cardPageParm(message.parm);
    const QString descr =
        tq::cards::limitedEditText(QString::fromStdString(cardPageText(parm, "remarkDescr")));
    cards_->modifyRemark(dialogId_, svrOrg(), cardPageText(parm, "remarkName"), descr.toStdString(),
                         [callback = std::move(callback)](std::int32_t code, const std::string&) {
                             if (callback) {
                                 callback(code, std::nullopt);
                             }
                         });
}

void TqCardWindowController::selectPeople() {
    if (dialogId_.empty()) {
        return;
    }
    tq::cards::TqForwardCardInput input;
    // These pointers reach into card_. They are read by forwardedCardRecord within this call, so
    // card_ must not change before it.
    input.detail = card_ ? &*card_ : nullptr;
    if (card_ && card_->orgMemberList && !card_->orgMemberList->empty()) {
        input.member = &card_->orgMemberList->front();
    }
    // Id and name are given in any case, so a card can be forwarded before its detail has arrived.
    input.dialogId = dialogId_;
    input.shownName = name_;
    TqModelUserMessage message = TqModelUserMessage::createUserMessageDialogId("", 0);
    message.contentType = TqModelUserMessage::kContentBizcard;
    // The text stays empty; the card itself travels in the extra content.
    message.message = std::string();
    message.setExtraContent(tq::cards::forwardedCardRecord(input));
    cards_->forwardMessage(std::move(message), svrOrg(), parentWindow_);
}

void TqCardWindowController::sendEmail(const TqPcJSMessage& message, const JsCallback& callback) {
    const std::string email = cardPageText(cardPageParm(message.parm), "email");
    // A query or a second line would add headers or a body to the mail.
    const bool refused = email.empty() || email.find_first_of("?&\r\n") != std::string::npos;
    // Stays false for a refused address, so the page gets 1 both for a refusal and for a link that
    // did not open.
    bool opened = false;
    if (!refused) {
        std::string escaped = CoreUtils::encodeToPercentEscapeString(email);
        // The address keeps its "@" readable; everything else stays escaped.
        for (std::size_t at = escaped.find("%40"); at != std::string::npos;
             at = escaped.find("%40", at + 1)) {
            // In "a%40b.c" the match is at 1 and three characters become one; the search goes on
            // behind the "@".
            escaped.replace(at, 3, "@");
        }
        opened = cards_->openLink("mailto:" + escaped);
    }
    if (callback) {
        callback(opened ? 0 : 1, std::nullopt);
    }
}

void TqCardWindowController::openDialogWnd(const TqPcJSMessage& message) {
    const auto parm = cardPageParm(message.parm);
    std::string dialogId = cardPageText(parm, "dialogId");
    // A page that names no chat means the person shown.
    if (dialogId.empty()) {
        dialogId = dialogId_;
    }
    const auto org = svrOrg();
    // The check covers both sources of the id, the page's text and dialogId_, and without an
    // organisation no chat opens.
    if (!org || !tq::isAcceptableDialogId(dialogId, org->domain())) {
        TQLOG_WARN("card window: a chat of another organisation is not opened");
        return;
    }
    const std::optional<std::string> photo =
        photoResId_.empty() ? std::nullopt : std::optional<std::string>(photoResId_);
    cards_->openChat(tq::cards::chatOpeningRecord(dialogId, name_, photo), org);
    // Reached only once the chat was handed on; a refused id leaves the card open.
    processCloseWithReturnCode(kReturnCancel);
}

void TqCardWindowController::addContact(JsCallback callback) {
    if (dialogId_.empty()) {
        return;
    }
    cards_->inviteContact(
        svrOrg(), name_, photoResId_, dialogId_,
        tq::guarded(this, [this, callback = std::move(callback)](std::int32_t code,
                                                                 const std::string& desc) {
            // Three cases: sent, failed with the service's own words, and failed without any,
            // where a general text stands in.
            const QString text =
                code == 0 ? tq::uiText("联系人邀请已经发送，等待对方验证中，可在新联系人中查看")
                : !desc.empty() ? QString::fromStdString(desc)
                                : tq::uiText("联系人邀请发送失败");
            if (window() != nullptr) {
                TqToastGeneralView::showToast(TqToastGeneralView::kNormal, text, window(),
                                              kToastOffset);
            }
            if (callback) {
                callback(code, std::nullopt);
            }
        }));
}

#include "moc_TqCardWindowController.cpp"
