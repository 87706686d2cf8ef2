/*
 * Carries calls both ways between a message table model and the list widget that draws it. The
 * list asks for row counts, heights and views, which are worked out from the model's data, while
 * the model's notices become calls on the list or on the bubble now showing a row. The list sits
 * in a QPointer and the model in a raw pointer that modelEnding clears, so either may be gone and
 * methods check before use. Mouse events take a separate path: the event filter remembers the
 * picture under a press and compares it with the one under the release before the model hears of a
 * click.
 */
#include "UI/Chat/Table/TqChatMessageListBinding.h"

#include <QtGui/QMouseEvent>

#include <cmath>

#include "TqProtocol/UserMessage/TqModelUserMessage.h"
#include "TqProtocol/Util/CoreUtils.h"
#include "UI/Chat/Bubble/TqBubbleView.h"
#include "UI/Chat/Bubble/TqUserMsgUIModel.h"
#include "UI/NSUIControl/TqToastGeneralView.h"
#include "UI/Platform/TqViewVisibility.h"

// A null `classes` falls back to the shared standard set. Only the pointer is kept, so a set
// passed in must outlive the binding.
TqChatMessageListBinding::TqChatMessageListBinding(TqMessageListView* list,
                                                   const TqBubbleClasses* classes)
    : list_(list), classes_(classes != nullptr ? classes : &TqBubbleClasses::standard()) {
    // The signal's width is dropped because heightOfRow reads the viewport's width itself.
    connect(list, &TqTableView::widthChanged, this, [this](int) { widthChanged(); });
    connect(list, &TqTableView::rowClicked, this, [this](int row) {
        if (model_ != nullptr) {
            model_->clickRow(row);
        }
    });
    // Handing over a function instead of the pointer lets the drag code see whichever model is set
    // when it asks, also after a later setModel.
    dragOut_ = std::make_unique<TqChatMessageDragOut>(list, [this] { return model_; });
    if (list != nullptr) {
        list->viewport()->installEventFilter(this);
        // Forgetting the press here keeps a drag that ends on its starting picture from counting
        // as a click.
        connect(list, &TqTableView::dragStarted, this, [this] { pressedPicture_.reset(); });
    }
}

// Detaching from the list matters here: it would otherwise keep a row source that no longer
// exists.
TqChatMessageListBinding::~TqChatMessageListBinding() {
    spinner_.stop();
    modelEnding();
}

void TqChatMessageListBinding::modelEnding() {
    // Another source may have been set on the list since; only this binding's own registration is
    // taken back.
    if (list_ && list_->rowSource() == this) {
        list_->setRowSource(nullptr);
    }
    model_ = nullptr;
}

// The model is stored before the list reloads, since the reload reads its rows through this
// object. The row source is set again each time because modelEnding removes it. A null model shows
// as zero rows, without even the closing row.
void TqChatMessageListBinding::setModel(TqChatMessageView* model) {
    model_ = model;
    if (list_) {
        list_->setRowSource(this);
        list_->reloadData();
    }
}

// --- Rows ----------------------------------------------------------------------------------

int TqChatMessageListBinding::numberOfRows() {
    // The closing row under the last message.
    return model_ != nullptr ? model_->numberOfData() + 1 : 0;
}

// With 3 messages, rows 0 to 2 are measured as bubbles and row 3 gets the fixed closing height.
// The row check must come first, as the closing row has no entry in dataArray.
int TqChatMessageListBinding::heightOfRow(int row) {
    if (model_ == nullptr || row >= model_->numberOfData()) {
        return TqChatMessageView::kClosingRowHeight;
    }
    const auto& data = model_->dataArray()[static_cast<std::size_t>(row)];
    const double width = list_ ? list_->viewport()->width() : 0;
    const double height =
        TqBubbleView::calcHeightWithTableView(width, *data, model_->serverOrg(), model_, *classes_);
    // Rounded up so that a fractional height is not cut off: 41.2 becomes 42.
    return static_cast<int>(std::ceil(height));
}

// The closing row gets null, so it takes up height but has no view. Callers that walk the views
// must expect that gap.
TqTableCellView* TqChatMessageListBinding::makeViewForRow(int row) {
    if (model_ == nullptr || row >= model_->numberOfData()) {
        return nullptr;
    }
    const auto& data = model_->dataArray()[static_cast<std::size_t>(row)];
    // Built at the size of the cell it goes to: laid out once.
    TqBubbleView* bubble = TqBubbleView::bubbleViewWithTableView(
        data, model_->conversation(), model_->serverOrg(), model_, *classes_,
        list_ ? list_->rectOfRow(row).size() : QSize());
    if (bubble != nullptr) {
        fillSenderLine(*bubble, data);
    }
    return bubble;
}

