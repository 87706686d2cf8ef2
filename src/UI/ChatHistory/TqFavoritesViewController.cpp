/*
 * Builds a two-pane tab: a search panel above a short table of sections on the left, the chosen
 * section's view on the right. The table reads favoriteList_, a flat list of image and title
 * pairs, and a title is also the key under which a made section is kept in sections_. Selecting a
 * row runs selectionDidChange, which finds or makes the section, then showSection, which swaps the
 * visible view. The organisation must be set before the view loads, since viewDidLoad reads it for
 * the search panel and the library check. A workbench list that arrives later can still add the
 * third row.
 */
#include "UI/ChatHistory/TqFavoritesViewController.h"

#include <QtCore/QEvent>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cstring>

#include "Business/Organization/LocalOrganization.h"
#include "Business/Organization/TqDataManager.h"
#include "Business/Organization/TqJsVerifyManager.h"
#include "Business/TqBuzEvents.h"
#include "Business/TqBuzManager.h"
#include "Controls/TqKit.h"
#include "TqProtocol/Util/TqNotification.h"
#include "UI/ChatHistory/TqSubAllfavViewFactory.h"
#include "UI/ChatHistory/TqSubMyDocumentViewController.h"
#include "UI/Contacts/TqContactsStyle.h"
#include "UI/Contacts/TqContactsViewController.h"
#include "UI/NSUIControl/TqBackgroundColorView.h"
#include "UI/NSUIControl/TqImages.h"

namespace {

// Serves both as the index into kFavoritesSections and as the row in favoriteList_, so the
// work-documents section has to be appended third.
constexpr std::size_t kFavoritesWorkDocIndex = 2;

// The picture of that name from the application's artwork.
QImage favoritesSectionImage(const QString& name) {
    // Held in a local so that the pointer from constData() stays valid through the whole loop.
    const QByteArray wanted = name.toLatin1();
    for (const auto& entry : tq::images::entries()) {
        if (std::strcmp(entry.name, wanted.constData()) == 0) {
            return entry.image();
        }
    }
    // A null image when no entry has the name; the row then still shows its title.
    return {};
}

class StandardFavoritesServices final : public TqFavoritesServices {
public:
    std::shared_ptr<TqSearchViewServices> searchServices() override {
        // Made on the first ask and kept, so later asks share the same object.
        if (!search_) {
            search_ = TqSearchViewServices::standard();
        }
        return search_;
    }
    std::shared_ptr<TqJsVerifyManager> jsVerifyManager(const Org& org) override {
        // Without an organisation there is no manager; viewDidLoad, viewWillAppear and
        // onNotifyGetWorkBenchList all test for null and then leave the work-documents row out.
        return org ? TqDataManager::instance().getJsVerifyManager(org->domain()) : nullptr;
    }
    void queryWorkBenchAppList(TqJsVerifyManager& manager) override {
        manager.queryWorkBenchAppList(TqBuzManager::share());
    }
    std::unique_ptr<TqViewController> makeDocuments(tq::favdoc::Mode mode) override {
        return TqSubMyDocumentViewController::initByMode(mode);
    }

private:
    std::shared_ptr<TqSearchViewServices> search_;
};

}  // namespace

// The title of row 2 stands at 2 * 2 + 1 = 5. A list of two sections has 4 strings, so the size
// test fails before index 5 is read; with three sections it has 6 and the title is compared.
bool tq::favorites::listsWorkDocuments(const std::vector<QString>& favoriteList) {
    const std::size_t titleAt = kFavoritesWorkDocIndex * 2 + 1;
    return favoriteList.size() > titleAt &&
           favoriteList[titleAt] == tq::uiText(kFavoritesSections[kFavoritesWorkDocIndex].title);
}

std::shared_ptr<TqFavoritesServices> TqFavoritesServices::standard() {
    return std::make_shared<StandardFavoritesServices>();
}

TqFavoritesViewController::TqFavoritesViewController(std::shared_ptr<TqFavoritesServices> services,
                                                     QObject* parent)
    : TqViewController(parent),
      services_(services ? std::move(services) : TqFavoritesServices::standard()) {}

