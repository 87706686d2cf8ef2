/*
 * Builds and runs the chat tab: search strip and conversation list on the left, the current pane
 * on the right. TqConversationList holds the rows, the model shows them to the table, and
 * TqChatSelection decides which chat is open. Clicks, menu choices, visibility and application
 * state go from here to the selection, which calls back through the host methods at the end to
 * move the table and to make, show or drop panes. The list, model and selection are made in that
 * order in buildConversationView, and both are started once the signals are connected.
 */
#include "UI/Conversation/TqConversionViewController.h"

#include <QtCore/QEvent>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QListView>
#include <QtWidgets/QMenu>
#include <QtWidgets/QScrollBar>

#include "Business/Organization/LocalOrganization.h"
#include "Controls/TqKit.h"
#include "Controls/TqKitActivityIndicator.h"
#include "Platform/TqExecutor.h"
#include "TqProtocol/Util/QrLog.h"
#include "UI/Conversation/TqConversationListModel.h"
#include "UI/Conversation/TqConversationRowDelegate.h"
#include "UI/Conversation/TqConversationServices.h"
#include "UI/Conversation/TqGroupChatViewController.h"
#include "UI/Conversation/TqSingleChatViewController.h"
#include "UI/Conversation/TqWelcomeViewController.h"
#include "UI/NSUIControl/TqBackgroundColorView.h"
#include "UI/NSUIControl/TqUIUtils.h"
#include "UI/Platform/TqNestedLoop.h"
#include "UI/Platform/TqViewVisibility.h"

namespace {

constexpr int kSpinnerSize = 16;

}  // namespace

// The services and the holder may be null; buildConversationView then fills them in with the
// standard ones. oracle_ is the visibility test that isActiveVisible applies to a pane's view.
TqConversionViewController::TqConversionViewController(
    std::shared_ptr<TqConversationServices> services, std::shared_ptr<TqConversationMgr> holder,
    std::shared_ptr<TqChatPaneServices> paneServices,
    std::shared_ptr<TqGroupChatServices> groupServices)
    : services_(std::move(services)),
      holder_(std::move(holder)),
      paneServices_(std::move(paneServices)),
      groupServices_(std::move(groupServices)),
      oracle_([](const QWidget* view) { return tq::isActiveVisibleView(view); }) {}

TqConversionViewController::~TqConversionViewController() {
    if (searchPanel_) {
        // The panel holds this controller as its delegate, so the link is cut before the
        // controller goes.
        searchPanel_->setDelegate(nullptr);
    }
    // The model is the list's view: it goes first.
    if (table_) {
        table_->setModel(nullptr);
    }
    if (list_) {
        list_->setView(nullptr);
    }
    delete model_;
    // Null when no menu is open, as a menu deletes itself on closing; deleting null does nothing.
    delete rowMenu_.data();
}

// Until the view is built there is no selection, and the request is dropped, not remembered. The
// other forwarding methods here do the same.
void TqConversionViewController::openWebUrlDialogId() {
    if (selection_) {
        selection_->openWebUrlDialogId();
    }
}

void TqConversionViewController::scrollToUnReadChat() {
    if (selection_) {
        selection_->scrollToUnReadChat();
    }
}

void TqConversionViewController::onEndCapture(const QImage& image, const QByteArray& png) {
    TqBaseChatViewController* pane = currChatWidget();
    // A capture goes just to a pane that is on screen. Whether the view is loaded is asked first,
    // so that view() is not called on a pane that has none yet.
    if (pane != nullptr && pane->isViewLoaded() && pane->view()->isVisible()) {
        pane->onEndCapture(image, png);
    }
}

// Null before the view is built, while no pane is open, and when the open pane is not a
// TqBaseChatViewController.
TqBaseChatViewController* TqConversionViewController::currChatWidget() const {
    return selection_ ? dynamic_cast<TqBaseChatViewController*>(selection_->currChatWidget())
                      : nullptr;
}

void TqConversionViewController::showSearchResultView(bool hideList, bool reselect) {
    if (selection_) {
        selection_->showSearchResultView(hideList, reselect);
    }
}

