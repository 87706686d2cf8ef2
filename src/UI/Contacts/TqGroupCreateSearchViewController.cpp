/*
 * Runs the picker's search list: a typed text waits for a short delay, then groups and after them
 * contacts are searched, and the hits of both go into one array that feeds the table. Further
 * pages are fetched on scrolling to the bottom or on pressing Down at the last row. Answers come
 * back through callbacks, so each question carries the state it was asked in and an answer that no
 * longer matches is dropped. A click changes the row's state here first and then tells the
 * delegate; deselectContact is the way back, for a choice undone elsewhere.
 */
#include "UI/Contacts/TqGroupCreateSearchViewController.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>

#include <utility>

#include "Business/Organization/LocalOrganization.h"
#include "Business/Searcher/TqFTSBaseSearcher.h"
#include "Controls/TqKit.h"
#include "TqProtocol/Group/TqModelGroup.h"
#include "UI/Contacts/TqContactsServices.h"
#include "UI/Contacts/TqGroupCreateContactCellView.h"
#include "UI/Contacts/TqPickerCard.h"
#include "UI/Contacts/TqPickerCellParts.h"
#include "UI/Contacts/TqPickerRowState.h"
#include "UI/NSUIControl/TqImageCatalogue.h"
#include "UI/NSUIControl/TqToastGeneralView.h"
#include "UI/Platform/TqQtMainThread.h"

namespace {

const QColor kSearchListNoResultGrey{136, 136, 136};
constexpr int kSearchListNoResultTextWidth = 75;
constexpr int kSearchListNoResultTextHeight = 21;

}  // namespace

TqGroupCreateSearchViewController::TqGroupCreateSearchViewController(
    std::shared_ptr<TqContactsServices> services, std::optional<TqSearcherFactories> searchers)
    : services_(services ? std::move(services) : TqContactsServices::standard()),
      searchers_(std::move(searchers)) {}

TqGroupCreateSearchViewController::~TqGroupCreateSearchViewController() {
    unRegisterEventMonitor();
    // The table was given this object as data source and delegate. Both are cleared here, or a
    // table that is still alive would call into a destroyed object.
    if (contactTableView_) {
        contactTableView_->setDataSource(nullptr);
        contactTableView_->setDelegate(nullptr);
    }
}

void TqGroupCreateSearchViewController::viewDidLoad() {
    QWidget* root = view();
    root->setObjectName(QStringLiteral("TqGroupCreateSearchView"));
    contactTableView_ = new TqTableView(root);
    contactTableView_->setObjectName(QStringLiteral("contactTableView"));
    contactTableView_->setFrameShape(QFrame::NoFrame);
    contactTableView_->setDataSource(this);
    contactTableView_->setDelegate(this);
    connect(contactTableView_, &TqTableView::wheelScrolledToBottom, this,
            &TqGroupCreateSearchViewController::scrollToBottom);

    // Factories given to the constructor win over the standard ones. A null searcher is tolerated
    // later: searchGroup passes straight on to the contacts, and searchContact ends the fetch.
    const TqSearcherFactories searchers =
        searchers_ ? *searchers_ : TqSearcherFactories::standard(TqSearchServices::standard());
    contactSearch_ = searchers.make(FTSProtocol::kContacts);
    groupSearch_ = searchers.make(FTSProtocol::kGroups);

    noResultView_ = new TqPickerImageView(root);
    noResultView_->setObjectName(QStringLiteral("noResultView"));
    noResultView_->setImage(tq::images::loadNamed("search_noResult"));
    noResultTextField_ = new QLabel(tq::uiText("无搜索结果"), root);
    noResultTextField_->setObjectName(QStringLiteral("noResultTextField"));
    noResultTextField_->setTextFormat(Qt::PlainText);
    noResultTextField_->setAlignment(Qt::AlignCenter);
    noResultTextField_->setFont(tq::kitFont(15));
    QPalette palette = noResultTextField_->palette();
    palette.setColor(QPalette::WindowText, kSearchListNoResultGrey);
    noResultTextField_->setPalette(palette);
    // Starts hidden, as a list that is empty before any search is not a search without results.
    showNoResult(false);
    contactTableView_->reloadData();
    viewDidLayout();
}

