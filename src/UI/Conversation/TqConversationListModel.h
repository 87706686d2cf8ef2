#pragma once

#include <QtCore/QAbstractListModel>
#include <QtCore/QTimeZone>
#include <QtGui/QImage>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "UI/Conversation/TqConversationList.h"

class TqConversationServices;

// The conversation list as a Qt item model: rows are inserted, moved and
// removed as the list logic changes them (a reset only at the first load),
// and a change redraws its row alone. It also keeps what the painted rows
// need and fetches lazily, for the rows painted only: each entry's time
// text for the day, its summary (with the sender's name of a group message
// once the lookup answered) and the avatars by picture id.
//
// The chat pane's questions (is the current chat visible, mark it read)
// go to `paneHooks` when one is set. Main thread only.
class TqConversationListModel final : public QAbstractListModel, public TqConversationListView {
    Q_OBJECT

public:
    static constexpr int kEntryRole = Qt::UserRole + 1;

    TqConversationListModel(TqConversationList& list,
                            std::shared_ptr<TqConversationServices> services,
                            QObject* parent = nullptr);
    ~TqConversationListModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    TqConversationList& list() const { return list_; }
    const TqConversationItem& entryAt(int row) const { return list_.entryAt(row); }
    static TqConversationItemUIModel* entryOf(const QModelIndex& index);

    // The entry whose row menu is open (its row shows the ring), or none.
    void setRightSelected(const TqConversationItem& entry);
    const TqConversationItem& rightSelected() const { return rightSelected_; }

    // --- What a painted row shows; may start a lookup ---
    QString timeText(TqConversationItemUIModel& entry);
    const std::vector<TqSummaryRun>& summary(TqConversationItemUIModel& entry);
    // The avatar of a picture id; the null image until it has arrived. A
    // fetch that failed is asked again when a row next needs the picture,
    // at most once a minute.
    QImage avatar(const std::optional<std::string>& photoResId);
    static constexpr std::chrono::seconds kAvatarRetryInterval{60};

    // The clock and zone of the time texts (tests set them).
    void setNow(std::function<std::int64_t()> now) { now_ = std::move(now); }
    void setTimeZone(const QTimeZone& zone) {
        zone_ = zone;
        todayEnd_ = todayStart_;
    }

    void setPaneHooks(TqConversationListView* hooks) { paneHooks_ = hooks; }

signals:
    void loadingStateChanged(bool loading);
    void scrollToRowRequested(int row);

private:
    // --- TqConversationListView ---
    void listWillLoad() override;
    void listDidLoad() override;
    void listLoadFinished() override;
    void rowWillInsert(int row) override;
    void rowDidInsert() override;
    void rowWillMove(int from, int to) override;
    void rowDidMove() override;
    void rowWillRemove(int row) override;
    void rowDidRemove() override;
    void rowChanged(int row) override;
    void rowTopFlagChanged(int row) override;
    void scrollRowToVisible(int row) override;
    void selectRow(int row) override;
    void entryWillRemove(const TqConversationItem& entry) override;
    void entryRemoved(const TqConversationItem& entry) override;
    void timeChanged() override;
    void loadingChanged(bool loading) override;
    bool isChatCurrent(const TqConversationItem& entry) override;
    void updateHeaderAndName() override;
    void callDialogBeenRead(const TqConversationItem& entry) override;

    void redraw(const TqConversationItemUIModel* entry);
    void avatarArrived(const std::string& photoResId, QImage image);

    TqConversationList& list_;
    std::shared_ptr<TqConversationServices> services_;
    TqConversationListView* paneHooks_ = nullptr;
    TqConversationItem rightSelected_;
    std::function<std::int64_t()> now_;
    QTimeZone zone_;
    // The current local day and the milliseconds it spans, [start, end):
    // worked out again only once the time leaves it (or the zone changes).
    QDate today_;
    std::int64_t todayStart_ = 0;
    std::int64_t todayEnd_ = 0;
    std::unordered_map<std::string, QImage> avatars_;
    // Picture ids asked and not arrived: none while the fetch runs, else
    // when it failed (on the clock seam).
    std::unordered_map<std::string, std::optional<std::chrono::steady_clock::time_point>>
        avatarsAsked_;
};
