/*
 * Runs the floating button that tells of unseen messages and jumps to them, in two parts: the
 * logic and the widget it steers. The model reports arrivals, removals and changes of the current
 * chat through hooks; these update a shared state (count, reference message, marks, side), and
 * showBtnViewMsg turns that state into a placed and titled button or hides it. A click consumes a
 * mark or goes to the first unseen message, loading history page by page when a top target is not
 * in the rows. Scrolling past the target clears the count.
 */
#include "UI/Chat/Table/TqChatJumpButton.h"

#include <QtCore/QEvent>
#include <QtGui/QFontMetrics>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QPixmap>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QWidget>

#include <algorithm>

#include "TqProtocol/Util/QrLog.h"
#include "UI/Chat/Bubble/TqBubbleView.h"

namespace {

// The pair (server id, kind) at the button's end: the last at the top, the
// first at the bottom; {0, 0} when there is none.
std::pair<std::int64_t, std::int64_t> pairAtEnd(const std::vector<std::int64_t>& pairs,
                                                bool atTop) {
    // Pairs lie flat in one list, oldest first: {11, 1, 12, 2} gives {12, 2} at the top and {11,
    // 1} at the bottom.
    if (pairs.size() < 2) {
        return {0, 0};
    }
    // Halving first drops a lone trailing value: five values still give index 2.
    const std::size_t at = atTop ? (pairs.size() / 2 - 1) * 2 : 0;
    return {pairs[at], pairs[at + 1]};
}

// The row of the `nth` received message counted back from row `from`
// (itself included), or -1.
int nthReceivedBack(const std::vector<TqChatMessageView::Row>& rows, int from, std::int32_t nth) {
    std::int32_t counted = 0;
    // A `from` past the end starts at the last row, and an `nth` of zero or less finds nothing.
    // With directions 2, 1, 2, 2 and from = 3, the second received message is row 2 and the third
    // is row 0.
    for (int i = std::min(from, static_cast<int>(rows.size()) - 1); i >= 0 && nth > 0; --i) {
        if (rows[static_cast<std::size_t>(i)]->userMsg->direction == 2 && ++counted == nth) {
            return i;
        }
    }
    return -1;
}

}  // namespace

TqChatJumpButton::TqChatJumpButton(TqChatMessageView& model, TqChatMessageTableView* table,
                                   TqChatJumpState* state, TqChatJumpButtonView* button)
    : model_(model), table_(table), state_(state), button_(button) {
    // Without both, no hook is installed, so the hook handlers below may use state_ and button_
    // unchecked.
    if (state_ == nullptr || button_ == nullptr) {
        return;
    }
    TqChatJumpHooks hooks;
    hooks.isButtonShown = [this] { return button_->exists(); };
    hooks.newUnseenMessages = [this](int count, const TqModelUserMessage& earliest,
                                     const std::vector<std::int64_t>& pairs) {
        newUnseenMessages(count, earliest, pairs);
    };
    hooks.messageRemoved = [this](const TqModelUserMessage& message, int index) {
        messageRemoved(message, index);
    };
    // Removals just adjust the state; the button is brought up to date once, after the last of
    // them.
    hooks.removalsEnded = [this] { showBtnViewMsg(state_->atReplyMeArray, state_->unreadCount); };
    hooks.messageSent = [this] { messageSent(); };
    hooks.becameCurrent = [this] { becameCurrent(); };
    hooks.resignedCurrent = [this] { resignedCurrent(); };
    model_.setJumpHooks(std::move(hooks));
}

TqChatJumpButton::~TqChatJumpButton() {
    if (state_ != nullptr && button_ != nullptr) {
        // The hooks capture this object, so the model must not keep them after it is gone.
        model_.setJumpHooks({});
    }
}

// The index must be a valid row. Signed, so that times of rows and messages compare in one type.
std::int64_t TqChatJumpButton::rowTime(int index) const {
    return static_cast<std::int64_t>(
        model_.dataArray()[static_cast<std::size_t>(index)]->userMsg->sendTime);
}