void TqGroupCreateSearchViewController::viewDidLayout() {
    QWidget* root = view();
    if (!contactTableView_) {
        return;
    }
    contactTableView_->setGeometry(root->rect());
    const int imageLeft = (root->width() - kNoResultImageSize) / 2;
    noResultView_->setGeometry(imageLeft, kNoResultImageTop, kNoResultImageSize,
                               kNoResultImageSize);
    // The text is centred by its own width: in a view 275 wide it starts at (275 - 75) / 2 = 100.
    // Its top is reckoned from the picture's, so moving the picture moves the text with it.
    noResultTextField_->setGeometry((root->width() - kSearchListNoResultTextWidth) / 2,
                                    kNoResultImageTop + kNoResultImageSize + kNoResultTextGap,
                                    kSearchListNoResultTextWidth, kSearchListNoResultTextHeight);
}

// Does two jobs. Show and Hide of the view switch the key monitor on and off, and while it is on,
// key presses from the whole application pass through here. Returning true swallows an arrow key,
// so the focused widget, such as a text field, does not act on it as well.
bool TqGroupCreateSearchViewController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view()) {
        if (event->type() == QEvent::Show) {
            registerEventMonitor();
        } else if (event->type() == QEvent::Hide) {
            unRegisterEventMonitor();
        }
        return TqViewIndicatorController::eventFilter(watched, event);
    }
    if (keysWatched_ && event->type() == QEvent::KeyPress) {
        auto* widget = qobject_cast<QWidget*>(watched);
        const auto* key = static_cast<QKeyEvent*>(event);
        // Only the keys of the list's own window; every other key passes.
        const QWidget* own = isViewLoaded() ? view() : nullptr;
        if (widget != nullptr && own != nullptr && widget->window() == own->window() &&
            key->modifiers() == Qt::NoModifier) {
            if (key->key() == Qt::Key_Up) {
                onUpArrow();
                return true;
            }
            if (key->key() == Qt::Key_Down) {
                onDownArrow();
                return true;
            }
        }
    }
    return TqViewIndicatorController::eventFilter(watched, event);
}

// A filter on the application object sees the events of other windows too, which is why
// eventFilter compares windows. keysWatched_ pairs installing with removing, so a second Show
// changes nothing.
void TqGroupCreateSearchViewController::registerEventMonitor() {
    if (keysWatched_ || QCoreApplication::instance() == nullptr) {
        return;
    }
    QCoreApplication::instance()->installEventFilter(this);
    keysWatched_ = true;
}

void TqGroupCreateSearchViewController::unRegisterEventMonitor() {
    if (!keysWatched_) {
        return;
    }
    // The application object may already be gone at shutdown; the flag is cleared all the same.
    if (QCoreApplication::instance() != nullptr) {
        QCoreApplication::instance()->removeEventFilter(this);
    }
    keysWatched_ = false;
}

std::string TqGroupCreateSearchViewController::domain() const {
    return svrOrg() ? svrOrg()->domain() : std::string();
}

// --- Searching ---

void TqGroupCreateSearchViewController::searchText(const QString& text) {
    // Three things are stopped here: cleanData resets the rows and paging, cancel drops a search
    // still waiting for its delay, and the new generation turns away answers still on their way.
    cleanData();
    pendingFetch_.cancel();
    // Every text is a search of its own, also one typed again.
    ++generation_;
    // An empty text leaves the list cleared and schedules nothing.
    if (text.isEmpty()) {
        return;
    }
    keyWords_ = text.toStdString();
    // Each new text restarts the delay, so quick typing leads to one search, for the last text.
    // The QPointer covers the controller being destroyed before the delay is over.
    pendingFetch_ =
        TqClock::shared().scheduleAfter(kSearchDelay, TqMainThread::executor(),
                                        [self = QPointer<TqGroupCreateSearchViewController>(this)] {
                                            if (self) {
                                                self->fetchHistoryMsg();
                                            }
                                        });
}

void TqGroupCreateSearchViewController::cleanData() {
    // Passing false releases a fetch that is still open, and true lifts the stop left by a last
    // page. Without both, fetchHistoryMsg could turn the new text away.
    setFetchHistoryMsgWaitting(false, true);
    groupFinished_ = false;
    contactArray_.clear();
    keyWords_.reset();
    nextStart_ = 0;
    if (contactTableView_) {
        // With no row highlighted, the first hits of the next search get the highlight on row 0 in
        // appendRows.
        contactTableView_->selectRowIndex(-1);
        contactTableView_->reloadData();
    }
}