std::pair<std::string, std::string> TqChatMessageListBinding::splitSenderNameAndPhoto(
    const std::string& text) {
    // The last bar is the separator, so a name may contain bars itself: "A|B|p1" gives "A|B" and
    // "p1". A text ending in a bar gives an empty photo.
    const auto bar = text.rfind('|');
    if (bar == std::string::npos) {
        // Without a bar the whole text can only be the name.
        return {text, {}};
    }
    return {text.substr(0, bar), text.substr(bar + 1)};
}

// Picks one of three sources. A bubble with a header view takes the name stored in a chat record
// if there is one, and otherwise asks the model, which answers through a callback. A bubble
// without a header view gets a line only among favourites, made of the sender and a time.
void TqChatMessageListBinding::fillSenderLine(TqBubbleView& bubble,
                                              const TqChatMessageView::Row& data) {
    const TqModelUserMessage& message = *data->userMsg;
    const int source = model_->msgSource();
    const auto org = model_->serverOrg();
    const auto conversation = model_->conversation();
    if (bubble.headerView() != nullptr) {
        const std::string record = message.senderNameAndPhoto.value_or("");
        if (source == kMessageSourceChatRecord && !record.empty()) {
            const auto [name, photo] = splitSenderNameAndPhoto(record);
            bubble.updateMsgHeader(photo, name, org, conversation);
            return;
        }
        // The cell may show another message by the time the name comes.
        const QPointer<TqBubbleView> target = &bubble;
        model_->headerNameWithMsg(data, [target, sender = message.sender, org, conversation](
                                            const std::string& photo, const std::string& name) {
            if (name.empty() || target.isNull()) {
                return;
            }
            const auto shown = target->uiModelMsg();
            // Senders are compared, not messages: a cell that has moved on to another message of
            // the same sender can still take this name.
            if (shown && shown->userMsg && shown->userMsg->sender == sender) {
                target->updateMsgHeader(photo, name, org, conversation);
            }
        });
        return;
    }
    if (source == kMessageSourceFavorites) {
        bubble.updateMsgHeader(
            {},
            message.sender.value_or("") + "  " +
                CoreUtils::showTimeWithDate(static_cast<std::int64_t>(message.refId)),
            org, conversation);
    }
}

void TqChatMessageListBinding::widthChanged() {
    if (model_ == nullptr || !list_) {
        return;
    }
    // Every row measures again at the new width when the list asks: now
    // for the rows with bubbles, later for the others. The bubbles stay
    // and follow their rows' new sizes.
    for (const auto& row : model_->dataArray()) {
        // Must be zeroed before the list is told, because the list may ask for heights during that
        // call and would get the old ones.
        row->msgHeight = 0;
    }
    list_->noteHeightOfAllRowsChanged();
    // Bubbles come last, since they take their size from rows that already have their new heights.
    for (int row : rowsWithViews()) {
        if (auto* bubble = bubbleAt(row)) {
            bubble->reUpdateBubbleSize();
        }
    }
}

// --- What the model asks -------------------------------------------------------------------

void TqChatMessageListBinding::reloadData() {
    if (list_) {
        list_->reloadData();
    }
}

void TqChatMessageListBinding::insertRows(int row, int count) {
    if (list_) {
        list_->insertRows(row, count);
    }
}

void TqChatMessageListBinding::removeRow(int row) {
    if (list_) {
        list_->removeRows(row, 1);
    }
}

void TqChatMessageListBinding::moveRow(int from, int to) {
    if (list_) {
        list_->moveRow(from, to);
    }
}

void TqChatMessageListBinding::noteHeightOfRowChanged(int row) {
    if (list_) {
        list_->noteHeightOfRowsChanged({row});
    }
}

std::pair<int, int> TqChatMessageListBinding::rowsInView() const {
    // Without a list the range is empty, first above last, so a loop from first to last runs zero
    // times.
    return list_ ? list_->rowsInView() : std::pair{0, -1};
}

std::vector<int> TqChatMessageListBinding::rowsWithViews() const {
    std::vector<int> rows;
    if (!list_) {
        return rows;
    }
    // The views are those in view and a margin on either side of it.
    const auto [first, last] = list_->rowsInView();
    // Steps back over the margin above the view, then collects forwards. If rows 10 to 14 are in
    // view and 8 to 16 have views, `from` drops to 8 and the second loop stops at 17. A row
    // without a view inside the visible range is skipped and does not end the walk.
    int from = first;
    while (from > 0 && list_->viewAt(from - 1) != nullptr) {
        --from;
    }
    for (int row = from; row < list_->numberOfRows(); ++row) {
        if (list_->viewAt(row) != nullptr) {
            rows.push_back(row);
        } else if (row > last) {
            break;
        }
    }
    return rows;
}

void TqChatMessageListBinding::scrollToBottom() {
    if (list_) {
        list_->scrollToEnd();
    }
}

void TqChatMessageListBinding::keepPlaceAfterInsertAbove(int /*count*/) {
    // The list keeps the rows shown before where they were on screen when
    // rows come in above them (its anchor is the first visible row).
}

void TqChatMessageListBinding::scrollRowToVisible(int row) {
    if (list_) {
        list_->scrollRowToVisible(row);
    }
}

