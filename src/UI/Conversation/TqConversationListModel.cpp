/*
 * Translates the list logic's before and after announcements into the matching QAbstractListModel
 * calls, and supplies painted rows with texts and pictures on demand. Row changes come in through
 * the view hooks at the end, while questions about the chat pane go on to paneHooks_. Time texts
 * and summaries are cached in the entries, avatars here by picture id. A lookup answers at once
 * with what is known; its later result emits dataChanged, so the row is painted again and finds
 * the stored value.
 */
#include "UI/Conversation/TqConversationListModel.h"

#include <QtCore/QDateTime>
#include <QtCore/QPointer>

#include "Platform/TqClock.h"
#include "UI/Conversation/TqConversationServices.h"
#include "UI/Conversation/TqConversationTexts.h"
#include "UI/NSUIControl/TqButtonResImage.h"
#include "UI/Platform/TqQtMainThread.h"

namespace {

// Avatars are drawn 44 points wide; kept at twice that for sharp screens.
constexpr int kAvatarKeptSize = 88;

}  // namespace

TqConversationListModel::TqConversationListModel(TqConversationList& list,
                                                 std::shared_ptr<TqConversationServices> services,
                                                 QObject* parent)
    : QAbstractListModel(parent),
      list_(list),
      services_(std::move(services)),
      now_([] { return TqClock::shared().wallMillis(); }),
      zone_(QTimeZone::systemTimeZone()) {
    list_.setView(this);
}

// The list must outlive this model: it is held by reference and called here. Afterwards it falls
// back to its view that does nothing.
TqConversationListModel::~TqConversationListModel() { list_.setView(nullptr); }

int TqConversationListModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is a row of this flat list, and rows have no children.
    return parent.isValid() ? 0 : list_.rowCount();
}

QVariant TqConversationListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= list_.rowCount()) {
        return {};
    }
    const auto& entry = list_.entryAt(index.row());
    switch (role) {
        case kEntryRole:
            // A bare pointer that does not share ownership: it is good only while something else,
            // such as the list, holds the entry.
            return QVariant::fromValue(static_cast<void*>(entry.get()));
        case Qt::DisplayRole:
            return QString::fromStdString(entry->conversationModel.name.value_or("..."));
        default:
            return {};
    }
}

// Null for an invalid index, as its data is an empty QVariant.
TqConversationItemUIModel* TqConversationListModel::entryOf(const QModelIndex& index) {
    return static_cast<TqConversationItemUIModel*>(index.data(kEntryRole).value<void*>());
}

void TqConversationListModel::setRightSelected(const TqConversationItem& entry) {
    if (entry == rightSelected_) {
        return;
    }
    // This copy keeps the old entry alive until its row has been redrawn without the ring.
    const auto old = rightSelected_;
    rightSelected_ = entry;
    redraw(old.get());
    redraw(entry.get());
}

// --- Painted texts -----------------------------------------------------------------

QString TqConversationListModel::timeText(TqConversationItemUIModel& entry) {
    const std::uint64_t time = entry.conversationModel.updateTime();
    if (time == 0) {
        return {};
    }
    const std::int64_t now = now_();
    // Both bounds start at 0 and setTimeZone() makes them equal, so the span is empty and the next
    // call works out the day.
    if (now < todayStart_ || now >= todayEnd_) {
        today_ = QDateTime::fromMSecsSinceEpoch(now, zone_).date();
        todayStart_ = QDateTime(today_, QTime(0, 0), zone_).toMSecsSinceEpoch();
        // Taken from the next date rather than by adding 24 hours, since a day on which the clocks
        // change can last 23 or 25.
        todayEnd_ = QDateTime(today_.addDays(1), QTime(0, 0), zone_).toMSecsSinceEpoch();
        if (now < todayStart_ || now >= todayEnd_) {
            // A day that does not start at midnight (a zone's change at
            // that hour): found again at every call.
            todayEnd_ = todayStart_;
        }
    }
    const std::int64_t day = today_.toJulianDay();
    auto& cache = entry.timeCache;
    // The text depends on the day as well as on the message: one made yesterday is made again
    // today though the message is the same.
    if (!cache || cache->day != day || cache->updateTime != time) {
        cache = TqConversationItemUIModel::TimeCache{day, time,
                                                     tq::conversationTimeText(time, today_, zone_)};
    }
    return cache->text;
}

