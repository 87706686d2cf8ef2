/*
 * Shows a conversation's documents in a table and puts a search view or an empty-state view in its
 * place when needed. The table's scroll signals drive the list model, which reports each finished
 * load back through loadMessageFinished, where the empty state is chosen. searchDoc switches
 * between the list and the search view, which is built at the first keyword and then kept. As the
 * search view's delegate, the controller also supplies its result model and its history queries.
 * All three views fill the same area, so visibility and stacking order decide what is seen.
 */
#include "UI/ChatHistory/TqChatDocViewController.h"

#include <QtGui/QPalette>
#include <QtWidgets/QLabel>

#include <utility>

#include "Controls/TqKit.h"
#include "TqProtocol/Base/TqStateCodes.h"
#include "TqProtocol/UserMessage/TqUserMessageResponses.h"
#include "UI/ChatHistory/TqChatHistorySearchViewController.h"
#include "UI/Conversation/TqConversationItemUIModel.h"
#include "UI/NSUIControl/TqChatHistoryBlankViewController.h"
#include "UI/NSUIControl/TqImageViewAnimation.h"
#include "UI/NSUIControl/TqImages.h"
#include "UI/NSUIControl/TqTableView.h"
#include "UI/NSUIControl/TqUIUtils.h"
#include "UI/Platform/TqQtMainThread.h"

// The controller is created with plain new and not kept here, so the caller takes charge of it.
// Null services select the shared ones.
TqChatDocViewController* TqChatDocViewController::initViewControllerWithOrg(
    std::shared_ptr<LocalOrganization> org, std::shared_ptr<TqConversationItemUIModel> conversation,
    TqChatDocServices* services, std::optional<TqSearcherFactories> searchers) {
    return new TqChatDocViewController(
        std::move(org), std::move(conversation),
        services != nullptr ? *services : TqChatDocServices::shared(), std::move(searchers));
}

TqChatDocViewController::TqChatDocViewController(
    std::shared_ptr<LocalOrganization> org, std::shared_ptr<TqConversationItemUIModel> conversation,
    TqChatDocServices& services, std::optional<TqSearcherFactories> searchers)
    : cvsUIModel_(std::move(conversation)), services_(services), searchers_(std::move(searchers)) {
    setSvrOrg(std::move(org));
}

TqChatDocViewController::~TqChatDocViewController() {
    // The search view's list and the document list leave their tables
    // before the views go.
    allSearchViewController_.reset();
    tableModel_.reset();
}

bool TqChatDocViewController::isGroup() const {
    return cvsUIModel_ && cvsUIModel_->conversationModel.dialogType == 0;
}

QWidget* TqChatDocViewController::loadView() {
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("TqChatDocViewController"));
    // White like the history window it sits in (it covers what lies below).
    TqUIUtils::fillBackground(view, Qt::white);
    view->resize(600, 500);
    return view;
}

void TqChatDocViewController::viewDidLoad() {
    groupTableView_ = new TqTableView(view());
    groupTableView_->setObjectName(QStringLiteral("groupTableView"));
    groupTableView_->setFrameShape(QFrame::NoFrame);
    tableModel_ =
        std::make_unique<TqChatDocTableViewModel>(groupTableView_, cvsUIModel_, services_);
    tableModel_->setDelegate(this);
    // The handlers check the model because the destructor drops it while the table still exists.
    connect(groupTableView_, &TqTableView::wheelScrolledToTop, this, [this] {
        if (tableModel_) {
            tableModel_->fetchHistoryMsg();
        }
    });
    connect(groupTableView_, &TqTableView::wheelScrolledToBottom, this, [this] {
        if (tableModel_) {
            tableModel_->fetchNewMsg();
        }
    });
    viewDidLayout();
    // The first load comes last because it can report within the call: a conversation that is not
    // a group ends at once, and loadMessageFinished then needs the delegate and the view in place.
    tableModel_->fetchHistoryMsg();
}

// Every view that exists gets the full bounds, hidden ones included, so switching between them
// needs no new layout.
void TqChatDocViewController::viewDidLayout() {
    const QRect bounds = view()->rect();
    if (groupTableView_) {
        groupTableView_->setGeometry(bounds);
    }
    if (noResultViewCtrl_) {
        noResultViewCtrl_->view()->setGeometry(bounds);
    }
    if (allSearchViewController_) {
        allSearchViewController_->view()->setGeometry(bounds);
    }
}

// --- The list's empty state ---

void TqChatDocViewController::loadMessageFinished(int count, bool hasMore) {
    const bool empty = count == 0;
    showNoResult(empty);
    if (!empty) {
        return;
    }
    // The group test comes first because other conversations also report no more pages and would
    // otherwise get the last text. For a group, a failed first load gives count 0 with hasMore
    // true and so invites another pull; an empty page gives the plain last text.
    const char* tip = !isGroup() ? "正在开发中，敬请期待..."
                      : hasMore  ? "暂无内容，向上拉取更多云端消息"
                                 : "暂无内容";
    // showNoResult(true) has just made sure that the controller exists, even when a search keeps
    // its view hidden.
    noResultViewCtrl_->lblWelcomeTip()->setText(tq::uiText(tip));
}