void TqConversionViewController::viewDidLoad() {
    QWidget* root = view();
    TqUIUtils::fillBackground(root, Qt::white);

    // Made before the list and the selection, because showPane puts pane views into it and may be
    // called as soon as the selection starts.
    rightView_ = new TqBackgroundColorView(root);
    rightView_->setBackgroundColor(QColor(242, 242, 242));
    buildConversationView();
    viewDidLayout();
    QPointer<TqConversionViewController> self(this);
    // The welcome pane waits for a later turn of the main thread and is shown only if no chat and
    // no welcome pane is there by then. The guarded pointer covers a controller deleted before the
    // task runs.
    TqMainThread::executor()->post([self] {
        if (self && self->selection_ && !self->currChatWidget() &&
            !self->selection_->welcomeView()) {
            self->selection_->showWelcome();
        }
    });
}

void TqConversionViewController::buildConversationView() {
    QWidget* root = view();
    if (!services_) {
        services_ = TqConversationServices::standard();
    }
    if (!holder_) {
        holder_ = TqConversationMgr::forDomain(svrOrg() ? svrOrg()->domain() : std::string());
    }
    if (!holder_) {
        // No organisation: nothing to list.
        holder_ = std::make_shared<TqConversationMgr>(
            [](const std::shared_ptr<LocalOrganization>&,
               std::function<void(std::vector<TqModelConversation>)> cb) { cb({}); });
    }
    list_ = std::make_unique<TqConversationList>(svrOrg(), holder_, services_);
    model_ = new TqConversationListModel(*list_, services_);

    leftTableViewContainer_ = new QWidget(root);
    // The search panel's place, its results over the list.
    searchStrip_ = new QWidget(root);
    searchPanel_ = TqSearchView::initSearchView(nullptr, searchStrip_);
    searchPanel_->setDelegate(this);
    searchPanel_->loadViewWithOrg(svrOrg());
    if (QWidget* results = searchPanel_->searchResultView()) {
        // The results become a child of the root view, since inside the strip they would be
        // clipped to its height. They stay hidden until a search shows them.
        results->setParent(root);
        results->setHidden(true);
    }
    searchPanelLink_ = std::make_unique<SearchPanelLink>(searchPanel_);
    // A search view that was already set is kept; the link to the panel is just the default.
    if (searchView_ == nullptr) {
        searchView_ = searchPanelLink_.get();
    }

    table_ = new QListView(leftTableViewContainer_);
    table_->setFrameShape(QFrame::NoFrame);
    // Lets the table measure one row and use that height for the others, which holds as long as
    // the delegate gives each row the same height.
    table_->setUniformItemSizes(true);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // 72 / 3 makes a step of 24 pixels, so three steps scroll one row.
    table_->verticalScrollBar()->setSingleStep(TqConversationRowDelegate::kRowHeight / 3);
    table_->setMouseTracking(false);
    delegate_ = new TqConversationRowDelegate(*model_, table_);
    table_->setItemDelegate(delegate_);
    // setModel gives the table a new selection model, so the connection to selectionModel()
    // further down has to come after this line.
    table_->setModel(model_);

    progressIndicator_ =
        new TqKitActivityIndicator(QRect(0, 0, kSpinnerSize, kSpinnerSize),
                                   TqKitActivityIndicator::kGreyStyle, leftTableViewContainer_);
    progressIndicator_->hide();
    connect(model_, &TqConversationListModel::loadingStateChanged, progressIndicator_,
            [this](bool loading) {
                if (loading) {
                    progressIndicator_->show();
                    // The table is a sibling that fills the same container; without raising, the
                    // spinner could lie beneath it.
                    progressIndicator_->raise();
                    progressIndicator_->startAnimating();
                } else {
                    progressIndicator_->stopAnimating();
                    progressIndicator_->hide();
                }
            });
    connect(model_, &TqConversationListModel::scrollToRowRequested, table_,
            [this](int row) { table_->scrollTo(model_->index(row)); });
    TqChatSelectionHost& host = *this;
    selection_ = std::make_unique<TqChatSelection>(*list_, services_, host);
    model_->setPaneHooks(selection_.get());
    // A row that leaves the list takes its selection with it; the list then
    // chooses the neighbour itself, so that loss is no choice of the user.
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        // This also fires when selectRowIndex changes the selection from code, so selectTableRow
        // is reached by that way as well as by a click. A cleared selection arrives as row -1.
        if (!list_->isChangingRows()) {
            selection_->selectTableRow(selectedRow());
        }
    });
    table_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(table_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& position) { showRowMenu(position); });
    // Read before connecting, so that the first change is compared with the real state.
    applicationActive_ = QGuiApplication::applicationState() == Qt::ApplicationActive;
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
                const bool active = state == Qt::ApplicationActive;
                // Qt has several states that are not active. Going from inactive to hidden, for
                // example, changes nothing here, so the selection hears about each gain or loss of
                // activity once.
                if (active == applicationActive_) {
                    return;
                }
                applicationActive_ = active;
                if (active) {
                    selection_->applicationDidBecomeActive();
                } else {
                    selection_->applicationDidResignActive();
                }
            });
    // Started last, so that a loading state, scroll request or selection change that comes out of
    // starting finds its handler connected. The list goes first because the selection works on its
    // rows.
    list_->start();
    selection_->start();
}