// The answer refers to the entry's own shownSummary, so it changes with the next call for that
// entry and must not outlive it.
const std::vector<TqSummaryRun>& TqConversationListModel::summary(
    TqConversationItemUIModel& entry) {
    const auto& model = entry.conversationModel;
    const auto& message = model.updateMsg();
    if (!message) {
        entry.shownSummary.clear();
        return entry.shownSummary;
    }
    if (!tq::summaryNeedsSenderPrefix(*message)) {
        entry.shownSummary = tq::conversationSummary(model, std::nullopt);
        return entry.shownSummary;
    }
    // One lookup per newest message: repaints while it runs find prefixMessage already equal and
    // do not ask again.
    if (entry.prefixMessage != message) {
        // Until the lookup answers, the row keeps what it showed.
        entry.prefixMessage = message;
        // Cleared before the lookup starts, so an answer given during the call itself is kept and
        // used below.
        entry.prefix.reset();
        QPointer<TqConversationListModel> self(this);
        std::weak_ptr<TqConversationItemUIModel> weakEntry = entry.weak_from_this();
        services_->groupMemberByUserUniId(
            message->sender.value_or(std::string()), message->dialogId.value_or(std::string()),
            list_.org(), [self, weakEntry, message](std::optional<TqModelGroupMember> member) {
                // A late answer counts only while the model and the entry exist and the message is
                // still the newest. If another has arrived meanwhile, this sender's name would
                // stand before the wrong text.
                auto kept = weakEntry.lock();
                if (!self || !kept || kept->conversationModel.updateMsg() != message) {
                    return;
                }
                const std::string name = member ? member->name.value_or(std::string()) : "";
                // An unknown or nameless sender gives an empty prefix, not an absent one: the
                // lookup is settled and the summary is shown without a name. "Ann" gives "Ann: ".
                kept->prefix = name.empty() ? std::string() : name + ": ";
                self->redraw(kept.get());
            });
    }
    if (entry.prefix) {
        entry.shownSummary = tq::conversationSummary(model, entry.prefix);
    }
    return entry.shownSummary;
}

QImage TqConversationListModel::avatar(const std::optional<std::string>& photoResId) {
    if (!photoResId || photoResId->empty()) {
        return {};
    }
    if (auto found = avatars_.find(*photoResId); found != avatars_.end()) {
        return found->second;
    }
    const auto now = TqClock::shared().now();
    if (const auto asked = avatarsAsked_.find(*photoResId); asked != avatarsAsked_.end()) {
        // Under way, or failed less than a minute ago.
        if (!asked->second || now - *asked->second < kAvatarRetryInterval) {
            // With a failure at second 0, a paint at second 59 still gets the null image; one at
            // second 60 asks again.
            return {};
        }
    }
    const std::string id = *photoResId;
    // Marked before the request, because an answer given during the call replaces or erases this
    // mark. Set afterwards, it would leave the id under way for good.
    avatarsAsked_[id] = std::nullopt;
    // The part before the first underscore names the picture: "abc_640" asks for "abc_96", and
    // "abc" does too. The result is still stored under the full id, which is what rows look up.
    const std::string key = id.substr(0, id.find('_')) + "_96";
    QPointer<TqConversationListModel> self(this);
    services_->getImageByResId(
        key, list_.org(), [self, id](std::optional<TqResourceImage> picture) {
            if (!self) {
                return;
            }
            // A missing picture and one that cannot be decoded are both failures and start the
            // retry wait.
            QImage image = picture ? TqButtonResImage::decode(*picture) : QImage();
            if (image.isNull()) {
                self->avatarsAsked_[id] = TqClock::shared().now();
                return;
            }
            self->avatarsAsked_.erase(id);
            self->avatarArrived(id, std::move(image));
        });
    return {};
}