// The blank view exists only while the list is empty. It is detached from this view before its
// controller is destroyed, and built anew the next time it is needed.
void TqChatDocViewController::showNoResult(bool show) {
    if (!show) {
        if (noResultViewCtrl_) {
            noResultViewCtrl_->view()->hide();
            noResultViewCtrl_->view()->setParent(nullptr);
            noResultViewCtrl_.reset();
        }
        return;
    }
    if (!noResultViewCtrl_) {
        noResultViewCtrl_ = std::make_unique<TqChatHistoryBlankViewController>();
        QWidget* blank = noResultViewCtrl_->view();
        blank->setObjectName(QStringLiteral("noResultView"));
        blank->setParent(view());
        blank->setGeometry(view()->rect());
        noResultViewCtrl_->imageView()->setImage(tq::images::imgChathistoryFileBlank());
    }
    // A load may finish during a search. The blank view is then created but kept hidden, and
    // searchDoc shows it once the keyword is cleared.
    const bool covered = searching();
    noResultViewCtrl_->view()->setVisible(!covered);
    if (!covered) {
        noResultViewCtrl_->view()->raise();
    }
}

// --- Search ---

bool TqChatDocViewController::searching() const {
    // isHidden() tells whether the view itself was hidden, whereas isVisible() would also be false
    // while the surrounding window is not yet shown.
    return searchActive_ && allSearchViewController_ &&
           !allSearchViewController_->view()->isHidden();
}

// An empty keyword ends the search and brings the list back. If no search was ever made, it does
// not build the search view.
void TqChatDocViewController::searchDoc(const QString& keyword) {
    view();
    searchActive_ = !keyword.isEmpty();
    if (searchActive_ && !allSearchViewController_) {
        allSearchViewController_.reset(TqChatHistorySearchViewController::initViewControllerWithOrg(
            svrOrg(), cvsUIModel_, searchers_));
        allSearchViewController_->setDelegate(this);
        QWidget* search = allSearchViewController_->view();
        // Hidden before it joins this view, so it cannot appear until the switch below shows it.
        search->hide();
        search->setParent(view());
        search->setGeometry(view()->rect());
    }
    if (allSearchViewController_) {
        // Conversations that are not groups list no documents, so the keyword is not passed on and
        // the search view is told to show its empty result.
        if (!isGroup()) {
            allSearchViewController_->searchText(std::nullopt);
            allSearchViewController_->showNoResult(true);
        } else {
            allSearchViewController_->searchText(keyword);
        }
    }
    // From here on either the search view is shown, or the table with the blank view, if there is
    // one, raised above it. The list model is not touched, so its rows and any running load
    // survive the search.
    if (groupTableView_) {
        groupTableView_->setVisible(!searchActive_);
    }
    if (allSearchViewController_) {
        allSearchViewController_->view()->setVisible(searchActive_);
        if (searchActive_) {
            allSearchViewController_->view()->raise();
        }
    }
    if (noResultViewCtrl_) {
        noResultViewCtrl_->view()->setVisible(!searchActive_);
        if (!searchActive_) {
            noResultViewCtrl_->view()->raise();
        }
    }
}

// --- The search view's delegate ---

std::unique_ptr<TqChatHistorySearchResults> TqChatDocViewController::createTableViewModel(
    TqTableView* table) {
    // The search results get a model of their own on the search view's table. Clearing the hits
    // therefore leaves the rows and ids of tableModel_ as they are.
    return std::make_unique<TqChatDocTableViewModel>(table, cvsUIModel_, services_);
}

// Answers the search view's request for a page without changing the document list. Failures are
// not announced here: the code and description go to the callback, which must check them. Whether
// the page came from the store is not passed on.
void TqChatDocViewController::queryHistoryDataWithServerId(std::uint64_t serverId,
                                                           std::int32_t count, HistoryCallback cb) {
    const std::string dialogId =
        cvsUIModel_ ? cvsUIModel_->conversationModel.dialogId.value_or("") : std::string();
    services_.getHistoryMedia(
        dialogId, TqChatDocTableViewModel::kMediaType, serverId, count, svrOrg(),
        tq::guarded(this, [cb = std::move(cb)](std::shared_ptr<TqRespQueryHistoryMsgs> page,
                                               bool /*fromStore*/) {
            // A missing page still reaches the callback, as an empty list with kStateNotParsed, so
            // the asker is not left waiting.
            if (!page) {
                cb({}, tq::kStateNotParsed, std::nullopt);
                return;
            }
            cb(std::move(page->userMessages), page->stateCode, page->stateDesc);
        }));
}

#include "moc_TqChatDocViewController.cpp"