TqFavoritesViewController::~TqFavoritesViewController() {
    // Ended first, so that no list event adds a row while the members below are being taken apart.
    workBenchListSubscription_.reset();
    if (tableViewFavorites_) {
        // The table and the search panel are child widgets that can outlive this destructor's
        // body, so their pointers back to this object are cleared here. Both are held by QPointer
        // and may already be gone.
        tableViewFavorites_->setDelegate(nullptr);
        tableViewFavorites_->setDataSource(nullptr);
    }
    if (searchView_) {
        searchView_->setDelegate(nullptr);
    }
    shownSection_ = nullptr;
    // Each section ends while its widgets still stand (it lets go of them),
    // then the views the pane holds go.
    std::vector<QPointer<QWidget>> views;
    // The views are noted through QPointer because a section may delete its own view as it ends;
    // the pointer then turns null and the delete below does nothing. Sections whose view was never
    // loaded are passed over.
    for (auto& [identifier, section] : sections_) {
        if (section->isViewLoaded()) {
            views.emplace_back(section->view());
        }
    }
    sections_.clear();
    for (const auto& view : views) {
        delete view.data();
    }
}

TqViewController* TqFavoritesViewController::sectionWithIdentifier(
    const QString& identifier) const {
    // A linear search is enough: makeSection knows three titles, and selectionDidChange looks here
    // before it adds one.
    for (const auto& [sectionIdentifier, section] : sections_) {
        if (sectionIdentifier == identifier) {
            return section.get();
        }
    }
    return nullptr;
}

void TqFavoritesViewController::viewDidLoad() {
    QWidget* root = view();
    auto* layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    splitView_ = new QSplitter(Qt::Horizontal, root);
    splitView_->setObjectName(QStringLiteral("favoritesSplitView"));
    splitView_->setChildrenCollapsible(false);
    splitView_->setHandleWidth(0);
    layout->addWidget(splitView_);

    viewLeft_ = new TqBackgroundColorView(splitView_);
    viewLeft_->setObjectName(QStringLiteral("viewLeft"));
    viewLeft_->setBackgroundColor(QColor(Qt::white));
    // Equal minimum and maximum widths fix the left pane, and the stretch factor below gives the
    // spare width to the right one.
    viewLeft_->setMinimumWidth(kLeftWidth);
    viewLeft_->setMaximumWidth(kLeftWidth);
    viewRight_ = new TqBackgroundColorView(splitView_);
    viewRight_->setObjectName(QStringLiteral("viewRight"));
    viewRight_->setBackgroundColor(QColor(Qt::white));
    splitView_->addWidget(viewLeft_);
    splitView_->addWidget(viewRight_);
    splitView_->setStretchFactor(1, 1);
    // The panes are watched for Resize, because their contents are placed by hand and not by a
    // layout; the root is watched for Show, which drives viewWillAppear.
    viewLeft_->installEventFilter(this);
    viewRight_->installEventFilter(this);
    root->installEventFilter(this);

    leftEdge_ = new TqBackgroundColorView(viewLeft_);
    leftEdge_->setBackgroundColor(QColor(226, 226, 230));

    tableViewFavorites_ = new TqTableView(viewLeft_);
    tableViewFavorites_->setObjectName(QStringLiteral("tableViewFavorites"));

    // The search panel at the top, its results over the sections.
    searchView_ = TqSearchView::initSearchView(services_->searchServices(), viewLeft_);
    searchView_->setDelegate(this);
    searchView_->loadViewWithOrg(svrOrg());
    if (QWidget* results = searchView_->searchResultView()) {
        // The results become a child of the left pane so that layoutLeftPane can place them in the
        // same coordinates as the table they cover.
        results->setParent(viewLeft_);
        results->setHidden(true);
    }

    // The sections; work documents where the library is offered, else
    // once a list holding it arrives.
    using tq::favorites::kFavoritesSections;
    appendSection(kFavoritesSections[0]);
    appendSection(kFavoritesSections[1]);
    jsVerifyManager_ = services_->jsVerifyManager(svrOrg());
    // Three cases: the library is known to be offered and its row is added now; no list has
    // arrived yet and the event is awaited; or a list arrived without the library, and neither
    // branch runs.
    if (jsVerifyManager_ && jsVerifyManager_->isWorkDocumentExit()) {
        appendSection(kFavoritesSections[kFavoritesWorkDocIndex]);
    } else if (jsVerifyManager_ && !jsVerifyManager_->isWorkDocumentInit()) {
        const QPointer<TqFavoritesViewController> self(this);
        workBenchListSubscription_ = TqNotification::observe<TqGetWorkBenchListEvent>(
            [self](const TqGetWorkBenchListEvent&) {
                if (self) {
                    self->onNotifyGetWorkBenchList();
                }
            },
            jsVerifyManager_->domain());
    }
    // The sections are appended before the table reads them, and the delegate is set before row 0
    // is selected, so that this first selection can reach selectionDidChange and fill the right
    // pane.
    tableViewFavorites_->setDataSource(this);
    tableViewFavorites_->setDelegate(this);
    layoutLeftPane();
    tableViewFavorites_->reloadData();
    tableViewFavorites_->selectRowIndex(0);
}

