/*
 * Turns a drag rectangle and the tool bar's button numbers into work on the rows ticked in the
 * message model: forwarding, forwarding as one combined record, adding to favourites and deleting.
 * A finished drag ticks the rows it touched and switches the model into multi-select mode;
 * msgButtonClicked later reads that same selection. Actions copy the suitable messages out through
 * collect, sorted by time, and hand them to the services interface, whose standard implementation
 * calls the application's buses, pickers, alert and toast. Answers may come after this object is
 * gone, so the callbacks hold a weak reference to life_ and test it before touching members.
 */
#include "UI/Chat/Table/TqChatMultiSelect.h"

#include <QtCore/QDateTime>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "Business/Document/TqFavoriteBus.h"
#include "Business/Organization/LocalOrganization.h"
#include "Business/Organization/TqOrgBus.h"
#include "Business/TqBuzManager.h"
#include "Business/UserMessage/TqUserMessageBus.h"
#include "Platform/TqExecutor.h"
#include "TqProtocol/Favorite/TqFavoriteResponses.h"
#include "TqProtocol/Util/QrLog.h"
#include "UI/Chat/Table/TqForwardPicker.h"
#include "UI/NSUIControl/TqAlert.h"
#include "UI/NSUIControl/TqToastGeneralView.h"
#include "UI/Rules/TqUIRules.h"

namespace {

// Takes milliseconds since the epoch and gives the day in the machine's local time zone, so the
// same message can carry a different date on another machine.
std::string dayOf(std::uint64_t sendTime) {
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(sendTime))
        .toString(QStringLiteral("yyyy-MM-dd"))
        .toStdString();
}

// Accepts a message only when its sendingState is 0 and the menu rule agrees; otherwise the rule
// isn't even called. A missing mimeType reaches the rule as empty text. The rule receives a view
// of a temporary string that lives just until the call returns, so it must not keep that view.
bool sentAnd(const TqModelUserMessage& message,
             bool (*rule)(std::int32_t, std::int32_t, std::string_view)) {
    return message.sendingState == 0 &&
           rule(message.category, message.contentType, message.mimeType.value_or(""));
}

// The parent is held through a QPointer because answers can come late: once the widget is
// destroyed the pointer reads null, the pickers get a null parent window and toasts are dropped.
class StandardMultiSelectServices final : public TqChatMultiSelectServices {
public:
    explicit StandardMultiSelectServices(QWidget* parent) : parent_(parent) {}

    void showWindowMultiForward(std::vector<TqModelUserMessage> messages, const Org& org) override {
        tq::forwardPicker::showWindowMultiForward(std::move(messages), org, parentWindow());
    }
    void showWindowForwardMessage(TqModelUserMessage message, const Org& org) override {
        tq::forwardPicker::showWindowForwardMessage(std::move(message), org, parentWindow());
    }
    void createFavorite(std::uint64_t serverId, const std::string& recordDomain, const Org& org,
                        std::function<void(bool, std::optional<std::string>)> cb) override {
        TqBuzManager::share().favoriteBuz().createFavorite(
            static_cast<std::int64_t>(serverId), recordDomain, 0, org,
            [cb = std::move(cb)](std::shared_ptr<TqRespCreateFavorite> response) {
                // Success needs both a response and a stateCode of 0; a null response counts as a
                // failure without a reason.
                const bool ok = response && response->stateCode == 0;
                // Copied on success as well; addFavorites looks at it only when ok is false.
                std::optional<std::string> reason = response ? response->stateDesc : std::nullopt;
                // The answer is posted to the main thread's executor because the receivers touch
                // the model and widgets. It is reduced to a flag and a text first, so the posted
                // task doesn't need the response.
                TqMainThread::executor()->post(
                    [cb, ok, reason = std::move(reason)] { cb(ok, reason); });
            });
    }
    void ownCard(const Org& org, std::function<void(std::optional<TqModelOrgCard>)> cb) override {
        // A null org, or one without a user id, is looked up with an empty id instead of being
        // dereferenced.
        TqBuzManager::share().orgBuz().getOrgCard(org ? org->userUniId().value_or("") : "", org,
                                                  std::move(cb));
    }
    void confirmDelete(std::function<void(bool)> cb) override {
        // Only the first button counts as agreement; any other response reaches cb as false.
        TqAlert::confirmInfoSheetModal(
            QStringLiteral("删除消息"),
            QStringLiteral("该操作只能删除本地消息，无法删除云端记录。\n是否删除选中消息？"),
            [cb = std::move(cb)](int response) { cb(response == TqAlert::kFirstButton); });
    }
    void removeMessage(const TqModelUserMessage& message, const Org& org) override {
        TqBuzManager::share().userMsgBuz().removeMessage(message, org);
    }
    void markDialogBeenRead(const std::string& dialogId, const Org& org) override {
        TqBuzManager::share().userMsgBuz().markDialogBeenRead(dialogId, org, false);
    }
    void showToast(const QString& text) override {
        if (parent_) {
            TqToastGeneralView::showToast(TqToastGeneralView::kNormal, text, parent_, 0);
        }
    }

private:
    QWidget* parentWindow() const { return parent_ ? parent_->window() : nullptr; }

