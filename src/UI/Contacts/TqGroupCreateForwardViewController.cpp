/*
 * Lists the conversations a message can be forwarded to and keeps a choice state for each. The
 * list is read in one direct call, copied into contactArray_ with every row unchosen, and shown by
 * reloading the table, which takes its counts and cells from that array. Clicks change the array
 * first, then the cell, then tell the delegate; the delegate's answer comes back through
 * updateConversation.
 */
#include "UI/Contacts/TqGroupCreateForwardViewController.h"

#include <QtWidgets/QVBoxLayout>

#include "UI/Contacts/TqContactsServices.h"
#include "UI/Contacts/TqGroupCreateForwardCellView.h"
#include "UI/Contacts/TqPickerCellParts.h"
#include "UI/Contacts/TqPickerRowState.h"

TqGroupCreateForwardViewController::TqGroupCreateForwardViewController(
    std::shared_ptr<TqContactsServices> services)
    : services_(services ? std::move(services) : TqContactsServices::standard()) {}

// Detaches a table that is still alive, since it holds plain pointers to this controller as data
// source and delegate. If the widget was destroyed earlier, the QPointer is null and nothing is
// left to undo.
TqGroupCreateForwardViewController::~TqGroupCreateForwardViewController() {
    if (contactTableView_) {
        contactTableView_->setDataSource(nullptr);
        contactTableView_->setDelegate(nullptr);
    }
}

void TqGroupCreateForwardViewController::viewDidLoad() {
    QWidget* root = view();
    root->setObjectName(QStringLiteral("TqGroupCreateForwardView"));
    auto* layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    contactTableView_ = new TqTableView(root);
    contactTableView_->setObjectName(QStringLiteral("contactTableView"));
    contactTableView_->setFrameShape(QFrame::NoFrame);
    layout->addWidget(contactTableView_);
    // Has to come before the load, because loadCurrentConversion ends in reloadData, which asks
    // the data source for the rows.
    contactTableView_->setDataSource(this);
    contactTableView_->setDelegate(this);
    loadCurrentConversion();
}

void TqGroupCreateForwardViewController::loadCurrentConversion() {
    // Before the table exists, the controller's own view carries the indicator.
    QWidget* list = contactTableView_ ? contactTableView_->parentWidget() : view();
    startLoadingIndicator(list);
    // The conversations arrive as the return value, not in a callback, so no older answer can
    // overtake a newer one and no load number is needed.
    std::vector<TqModelConversation> conversations = services_->currentConversations(svrOrg());
    std::vector<TqForwardUIModel> rows;
    rows.reserve(conversations.size());
    for (TqModelConversation& conversation : conversations) {
        // Calling the load again drops earlier choices, because every row is built anew as
        // unchosen. The delegate is not told of that.
        rows.push_back({std::move(conversation), tq::pickerRow::kUnchosen});
    }
    contactArray_ = std::move(rows);
    if (contactTableView_) {
        contactTableView_->reloadData();
    }
    stopLoadingIndicator();
}

// Changes the first row with this dialog id and does not call the delegate, so the window can use
// it from inside conversationSelected without being notified again. A conversation without an id
// compares as the empty string.
void TqGroupCreateForwardViewController::updateConversation(const std::string& dialogId,
                                                            std::int32_t selectType) {
    for (std::size_t i = 0; i < contactArray_.size(); ++i) {
        TqForwardUIModel& row = contactArray_[i];
        if (row.cvs.dialogId.value_or("") != dialogId) {
            continue;
        }
        if (!tq::pickerRow::takesUpdate(row.selectType, selectType)) {
            return;
        }
        row.selectType = selectType;
        // Only a row with a cell needs repainting; the others get the stored state from
        // viewForRow.
        if (contactTableView_) {
            if (auto* cell = dynamic_cast<TqGroupCreateForwardCellView*>(
                    contactTableView_->viewAt(static_cast<int>(i)))) {
                cell->updateSelectType(selectType);
            }
        }
        return;
    }
}

int TqGroupCreateForwardViewController::numberOfRows(TqTableView& /*table*/) {
    return static_cast<int>(contactArray_.size());
}

int TqGroupCreateForwardViewController::heightOfRow(TqTableView& /*table*/, int /*row*/) {
    return kRowHeight;
}

TqTableCellView* TqGroupCreateForwardViewController::viewForRow(TqTableView& table, int row) {
    auto* cell = table.makeView<TqGroupCreateForwardCellView>(
        QString::fromLatin1(TqGroupCreateForwardCellView::kIdentifier), services_->imageSource());
    const TqForwardUIModel& model = contactArray_[static_cast<std::size_t>(row)];
    cell->loadConversation(model.cvs, model.selectType, svrOrg());
    return cell;
}

TqTableRowView* TqGroupCreateForwardViewController::rowViewForRow(TqTableView& table, int row) {
    return tq::pickerCell::rowView(table, contactArray_[static_cast<std::size_t>(row)].selectType);
}

void TqGroupCreateForwardViewController::clickRow(TqTableView& table, int row) {
    if (row < 0 || static_cast<std::size_t>(row) >= contactArray_.size()) {
        return;
    }
    // This reference points into contactArray_ and would dangle if the delegate caused a reload.
    // That is why the state and the conversation are copied before the delegate is called, and
    // only the copies are used afterwards.
    TqForwardUIModel& model = contactArray_[static_cast<std::size_t>(row)];
    if (model.selectType == tq::pickerRow::kFixed) {
        return;
    }
    model.selectType = tq::pickerRow::stateAfterClick(model.selectType);
    const std::int32_t state = model.selectType;
    const TqModelConversation conversation = model.cvs;
    if (auto* cell = dynamic_cast<TqGroupCreateForwardCellView*>(table.viewAt(row))) {
        cell->updateSelectType(state);
    }
    if (delegate_ == nullptr) {
        return;
    }
    // A choice hands over the whole conversation, while undoing one needs only its id.
    if (state == tq::pickerRow::kChosen) {
        delegate_->conversationSelected(conversation);
    } else {
        delegate_->conversationUnselected(conversation.dialogId.value_or(""));
    }
}

#include "moc_TqGroupCreateForwardViewController.cpp"