void TqConversationListModel::avatarArrived(const std::string& photoResId, QImage image) {
    if (image.width() > kAvatarKeptSize || image.height() > kAvatarKeptSize) {
        // The shorter side becomes 88 and the proportions stay, so a square can be cropped from
        // it: 200 by 100 becomes 176 by 88.
        image = image.scaled(kAvatarKeptSize, kAvatarKeptSize, Qt::KeepAspectRatioByExpanding,
                             Qt::SmoothTransformation);
    }
    avatars_[photoResId] = std::move(image);
    // Goes through all rows without stopping at the first match, as several entries may share a
    // picture id. The image is stored before the signal, so the repaint finds it.
    for (int row = 0; row < list_.rowCount(); ++row) {
        if (list_.entryAt(row)->conversationModel.photoResId == photoResId) {
            const QModelIndex at = index(row);
            emit dataChanged(at, at);
        }
    }
}

// Searches by identity because the entry may have moved since its lookup began. An entry no longer
// listed is passed over.
void TqConversationListModel::redraw(const TqConversationItemUIModel* entry) {
    if (!entry) {
        return;
    }
    for (int row = 0; row < list_.rowCount(); ++row) {
        if (list_.entryAt(row).get() == entry) {
            rowChanged(row);
            return;
        }
    }
}

// --- The list's changes --------------------------------------------------------------

void TqConversationListModel::listWillLoad() { beginResetModel(); }
void TqConversationListModel::listDidLoad() { endResetModel(); }

void TqConversationListModel::listLoadFinished() {
    if (paneHooks_) {
        paneHooks_->listLoadFinished();
    }
}
// The list must change its entries between this call and rowDidInsert(); Qt requires the same
// pairing for moves, removals and resets.
void TqConversationListModel::rowWillInsert(int row) { beginInsertRows({}, row, row); }
void TqConversationListModel::rowDidInsert() { endInsertRows(); }

// A move from 2 to 5 names row 6, one from 5 to 2 names row 2. The two indexes must differ, since
// Qt rejects a move onto the row's own place.
void TqConversationListModel::rowWillMove(int from, int to) {
    // Qt names the row the moved one goes in front of, counted before the move.
    beginMoveRows({}, from, from, {}, to > from ? to + 1 : to);
}

void TqConversationListModel::rowDidMove() { endMoveRows(); }
void TqConversationListModel::rowWillRemove(int row) { beginRemoveRows({}, row, row); }
void TqConversationListModel::rowDidRemove() { endRemoveRows(); }

void TqConversationListModel::rowChanged(int row) {
    const QModelIndex at = index(row);
    emit dataChanged(at, at);
}

void TqConversationListModel::rowTopFlagChanged(int row) { rowChanged(row); }
void TqConversationListModel::scrollRowToVisible(int row) { emit scrollToRowRequested(row); }

void TqConversationListModel::selectRow(int row) {
    if (paneHooks_) {
        paneHooks_->selectRow(row);
    }
}

void TqConversationListModel::entryWillRemove(const TqConversationItem& entry) {
    if (paneHooks_) {
        paneHooks_->entryWillRemove(entry);
    }
}

void TqConversationListModel::entryRemoved(const TqConversationItem& entry) {
    if (entry == rightSelected_) {
        // Lets go of the removed entry, which this pointer would otherwise keep alive. Its row is
        // gone, so nothing is redrawn.
        rightSelected_.reset();
    }
    if (paneHooks_) {
        paneHooks_->entryRemoved(entry);
    }
}

void TqConversationListModel::timeChanged() {
    // An empty list has no first or last index to name. Otherwise the texts are made again as the
    // rows are painted, through timeText().
    if (list_.rowCount() > 0) {
        emit dataChanged(index(0), index(list_.rowCount() - 1));
    }
}

void TqConversationListModel::loadingChanged(bool loading) { emit loadingStateChanged(loading); }

bool TqConversationListModel::isChatCurrent(const TqConversationItem& entry) {
    // Without pane hooks no chat counts as current.
    return paneHooks_ && paneHooks_->isChatCurrent(entry);
}

void TqConversationListModel::updateHeaderAndName() {
    if (paneHooks_) {
        paneHooks_->updateHeaderAndName();
    }
}

void TqConversationListModel::callDialogBeenRead(const TqConversationItem& entry) {
    if (paneHooks_) {
        paneHooks_->callDialogBeenRead(entry);
    }
}

#include "moc_TqConversationListModel.cpp"