// The one way into a search, for the first page and for later ones. It does nothing while a fetch
// is open, after the last page, or without key words, so repeated scrolling cannot start a page
// twice.
void TqGroupCreateSearchViewController::fetchHistoryMsg() {
    if (historyMsgFetching_ || hideMore_ || !keyWords_) {
        return;
    }
    // This also sets hideMore_ while the fetch runs; the contact answer sets it anew from hasMore.
    setFetchHistoryMsgWaitting(true, false);
    searchGroup();
}

TqGroupCreateSearchViewController::Asked TqGroupCreateSearchViewController::asked() const {
    return {generation_, nextStart_, keyWords_.value_or("")};
}

// Typing the same text twice gives equal words and a start of 0 both times, so only the generation
// tells the two searches apart. The start does the same for pages: once an answer has moved
// nextStart_ from 0 to 20, say, another answer for 0 is dropped.
bool TqGroupCreateSearchViewController::isCurrent(const Asked& asked) const {
    return asked.generation == generation_ && asked.start == nextStart_ && keyWords_ &&
           asked.keyWords == *keyWords_;
}

// Groups are asked once for each text: the first current answer sets groupFinished_, even when it
// has no hits, and later pages go straight to the contacts.
void TqGroupCreateSearchViewController::searchGroup() {
    if (!enableGroupSearch_ || groupFinished_ || !groupSearch_) {
        searchContact();
        return;
    }
    const Asked question = asked();
    groupSearch_->search(question.keyWords, question.start, kPageCount, std::nullopt, domain(),
                         tq::guarded(this, [this, question](TqFTSAnswer answer) {
                             if (!isCurrent(question)) {
                                 return;
                             }
                             groupFinished_ = true;
                             appendRows(std::move(answer.hits));
                             // The contacts are asked only after the group rows are in, so groups
                             // stand above contacts. nextStart_ was not moved by the group answer,
                             // so the contacts begin at their own first page.
                             searchContact();
                         }));
}

void TqGroupCreateSearchViewController::searchContact() {
    // The fetch has to be closed here too, or historyMsgFetching_ would stay true and block paging
    // until the next text.
    if (!contactSearch_) {
        setFetchHistoryMsgWaitting(false, false);
        return;
    }
    const Asked question = asked();
    contactSearch_->search(
        question.keyWords, question.start, kPageCount, std::nullopt, domain(),
        tq::guarded(this, [this, question](TqFTSAnswer answer) {
            if (!isCurrent(question)) {
                return;  // the fetching flag, the indicator and the rows stay
            }
            if (!answer.hits.empty()) {
                // Rows go in before the fetch is closed, because closing it shows the no-result
                // picture whenever contactArray_ is empty.
                appendRows(std::move(answer.hits));
                nextStart_ = answer.nextStart;
                setFetchHistoryMsgWaitting(false, answer.hasMore);
                return;
            }
            // Without hits nextStart_ stays where it is, so a further fetch asks from the same
            // start. The no-result picture appears only if the groups gave no rows either.
            setFetchHistoryMsgWaitting(false, answer.hasMore);
            // A message needs a non-zero code, a text that is not empty, and a table whose parent
            // can hold the toast. A code that comes along with hits is not shown, as that branch
            // has already returned.
            if (answer.code != 0 && answer.text && !answer.text->empty() && contactTableView_) {
                TqToastGeneralView::showToast(TqToastGeneralView::kCritical,
                                              QString::fromStdString(*answer.text),
                                              contactTableView_->parentWidget(), kToastTop);
            }
        }));
}

void TqGroupCreateSearchViewController::appendRows(std::vector<TqFTSResultModel> hits) {
    if (hits.empty()) {
        return;
    }
    // The index of the first new row, taken before the array grows: with 3 group rows and 20
    // contacts arriving, 20 rows are inserted at 3.
    const int before = static_cast<int>(contactArray_.size());
    for (TqFTSResultModel& hit : hits) {
        // The delegate is asked for each hit, so somebody chosen earlier comes up as chosen in a
        // new search. This must happen before the hit is moved into the array, since it reads the
        // dialog id.
        const std::int32_t state =
            delegate_ != nullptr ? delegate_->codeMemberSelectedType(hit.dialogId.value_or(""))
                                 : tq::pickerRow::kUnchosen;
        contactArray_.push_back({std::move(hit), state});
    }
    if (!contactTableView_) {
        return;
    }
    // Later hits are inserted below the rows already there and the first new one is scrolled into
    // view; the first hits reload the whole table.
    if (before > 0) {
        contactTableView_->insertRows(before, static_cast<int>(contactArray_.size()) - before);
        contactTableView_->scrollRowToVisible(before);
    } else {
        contactTableView_->reloadData();
    }
    // Keeps the user's highlight when more rows arrive. With none, row 0 is taken, so that Enter
    // has a row to act on.
    const int highlighted = contactTableView_->selectedRow();
    contactTableView_->selectRowIndex(highlighted >= 0 ? highlighted : 0);
}

