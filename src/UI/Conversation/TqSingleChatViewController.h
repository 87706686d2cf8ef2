#pragma once

#include <QtGui/QImage>

#include <cstdint>
#include <memory>

#include "UI/Conversation/TqBaseChatViewController.h"

class QLabel;
class TqBackgroundColorView;
class TqStateButton;
class TqTimer;
struct TqOnlineState;

// The pane of every conversation that is not a group. Its header shows the
// name (cut to the room the buttons leave), for a person the add-person
// button (a new group with this person) and a click on the name opening
// the person's card, and for a person of the pane's own organisation the
// online state, asked while the pane is the shown one: one second after it
// was shown, then sixty seconds after each answer, one question at a time;
// an answer that comes after the pane was left is dropped.
class TqSingleChatViewController final : public TqBaseChatViewController {
    Q_OBJECT

public:
    static constexpr double kFirstQuerySeconds = 1;
    static constexpr double kNextQuerySeconds = 60;

    explicit TqSingleChatViewController(TqConversationItem entry,
                                        std::shared_ptr<TqChatPaneServices> services = {});
    ~TqSingleChatViewController() override;

    void setCurrentChat() override;
    void killCurrentChat(const std::shared_ptr<LocalOrganization>& org) override;
    void updateHeaderAndName() override;

    void btnNameClicked();
    void btnAddPersonClicked();

    QLabel* name() const { return name_; }
    QLabel* btnOnlineState() const { return btnOnlineState_; }
    TqStateButton* btnAddPerson() const { return btnAddPerson_; }
    TqBackgroundColorView* horzTopLine() const { return horzTopLine_; }
    // The picture the online state shows (null: none, offline or unknown).
    const QImage& onlineStateImage() const { return onlineImage_; }
    // Whether a question is scheduled or awaited.
    bool isPolling() const { return polling_; }

protected:
    void viewDidLoad() override;
    void viewDidLayout() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool showsOnlineState() const;
    void schedule(double seconds);
    void startPolling();
    void stopPolling();
    void timerFired();
    void sendQuery();
    void onlineStateArrived(std::uint64_t generation, const TqOnlineState& state);
    void showOnlineState(const TqOnlineState& state);
    void placeOnlineState();

    QLabel* name_ = nullptr;
    QLabel* btnOnlineState_ = nullptr;
    TqStateButton* btnAddPerson_ = nullptr;
    TqBackgroundColorView* horzTopLine_ = nullptr;
    QImage onlineImage_;
    std::unique_ptr<TqTimer> timer_;
    // Between setCurrentChat and killCurrentChat.
    bool shown_ = false;
    bool polling_ = false;
    bool inFlight_ = false;
    // The timer fired while a question was out: ask once it is answered.
    bool queryWaiting_ = false;
    // Counts starts and stops: an answer of an older one is stale.
    std::uint64_t generation_ = 0;
};