TqChatJumpButton::Message TqChatJumpButton::firstNewViewMsg(const Message& reference,
                                                            std::int32_t unread, std::int32_t atTop,
                                                            int* outIndex) const {
    if (!reference) {
        return nullptr;
    }
    // For a bottom button the reference is itself the first unseen message. For a top button the
    // reference is where counting starts, and the first unseen one lies `unread` received messages
    // back, itself included.
    const int at = model_.srcIndexByMsgId(reference->msgId);
    if (atTop == 0) {
        if (outIndex != nullptr) {
            *outIndex = at;
        }
        return reference;
    }
    const int found = at < 0 ? -1 : nthReceivedBack(model_.dataArray(), at, unread);
    // Too few received rows are loaded, or the reference is not among them. outIndex is left
    // untouched, so the caller's starting value stays.
    if (found < 0) {
        return nullptr;
    }
    if (outIndex != nullptr) {
        *outIndex = found;
    }
    return model_.dataArray()[static_cast<std::size_t>(found)]->userMsg;
}

std::int32_t TqChatJumpButton::missingUnread() const {
    const int at = state_->lastMsg ? model_.srcIndexByMsgId(state_->lastMsg->msgId) : -1;
    // Without the reference among the rows nothing can be counted, so the whole unread count is
    // taken as missing.
    if (at < 0) {
        return state_->unreadCount;
    }
    std::int32_t counted = 0;
    for (int i = at; i >= 0; --i) {
        if (model_.dataArray()[static_cast<std::size_t>(i)]->userMsg->direction == 2) {
            ++counted;
        }
    }
    // With 30 unread and 18 received rows up to the reference, 12 are still to be loaded. Zero or
    // less means that the first unread message is in the rows.
    return state_->unreadCount - counted;
}

// Kinds 1, 2 and 3 stand for a mention, a reply and a mention of everyone. An empty name gives a
// title without a sender, and another kind gives an empty title, which senderTitle does not set.
QString TqChatJumpButton::markTitle(const std::string& name, std::int64_t kind) {
    const QString who = QString::fromStdString(name);
    switch (kind) {
        case 1:
            return who.isEmpty() ? QStringLiteral("有人@我") : who + QStringLiteral("@我");
        case 2:
            return who.isEmpty() ? QStringLiteral("有人回复我") : who + QStringLiteral("回复我");
        case 3:
            return who.isEmpty() ? QStringLiteral("@全体成员") : who + QStringLiteral("@全体成员");
        default:
            return {};
    }
}

void TqChatJumpButton::hideButton() {
    if (button_ != nullptr && button_->exists()) {
        button_->remove();
    }
}

void TqChatJumpButton::showBtnViewMsg(const std::vector<std::int64_t>& pairs, std::int32_t unread) {
    if (state_ == nullptr) {
        return;
    }
    // A count of zero still shows the button while a mark remains. Removals can push the count
    // below zero, which hides it.
    if (unread < 0 || (unread == 0 && pairs.size() < 2)) {
        hideButton();
        return;
    }
    // 2 means that the side is not decided yet: the model is asked once and the answer is stored
    // below, so later calls keep the side until new messages arrive.
    const bool atTop = state_->btnAtTop == 2 ? model_.needScrollToBottom() : state_->btnAtTop != 0;
    // A top button for so few messages is not worth a jump, so the pending jump is dropped along
    // with it.
    if (atTop && unread > 0 && unread <= kSeenAtBottom) {
        state_->clearJump();
        hideButton();
        return;
    }
    // A copy: hiding the divider and the title do not change the pairs, but
    // the caller may pass the state's own.
    const std::vector<std::int64_t> marks = pairs;
    hideBelowView();
    state_->btnAtTop = atTop ? 1 : 0;
    // Must come before the titles: the widget ignores a title while it has no button.
    button_->place(atTop);
    const auto [serverId, kind] = pairAtEnd(marks, atTop);
    // At the bottom the reference has to be the first unseen message. When it is the newest row
    // instead, it is moved back: with rows 7 to 9 received and 3 unread, it goes from row 9 to row
    // 7. If too few rows are received, it stays.
    if (!atTop && marks.size() < 2 && state_->lastMsg && model_.numberOfData() > 0 &&
        model_.dataArray().back()->userMsg->msgId == state_->lastMsg->msgId) {
        if (const int found =
                nthReceivedBack(model_.dataArray(), model_.numberOfData() - 1, unread);
            found >= 0) {
            state_->lastMsg = model_.dataArray()[static_cast<std::size_t>(found)]->userMsg;
        }
    }
    // A mark takes precedence over the count in the title.
    if (serverId != 0) {
        senderTitle(static_cast<std::uint64_t>(serverId), kind, atTop);
    } else {
        button_->setTitle(QStringLiteral("%1条新消息").arg(unread), atTop);
    }
}