// Places everything by hand from the root's size. Parts that do not exist yet are skipped, so a
// layout before the view is fully built does no harm. Heights and widths are held at 0 or more for
// a root smaller than the search strip or the left column.
void TqConversionViewController::viewDidLayout() {
    QWidget* root = view();
    const int height = root->height();
    const int width = root->width();
    if (searchStrip_) {
        searchStrip_->setGeometry(0, 0, kLeftColumnWidth, kSearchHeight);
    }
    if (searchPanel_) {
        searchPanel_->setGeometry(0, 0, kLeftColumnWidth, kSearchHeight);
        if (QWidget* results = searchPanel_->searchResultView()) {
            results->setGeometry(0, kSearchHeight, kLeftColumnWidth,
                                 std::max(0, height - kSearchHeight));
            // The results cover the same area as the list container and must lie above it to be
            // seen.
            results->raise();
        }
    }
    if (leftTableViewContainer_) {
        leftTableViewContainer_->setGeometry(0, kSearchHeight, kLeftColumnWidth,
                                             std::max(0, height - kSearchHeight));
        table_->setGeometry(leftTableViewContainer_->rect());
        const QRect box = leftTableViewContainer_->rect();
        // Half the spinner, 8 pixels, is taken off the centre. In a container 250 wide the centre
        // is at x 124, so the spinner starts at 116.
        progressIndicator_->move(box.center().x() - kSpinnerSize / 2,
                                 box.center().y() - kSpinnerSize / 2);
    }
    if (rightView_) {
        rightView_->setGeometry(kLeftColumnWidth, 0, std::max(0, width - kLeftColumnWidth), height);
        // Just the pane on show is resized; showPane sizes the others when their turn comes.
        if (shownPaneView_) {
            shownPaneView_->setGeometry(rightView_->rect());
        }
    }
}

// The tab shown again: the current chat is read and its pane told so; the
// tab hidden: what arrived meanwhile is read.
bool TqConversionViewController::eventFilter(QObject* watched, QEvent* event) {
    if (selection_ && watched == view() &&
        (event->type() == QEvent::Show || event->type() == QEvent::Hide)) {
        selection_->visibleChanged(event->type() == QEvent::Show);
    }
    // The event is only watched here, so it goes on to the base class, whose answer decides
    // whether it is consumed.
    return TqViewController::eventFilter(watched, event);
}

void TqConversionViewController::showRowMenu(const QPoint& position) {
    const int row = table_->indexAt(position).row();
    // A click below the last row has no index and gives row -1, so no menu opens there.
    if (row < 0 || row >= list_->rowCount()) {
        return;
    }
    delete rowMenu_.data();
    // The menu's actions hold the entry and not the row number: rows can move while the menu is
    // open, and the number could then mean another conversation.
    const TqConversationItem entry = list_->entryAt(row);
    const std::string dialogId = entry->conversationModel.dialogId.value_or(std::string());
    selection_->menuWillOpen(row);
    auto* menu = new QMenu(table_);
    rowMenu_ = menu;
    menu->setTitle(QString::fromStdString(dialogId));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const char* pin = entry->conversationModel.topFlag != 0 ? "取消置顶" : "置顶";
    menu->addAction(tq::uiText(pin), this,
                    [this, entry] { selection_->onMenuItemChangeTopFlag(entry); });
    menu->addAction(tq::uiText("移除"), this,
                    [this, entry] { selection_->onMenuItemDelete(entry); });
    // Pairs with menuWillOpen above. The closing is reported by dialog id, because the row number
    // may be out of date by then.
    connect(menu, &QMenu::aboutToHide, this,
            [this, dialogId] { selection_->menuDidClose(dialogId); });
    // popup returns at once, so the list goes on updating while the menu is open. The position is
    // in the viewport's coordinates, hence the mapping from there.
    menu->popup(table_->viewport()->mapToGlobal(position));
}

// --- The selection's widgets ---------------------------------------------------------

int TqConversionViewController::selectedRow() const {
    // The table allows a single selection, so the first index is the selected row; -1 stands for
    // none.
    const auto rows = table_->selectionModel()->selectedIndexes();
    return rows.isEmpty() ? -1 : rows.front().row();
}

