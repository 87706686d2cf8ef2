/*
 * Runs the shared load of a row's description and carries its answer back to the bubbles.
 * startLoad reads the row's UI model: a recorded failure is shown at once, a running fetch gets
 * another waiter, and otherwise a new fetch is stored in the row and requested. The answer is
 * written to the message and the row first, and then reaches each waiting bubble through
 * loadAnswered, which either lets the table rebuild the row or rebuilds the bubble in place. After
 * a failure the retry link clears the row's failed flag and goes through startLoad again.
 */
#include "UI/Chat/Bubble/TqDescriptionBubble.h"

#include <QtCore/QUrl>
#include <QtGui/QMouseEvent>

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "Controls/TqKit.h"
#include "TqProtocol/UserMessage/TqModelUserMessage.h"
#include "TqProtocol/Util/QrLog.h"
#include "UI/Chat/Bubble/TqArticleBubbleServices.h"
#include "UI/Chat/Bubble/TqArticleCards.h"
#include "UI/Chat/Bubble/TqBubbleDelegate.h"
#include "UI/Chat/Bubble/TqBubbleServices.h"
#include "UI/Chat/Bubble/TqUserMsgUIModel.h"

// The fetch of one row's description and the bubbles that wait for it.
struct TqDescriptionFetch {
    struct Waiter {
        QPointer<TqDescriptionBubble> bubble;
        TqBubbleView::Conversation conversation;
        TqBubbleView::Org org;
    };
    std::vector<Waiter> waiters;

    // Keeps one entry per bubble, so a bubble built twice during the load still gets one answer.
    void wait(TqDescriptionBubble* bubble, const TqBubbleView::Conversation& conversation,
              const TqBubbleView::Org& org) {
        for (auto& waiter : waiters) {
            if (waiter.bubble == bubble) {
                // Built again in place: the newest build's conversation.
                waiter.conversation = conversation;
                waiter.org = org;
                return;
            }
        }
        waiters.push_back({bubble, conversation, org});
    }
    void answer(bool success) {
        // The list is emptied before the calls, so a wait() made while a bubble handles its answer
        // cannot disturb this loop.
        for (auto& waiter : std::exchange(waiters, {})) {
            // Tested at each turn, because one bubble's answer can lead to the destruction of a
            // later one in the list.
            if (waiter.bubble) {
                waiter.bubble->loadAnswered(success, waiter.conversation, waiter.org);
            }
        }
    }
};

TqDescriptionBubble::TqDescriptionBubble(QWidget* parent) : TqBubbleView(parent) {}

TqDescriptionBubble::~TqDescriptionBubble() = default;

QString TqDescriptionBubble::loadingText() { return tq::uiText("正在加载..."); }

double TqDescriptionBubble::contentWidth() const { return tq::cardContentWidth(messageSource()); }

int TqDescriptionBubble::getContentWidth(const TqUserMsgUIModel& /*data*/,
                                         TqBubbleDelegate* delegate) {
    return static_cast<int>(
        tq::cardContentWidth(delegate != nullptr ? delegate->messageSourceType() : 0));
}

QLabel* TqDescriptionBubble::makeLabel(int fontSize, const QColor& color, Qt::Alignment alignment) {
    auto* label = new QLabel(bkImageView());
    // Descriptions come from a peer's server: never read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setFont(tq::kitFont(fontSize));
    label->setAlignment(alignment);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    tq::setTextColor(*label, color);
    // A child added to a parent that is already visible stays hidden until it is shown.
    label->show();
    return label;
}

void TqDescriptionBubble::clearLoadState() {
    reloadClickable_ = false;
    if (lblReLoad_) {
        lblReLoad_->hide();
    }
}

void TqDescriptionBubble::startLoad(const Conversation& conversation, const Org& org) {
    const auto data = uiModelMsg();
    if (!data || !data->userMsg) {
        return;
    }
    // Tested before any request, so rebuilding a failed row does not fetch again by itself.
    if (data->descriptionFailed) {
        showFailure();
        return;
    }
    if (data->descriptionFetch) {
        data->descriptionFetch->wait(this, conversation, org);
        return;
    }
    // The bubble is registered and the fetch stored in the row before the request goes out, so
    // even an answer given during the call finds both.
    auto fetch = std::make_shared<TqDescriptionFetch>();
    fetch->wait(this, conversation, org);
    data->descriptionFetch = fetch;
    // The callback keeps the fetch alive but holds the row weakly, so a pending request does not
    // prolong the row's life. An answer with code 0 but no text, or empty text, counts as a
    // failure.
    TqArticleBubbleServices::shared().getUrlFromMessage(
        *data->userMsg, org,
        [fetch, row = std::weak_ptr<TqUserMsgUIModel>(data), message = data->userMsg](
            std::int32_t code, std::optional<std::string> text) {
            const bool success = code == 0 && text && !text->empty();
            // Kept with the message even when its bubbles went meanwhile, so
            // the row's next bubble does not fetch it again.
            if (success) {
                message->extraCache = std::move(text);
            }
            // The row is updated if it still holds this very fetch; the state of another one is
            // left alone. This precedes answer(), since a bubble that called startLoad from there
            // would otherwise join a fetch that has already answered.
            if (const auto kept = row.lock(); kept && kept->descriptionFetch == fetch) {
                kept->descriptionFetch.reset();
                kept->descriptionFailed = !success;
            }
            fetch->answer(success);
        });
}