// Note that more is stored inverted, in hideMore_. Both flags are set even before the view is
// loaded, since fetchHistoryMsg depends on them; only the indicator and the no-result parts need
// the view.
void TqGroupCreateSearchViewController::setFetchHistoryMsgWaitting(bool fetching, bool more) {
    historyMsgFetching_ = fetching;
    hideMore_ = !more;
    if (!isViewLoaded()) {
        return;
    }
    if (fetching) {
        startLoadingIndicator(view());
        showNoResult(false);
    } else {
        stopLoadingIndicator();
        showNoResult(contactArray_.empty());
    }
}

void TqGroupCreateSearchViewController::showNoResult(bool show) {
    if (noResultView_) {
        noResultView_->setVisible(show);
        // The table fills the whole view, so the picture and the text are raised to stay above it.
        noResultView_->raise();
    }
    if (noResultTextField_) {
        noResultTextField_->setVisible(show);
        noResultTextField_->raise();
    }
}

// --- Keys and clicks ---

void TqGroupCreateSearchViewController::onUpArrow() {
    if (!contactTableView_) {
        return;
    }
    const int highlighted = contactTableView_->selectedRow();
    // The highlight stops at the top and does not wrap round to the last row.
    if (highlighted == 0) {
        return;
    }
    // With nothing highlighted the first row is taken, otherwise the one above, such as 2 from 3.
    // The size test below covers an empty list.
    const int above = highlighted < 0 ? 0 : highlighted - 1;
    if (above < static_cast<int>(contactArray_.size())) {
        contactTableView_->selectRowIndex(above);
    }
}

void TqGroupCreateSearchViewController::onDownArrow() {
    if (!contactTableView_) {
        return;
    }
    const int highlighted = contactTableView_->selectedRow();
    // At row 9 of 10, below is 10, which is no row yet, so the next page is asked for. The
    // highlight stays on 9, and another press moves it once the new rows are in.
    const int below = highlighted < 0 ? 0 : highlighted + 1;
    if (below < static_cast<int>(contactArray_.size())) {
        contactTableView_->selectRowIndex(below);
    } else {
        fetchHistoryMsg();
    }
}

// Enter does what a click on the highlighted row does, so it can also undo a choice. The text is
// not used.
void TqGroupCreateSearchViewController::onEnterClick(const QString& /*text*/) {
    if (contactTableView_ && contactTableView_->selectedRow() >= 0) {
        clickRow(*contactTableView_, contactTableView_->selectedRow());
    }
}

void TqGroupCreateSearchViewController::scrollToBottom() { fetchHistoryMsg(); }

// Takes back the choice of the first row with this dialog id and looks no further. Unlike clickRow
// it does not tell the delegate, so a removal made there does not come back to it as a second one.
void TqGroupCreateSearchViewController::deselectContact(const std::string& dialogId) {
    for (std::size_t i = 0; i < contactArray_.size(); ++i) {
        TqSearchUIModel& row = contactArray_[i];
        if (row.ftsModel.dialogId.value_or("") != dialogId) {
            continue;
        }
        // The row's present state may refuse the change, in which case both the model and the cell
        // stay as they are.
        if (!tq::pickerRow::takesUpdate(row.selectType, tq::pickerRow::kUnchosen)) {
            return;
        }
        row.selectType = tq::pickerRow::kUnchosen;
        if (contactTableView_) {
            // A row may have no cell of this type at the moment. The model is already changed, and
            // viewForRow reads the state from it when a cell is next made.
            if (auto* cell = dynamic_cast<TqGroupCreateContactCellView*>(
                    contactTableView_->viewAt(static_cast<int>(i)))) {
                cell->updateSelectType(row.selectType);
            }
        }
        return;
    }
}