void TqChatJumpButton::senderTitle(std::uint64_t serverId, std::int64_t kind, bool atTop) {
    // The marked message may not be loaded; the name is then asked for with a null row.
    const int at = model_.srcIndexByServerId(serverId);
    const TqChatMessageView::Row row =
        at >= 0 ? model_.dataArray()[static_cast<std::size_t>(at)] : nullptr;
    model_.headerNameWithMsg(row, [this, life = std::weak_ptr<char>(life_), serverId, kind, atTop](
                                      const std::string&, const std::string& name) {
        // The name may come after this object is destroyed; life_ goes with it, so the lock fails
        // and nothing of it is touched.
        if (!life.lock()) {
            return;
        }
        // The mark may have been used or removed while the name came.
        const auto [still, stillKind] = pairAtEnd(state_->atReplyMeArray, atTop);
        // Compared with the mark now at the same end, so that a late name does not overwrite the
        // title of another mark.
        if (static_cast<std::uint64_t>(still) != serverId || stillKind != kind) {
            return;
        }
        const QString title = markTitle(name, kind);
        if (!title.isEmpty() && button_->exists()) {
            button_->setTitle(title, atTop);
        }
    });
}

void TqChatJumpButton::onClickButtonViewMsg() {
    if (state_ == nullptr) {
        return;
    }
    hideBelowView();
    // Copied first, because clearing the jump further down changes the state while the target is
    // still needed.
    const Message reference = state_->lastMsg;
    const std::int32_t unread = state_->unreadCount;
    const std::int32_t atTop = state_->btnAtTop;
    std::uint64_t serverId = 0;
    int index = -1;
    auto& pairs = state_->atReplyMeArray;
    if (atTop != 0) {
        if (pairs.size() >= 2) {
            // The top button goes upwards from the newest mark: {11, 1, 12, 2} jumps to 12 and
            // leaves {11, 1} for the next click.
            const std::size_t at = (pairs.size() / 2 - 1) * 2;
            serverId = static_cast<std::uint64_t>(pairs[at]);
            pairs.erase(pairs.begin() + static_cast<std::ptrdiff_t>(at), pairs.end());
        }
        if (serverId != 0) {
            index = model_.srcIndexByServerId(serverId);
        } else if (const Message first = firstNewViewMsg(reference, unread, atTop, &index)) {
            // firstNewViewMsg sets index whenever it returns a message here, so the row exists.
            state_->showBelowMsg = first;
            showBelowViewWithIndex(index, model_.dataArray()[static_cast<std::size_t>(index)],
                                   true);
        }
        if (index >= 0) {
            // Scrolling comes first, since the check reads the rows in view, and the button is
            // then shown from what the check left.
            table_->scrollRowToTop(index);
            checkUnreadViewVisible();
            showBtnViewMsg(state_->atReplyMeArray, state_->unreadCount);
            return;
        }
        // The target is not among the rows. The waiting state set here is ended by finishTopJump,
        // on whichever path the loading stops.
        model_.setFetchHistoryMsgWaitting(true, false);
        loadTowards(serverId);
        return;
    }
    if (pairs.size() >= 2) {
        // The bottom button goes downwards from the oldest mark: {11, 1, 12, 2} jumps to 11 and
        // leaves {12, 2}.
        serverId = static_cast<std::uint64_t>(pairs[0]);
        pairs.erase(pairs.begin(), pairs.begin() + 2);
    }
    // With the last mark used, this click ends the jump; while marks remain, the button stays for
    // them.
    if (pairs.size() < 2) {
        state_->clearJump();
    }
    // Done before the divider is set below, because showBtnViewMsg takes the current divider away
    // when it keeps the button.
    showBtnViewMsg(state_->atReplyMeArray, state_->unreadCount);
    // When the first unseen message is gone from the rows, the newest row
    // is the nearest place to it.
    index = model_.numberOfData() - 1;
    if (serverId != 0) {
        if (const int at = model_.srcIndexByServerId(serverId); at >= 0) {
            index = at;
        }
    } else if (reference) {
        state_->showBelowMsg = reference;
        if (const int at = model_.srcIndexByMsgId(reference->msgId); at >= 0) {
            index = at;
            showBelowViewWithIndex(at, model_.dataArray()[static_cast<std::size_t>(at)], true);
        }
    }
    // Without rows the index is -1 and there is nothing to scroll to.
    if (index >= 0) {
        table_->scrollRowToTop(index);
    }
}