void TqDescriptionBubble::loadAnswered(bool success, const Conversation& conversation,
                                       const Org& org) {
    QPointer<TqDescriptionBubble> self(this);
    // A changed size makes the table measure the row and build it anew.
    const bool changed = updateContentSize(uiModelMsg());
    // Measuring can rebuild the row and destroy this bubble, so no member is touched before this
    // test.
    if (!self) {
        return;
    }
    // With the size unchanged the table has no reason to rebuild, so the new text is brought in
    // here.
    if (!changed && success) {
        genBubbleCellViewWithConversation(conversation, org);
    }
    if (success) {
        showLoadLabel(false);
    } else {
        showFailure();
    }
}

void TqDescriptionBubble::showFailure() {
    setTitleText(failureText());
    showLoadLabel(true);
}

void TqDescriptionBubble::setTitleText(const QString& text) {
    if (lblTitle_) {
        lblTitle_->setText(text);
    }
}

void TqDescriptionBubble::showLoadLabel(bool show) {
    if (!show) {
        if (lblReLoad_) {
            lblReLoad_->hide();
        }
        reloadClickable_ = false;
        return;
    }
    if (bkImageView() == nullptr) {
        return;
    }
    if (!lblReLoad_) {
        lblReLoad_ = makeLabel(13, tq::cardLinkBlue(), Qt::AlignRight | Qt::AlignVCenter);
        lblReLoad_->setText(tq::uiText("重试"));
        // Undoes makeLabel's mouse transparency, without which the event filter would see no
        // clicks.
        lblReLoad_->setAttribute(Qt::WA_TransparentForMouseEvents, false);
        lblReLoad_->setCursor(Qt::PointingHandCursor);
        lblReLoad_->installEventFilter(this);
    }
    // In multi-select mode the link is visible but does not react.
    reloadClickable_ = !isMultiSelectMode();
    lblReLoad_->raise();
    lblReLoad_->show();
    placeReloadLabel();
}

void TqDescriptionBubble::placeReloadLabel() {
    QWidget* background = bkImageView();
    if (!lblReLoad_ || background == nullptr) {
        return;
    }
    // Right-aligned and vertically centred: with a background 300 wide, a right offset of 12, a
    // hint of 26 by 18 and a title centre at 20, the link gets x 262 and y 11.
    const QSize hint = lblReLoad_->sizeHint();
    const int right = background->width() - contentRightOffset();
    const int centre = lblTitle_ ? lblTitle_->geometry().center().y() : contentTopOffset();
    lblReLoad_->setGeometry(right - hint.width(), centre - hint.height() / 2, hint.width(),
                            hint.height());
}

void TqDescriptionBubble::loadLabelClicked() {
    // The user asks again: the failure of the row's last fetch is over.
    if (const auto data = uiModelMsg()) {
        data->descriptionFailed = false;
    }
    showLoadLabel(false);
    setTitleText(loadingText());
    startLoad(buildConversation(), svrOrg());
}

void TqDescriptionBubble::openDescriptionLink(const std::optional<std::string>& link) {
    const auto data = uiModelMsg();
    if (!data || !data->userMsg || !link || link->empty()) {
        return;
    }
    const Org org = svrOrg();
    // The opener's callback holds copies of the org and the message, so it does not depend on this
    // bubble or its row.
    tq::openMessageLink(QUrl(QString::fromStdString(*link)), this, TqBubbleServices::shared(),
                        [org, message = *data->userMsg](const std::string& url) {
                            TqArticleBubbleServices::shared().openLink(url, org, message);
                        });
}

bool TqDescriptionBubble::eventFilter(QObject* watched, QEvent* event) {
    // A click handled as a retry ends here; other events go on to the base class.
    return tq::filterBackgroundClick(watched, lblReLoad_, event, reloadClickable_,
                                     [this] { loadLabelClicked(); }) ||
           TqBubbleView::eventFilter(watched, event);
}

#include "moc_TqDescriptionBubble.cpp"
