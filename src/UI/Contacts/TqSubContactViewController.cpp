/*
 * Keeps one vector of contacts that the table reads back through its data source calls. Two
 * sources fill it: a store request made once in viewDidLoad, and the contact list notifications
 * subscribed to right after it. Both end in updateContactTable, which sorts the list, switches the
 * empty state, rewrites the title and reloads the table. A generation counter settles the race
 * between the two sources. Clicking a row hands the contact and the place of its picture in the
 * window to the services, which show the card.
 */
#include "UI/Contacts/TqSubContactViewController.h"

#include <QtWidgets/QLabel>

#include <algorithm>
#include <string>
#include <utility>

#include "Business/Organization/LocalOrganization.h"
#include "Business/TqBuzEvents.h"
#include "Controls/TqKit.h"
#include "TqProtocol/Categories/StringCompare.h"
#include "TqProtocol/Util/TqNotification.h"
#include "UI/Contacts/TqContactContactTableCellView.h"
#include "UI/Contacts/TqContactsServices.h"
#include "UI/Contacts/TqContactsStyle.h"
#include "UI/NSUIControl/TqButtonResImage.h"
#include "UI/NSUIControl/TqChatHistoryBlankViewController.h"
#include "UI/NSUIControl/TqImageViewAnimation.h"
#include "UI/NSUIControl/TqImages.h"
#include "UI/NSUIControl/TqUIUtils.h"
#include "UI/Platform/TqQtMainThread.h"

namespace {

// The title takes up 15 to 35 from the top, which leaves 15 free above the table at kTableTop, 50.
constexpr int kContactTitleTop = 15;
constexpr int kContactTitleLeft = 20;
constexpr int kContactTitleHeight = 20;
constexpr qreal kContactTitleFontSize = 14;
constexpr const char* kContactRowViewIdentifier = "TqContactRowView";

}  // namespace

namespace tq::contacts {

// Builds a sort key once for each contact instead of at every comparison, sorts pairs of key and
// index, then moves the contacts out in that order. For the names "b", "a" the pairs are (key of
// b, 0) and (key of a, 1); sorted, the indices read 1, 0 and the result is "a", "b". A contact
// without a name is keyed as an empty name.
std::vector<TqModelContact> contactsInNameOrder(std::vector<TqModelContact> contacts) {
    const tq::LocalizedStandardOrder byName;
    std::vector<std::pair<std::string, std::size_t>> keys;
    keys.reserve(contacts.size());
    for (std::size_t i = 0; i < contacts.size(); ++i) {
        keys.emplace_back(byName.sortKey(contacts[i].name.value_or(std::string())), i);
    }
    // The index stays out of the comparison; it is the stable sort that keeps contacts with equal
    // keys in the order they came.
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<TqModelContact> sorted;
    sorted.reserve(contacts.size());
    for (const auto& key : keys) {
        // Each index occurs once among the keys, so no contact is moved from twice.
        sorted.push_back(std::move(contacts[key.second]));
    }
    return sorted;
}

QString contactListTitle(std::size_t count) {
    if (count == 0) {
        return tq::uiText("联系人");
    }
    // The number is put in after the text was fetched with its %d still in place, so the text
    // decides where it stands: 12 contacts give "联系人（12）".
    return tq::uiText("联系人（%d）").replace(QStringLiteral("%d"), QString::number(count));
}

}  // namespace tq::contacts

TqSubContactViewController::TqSubContactViewController(std::shared_ptr<TqContactsServices> services,
                                                       QObject* parent)
    : TqViewController(parent),
      services_(services ? std::move(services) : TqContactsServices::standard()) {}

TqSubContactViewController::~TqSubContactViewController() {
    // The subscription goes first, so no notification reaches a controller that is being taken
    // down. The table belongs to the page and can outlive this object, so its two pointers back
    // are cleared; if the page went first, the QPointer is already null.
    contactListUpdates_.reset();
    if (tableViewContact_ != nullptr) {
        tableViewContact_->setDataSource(nullptr);
        tableViewContact_->setDelegate(nullptr);
    }
}

void TqSubContactViewController::viewDidLoad() {
    QWidget* page = view();
    page->setObjectName(QStringLiteral("contactPage"));
    TqUIUtils::fillBackground(page, Qt::white);

    lblContactTitle_ = new QLabel(page);
    lblContactTitle_->setObjectName(QStringLiteral("lblContactTitle"));
    lblContactTitle_->setTextFormat(Qt::PlainText);
    lblContactTitle_->setFont(tq::kitFont(kContactTitleFontSize));
    QPalette title = lblContactTitle_->palette();
    title.setColor(QPalette::WindowText, tq::contacts::kDarkGrey);
    lblContactTitle_->setPalette(title);

    tableViewContact_ = new TqTableView(page);
    tableViewContact_->setObjectName(QStringLiteral("contactTable"));
    tableViewContact_->setFrameShape(QFrame::NoFrame);
    tableViewContact_->setDataSource(this);
    tableViewContact_->setDelegate(this);
    // Layout calls made before the table existed returned early, so the new widgets are placed
    // here.
    viewDidLayout();

    const std::string domain = svrOrg() ? svrOrg()->domain() : std::string();
    // The generation at the time of asking. If a notification raises it from 0 to 1 before the
    // store answers, the answer still carries 0 and is dropped.
    const std::uint64_t asked = listGeneration_;
    services_->allContactsWithOrg(
        svrOrg(), tq::guarded(this, [this, asked](std::vector<TqModelContact> contacts) {
            // A list the notification brought meanwhile is newer than the store's.
            if (asked != listGeneration_) {
                return;
            }
            updateContactTable(std::move(contacts));
        }));
    contactListUpdates_ = TqNotification::observe<TqContactListEvent>(
        [this](const TqContactListEvent& event) {
            // Raised before the update, so that a store answer still under way no longer matches.
            // The store's own answer does not raise it, as it is asked for once.
            ++listGeneration_;
            updateContactTable(event.contactList);
        },
        domain);
}