void TqChatJumpButton::loadTowards(std::uint64_t serverId) {
    const std::int32_t missing = missingUnread();
    // Asks for as many as are missing, up to one page. A marked message can lie further back than
    // the unread count tells, so with nothing missing a full page is asked for.
    const std::int32_t count = missing > 0 ? std::min(missing, kMaxJumpPage) : kMaxJumpPage;
    // Kept to see in the callback whether the page brought any rows.
    const int before = model_.numberOfData();
    // Time and server id are read from the model anew for each page.
    model_.loadHistoryMsg(model_.correctMsgTime(), model_.correctServerId(), count,
                          [this, life = std::weak_ptr<char>(life_), serverId, before](bool more) {
                              if (!life.lock()) {
                                  return;
                              }
                              const bool arrived = model_.numberOfData() > before;
                              // A mark is reached when its row exists, an unmarked target when no
                              // unread message is missing.
                              const bool found = serverId != 0
                                                     ? model_.srcIndexByServerId(serverId) >= 0
                                                     : missingUnread() <= 0;
                              // A failed or empty page ends the walk as well as the target.
                              if (found || !more || !arrived) {
                                  finishTopJump(serverId, more);
                                  return;
                              }
                              // Goes on only after a page that added rows and left more to load,
                              // so the walk cannot repeat on an empty answer.
                              loadTowards(serverId);
                          });
}

void TqChatJumpButton::finishTopJump(std::uint64_t serverId, bool more) {
    // Ends the waiting state before anything else, so it is lifted even when no row was loaded.
    model_.setFetchHistoryMsgWaitting(false, more);
    if (model_.numberOfData() == 0) {
        showBtnViewMsg(state_->atReplyMeArray, state_->unreadCount);
        return;
    }
    int index = 0;
    if (serverId != 0) {
        // If the walk ended without the marked message, -1 becomes 0 and the jump goes to the
        // oldest loaded row.
        index = std::max(model_.srcIndexByServerId(serverId), 0);
    } else {
        const Message first =
            firstNewViewMsg(state_->lastMsg, state_->unreadCount, state_->btnAtTop, &index);
        const auto& row = model_.dataArray()[static_cast<std::size_t>(index)];
        // Without a first unseen message, index is still 0 and the oldest row carries the divider
        // in its place.
        state_->showBelowMsg = first ? first : row->userMsg;
        showBelowViewWithIndex(index, row, true);
    }
    table_->scrollRowToTop(index);
    checkUnreadViewVisible();
    showBtnViewMsg(state_->atReplyMeArray, state_->unreadCount);
}

