#include "UI/Contacts/TqContactsViewController.h"

#include <QtCore/QEvent>
#include <QtGui/QPixmap>
#include <QtWidgets/QLabel>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cstring>

#include "Business/Conversation/TqUnReadCalculator.h"
#include "Business/Organization/LocalOrganization.h"
#include "Controls/TqKit.h"
#include "UI/Contacts/TqContactsServices.h"
#include "UI/Contacts/TqContactsStyle.h"
#include "UI/Contacts/TqContactsTabServices.h"
#include "UI/Contacts/TqSubContactViewController.h"
#include "UI/Contacts/TqSubMyGroupsViewController.h"
#include "UI/Contacts/TqSubNewContactViewController.h"
#include "UI/Contacts/TqSubOrgViewController.h"
#include "UI/Main/TqUnreadRelay.h"
#include "UI/NSUIControl/TqBackgroundColorView.h"
#include "UI/NSUIControl/TqBadgeView.h"
#include "UI/NSUIControl/TqImages.h"

namespace {

constexpr int kEntryImageLeft = 16;
constexpr int kEntryImageSize = 28;
constexpr int kEntryTitleLeft = 56;

// The picture of that name from the application's artwork.
QImage contactsEntryImage(const QString& name) {
    const QByteArray wanted = name.toLatin1();
    for (const auto& entry : tq::images::entries()) {
        if (std::strcmp(entry.name, wanted.constData()) == 0) {
            return entry.image();
        }
    }
    return {};
}

}  // namespace

// --- The entry cell ---------------------------------------------------------------------

void TqContactsEntryCellView::setUp() {
    imageView_ = new QLabel(this);
    imageView_->setObjectName(QStringLiteral("entryImage"));
    imageView_->setScaledContents(true);
    imageView_->setAttribute(Qt::WA_TransparentForMouseEvents);
    textField_ = tq::contacts::plainLabel(this, 14, tq::contacts::kDarkGrey);
    textField_->setObjectName(QStringLiteral("entryTitle"));
}

void TqContactsEntryCellView::showEntry(const QImage& image, const QString& title) {
    imageView_->setPixmap(QPixmap::fromImage(image));
    textField_->setText(title);
}

void TqContactsEntryCellView::resizeEvent(QResizeEvent* event) {
    TqTableCellView::resizeEvent(event);
    imageView_->setGeometry(kEntryImageLeft, (height() - kEntryImageSize) / 2, kEntryImageSize,
                            kEntryImageSize);
    textField_->setGeometry(kEntryTitleLeft, 0, std::max(0, width() - kEntryTitleLeft - 40),
                            height());
}

// --- The tab ----------------------------------------------------------------------------

TqContactsViewController::TqContactsViewController(std::shared_ptr<TqContactsTabServices> services,
                                                   QObject* parent)
    : TqViewController(parent),
      services_(services ? std::move(services) : TqContactsTabServices::standard()) {}

TqContactsViewController::~TqContactsViewController() {
    // The counter holds the relay weakly: without it the registration ends.
    unreadRelay_.reset();
    if (contactTable_) {
        contactTable_->setDelegate(nullptr);
        contactTable_->setDataSource(nullptr);
    }
    if (searchView_) {
        searchView_->setDelegate(nullptr);
    }
    shownPage_ = nullptr;
    for (auto& [identifier, page] : pages_) {
        if (page->isViewLoaded()) {
            delete page->view();
        }
    }
    pages_.clear();
}

TqViewController* TqContactsViewController::pageWithIdentifier(const QString& identifier) const {
    for (const auto& [pageIdentifier, page] : pages_) {
        if (pageIdentifier == identifier) {
            return page.get();
        }
    }
    return nullptr;
}