    QPointer<QWidget> parent_;
};

}  // namespace

std::shared_ptr<TqChatMultiSelectServices> TqChatMultiSelectServices::standard(QWidget* parent) {
    return std::make_shared<StandardMultiSelectServices>(parent);
}

// The model is kept by reference and the table as a plain pointer, so neither is owned here and
// both must outlive this object. The table may be null, which only silences collect's toast.
TqChatMultiSelect::TqChatMultiSelect(TqChatMessageView& model, TqChatMessageTableView* table,
                                     std::shared_ptr<TqChatMultiSelectServices> services,
                                     std::function<std::pair<int, int>(const QRect&)> rowsTouched,
                                     QWidget* content)
    : model_(model),
      table_(table),
      services_(std::move(services)),
      rowsTouched_(std::move(rowsTouched)),
      content_(content) {}

// The rectangle widget is a child of content, which may already have deleted it. The QPointer is
// null in that case, and deleting null does nothing.
TqChatMultiSelect::~TqChatMultiSelect() { delete dragRectView_.data(); }

// --- The selection rectangle -----------------------------------------------------------

void TqChatMultiSelect::showDrawRectView(QPoint first, QPoint second, bool show) {
    if (show) {
        // Made on the first drag and reused afterwards. Without a content widget nothing is drawn,
        // but dragRect_ is still kept up to date and the selection works the same.
        if (!dragRectView_ && content_) {
            dragRectView_ = new QWidget(content_);
            dragRectView_->setObjectName(QStringLiteral("dragRectView"));
            dragRectView_->setAttribute(Qt::WA_StyledBackground);
            // Mouse events pass through to the widgets beneath; otherwise the rectangle would
            // catch them itself while it lies under the pointer.
            dragRectView_->setAttribute(Qt::WA_TransparentForMouseEvents);
            dragRectView_->setStyleSheet(
                QStringLiteral("#dragRectView { border: 1px solid rgb(173, 199, 255);"
                               " background-color: rgba(212, 227, 242, 153); }"));
        }
        // A second point of (0, 0) marks the start of a drag: the anchor is stored, and later
        // moves measure from it and ignore their own first point.
        if (second == QPoint(0, 0)) {
            firstDragPoint_ = first;
            dragRect_ = QRect(first, QSize(1, 1));
        } else {
            // Taking the smaller coordinates as the corner keeps width and height from going
            // negative whichever way the user drags. From an anchor at (200, 300) to (120, 450)
            // this gives the corner (120, 300) and the size 80 by 150.
            dragRect_ = QRect(QPoint(std::min(firstDragPoint_.x(), second.x()),
                                     std::min(firstDragPoint_.y(), second.y())),
                              QSize(std::abs(second.x() - firstDragPoint_.x()),
                                    std::abs(second.y() - firstDragPoint_.y())));
        }
        if (dragRectView_) {
            dragRectView_->setGeometry(dragRect_);
            dragRectView_->show();
            dragRectView_->raise();
        }
        return;
    }
    if (dragRectView_) {
        dragRectView_->hide();
    }
    // Finishing uses the rectangle of the last start or move, not the points passed now. A height
    // of exactly 100 still selects nothing, 101 does; a click without a move leaves a height of 1
    // and ends here.
    if (dragRect_.height() <= kMinDragHeight) {
        return;
    }
    // Without a rowsTouched function the range is {0, -1}, which makes the loop below run zero
    // times.
    const auto [top, bottom] = rowsTouched_ ? rowsTouched_(dragRect_) : std::pair{0, -1};
    // The closing row under the last message is no message.
    const int last = std::min(bottom, model_.numberOfData() - 1);
    for (int i = std::max(top, 0); i <= last; ++i) {
        model_.selectRow(model_.dataArray()[static_cast<std::size_t>(i)]);
    }
    // Reached even when no row was touched, so a tall enough drag over empty space still enters
    // the mode, with nothing newly ticked.
    model_.enterMultiSelectMode();
}