void TqSubContactViewController::viewDidLayout() {
    // Null before viewDidLoad and after the page is gone. The title label is a plain pointer to a
    // child of the same page, so this check covers it too.
    if (tableViewContact_ == nullptr) {
        return;
    }
    const QWidget* page = view();
    // The left margin is kept on the right as well: a page 300 wide gives a title of 260, and one
    // narrower than 40 gives 0 rather than a negative width.
    lblContactTitle_->setGeometry(kContactTitleLeft, kContactTitleTop,
                                  std::max(0, page->width() - 2 * kContactTitleLeft),
                                  kContactTitleHeight);
    tableViewContact_->setGeometry(0, kTableTop, page->width(),
                                   std::max(0, page->height() - kTableTop));
    // The empty state lies over the table, so it has to follow each change of the table's
    // geometry.
    if (viewNoResult_) {
        viewNoResult_->view()->setGeometry(tableViewContact_->geometry());
    }
}

void TqSubContactViewController::updateContactTable(
    std::optional<std::vector<TqModelContact>> contacts) {
    if (contacts && !contacts->empty()) {
        contactList_ = tq::contacts::contactsInNameOrder(std::move(*contacts));
        showNoResultView(false);
    } else {
        showNoResultView(true);
        contactList_.clear();
    }
    // The list is replaced even without a table; what is skipped is the drawing. The title and the
    // reload come last because both read the new contactList_.
    if (tableViewContact_ != nullptr) {
        lblContactTitle_->setText(tq::contacts::contactListTitle(contactList_.size()));
        tableViewContact_->reloadData();
    }
}

// viewNoResult_ is handed over to be filled at the first need and used again afterwards.
void TqSubContactViewController::showNoResultView(bool shown) {
    TqChatHistoryBlankViewController::showOverList(
        viewNoResult_,
        {
            .page = view(),
            .list = tableViewContact_,
            .objectName = QStringLiteral("contactNoResult"),
            .image = tq::images::imgOrgContactNone(),
            .tip = tq::uiText("暂无联系人"),
        },
        shown);
}

bool TqSubContactViewController::isNoResultShown() const {
    return TqChatHistoryBlankViewController::isShownOverList(viewNoResult_);
}

int TqSubContactViewController::numberOfRows(TqTableView&) {
    return static_cast<int>(contactList_.size());
}

int TqSubContactViewController::heightOfRow(TqTableView&, int) { return kRowHeight; }

TqTableCellView* TqSubContactViewController::viewForRow(TqTableView& table, int row) {
    auto* cell = table.makeView<TqContactContactTableCellView>(
        QString::fromLatin1(TqContactContactTableCellView::kIdentifier), services_->imageSource());
    // The cell gets the address of an element of contactList_, which holds until the list is next
    // replaced; updateContactTable reloads the table after doing so.
    cell->loadView(&contactList_[static_cast<std::size_t>(row)], svrOrg());
    return cell;
}

TqTableRowView* TqSubContactViewController::rowViewForRow(TqTableView& table, int) {
    auto* rowView =
        table.makeRowView<TqTableRowView>(QString::fromLatin1(kContactRowViewIdentifier));
    rowView->setSelectedBackgroundColor(tq::contacts::kRowSelection);
    return rowView;
}

void TqSubContactViewController::clickRow(TqTableView& table, int row) {
    if (row < 0 || row >= static_cast<int>(contactList_.size())) {
        return;
    }
    // The row's own cell: none is made for a card.
    auto* cell = dynamic_cast<TqContactContactTableCellView*>(table.viewAt(row));
    // Without a cell there is no picture to place the card beside, so the click does nothing.
    if (cell == nullptr) {
        return;
    }
    QWidget* window = view()->window();
    const QWidget* header = cell->btnHeader();
    // The picture's rectangle in the window's coordinates, since the window is what the card is
    // given along with it.
    const QRect rect(header->mapTo(window, QPoint(0, 0)), header->size());
    const TqModelContact& contact = contactList_[static_cast<std::size_t>(row)];
    services_->showCardDetail(svrOrg(), window, contact.contactUniId.value_or(std::string()),
                              contact.name.value_or(std::string()),
                              contact.photoResId.value_or(std::string()), rect);
}

#include "moc_TqSubContactViewController.cpp"