// Both strings are always pushed together, image first; numberOfRows and viewForRow rely on the
// pairs staying whole.
void TqFavoritesViewController::appendSection(const tq::favorites::FavoritesSection& section) {
    favoriteList_.push_back(QString::fromLatin1(section.image));
    favoriteList_.push_back(tq::uiText(section.title));
}

// Acts on the events it needs and then passes every one to the base class, so nothing is swallowed
// here.
bool TqFavoritesViewController::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize) {
        if (watched == viewLeft_) {
            layoutLeftPane();
        } else if (watched == viewRight_ && shownSection_ != nullptr) {
            shownSection_->view()->setGeometry(viewRight_->rect());
        }
    } else if (event->type() == QEvent::Show && isViewLoaded() && watched == view()) {
        viewWillAppear();
    }
    return TqViewController::eventFilter(watched, event);
}

void TqFavoritesViewController::viewWillAppear() {
    // Asked again at each appearance until a list has arrived, so a request that brought no answer
    // is repeated the next time the tab is shown.
    if (jsVerifyManager_ && !jsVerifyManager_->isWorkDocumentInit()) {
        services_->queryWorkBenchAppList(*jsVerifyManager_);
    }
}

void TqFavoritesViewController::onNotifyGetWorkBenchList() {
    // The event can come more than once, so a row already listed is not added again. Appending at
    // the end leaves the indexes of the earlier rows, and thus the current selection, meaningful.
    if (!jsVerifyManager_ || !jsVerifyManager_->isWorkDocumentExit() ||
        tq::favorites::listsWorkDocuments(favoriteList_)) {
        return;
    }
    appendSection(tq::favorites::kFavoritesSections[kFavoritesWorkDocIndex]);
    if (tableViewFavorites_) {
        tableViewFavorites_->reloadData();
    }
}

void TqFavoritesViewController::layoutLeftPane() {
    if (viewLeft_ == nullptr) {
        return;
    }
    const int width = viewLeft_->width();
    // With a pane 600 high and a panel of 48, 552 remain for the table and the results; a pane
    // lower than the panel gives 0 and not a negative height.
    const int below = std::max(0, viewLeft_->height() - TqSearchView::kPanelHeight);
    if (searchView_) {
        searchView_->setGeometry(0, 0, width, TqSearchView::kPanelHeight);
        if (QWidget* results = searchView_->searchResultView()) {
            results->setGeometry(0, TqSearchView::kPanelHeight, width, below);
        }
    }
    if (tableViewFavorites_) {
        tableViewFavorites_->setGeometry(0, TqSearchView::kPanelHeight, width, below);
    }
    // A line one pixel wide at the right border, x = 249 for a width of 250, raised because the
    // table and the panel span the full width and would cover it.
    leftEdge_->setGeometry(width - 1, 0, 1, viewLeft_->height());
    leftEdge_->raise();
}

// --- The sections -----------------------------------------------------------------------

