/*
 * Runs the picker's list of contacts: a load answered by callback fills contactArray_, and the
 * table then asks this controller for row counts, heights and cells made from it. contactArray_
 * holds the state of every row, and the cells only paint it. A click changes the stored state,
 * repaints the cell and reports to the delegate, which may answer through updateContact.
 */
#include "UI/Contacts/TqGroupCreateContactViewController.h"

#include <QtWidgets/QVBoxLayout>

#include "UI/Contacts/TqContactsServices.h"
#include "UI/Contacts/TqGroupCreateContactCellView.h"
#include "UI/Contacts/TqPickerCard.h"
#include "UI/Contacts/TqPickerCellParts.h"
#include "UI/Contacts/TqPickerRowState.h"
#include "UI/Platform/TqQtMainThread.h"

TqGroupCreateContactViewController::TqGroupCreateContactViewController(
    std::shared_ptr<TqContactsServices> services)
    : services_(services ? std::move(services) : TqContactsServices::standard()) {}

// contactTableView_ is a QPointer, so it is null here if the widget went first. A table that is
// still there would otherwise keep pointers to a destroyed controller and call into it.
TqGroupCreateContactViewController::~TqGroupCreateContactViewController() {
    if (contactTableView_) {
        contactTableView_->setDataSource(nullptr);
        contactTableView_->setDelegate(nullptr);
    }
}

void TqGroupCreateContactViewController::viewDidLoad() {
    QWidget* root = view();
    root->setObjectName(QStringLiteral("TqGroupCreateContactView"));
    auto* layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    contactTableView_ = new TqTableView(root);
    contactTableView_->setObjectName(QStringLiteral("contactTableView"));
    contactTableView_->setFrameShape(QFrame::NoFrame);
    layout->addWidget(contactTableView_);
    // Both have to be set before reloadData, which reads the rows through them. This first reload
    // runs over an empty contactArray_; the rows come with the answer to loadContacts.
    contactTableView_->setDataSource(this);
    contactTableView_->setDelegate(this);
    contactTableView_->reloadData();
    loadContacts();
}

void TqGroupCreateContactViewController::loadContacts() {
    // The callback keeps its own copy of the number. If a second load raises generation_ from 1 to
    // 2 before the first is answered, the answer carrying 1 no longer matches and is dropped.
    const std::uint64_t generation = ++generation_;
    services_->allContactsWithOrg(
        svrOrg(), tq::guarded(this, [this, generation](std::vector<TqModelContact> contacts) {
            // An empty answer leaves the present rows alone instead of clearing the list.
            if (generation != generation_ || contacts.empty()) {
                return;
            }
            std::vector<TqContactUIModel> rows;
            rows.reserve(contacts.size());
            for (TqModelContact& contact : contacts) {
                // Has to be worked out before the contact is moved into its row. Without a
                // delegate no row is fixed, and a contact without a user id is asked about as the
                // empty string.
                const bool fixed = delegate_ != nullptr && delegate_->isMemberAllwaysSelected(
                                                               contact.userUniId().value_or(""));
                rows.push_back(
                    {std::move(contact), fixed ? tq::pickerRow::kFixed : tq::pickerRow::kUnchosen});
            }
            contactArray_ = std::move(rows);
            if (contactTableView_) {
                contactTableView_->reloadData();
            }
        }));
}

void TqGroupCreateContactViewController::updateContact(const std::string& userUniId,
                                                       std::int32_t selectType) {
    // The search ends at the first row with this id, whether or not that row takes the state. A
    // contact without an id compares as the empty string.
    for (std::size_t i = 0; i < contactArray_.size(); ++i) {
        TqContactUIModel& row = contactArray_[i];
        if (row.baseCard.userUniId().value_or("") != userUniId) {
            continue;
        }
        if (!tq::pickerRow::takesUpdate(row.selectType, selectType)) {
            return;
        }
        row.selectType = selectType;
        if (contactTableView_) {
            // The state is already stored, so a row that has no cell now loses nothing: viewForRow
            // paints it from contactArray_ later.
            if (auto* cell = dynamic_cast<TqGroupCreateContactCellView*>(
                    contactTableView_->viewAt(static_cast<int>(i)))) {
                cell->updateSelectType(selectType);
            }
        }
        return;
    }
}

int TqGroupCreateContactViewController::numberOfRows(TqTableView& /*table*/) {
    return static_cast<int>(contactArray_.size());
}

int TqGroupCreateContactViewController::heightOfRow(TqTableView& /*table*/, int /*row*/) {
    return kRowHeight;
}

TqTableCellView* TqGroupCreateContactViewController::viewForRow(TqTableView& table, int row) {
    auto* cell = table.makeView<TqGroupCreateContactCellView>(
        QString::fromLatin1(TqGroupCreateContactCellView::kIdentifier), services_->imageSource());
    const TqContactUIModel& model = contactArray_[static_cast<std::size_t>(row)];
    cell->loadContact(TqPickerCard::of(model.baseCard), model.selectType, svrOrg());
    return cell;
}

TqTableRowView* TqGroupCreateContactViewController::rowViewForRow(TqTableView& table, int row) {
    return tq::pickerCell::rowView(table, contactArray_[static_cast<std::size_t>(row)].selectType);
}

void TqGroupCreateContactViewController::clickRow(TqTableView& table, int row) {
    if (row < 0 || static_cast<std::size_t>(row) >= contactArray_.size()) {
        return;
    }
    TqContactUIModel& model = contactArray_[static_cast<std::size_t>(row)];
    if (model.selectType == tq::pickerRow::kFixed) {
        return;
    }
    // State and cell change before the delegate is told. If the window refuses inside
    // contactSelected with updateContact(id, 0), the row already stands at 1, so the 0 counts as a
    // change and the check is taken back.
    model.selectType = tq::pickerRow::stateAfterClick(model.selectType);
    // The window's answer may change the rows: what it is told is a copy.
    const std::int32_t state = model.selectType;
    const TqModelContact card = model.baseCard;
    if (auto* cell = dynamic_cast<TqGroupCreateContactCellView*>(table.viewAt(row))) {
        cell->updateSelectType(state);
    }
    if (delegate_ == nullptr) {
        return;
    }
    if (state == tq::pickerRow::kChosen) {
        delegate_->contactSelected(card);
    } else {
        delegate_->contactUnselected(card.userUniId().value_or(""));
    }
}

#include "moc_TqGroupCreateContactViewController.cpp"