// --- The actions -----------------------------------------------------------------------

void TqChatMultiSelect::msgButtonClicked(unsigned action) {
    // Handled ahead of the empty check so that the user can leave the mode with nothing ticked.
    if (action == kQuit) {
        model_.quitMessageMultiSelect();
        return;
    }
    if (model_.arraySelection().empty()) {
        return;
    }
    switch (action) {
        case kForward:
            if (auto messages = forwardable(); !messages.empty()) {
                services_->showWindowMultiForward(std::move(messages), model_.serverOrg());
            }
            break;
        case kForwardCombined:
            forwardCombined();
            break;
        case kFavorite:
            addFavorites();
            break;
        case kDelete:
            deleteSelected();
            break;
        default:
            break;
    }
}

// Returns copies, so callers can hold them across asynchronous answers while the selection
// changes. A ticked row without a message counts as left out, just like one that keep refuses.
std::vector<TqModelUserMessage> TqChatMultiSelect::collect(
    const std::function<bool(const TqModelUserMessage&)>& keep, const QString& toast) const {
    std::vector<TqModelUserMessage> messages;
    for (const auto& row : model_.arraySelection()) {
        if (row && row->userMsg && keep(*row->userMsg)) {
            messages.push_back(*row->userMsg);
        }
    }
    // Compares counts to find out whether something was dropped: 5 ticked and 3 kept shows the
    // toast, 5 and 5 does not. It also shows when nothing was kept, so callers can return silently
    // on an empty result.
    if (messages.size() < model_.arraySelection().size() && table_ != nullptr) {
        table_->showToast(toast);
    }
    // Being stable, the sort leaves messages with equal sendTime in the order of the selection.
    // combinedRecord relies on oldest first for its date range.
    std::stable_sort(messages.begin(), messages.end(),
                     [](const auto& a, const auto& b) { return a.sendTime < b.sendTime; });
    return messages;
}

std::vector<TqModelUserMessage> TqChatMultiSelect::forwardable() const {
    return collect(
        [](const TqModelUserMessage& m) {
            return sentAnd(m, &TqUIRules::shouldShowMenuForwardWithCategory);
        },
        QStringLiteral("选择的消息中有消息样式不支持转发"));
}