int TqFavoritesViewController::numberOfRows(TqTableView&) {
    // Two strings make a row: 4 strings give 2 rows, 6 give 3.
    return static_cast<int>(favoriteList_.size() / 2);
}

int TqFavoritesViewController::heightOfRow(TqTableView&, int) {
    return tq::favorites::kFavoritesRowHeight;
}

TqTableCellView* TqFavoritesViewController::viewForRow(TqTableView& table, int row) {
    auto* cell = table.makeView<TqContactsEntryCellView>(
        QString::fromLatin1(TqContactsEntryCellView::kIdentifier));
    const auto index = static_cast<std::size_t>(row) * 2;
    // Picture and title are both set on every call, so a reused cell keeps nothing of its former
    // row.
    cell->showEntry(favoritesSectionImage(favoriteList_[index]), favoriteList_[index + 1]);
    return cell;
}

TqTableRowView* TqFavoritesViewController::rowViewForRow(TqTableView& table, int) {
    auto* rowView = table.makeRowView<TqTableRowView>(QStringLiteral("TqTableRowView"));
    rowView->setSelectedBackgroundColor(tq::contacts::kRowSelection);
    return rowView;
}

void TqFavoritesViewController::selectionDidChange(TqTableView& table) {
    const int row = table.selectedRow();
    // With no valid row selected the right pane keeps the section it shows.
    if (row < 0 || row >= numberOfRows(table)) {
        return;
    }
    const QString title = favoriteList_[static_cast<std::size_t>(row) * 2 + 1];
    TqViewController* section = sectionWithIdentifier(title);
    if (section == nullptr) {
        auto made = makeSection(title);
        if (!made) {
            return;
        }
        // The organisation is handed over before showSection first asks for the view, so it is in
        // place when that view loads.
        made->setSvrOrg(svrOrg());
        // The raw pointer stays valid after the move, and when sections_ grows, because only the
        // owning pointer moves and not the section.
        section = made.get();
        sections_.emplace_back(title, std::move(made));
    }
    showSection(section);
}

std::unique_ptr<TqViewController> TqFavoritesViewController::makeSection(
    const QString& title) const {
    using tq::favorites::kFavoritesSections;
    // Titles are compared after uiText, the same conversion appendSection used, so a title taken
    // from the list matches in whatever language is shown. An unknown title gives null and
    // selectionDidChange stops.
    if (title == tq::uiText(kFavoritesSections[0].title)) {
        return TqSubAllfavViewFactory::createSubAllfavView();
    }
    if (title == tq::uiText(kFavoritesSections[1].title)) {
        return services_->makeDocuments(tq::favdoc::kModeMyDocuments);
    }
    if (title == tq::uiText(kFavoritesSections[kFavoritesWorkDocIndex].title)) {
        return services_->makeDocuments(tq::favdoc::kModeWorkDocuments);
    }
    return nullptr;
}

void TqFavoritesViewController::showSection(TqViewController* section) {
    if (viewRight_ == nullptr) {
        return;
    }
    // Kept sections stay in the pane, hidden, with what they show.
    QWidget* shown = section->view();
    for (const auto& [identifier, each] : sections_) {
        // The loaded test comes first so that hiding the others does not ask an unloaded section
        // for its view.
        if (each.get() != section && each->isViewLoaded()) {
            each->view()->hide();
        }
    }
    // Needed at the first showing; setParent also hides a widget, which is why show() has to
    // follow.
    if (shown->parentWidget() != viewRight_) {
        shown->setParent(viewRight_);
    }
    // Recorded so that eventFilter can resize this view with the pane from now on.
    shownSection_ = section;
    shown->setGeometry(viewRight_->rect());
    shown->show();
}

// --- Search -----------------------------------------------------------------------------

void TqFavoritesViewController::showSearchResultView(bool show, bool) {
    if (tableViewFavorites_) {
        // The table is hidden and not cleared, so its selection and the section on the right are
        // still there when the results close.
        tableViewFavorites_->setHidden(show);
    }
}

#include "moc_TqFavoritesViewController.cpp"