void TqChatJumpButton::doScrollOffsetChanged(bool up) {
    // Runs for every scroll, whether or not a button is shown.
    model_.dealBeenReadScrollOffset();
    if (state_ == nullptr || !button_->exists() || state_->unreadCount == 0) {
        return;
    }
    const auto [first, last] = table_->rowsInView();
    if (last < first) {
        return;
    }
    const int count = model_.numberOfData();
    bool seen = false;
    if (up && state_->btnAtTop != 0) {
        if (first < count) {
            const Message target =
                firstNewViewMsg(state_->lastMsg, state_->unreadCount, state_->btnAtTop, nullptr);
            // The rows are in time order for this test: a target at time 100 counts as seen once
            // the first visible row is at 90, but not while it is at 120. A target that is not
            // loaded is not seen.
            seen = target && static_cast<std::int64_t>(target->sendTime) >= rowTime(first);
        }
    } else if (!up && state_->btnAtTop == 0) {
        TQLOG_INFO("row:%d, count:%d", last, count);
        // Scrolling down, the messages are seen at the newest row, or as soon as the last visible
        // row is as late as the first unseen message.
        seen = last >= count - 1 ||
               (state_->lastMsg &&
                rowTime(last) >= static_cast<std::int64_t>(state_->lastMsg->sendTime));
    }
    if (!seen) {
        return;
    }
    // Count and reference go, but marks stay, and the button stays with them until they are used.
    state_->lastMsg.reset();
    state_->unreadCount = 0;
    if (state_->atReplyMeArray.size() < 2) {
        hideButton();
    }
}

void TqChatJumpButton::checkUnreadViewVisible() {
    if (state_ == nullptr || state_->unreadCount == 0) {
        return;
    }
    const auto [first, last] = table_->rowsInView();
    // rowTime indexes the rows directly, so an empty view or an index outside them must stop here.
    if (last < first || first < 0 || first >= model_.numberOfData()) {
        return;
    }
    const Message target =
        firstNewViewMsg(state_->lastMsg, state_->unreadCount, state_->btnAtTop, nullptr);
    // The same test as for scrolling up, made right after a jump, which may have brought the first
    // unseen message into view.
    if (target && static_cast<std::int64_t>(target->sendTime) >= rowTime(first)) {
        state_->clearJump();
    }
}

void TqChatJumpButton::showBelowViewWithIndex(int index, const TqChatMessageView::Row& row,
                                              bool show) {
    // A row already in the wanted state costs no new height and no redraw.
    if (!row || row->showBelowView == show) {
        return;
    }
    row->showBelowView = show;
    // Only a row that has been measured has its height adjusted for the divider; a height of 0 is
    // left alone.
    if (row->msgHeight > 0) {
        TqBubbleView::calcHeightShowBelowViewWithData(*row);
    }
    if (table_ != nullptr && index >= 0) {
        // The table learns of the new height before the row is drawn again.
        table_->noteHeightOfRowChanged(index);
        table_->refreshRowView(index);
    }
}

void TqChatJumpButton::hideBelowView() {
    if (state_ == nullptr || !state_->showBelowMsg) {
        return;
    }
    // Looked up by message id because rows shift as messages come and go. The reference is dropped
    // even when its row is gone.
    if (const int at = model_.srcIndexByMsgId(state_->showBelowMsg->msgId); at >= 0) {
        showBelowViewWithIndex(at, model_.dataArray()[static_cast<std::size_t>(at)], false);
    }
    state_->showBelowMsg.reset();
}