// Gathers the senders' names, then the user's own card, then opens the picker with the finished
// record. A single suitable message needs no record and goes through the one-by-one picker as it
// is.
void TqChatMultiSelect::forwardCombined() {
    std::vector<TqModelUserMessage> messages = forwardable();
    if (messages.size() == 1) {
        services_->showWindowMultiForward(std::move(messages), model_.serverOrg());
        return;
    }
    if (messages.empty()) {
        return;
    }
    const auto conversation = model_.conversation();
    if (!conversation) {
        return;
    }
    // The record is made from copies once every sender lookup answered; the
    // lookups answer exactly once, maybe at once.
    struct Pending {
        std::vector<TqModelUserMessage> messages;
        std::map<std::string, std::string> userInfos;
        std::size_t answers = 0;
        std::string dialogId;
        std::int32_t dialogType = 0;
        std::string name;
    };
    // Shared by the lookup callbacks, which outlive this call. Everything is filled in before the
    // first lookup starts: a lookup may answer at once, and answers is compared with the full
    // number of messages, so an early answer can't finish the record too soon.
    auto pending = std::make_shared<Pending>();
    pending->messages = messages;
    pending->dialogId = conversation->conversationModel.dialogId.value_or("");
    pending->dialogType = conversation->conversationModel.dialogType;
    pending->name = conversation->conversationModel.name.value_or("");
    // The weak reference is tested here and again once the card arrives, since this object may end
    // during either wait. A missing card doesn't stop the forward; it leaves the own name empty,
    // and the title then goes without it.
    const auto finish = [this, life = std::weak_ptr<char>(life_), pending] {
        if (!life.lock()) {
            return;
        }
        services_->ownCard(
            model_.serverOrg(), [this, life, pending](std::optional<TqModelOrgCard> card) {
                if (!life.lock()) {
                    return;
                }
                const std::string own = card ? card->name.value_or("") : std::string();
                services_->showWindowForwardMessage(
                    combinedRecord(pending->messages, pending->userInfos, pending->dialogId,
                                   pending->dialogType, pending->name, own),
                    model_.serverOrg());
            });
    };
    for (const auto& message : messages) {
        // The lookup takes a table row, so a temporary one is built around a copy of the message
        // rather than using the row on display.
        auto row = std::make_shared<TqUserMsgUIModel>();
        row->userMsg = std::make_shared<TqModelUserMessage>(message);
        model_.headerNameWithMsg(row, [pending, finish, sender = message.sender.value_or("")](
                                          const std::string& photo, const std::string& name) {
            // A sender without a name gets no entry, which keeps that sender's lines out of the
            // preview. Several messages from one sender write the same key, but each still counts
            // as an answer.
            if (!name.empty()) {
                pending->userInfos[sender] = name + "|" + photo;
            }
            if (++pending->answers == pending->messages.size()) {
                finish();
            }
        });
    }
}

// Builds the record purely from its arguments, which is why it can be static. The packed messages
// and the sender entries travel as JSON in the extra content, while the message text holds the
// short preview.
TqModelUserMessage TqChatMultiSelect::combinedRecord(
    const std::vector<TqModelUserMessage>& messages,
    const std::map<std::string, std::string>& userInfos, const std::string& dialogId,
    std::int32_t dialogType, const std::string& conversationName, const std::string& ownName) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    std::string preview;
    std::size_t lines = 0;
    for (const auto& message : messages) {
        nlohmann::ordered_json packed = message.packJsonData();
        packed["sendTime"] = static_cast<std::uint64_t>(message.sendTime);
        list.push_back(std::move(packed));
        // Counts messages, not lines written: the first four are considered, and one skipped below
        // for lack of a name or summary still uses up its place. Later messages are packed into
        // the list but not previewed.
        if (lines++ >= kPreviewLines) {
            continue;
        }
        const auto info = userInfos.find(message.sender.value_or(""));
        const std::string summary = TqUIRules::abstractMessage(message);
        if (info == userInfos.end() || info->second.empty() || summary.empty()) {
            continue;
        }
        // Cuts the entry at the first bar, so "Ann|a.png" with the summary "Hi" becomes "Ann: Hi".
        // An entry without a bar is used whole, because substr accepts npos as a length.
        preview += info->second.substr(0, info->second.find('|')) + ": " + summary + "\n";
    }
    std::string title = conversationName;
    if (!ownName.empty() && dialogType != 0) {
        title += "与" + ownName;
    }
    std::string subtitle;
    if (!messages.empty()) {
        subtitle = dayOf(messages.front().sendTime);
        // Both ends come from the sorted order. Messages from 2024-03-01 to 2024-03-04 give
        // "2024-03-01~2024-03-04"; a single day is written once.
        if (const std::string newest = dayOf(messages.back().sendTime); newest != subtitle) {
            subtitle += "~" + newest;
        }
    }
    nlohmann::ordered_json infos = nlohmann::ordered_json::object();
    for (const auto& [sender, entry] : userInfos) {
        infos[sender] = entry;
    }
    // The title and subtitle share one object with the sender entries and are written last, so
    // they win over a sender with the same key.
    infos["title"] = title;
    infos["subtitle"] = subtitle;
    nlohmann::ordered_json extra;
    extra["userMessages"] = std::move(list);
    extra["userInfos"] = std::move(infos);

    TqModelUserMessage record = TqModelUserMessage::createUserMessageDialogId(dialogId, dialogType);
    record.contentType = kContentChatRecord;
    record.setExtraContent(extra.dump());
    record.message = preview;
    return record;
}

