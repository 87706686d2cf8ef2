/*
 * Joins a message list, its binding, a message model and the multi-selection into one table, and
 * builds the search's result list on it. The parts are made in that order and taken down in
 * reverse, since later ones hold pointers or references to earlier ones. Hits enter as plain
 * messages and reach the model as shared objects; clicks and selection changes come back through
 * the delegate methods and go on to the search owner or the callback.
 */
#include "UI/ChatHistory/TqChatHistoryMessageTable.h"

#include <QtWidgets/QWidget>

#include <utility>

TqChatHistoryMessageTable::TqChatHistoryMessageTable(
    TqMessageListView* list, TqConversationItem conversation, int source,
    TqChatMessageDelegate* owner, std::shared_ptr<TqChatMessageServices> services,
    std::shared_ptr<TqChatMultiSelectServices> multiSelectServices)
    : list_(list) {
    binding_ = std::make_unique<TqChatMessageListBinding>(list);
    model_ = std::make_unique<TqChatMessageView>(binding_.get(), std::move(conversation), source,
                                                 owner, std::move(services));
    // Model and binding need each other: the model takes the binding when made, so the binding can
    // learn of the model only now.
    binding_->setModel(model_.get());
    // The selection rectangle is drawn over the list itself, wherever the
    // window puts it.
    multiSelect_ = std::make_unique<TqChatMultiSelect>(
        *model_, binding_.get(), std::move(multiSelectServices),
        [list = QPointer<TqMessageListView>(list)](const QRect& inList) {
            // A top above the bottom means no rows, so {0, -1} is the empty range once the list is
            // gone.
            if (!list) {
                return std::pair{0, -1};
            }
            const QRect rect(list->viewport()->mapFrom(list, inList.topLeft()), inList.size());
            int top = list->rowAt(rect.topLeft());
            int bottom = list->rowAt(rect.bottomLeft());
            // Edges that hit no row are clamped. With 5 rows, a rectangle from above the viewport
            // to below the last row gives {0, 4}; one wholly below the rows gives {5, 4}, which is
            // empty.
            if (top < 0) {
                top = rect.top() < 0 ? 0 : list->numberOfRows();
            }
            if (bottom < 0) {
                bottom = rect.bottom() < 0 ? -1 : list->numberOfRows() - 1;
            }
            return std::pair{top, bottom};
        },
        list);
    binding_->dragOut().setMultiSelect(multiSelect_.get());
}

TqChatHistoryMessageTable::~TqChatHistoryMessageTable() {
    // The drag-out holds a plain pointer to the multi-select, so it is cleared before that object
    // goes.
    binding_->dragOut().setMultiSelect(nullptr);
    multiSelect_.reset();
    // The model ends first and tells the binding, so the list lets go of
    // its bubbles before the model they ask goes.
    model_.reset();
}

// --- Search results ---

TqChatHistoryMessageResults::TqChatHistoryMessageResults(
    TqMessageListView* list, TqConversationItem conversation,
    std::shared_ptr<LocalOrganization> org, std::shared_ptr<TqChatMessageServices> services,
    std::shared_ptr<TqChatMultiSelectServices> multiSelectServices,
    std::function<void(bool)> showSelectTools)
    : conversation_(conversation),
      org_(std::move(org)),
      showSelectTools_(std::move(showSelectTools)),
      table_(list, std::move(conversation), kMessageSourceHistorySearch, this, std::move(services),
             std::move(multiSelectServices)) {}

// The table is the last member declared and so the first destroyed, while the conversation,
// organisation and callback its model can ask for still exist.
TqChatHistoryMessageResults::~TqChatHistoryMessageResults() = default;

void TqChatHistoryMessageResults::insertSearchHits(std::vector<TqModelUserMessage> messages) {
    std::vector<TqChatMessageView::Message> page;
    page.reserve(messages.size());
    for (auto& message : messages) {
        page.push_back(std::make_shared<TqModelUserMessage>(std::move(message)));
    }
    table_.model().insertDataArray(page);
}

void TqChatHistoryMessageResults::clearSearchHits() {
    // Multi-selection ends while its ticked rows are still in the model.
    table_.model().quitMessageMultiSelect();
    table_.model().clearAllData();
}

void TqChatHistoryMessageResults::showSearchStatus(const QString& text) {
    table_.binding().showToast(text);
}

void TqChatHistoryMessageResults::showMsgSelectToolView(bool show) {
    if (showSelectTools_) {
        showSelectTools_(show);
    }
}

void TqChatHistoryMessageResults::clickRow(int row, const std::shared_ptr<TqUserMsgUIModel>& data) {
    // The owner is null until the search view sets it and again once that view is destroyed; such
    // clicks are dropped.
    if (owner_ != nullptr && data && data->userMsg) {
        owner_->clickRow(row, *data->userMsg);
    }
}

QWidget* TqChatHistoryMessageResults::parentWindow() const {
    QWidget* list = table_.listView();
    return list != nullptr ? list->window() : nullptr;
}