void TqChatJumpButton::newUnseenMessages(int count, const TqModelUserMessage& earliest,
                                         const std::vector<std::int64_t>& pairs) {
    // A bottom button already shown keeps adding up, so 3 unseen and 2 new make 5. In any other
    // case the jump starts afresh.
    if (!(button_->exists() && state_->btnAtTop == 0)) {
        state_->clearJump();
    }
    // Has showBtnViewMsg choose the side again.
    state_->btnAtTop = 2;
    // Appended, which keeps the pairs oldest first as pairAtEnd and the click expect.
    state_->atReplyMeArray.insert(state_->atReplyMeArray.end(), pairs.begin(), pairs.end());
    // The earliest unseen message stays the reference across several arrivals. It is copied, as
    // the argument is just a reference to the caller's message.
    if (!state_->lastMsg || earliest.sendTime < state_->lastMsg->sendTime) {
        state_->lastMsg = std::make_shared<const TqModelUserMessage>(earliest);
    }
    state_->unreadCount += count;
    showBtnViewMsg(state_->atReplyMeArray, state_->unreadCount);
}

void TqChatJumpButton::messageRemoved(const TqModelUserMessage& message, int index) {
    // Set once the message has lowered the count, so that one that is both reference and mark is
    // counted once.
    bool accounted = false;
    if (state_->lastMsg && state_->lastMsg->msgId == message.msgId) {
        --state_->unreadCount;
        // A top button counts back from the newest row, so that row takes over, or none if the
        // list is empty.
        if (state_->btnAtTop != 0) {
            state_->lastMsg =
                model_.numberOfData() > 0 ? model_.dataArray().back()->userMsg : nullptr;
        } else if (index < model_.numberOfData()) {
            // The removed row is already out of the list, so the row now at its index is the one
            // that followed it.
            state_->lastMsg = model_.dataArray()[static_cast<std::size_t>(index)]->userMsg;
        }
        accounted = true;
    }
    auto& pairs = state_->atReplyMeArray;
    // Only the first member of a pair is a server id: a kind never matches.
    for (std::size_t k = 0; message.serverId != 0 && k + 1 < pairs.size(); k += 2) {
        if (static_cast<std::uint64_t>(pairs[k]) == message.serverId) {
            if (!accounted) {
                --state_->unreadCount;
            }
            pairs.erase(pairs.begin() + static_cast<std::ptrdiff_t>(k),
                        pairs.begin() + static_cast<std::ptrdiff_t>(k) + 2);
            return;
        }
    }
    // Neither reference nor mark: for a bottom button it still lowers the count unless it is of a
    // sort that is read by default.
    if (!accounted && state_->btnAtTop == 0 && !message.isDefaultReaded()) {
        --state_->unreadCount;
    }
}

void TqChatJumpButton::messageSent() {
    // Sending ends a pending bottom jump; a top button stays, since its messages lie further up.
    if (state_->btnAtTop == 0) {
        state_->clearJump();
        hideButton();
    }
}

void TqChatJumpButton::becameCurrent() {
    // Without rows there is nothing to jump within, so the button waits.
    if (model_.numberOfData() > 0) {
        showBtnViewMsg(state_->atReplyMeArray, state_->unreadCount);
    }
}

void TqChatJumpButton::resignedCurrent() {
    // Count and marks are kept, so becameCurrent can show the button again; the divider is not
    // brought back.
    hideButton();
    hideBelowView();
    model_.quitMessageMultiSelect();
}

// --- The widget ------------------------------------------------------------------------