void TqChatMultiSelect::addFavorites() {
    std::vector<TqModelUserMessage> messages = collect(
        [](const TqModelUserMessage& m) {
            return sentAnd(m, &TqUIRules::shouldShowMenuFavoritesWithCategory);
        },
        QStringLiteral("选择的消息中有消息样式不支持收藏"));
    if (messages.empty()) {
        return;
    }
    struct Tally {
        std::size_t expected = 0;
        std::size_t answers = 0;
        bool failed = false;
        std::optional<std::string> reason;
    };
    // One tally for the whole batch, so the user sees a single toast after the last answer. The
    // expected number is set before the first request, which keeps an immediate answer from ending
    // the batch early.
    auto tally = std::make_shared<Tally>();
    tally->expected = messages.size();
    for (const auto& message : messages) {
        services_->createFavorite(
            message.serverId, message.recordDomain.value_or(""), model_.serverOrg(),
            [this, life = std::weak_ptr<char>(life_), tally](bool ok,
                                                             std::optional<std::string> reason) {
                if (!ok) {
                    tally->failed = true;
                    if (reason && !reason->empty()) {
                        // A later failure's reason replaces an earlier one, and an empty reason
                        // never overwrites a useful one.
                        tally->reason = std::move(reason);
                    }
                }
                // The answer is counted before life_ is tested. One failure among several makes
                // the whole batch report failure, and the mode is left in either case.
                if (++tally->answers < tally->expected || !life.lock()) {
                    return;
                }
                if (!tally->failed) {
                    services_->showToast(QStringLiteral("已收藏"));
                } else if (tally->reason) {
                    services_->showToast(QStringLiteral("收藏失败，请稍后重试。原因:%1")
                                             .arg(QString::fromStdString(*tally->reason)));
                } else {
                    services_->showToast(QStringLiteral("收藏失败，请稍后重试"));
                }
                model_.quitMessageMultiSelect();
            });
    }
}

void TqChatMultiSelect::deleteSelected() {
    services_->confirmDelete([this, life = std::weak_ptr<char>(life_)](bool agreed) {
        // The selection is tested again because it may have changed while the question was open;
        // what gets deleted is the selection at the moment of agreement.
        if (!agreed || !life.lock() || model_.arraySelection().empty()) {
            return;
        }
        // Mail notices are left out. If nothing else was ticked, the toast has said so and the
        // mode stays on.
        const std::vector<TqModelUserMessage> messages =
            collect([](const TqModelUserMessage& m) { return m.contentType != kContentMailNotice; },
                    QStringLiteral("有消息类型不支持删除"));
        if (messages.empty()) {
            return;
        }
        const auto org = model_.serverOrg();
        for (const auto& message : messages) {
            services_->removeMessage(message, org);
        }
        const auto conversation = model_.conversation();
        services_->markDialogBeenRead(
            conversation ? conversation->conversationModel.dialogId.value_or("") : std::string(),
            org);
        model_.quitMessageMultiSelect();
    });
}