int TqGroupCreateSearchViewController::numberOfRows(TqTableView& /*table*/) {
    return static_cast<int>(contactArray_.size());
}

int TqGroupCreateSearchViewController::heightOfRow(TqTableView& /*table*/, int /*row*/) {
    return kRowHeight;
}

TqTableCellView* TqGroupCreateSearchViewController::viewForRow(TqTableView& table, int row) {
    auto* cell = table.makeView<TqGroupCreateContactCellView>(
        QString::fromLatin1(TqGroupCreateContactCellView::kIdentifier), services_->imageSource());
    const TqSearchUIModel& model = contactArray_[static_cast<std::size_t>(row)];
    const TqFTSResultModel& hit = model.ftsModel;
    // A contact hit can hold either an organisation member or a contact. One with neither is still
    // loaded, with an empty card, so that a cell used before does not keep another row's person.
    // The group branch does the same with an empty group.
    if (hit.resultType == FTSProtocol::kContacts) {
        if (const auto* member = hit.origin<TqModelOrgMember>()) {
            cell->loadContact(TqPickerCard::of(*member), model.selectType, svrOrg());
        } else if (const auto* contact = hit.origin<TqModelContact>()) {
            cell->loadContact(TqPickerCard::of(*contact), model.selectType, svrOrg());
        } else {
            cell->loadContact(TqPickerCard(), model.selectType, svrOrg());
        }
    } else {
        const auto* group = hit.origin<TqModelGroup>();
        cell->loadGroup(group != nullptr ? *group : TqModelGroup(), model.selectType, svrOrg());
    }
    return cell;
}

TqTableRowView* TqGroupCreateSearchViewController::rowViewForRow(TqTableView& table, int row) {
    return tq::pickerCell::rowView(table, contactArray_[static_cast<std::size_t>(row)].selectType);
}

// Serves both the mouse and Enter. The order is model, cell, delegate: the row already shows its
// new state when the delegate hears of it, and the state changes even when there is no delegate.
void TqGroupCreateSearchViewController::clickRow(TqTableView& table, int row) {
    if (row < 0 || static_cast<std::size_t>(row) >= contactArray_.size()) {
        return;
    }
    TqSearchUIModel& model = contactArray_[static_cast<std::size_t>(row)];
    // A fixed row can be neither chosen nor unchosen by a click.
    if (model.selectType == tq::pickerRow::kFixed) {
        return;
    }
    model.selectType = tq::pickerRow::stateAfterClick(model.selectType);
    // The window's answer may change the rows: what it is told is a copy.
    const std::int32_t state = model.selectType;
    const TqFTSResultModel hit = model.ftsModel;
    if (auto* cell = dynamic_cast<TqGroupCreateContactCellView*>(table.viewAt(row))) {
        cell->updateSelectType(state);
    }
    if (delegate_ == nullptr) {
        return;
    }
    const bool chosen = state == tq::pickerRow::kChosen;
    if (const auto* member = hit.origin<TqModelOrgMember>()) {
        // A member is handed over inside a node that holds nothing but orgMember, for choosing and
        // unchoosing alike. Other hits are unchosen by dialog id alone.
        TqModelOrgStruct node;
        node.orgMember = *member;
        if (chosen) {
            delegate_->orgMemberSearchSelected(node);
        } else {
            delegate_->orgMemberSearchUnselected(node);
        }
        return;
    }
    const std::string dialogId = hit.dialogId.value_or("");
    if (!chosen) {
        delegate_->contactSearchUnselected(dialogId);
        return;
    }
    if (const auto* contact = hit.origin<TqModelContact>()) {
        // A contact is always passed with dialog type 2, whatever type the hit itself carries.
        delegate_->contactSearchSelected(*contact, 2);
        return;
    }
    // A hit that is neither member nor contact, such as a group, is passed as a contact built from
    // the hit: its dialog id becomes contactUniId and its title the name. The hit's own dialogType
    // goes along, so the delegate can tell it from a person.
    TqModelContact group;
    group.contactUniId = dialogId;
    group.name = hit.title;
    group.photoResId = hit.photoResId;
    delegate_->contactSearchSelected(group, hit.dialogType);
}

#include "moc_TqGroupCreateSearchViewController.cpp"