void TqContactsViewController::viewDidLoad() {
    QWidget* root = view();
    auto* layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    contactsSplitView_ = new QSplitter(Qt::Horizontal, root);
    contactsSplitView_->setObjectName(QStringLiteral("contactsSplitView"));
    contactsSplitView_->setChildrenCollapsible(false);
    // The left pane has its width; a line of its own marks its edge (a
    // style sheet on the split would reach the search box's field).
    contactsSplitView_->setHandleWidth(0);
    layout->addWidget(contactsSplitView_);

    leftView_ = new TqBackgroundColorView(contactsSplitView_);
    leftView_->setObjectName(QStringLiteral("leftView"));
    leftView_->setBackgroundColor(QColor(Qt::white));
    leftView_->setMinimumWidth(kLeftWidth);
    leftView_->setMaximumWidth(kLeftWidth);
    rightView_ = new TqBackgroundColorView(contactsSplitView_);
    rightView_->setObjectName(QStringLiteral("rightView"));
    rightView_->setBackgroundColor(QColor(Qt::white));
    contactsSplitView_->addWidget(leftView_);
    contactsSplitView_->addWidget(rightView_);
    contactsSplitView_->setStretchFactor(1, 1);
    leftView_->installEventFilter(this);
    rightView_->installEventFilter(this);

    leftEdge_ = new TqBackgroundColorView(leftView_);
    leftEdge_->setBackgroundColor(QColor(226, 226, 230));

    contactTable_ = new TqTableView(leftView_);
    contactTable_->setObjectName(QStringLiteral("contactTable"));

    // 1, 2: the panel at the top of the pane, its results over the entries.
    searchView_ = TqSearchView::initSearchView(services_->searchServices(), leftView_);
    searchView_->setDelegate(this);
    searchView_->loadViewWithOrg(svrOrg());
    if (QWidget* results = searchView_->searchResultView()) {
        results->setParent(leftView_);
        results->setHidden(true);
    }

    // 3: the entries.
    contactList_.clear();
    for (const auto& entry : tq::contacts::kContactsEntries) {
        contactList_.push_back(QString::fromLatin1(entry.image));
        contactList_.push_back(tq::uiText(entry.title));
    }
    contactTable_->setDataSource(this);
    contactTable_->setDelegate(this);
    layoutLeftPane();
    contactTable_->reloadData();

    // 4: the organisation page first.
    contactTable_->selectRowIndex(0);

    // 5: the invitation badge, told its count at once.
    const QPointer<TqContactsViewController> self(this);
    unreadRelay_ = std::make_shared<TqUnreadRelay>([self](std::uint64_t total, std::int32_t) {
        if (self) {
            self->setContactInvitationUnreadCountBadge(total);
        }
    });
    services_->unreadCalculator().registerUnReadCalculatorDelegate(
        unreadRelay_, TqUnReadCalculator::kNotifyTab, svrOrg() ? svrOrg()->domain() : std::string(),
        tq::contacts::kInvitationsTab);
}

bool TqContactsViewController::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize) {
        if (watched == leftView_) {
            layoutLeftPane();
        } else if (watched == rightView_) {
            layoutRightPane();
        }
    }
    return TqViewController::eventFilter(watched, event);
}

void TqContactsViewController::layoutLeftPane() {
    if (leftView_ == nullptr) {
        return;
    }
    const int width = leftView_->width();
    const int below = std::max(0, leftView_->height() - TqSearchView::kPanelHeight);
    if (searchView_) {
        searchView_->setGeometry(0, 0, width, TqSearchView::kPanelHeight);
        if (QWidget* results = searchView_->searchResultView()) {
            results->setGeometry(0, TqSearchView::kPanelHeight, width, below);
        }
    }
    if (contactTable_) {
        contactTable_->setGeometry(0, TqSearchView::kPanelHeight, width, below);
    }
    leftEdge_->setGeometry(width - 1, 0, 1, leftView_->height());
    leftEdge_->raise();
}

void TqContactsViewController::layoutRightPane() {
    if (shownPage_ != nullptr && rightView_ != nullptr) {
        shownPage_->view()->setGeometry(rightView_->rect());
    }
}

// --- The entries ------------------------------------------------------------------------

int TqContactsViewController::numberOfRows(TqTableView&) {
    return static_cast<int>(contactList_.size() / 2);
}

int TqContactsViewController::heightOfRow(TqTableView&, int) {
    return tq::contacts::kContactsRowHeight;
}