// Any negative row clears the selection. Otherwise the row becomes both current and selected, so
// that the arrow keys go on from it, and it is scrolled into view. Choosing the row that is
// already selected emits no selectionChanged.
void TqConversionViewController::selectRowIndex(int row) {
    if (row < 0) {
        table_->selectionModel()->clearSelection();
        return;
    }
    const QModelIndex index = model_->index(row);
    table_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    table_->scrollTo(index);
}

void TqConversionViewController::scrollRowToVisible(int row) {
    table_->scrollTo(model_->index(row));
}

void TqConversionViewController::scrollRowToTop(int row) {
    table_->scrollTo(model_->index(row), QAbstractItemView::PositionAtTop);
}

bool TqConversionViewController::isTableShown() const { return table_->isVisible(); }

void TqConversionViewController::setTableHidden(bool hidden) { table_->setHidden(hidden); }

void TqConversionViewController::SearchPanelLink::cancelSearch() {
    if (panel_) {
        panel_->cancelSearch();
    }
}

void TqConversionViewController::cancelSearch() {
    if (searchView_) {
        searchView_->cancelSearch();
    }
}

std::unique_ptr<TqChatPane> TqConversionViewController::makePane(const TqConversationItem& entry,
                                                                 bool group) {
    std::unique_ptr<TqBaseChatViewController> pane;
    if (group) {
        pane = std::make_unique<TqGroupChatViewController>(entry, paneServices_, groupServices_);
    } else {
        pane = std::make_unique<TqSingleChatViewController>(entry, paneServices_);
    }
    // Set here for both kinds of pane, so the selection never receives one without its
    // organisation having been passed on.
    pane->setSvrOrg(svrOrg());
    return pane;
}

std::unique_ptr<TqChatPane> TqConversionViewController::makeWelcome() {
    auto pane = std::make_unique<TqWelcomeViewController>(paneServices_);
    pane->setSvrOrg(svrOrg());
    return pane;
}

// Pane views not on show have no parent; their pane deletes them.
void TqConversionViewController::showPane(TqChatPane& pane) {
    // The selection knows panes just as TqChatPane; the view comes from the controller side of the
    // same object. A pane that is no view controller is ignored.
    auto* controller = dynamic_cast<TqViewController*>(&pane);
    if (!controller) {
        return;
    }
    QWidget* paneView = controller->view();
    // The old view is hidden and detached before the new one goes in, which leaves one pane view
    // at most in the right area. Showing the current pane again skips this, so its view is not
    // taken out and put back.
    if (shownPaneView_ && shownPaneView_ != paneView) {
        shownPaneView_->hide();
        shownPaneView_->setParent(nullptr);
    }
    shownPaneView_ = paneView;
    if (paneView->parentWidget() != rightView_) {
        paneView->setParent(rightView_);
    }
    // A view that was off show missed the resizes made meanwhile, so it gets the current size
    // before it appears.
    paneView->setGeometry(rightView_->rect());
    paneView->show();
}

// The pane (and its view, which it deletes) goes once no loop that one of
// its handlers runs is on the stack: deleted at once, a bubble whose menu
// is open or a list whose drag runs would return into freed memory.
void TqConversionViewController::dropPaneView(std::unique_ptr<TqChatPane> pane) {
    auto* controller = dynamic_cast<TqViewController*>(pane.get());
    // A pane that is no view controller is still owned by the argument and is deleted on return.
    if (controller == nullptr) {
        return;
    }
    if (controller->isViewLoaded()) {
        QWidget* paneView = controller->view();
        paneView->hide();
        paneView->setParent(nullptr);
        // Forgotten here so that a later layout or showPane does not touch a view about to be
        // deleted.
        if (shownPaneView_ == paneView) {
            shownPaneView_ = nullptr;
        }
    }
    (void)pane.release();
    // The unique pointer has let go of the pane, so from here the deferred deletion alone is
    // responsible for it.
    tq::retireLater(controller);
}

bool TqConversionViewController::isActiveVisible(TqChatPane& pane) {
    auto* controller = dynamic_cast<TqViewController*>(&pane);
    // The loaded check comes before view(), so asking about a pane that was never shown answers
    // false without touching its view.
    return controller && controller->isViewLoaded() && oracle_(controller->view());
}

void TqConversionViewController::setRightSelected(const TqConversationItem& entry) {
    model_->setRightSelected(entry);
}

#include "moc_TqConversionViewController.cpp"
