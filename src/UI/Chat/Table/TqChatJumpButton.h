#pragma once

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtWidgets/QPushButton>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "TqProtocol/UserMessage/TqModelUserMessage.h"
#include "UI/Chat/Table/TqChatMessageView.h"

// The jump state of a domain's open conversation. The conversation holder
// keeps it, so it outlives a switch between panes.
struct TqChatJumpState {
    // Top button: the newest message when the conversation was opened (the
    // unread ones are counted back from it); bottom: the earliest unseen one.
    std::shared_ptr<const TqModelUserMessage> lastMsg;
    // Flat pairs (server id, mark kind: 1 mentions the user, 2 replies to
    // the user, 3 mentions everybody).
    std::vector<std::int64_t> atReplyMeArray;
    std::int32_t unreadCount = 0;
    // Where the jump button points: 1 top, 0 bottom, 2 the table decides.
    std::int32_t btnAtTop = 0;
    std::shared_ptr<const TqModelUserMessage> showBelowMsg;

    // The placement stays.
    void clearJump() {
        lastMsg.reset();
        atReplyMeArray.clear();
        unreadCount = 0;
    }
};

// The floating button over the table: the widget in the application, a
// recording fake in tests.
class TqChatJumpButtonView {
public:
    virtual ~TqChatJumpButtonView() = default;
    virtual bool exists() const = 0;
    // Made when missing, shown at the top (pointing up) or the bottom.
    virtual void place(bool atTop) = 0;
    virtual void setTitle(const QString& title, bool atTop) = 0;
    // Hidden and released.
    virtual void remove() = 0;
};

// The jump to the first unread message of a conversation just opened, to
// new messages that came while older ones were read, or to a mention; and
// the new-message divider. Fills the table model's jump hooks. Main thread
// only.
class TqChatJumpButton {
public:
    using Message = std::shared_ptr<const TqModelUserMessage>;

    // Unread messages up to this many count as seen once the bottom shows.
    static constexpr std::int32_t kSeenAtBottom = 10;
    // The largest older page a top click asks for at once.
    static constexpr std::int32_t kMaxJumpPage = 200;

    // `state` null: no jump state (the table shows no button).
    TqChatJumpButton(TqChatMessageView& model, TqChatMessageTableView* table,
                     TqChatJumpState* state, TqChatJumpButtonView* button);
    ~TqChatJumpButton();
    TqChatJumpButton(const TqChatJumpButton&) = delete;
    TqChatJumpButton& operator=(const TqChatJumpButton&) = delete;

    // The first unread message: the reference itself for a bottom button,
    // else the `unread`-th received row counted back from the reference's
    // row. `outIndex` gets its row (unchanged when none is found).
    Message firstNewViewMsg(const Message& reference, std::int32_t unread, std::int32_t atTop,
                            int* outIndex) const;
    void showBtnViewMsg(const std::vector<std::int64_t>& pairs, std::int32_t unread);
    void hideButton();
    void onClickButtonViewMsg();
    // A wheel step; `up`: towards older messages.
    void doScrollOffsetChanged(bool up);
    void checkUnreadViewVisible();
    void showBelowViewWithIndex(int index, const TqChatMessageView::Row& row, bool show);
    void hideBelowView();

    // The title named after a mark's sender; empty for an unknown kind.
    static QString markTitle(const std::string& name, std::int64_t kind);

private:
    void senderTitle(std::uint64_t serverId, std::int64_t kind, bool atTop);
    void newUnseenMessages(int count, const TqModelUserMessage& earliest,
                           const std::vector<std::int64_t>& pairs);
    void messageRemoved(const TqModelUserMessage& message, int index);
    void messageSent();
    void becameCurrent();
    void resignedCurrent();
    // One older page towards the target of a top click.
    void loadTowards(std::uint64_t serverId);
    void finishTopJump(std::uint64_t serverId, bool more);
    // How many received rows are still missing above the reference's row.
    std::int32_t missingUnread() const;
    std::int64_t rowTime(int index) const;

    TqChatMessageView& model_;
    TqChatMessageTableView* table_;
    TqChatJumpState* state_;
    TqChatJumpButtonView* button_;
    std::shared_ptr<char> life_ = std::make_shared<char>();
};

// The jump button as a widget over the table, in the table's parent.
class TqChatJumpButtonWidget final : public TqChatJumpButtonView {
public:
    static constexpr int kRadius = 12;
    static constexpr int kSpacing = 2;
    static constexpr int kHeight = 24;
    static constexpr int kRightInset = 20;
    static constexpr int kEdgeInset = 10;

    explicit TqChatJumpButtonWidget(QWidget* parent);
    ~TqChatJumpButtonWidget() override;

    bool exists() const override { return !button_.isNull(); }
    void place(bool atTop) override;
    void setTitle(const QString& title, bool atTop) override;
    void remove() override;

    // Clicks go there.
    void setClicked(std::function<void()> clicked) { clicked_ = std::move(clicked); }
    QPushButton* button() const { return button_.data(); }
    // Follows the parent's size.
    void relayout();

private:
    QPointer<QWidget> parent_;
    QPointer<QPushButton> button_;
    QObject* filter_ = nullptr;
    bool atTop_ = true;
    std::function<void()> clicked_;
};