TqTableCellView* TqContactsViewController::viewForRow(TqTableView& table, int row) {
    auto* cell = table.makeView<TqContactsEntryCellView>(
        QString::fromLatin1(TqContactsEntryCellView::kIdentifier));
    const auto index = static_cast<std::size_t>(row) * 2;
    const QString& title = contactList_[index + 1];
    cell->showEntry(contactsEntryImage(contactList_[index]), title);
    if (tq::contacts::contactsPageForTitle(title) == tq::contacts::ContactsPage::kNewContacts) {
        if (!contactUnReadCountBadge_) {
            contactUnReadCountBadge_ = new TqBadgeView();
            contactUnReadCountBadge_->setObjectName(QStringLiteral("contactUnReadCountBadge"));
        }
        contactUnReadCountBadge_->setParentView(cell, kBadgeAlignment);
        contactUnReadCountBadge_->setBadgePositionAdjustment(QPointF(kBadgeShift, 0));
        contactUnReadCountBadge_->setUnReadCount(static_cast<std::int64_t>(unreadCount_));
    }
    return cell;
}

TqTableRowView* TqContactsViewController::rowViewForRow(TqTableView& table, int) {
    auto* rowView = table.makeRowView<TqTableRowView>(QStringLiteral("TqContactsEntryRowView"));
    rowView->setSelectedBackgroundColor(tq::contacts::kRowSelection);
    return rowView;
}

void TqContactsViewController::selectionDidChange(TqTableView& table) {
    const int row = table.selectedRow();
    if (row < 0 || row >= numberOfRows(table)) {
        return;
    }
    const QString title = contactList_[static_cast<std::size_t>(row) * 2 + 1];
    TqViewController* page = pageWithIdentifier(title);
    if (page == nullptr) {
        auto made = makePage(tq::contacts::contactsPageForTitle(title));
        if (!made) {
            return;
        }
        made->setSvrOrg(svrOrg());
        page = made.get();
        pages_.emplace_back(title, std::move(made));
    }
    if (tq::contacts::contactsPageForTitle(title) == tq::contacts::ContactsPage::kNewContacts) {
        clearNewContactUnreadCount();
    }
    showPage(page);
}

std::unique_ptr<TqViewController> TqContactsViewController::makePage(
    tq::contacts::ContactsPage page) const {
    using tq::contacts::ContactsPage;
    switch (page) {
        case ContactsPage::kOrg:
            return std::make_unique<TqSubOrgViewController>(services_->pageServices());
        case ContactsPage::kContacts:
            return std::make_unique<TqSubContactViewController>(services_->pageServices());
        case ContactsPage::kNewContacts:
            return std::make_unique<TqSubNewContactViewController>(services_->pageServices());
        case ContactsPage::kMyGroups:
            return std::make_unique<TqSubMyGroupsViewController>(services_->pageServices());
        case ContactsPage::kNone:
            break;
    }
    return nullptr;
}

void TqContactsViewController::showPage(TqViewController* page) {
    if (rightView_ == nullptr) {
        return;
    }
    // Kept pages stay in the pane, hidden, with what they show.
    QWidget* shown = page->view();
    for (const auto& [identifier, each] : pages_) {
        if (each.get() != page && each->isViewLoaded()) {
            each->view()->hide();
        }
    }
    if (shown->parentWidget() != rightView_) {
        shown->setParent(rightView_);
    }
    shownPage_ = page;
    shown->setGeometry(rightView_->rect());
    shown->show();
}

// --- Search and badge -------------------------------------------------------------------

void TqContactsViewController::showSearchResultView(bool show, bool) {
    if (contactTable_) {
        contactTable_->setHidden(show);
    }
}

void TqContactsViewController::setContactInvitationUnreadCountBadge(std::uint64_t count) {
    unreadCount_ = count;
    if (contactUnReadCountBadge_) {
        contactUnReadCountBadge_->setUnReadCount(static_cast<std::int64_t>(count));
    }
}

void TqContactsViewController::clearNewContactUnreadCount() {
    services_->markAllInvitationsBeenRead(svrOrg());
    services_->unreadCalculator().updateUnReadNum(0, svrOrg() ? svrOrg()->domain() : std::string(),
                                                  tq::contacts::kInvitationsTab);
}

#include "moc_TqContactsViewController.cpp"