namespace {

// The arrow drawn beside the title, white on the button's grey.
QPixmap arrowImage(bool up) {
    // The picture has 24 by 24 pixels, but the ratio of 2 lets the path below use a 12 by 12 grid.
    const qreal ratio = 2.0;
    QPixmap pixmap(QSize(12, 12) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(Qt::white, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    QPainterPath path;
    if (up) {
        path.moveTo(6, 10);
        path.lineTo(6, 2.5);
        path.moveTo(2.5, 6);
        path.lineTo(6, 2.5);
        path.lineTo(9.5, 6);
    } else {
        path.moveTo(6, 2);
        path.lineTo(6, 9.5);
        path.moveTo(2.5, 6);
        path.lineTo(6, 9.5);
        path.lineTo(9.5, 6);
    }
    painter.drawPath(path);
    return pixmap;
}

// Keeps the button in its corner when the parent changes size. It does not consume the event, so
// the parent still handles it.
class ParentResizeFilter final : public QObject {
public:
    ParentResizeFilter(QObject* parent, TqChatJumpButtonWidget* owner)
        : QObject(parent), owner_(owner) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize) {
            owner_->relayout();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    TqChatJumpButtonWidget* owner_;
};

}  // namespace

TqChatJumpButtonWidget::TqChatJumpButtonWidget(QWidget* parent) : parent_(parent) {
    if (parent != nullptr) {
        // A child of the parent, so it goes with the parent if that is destroyed first.
        filter_ = new ParentResizeFilter(parent, this);
        parent->installEventFilter(filter_);
    }
}

TqChatJumpButtonWidget::~TqChatJumpButtonWidget() {
    remove();
    if (parent_ && filter_ != nullptr) {
        // Removed here because it holds a bare pointer to this object and would call relayout on
        // it at the next resize.
        parent_->removeEventFilter(filter_);
        delete filter_;
    }
}

void TqChatJumpButtonWidget::place(bool atTop) {
    if (!parent_) {
        return;
    }
    // Set before relayout, which takes the vertical place from it.
    atTop_ = atTop;
    // Made on first use and again after remove; otherwise the same button is moved.
    if (!button_) {
        button_ = new QPushButton(parent_);
        button_->setObjectName(QStringLiteral("btnViewMsg"));
        button_->setCursor(Qt::PointingHandCursor);
        button_->setFocusPolicy(Qt::NoFocus);
        button_->setIconSize(QSize(12, 12));
        QFont font = button_->font();
        font.setPixelSize(12);
        button_->setFont(font);
        button_->setStyleSheet(
            QStringLiteral(
                "QPushButton { background-color: rgba(76, 76, 76, 179); color: white; border: none;"
                " border-radius: %1px; padding: 0px; }"
                "QPushButton:hover, QPushButton:pressed { background-color: rgba(76, 76, 76, 204); "
                "}")
                .arg(kRadius));
        // The button is the connection's context, so the connection ends with it. clicked_ is read
        // at the click, so a handler set later is the one called.
        QObject::connect(button_, &QPushButton::clicked, button_, [this] {
            if (clicked_) {
                clicked_();
            }
        });
    }
    // Set each time, as the same button may change sides and its arrow must follow.
    button_->setIcon(QIcon(arrowImage(atTop)));
    relayout();
    button_->show();
    button_->raise();
}

void TqChatJumpButtonWidget::setTitle(const QString& title, bool atTop) {
    if (!button_ || title.isEmpty()) {
        return;
    }
    atTop_ = atTop;
    button_->setText(title);
    // The width depends on the text, so each new title needs a new geometry.
    relayout();
}

void TqChatJumpButtonWidget::relayout() {
    if (!button_ || !parent_) {
        return;
    }
    const QFontMetrics metrics(button_->font());
    const QString title = button_->text();
    // A title 60 wide and the 12 of the icon make 72, plus both rounded ends and the spacing.
    const int width =
        metrics.horizontalAdvance(title) + button_->iconSize().width() + 2 * kRadius + kSpacing;
    // The right edge is fixed, so a longer title grows to the left.
    const int x = parent_->width() - kRightInset - width;
    const int y = atTop_ ? kEdgeInset : parent_->height() - kEdgeInset - kHeight;
    button_->setGeometry(x, y, width, kHeight);
}

void TqChatJumpButtonWidget::remove() {
    if (button_) {
        button_->hide();
        // Maybe inside its own click.
        button_->deleteLater();
        // Cleared at once, so that place can make a new button while the old one still waits to be
        // deleted.
        button_ = nullptr;
    }
}