void TqChatMessageListBinding::scrollRowToTop(int row) {
    if (list_) {
        list_->scrollRowToTop(row);
    }
}

// The cast also turns a missing view into null, so callers need only one check.
TqBubbleView* TqChatMessageListBinding::bubbleAt(int row) const {
    return list_ && model_ != nullptr ? dynamic_cast<TqBubbleView*>(list_->viewAt(row)) : nullptr;
}

// --- Clicks on pictures --------------------------------------------------------------------

std::optional<std::pair<int, int>> TqChatMessageListBinding::pictureAt(QPoint viewportPos) const {
    if (!list_) {
        return std::nullopt;
    }
    const int row = list_->rowAt(viewportPos);
    const TqBubbleView* bubble = bubbleAt(row);
    if (bubble == nullptr) {
        return std::nullopt;
    }
    // The point arrives in viewport coordinates, while the bubble looks up its pictures in its
    // own.
    const auto index = bubble->pictureIndexAt(bubble->mapFrom(list_->viewport(), viewportPos));
    if (!index) {
        return std::nullopt;
    }
    return std::pair{row, *index};
}

// Returning false lets the list handle the event as well. Only a double click while ticking is
// swallowed.
bool TqChatMessageListBinding::eventFilter(QObject* watched, QEvent* event) {
    if (!list_ || watched != list_->viewport()) {
        return false;
    }
    const auto type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease &&
        type != QEvent::MouseButtonDblClick) {
        return false;
    }
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton) {
        return false;
    }
    const QPoint at = mouse->position().toPoint();
    if (type == QEvent::MouseButtonDblClick) {
        // Qt delivers the second of two quick presses at one spot as a
        // double click alone, which the list ignores. While ticking, every
        // press ticks or unticks its row, as on a check box; otherwise the
        // second press does nothing (a hit is not located twice).
        if (model_ == nullptr || !model_->isMultipeSelMode()) {
            return false;
        }
        event->accept();
        model_->clickRow(list_->rowAt(at));
        return true;
    }
    if (type == QEvent::MouseButtonPress) {
        // A press beside the pictures stores an empty value, which also wipes what an earlier
        // press left behind.
        pressedPicture_ = pictureAt(at);
        return false;
    }
    // The press is taken out and cleared in one step, so one press gives at most one click. Row
    // and picture must both match: pressed on {4, 1} and released on {4, 2} is nothing. A double
    // click stores no press, so its release does not open the picture a second time.
    const auto pressed = std::exchange(pressedPicture_, std::nullopt);
    if (pressed && model_ != nullptr && pictureAt(at) == pressed) {
        model_->clickPicture(pressed->first, pressed->second);
    }
    // The list sees the release too.
    return false;
}

void TqChatMessageListBinding::refreshRowView(int row) {
    if (auto* bubble = bubbleAt(row)) {
        // The model needs no check of its own, as bubbleAt returns null when none is set. The same
        // holds in updateRowHeader.
        bubble->genBubbleCellViewWithConversation(model_->conversation(), model_->serverOrg());
    }
}

void TqChatMessageListBinding::updateRowUnRead(int row) {
    if (auto* bubble = bubbleAt(row)) {
        bubble->updateMsgUnRead();
    }
}

void TqChatMessageListBinding::updateRowHeader(int row, const std::string& photoResId,
                                               const std::string& name) {
    if (auto* bubble = bubbleAt(row)) {
        bubble->updateMsgHeader(photoResId, name, model_->serverOrg(), model_->conversation());
    }
}

void TqChatMessageListBinding::updateRowTime(int row) {
    if (auto* bubble = bubbleAt(row)) {
        bubble->updateMsgTime();
    }
}

bool TqChatMessageListBinding::isActiveVisible() const {
    return list_ && tq::isActiveVisibleView(list_);
}

void TqChatMessageListBinding::showToast(const QString& text) {
    if (list_ && list_->parentWidget() != nullptr) {
        TqToastGeneralView::showToast(TqToastGeneralView::kCritical, text, list_->parentWidget(),
                                      0);
    }
}

void TqChatMessageListBinding::setLoading(bool loading) {
    // A start without a list or a parent to sit on ends in the other branch and stops the spinner.
    if (loading && list_ && list_->parentWidget() != nullptr) {
        spinner_.start(list_->parentWidget(), TqPin{TqPin::Vertical::top, 0});
    } else {
        spinner_.stop();
    }
}

QRect TqChatMessageListBinding::avatarRectOfRow(int row) const {
    TqBubbleView* bubble = bubbleAt(row);
    if (bubble == nullptr || bubble->headerView() == nullptr) {
        return {};
    }
    const QWidget* avatar = bubble->headerView();
    // The rectangle is in the coordinates of the avatar's top-level window, not of the list. Rows
    // without a bubble or a header view give an empty one.
    return QRect(avatar->mapTo(avatar->window(), QPoint(0, 0)), avatar->size());
}

#include "moc_TqChatMessageListBinding.cpp"
