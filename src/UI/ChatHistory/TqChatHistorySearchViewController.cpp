/*
 * Searches one conversation's history for a keyword, one step at a time. searchText clears the
 * last search and starts a delay; when it ends, or when the user wheels past the top of the list,
 * dealSearch runs one step. That is a page from the local store or, once the store has no further
 * hits, older records from the server followed by a local search among them. Steps share a
 * generation number that voids answers to an earlier keyword, the task's next start and the flag
 * for the end of the server's history. The delegate supplies the list, its model, the search type
 * and the server queries; without it no step runs.
 */
#include "UI/ChatHistory/TqChatHistorySearchViewController.h"

#include <QtGui/QPalette>
#include <QtWidgets/QLabel>

#include <algorithm>
#include <limits>
#include <utility>

#include "Business/Searcher/TqSearchTask.h"
#include "Controls/TqKit.h"
#include "Controls/TqKitActivityIndicator.h"
#include "Platform/TqExecutor.h"
#include "TqProtocol/Util/TqTimer.h"
#include "UI/ChatHistory/TqChatHistorySearchRules.h"
#include "UI/Conversation/TqConversationItemUIModel.h"
#include "UI/NSUIControl/TqChatHistoryBlankViewController.h"
#include "UI/NSUIControl/TqImageViewAnimation.h"
#include "UI/NSUIControl/TqImages.h"
#include "UI/NSUIControl/TqTableView.h"
#include "UI/NSUIControl/TqUIUtils.h"
#include "UI/Platform/TqQtMainThread.h"
#include "UI/Rules/TqUIRules.h"

namespace {

// Asks the server for records older than the oldest held locally.
constexpr std::uint64_t kHistorySearchOldestHeld = std::numeric_limits<std::uint64_t>::max();

}  // namespace

TqChatHistorySearchViewController* TqChatHistorySearchViewController::initViewControllerWithOrg(
    std::shared_ptr<LocalOrganization> org, std::shared_ptr<TqConversationItemUIModel> conversation,
    std::optional<TqSearcherFactories> factories) {
    return new TqChatHistorySearchViewController(std::move(org), std::move(conversation),
                                                 std::move(factories));
}

TqChatHistorySearchViewController::TqChatHistorySearchViewController(
    std::shared_ptr<LocalOrganization> org, std::shared_ptr<TqConversationItemUIModel> conversation,
    std::optional<TqSearcherFactories> factories)
    : cvsUIModel_(std::move(conversation)), factories_(std::move(factories)) {
    setSvrOrg(std::move(org));
}

TqChatHistorySearchViewController::~TqChatHistorySearchViewController() {
    // The list model holds a plain pointer to this object as its owner, so it is cleared before
    // this object goes.
    if (allMessageView_) {
        allMessageView_->setSearchOwner(nullptr);
    }
}

QWidget* TqChatHistorySearchViewController::loadView() {
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("TqChatHistorySearchViewController"));
    // White like the history window it sits in (it covers what lies below).
    TqUIUtils::fillBackground(view, Qt::white);
    view->resize(600, 500);
    return view;
}

void TqChatHistorySearchViewController::viewDidLoad() {
    hitTextField_ = new QLabel(view());
    hitTextField_->setObjectName(QStringLiteral("hitTextField"));
    hitTextField_->setTextFormat(Qt::PlainText);
    hitTextField_->setFont(tq::kitFont(12));
    hitTextField_->setStyleSheet(QStringLiteral("color: #999999; background: transparent;"));
    // The delegate is asked for the table and its model only here, so it must be set before the
    // view loads. Without one a plain table stands in, with no model to put hits into.
    TqTableView* own = delegate_ != nullptr ? delegate_->createResultTable(view()) : nullptr;
    chatTableview_ = own != nullptr ? own : new TqTableView(view());
    chatTableview_->setObjectName(QStringLiteral("chatTableview"));
    chatTableview_->setFrameShape(QFrame::NoFrame);
    connect(chatTableview_, &TqTableView::wheelScrolledToTop, this,
            &TqChatHistorySearchViewController::dealSearch);
    if (delegate_ != nullptr) {
        allMessageView_ = delegate_->createTableViewModel(chatTableview_);
        if (allMessageView_) {
            allMessageView_->setSearchOwner(this);
        }
    }
    viewDidLayout();
}

// The label is shrunk to its text first, because the spinner is placed by its right edge.
// QRect::right() is left + width - 1, hence the + 1: a label 100 wide puts the spinner kSpinnerGap
// past left + 100.
void TqChatHistorySearchViewController::viewDidLayout() {
    const QRect bounds = view()->rect();
    if (hitTextField_) {
        hitTextField_->adjustSize();
        hitTextField_->setGeometry(kStatusLeft, 0, hitTextField_->width(), kStatusHeight);
    }
    if (chatTableview_) {
        chatTableview_->setGeometry(0, kStatusHeight, bounds.width(),
                                    std::max(0, bounds.height() - kStatusHeight));
    }
    if (progressIndicator_ && hitTextField_) {
        progressIndicator_->move(hitTextField_->geometry().right() + 1 + kSpinnerGap,
                                 (kStatusHeight - kSpinnerSide) / 2);
    }
    if (noResultViewCtrl_) {
        noResultViewCtrl_->view()->setGeometry(bounds);
    }
}

std::uint64_t TqChatHistorySearchViewController::searchType() const {
    return delegate_ != nullptr ? delegate_->searchType() : 0;
}

// 0 before a task exists, which counts as the first step of a search; kLocalFinished (-1) when the
// store has no further hits.
std::int64_t TqChatHistorySearchViewController::nextStart() const {
    return searchTask_ ? searchTask_->nextStartForType(searchType()) : 0;
}

std::string TqChatHistorySearchViewController::dialogId() const {
    return cvsUIModel_ ? cvsUIModel_->conversationModel.dialogId.value_or("") : std::string();
}

bool TqChatHistorySearchViewController::isSearchPending() const {
    return searchTimer_ && searchTimer_->isScheduled();
}

// --- Searching ---

void TqChatHistorySearchViewController::searchText(const std::optional<QString>& keyword) {
    // Loads the view, so that the list and its model exist before anything is cleared or searched.
    view();
    // Voids the answers still on their way. A step asked at generation 3 finds 4 when it answers
    // and returns without touching the new search's list or spinner.
    ++generation_;
    cleanData();
    // A delay still running belongs to the earlier keyword. An empty keyword ends just below, with
    // the list cleared and no new search due.
    if (searchTimer_) {
        searchTimer_->invalidate();
    }
    if (!keyword || keyword->isEmpty()) {
        return;
    }
    // One task serves all keywords: cleanData empties it and setKeyWords gives it the new text.
    if (!searchTask_) {
        searchTask_ = factories_ ? TqSearchTask::create(*factories_) : TqSearchTask::create();
    }
    searchTask_->setKeyWords(keyword->toStdString());
    // The timer is made once and started again for each keyword, so in a quick run of typing only
    // the last text is searched. It holds the controller through a QPointer and does nothing once
    // that is gone.
    if (!searchTimer_) {
        searchTimer_ = std::make_unique<TqTimer>(
            kSearchDelaySeconds, false,
            [self = QPointer<TqChatHistorySearchViewController>(this)] {
                if (self) {
                    self->dealSearch();
                }
            },
            TqMainThread::executor());
    }
    searchTimer_->start();
}

void TqChatHistorySearchViewController::cleanData() {
    if (allMessageView_) {
        allMessageView_->clearSearchHits();
    }
    if (searchTask_) {
        searchTask_->clearData();
    }
    // A step cut short by a new keyword returns at its generation check and never stops its
    // spinner, so that is done here.
    stopSpinner();
}

// Runs at most one step per call, for the timer and the wheel alike. A new keyword starts at 0 and
// searches the store; when the store reports -1, the next call asks the server, and once the
// server has no more either, calls do nothing.
void TqChatHistorySearchViewController::dealSearch() {
    if (!searchTask_ || searchTask_->keyWords().empty() || delegate_ == nullptr) {
        return;
    }
    const std::int64_t start = nextStart();
    const auto step = tq::historysearch::nextStep(stepUnderWay(), noMoreHistory_, start);
    if (step == tq::historysearch::Step::none) {
        return;
    }
    showNoResult(false);
    const int listed = allMessageView_ ? allMessageView_->searchHitCount() : 0;
    // The status is set before the spinner starts, since the spinner is placed beside the finished
    // text.
    setStatus(tq::historysearch::stepStatus(start, static_cast<std::size_t>(listed)));
    startSpinner();
    if (step == tq::historysearch::Step::server) {
        queryServer();
    } else {
        searchLocal();
    }
}

void TqChatHistorySearchViewController::searchLocal() {
    // Remembers which search this step belongs to, for comparison when the answer comes.
    const std::uint64_t asked = generation_;
    searchTask_->searchTextWithCount(
        kLocalPage, searchType(), dialogId(), svrOrg(),
        tq::guarded(this, [this, asked](TqSearchTask::Answer answer) {
            if (asked != generation_) {
                return;
            }
            std::vector<TqModelUserMessage> messages;
            // Only hits that stem from a user message are listed. Each is copied because the
            // highlight ranges, which come with the hit and not with the message, have to be
            // written into it.
            for (TqFTSResultModel& hit : answer.hits) {
                if (const auto* message = hit.origin<TqModelUserMessage>()) {
                    TqModelUserMessage listed = *message;
                    listed.searchHighlight =
                        hit.extrainfoHighLightArray.value_or(std::vector<TqTextRange>{});
                    messages.push_back(std::move(listed));
                }
            }
            stopSpinner();
            // Noted before the messages are moved into the list, as the vector must not be relied
            // on afterwards.
            const bool hits = !messages.empty();
            if (hits && allMessageView_) {
                allMessageView_->insertSearchHits(std::move(messages));
            }
            // The count is final only when the server has no more history and the store is used up
            // too, shown by an empty page or a next start of -1. Otherwise the local count is
            // shown, even if it is 0, and the next step waits for the wheel.
            const bool finished =
                noMoreHistory_ && (!hits || nextStart() == tq::historysearch::kLocalFinished);
            finished ? showFinalCount() : showLocalCount();
        }));
}

void TqChatHistorySearchViewController::queryServer() {
    const std::uint64_t asked = generation_;
    // The all-ones id stays for later queries too. Since it means older than the oldest held
    // locally, each stored page moves the next query further back by itself.
    if (minServerId_ == 0) {
        minServerId_ = kHistorySearchOldestHeld;
    }
    delegate_->queryHistoryDataWithServerId(
        minServerId_, kServerPage,
        tq::guarded(this, [this, asked](std::vector<TqModelUserMessage> messages, std::int32_t code,
                                        std::optional<std::string> desc) {
            if (asked != generation_) {
                return;
            }
            // A failure leaves noMoreHistory_ as it was, so wheeling past the top again repeats
            // the query. Errors without a text show no toast.
            if (code != 0) {
                const std::string text = TqUIRules::translateErrorCode(code, desc.value_or(""));
                if (!text.empty() && allMessageView_) {
                    allMessageView_->showSearchStatus(QString::fromStdString(text));
                }
                stopSpinner();
                showLocalCount();
                return;
            }
            // The start stood at -1 to get here, so it is replaced by the number of hits listed:
            // with 30 listed, the local search goes on from 30. The spinner keeps running until
            // that search answers.
            if (!messages.empty()) {
                // Go on among the records just stored, after the hits listed.
                searchTask_->updateNextStart(
                    allMessageView_ ? allMessageView_->searchHitCount() : 0, searchType());
                searchLocal();
                return;
            }
            // An empty page without an error marks the end of the server's history. This holds for
            // the conversation, not the keyword, so searchText does not reset it.
            noMoreHistory_ = true;
            stopSpinner();
            showFinalCount();
        }));
}

// --- Status ---

void TqChatHistorySearchViewController::setStatus(const QString& text) {
    if (!hitTextField_) {
        return;
    }
    hitTextField_->setText(text);
    // A new text changes the label's width, and the spinner has to move with it.
    viewDidLayout();
}

void TqChatHistorySearchViewController::showLocalCount() {
    const int listed = allMessageView_ ? allMessageView_->searchHitCount() : 0;
    setStatus(tq::historysearch::localCount(static_cast<std::size_t>(listed)));
}

// Without hits the status text is empty and the blank view covers the whole view, status line
// included.
void TqChatHistorySearchViewController::showFinalCount() {
    const int listed = allMessageView_ ? allMessageView_->searchHitCount() : 0;
    setStatus(tq::historysearch::finalCount(static_cast<std::size_t>(listed)));
    if (listed == 0) {
        if (allMessageView_) {
            allMessageView_->clearSearchHits();
        }
        showNoResult(true);
    }
}

void TqChatHistorySearchViewController::showNoResult(bool show) {
    if (!show) {
        if (noResultViewCtrl_) {
            noResultViewCtrl_->view()->hide();
        }
        return;
    }
    if (!noResultViewCtrl_) {
        noResultViewCtrl_ = std::make_unique<TqChatHistoryBlankViewController>();
        QWidget* blank = noResultViewCtrl_->view();
        blank->setObjectName(QStringLiteral("noSearchResultView"));
        // Qt hides a widget when its parent changes, so the show() below is needed the first time
        // too, not only after a hide. raise() then puts it above the list.
        blank->setParent(view());
        blank->setGeometry(view()->rect());
        noResultViewCtrl_->imageView()->setImage(tq::images::imgChathistorySearchBlank());
    }
    noResultViewCtrl_->lblWelcomeTip()->setText(tq::uiText("暂无搜索结果"));
    noResultViewCtrl_->view()->show();
    noResultViewCtrl_->view()->raise();
}

// stopSpinner gives the indicator up, so a new one is usually made for each step. The layout pass
// puts it beside the label before it is shown.
void TqChatHistorySearchViewController::startSpinner() {
    if (!progressIndicator_) {
        progressIndicator_ = new TqKitActivityIndicator(QRect(0, 0, kSpinnerSide, kSpinnerSide),
                                                        TqKitActivityIndicator::kGreyStyle, view());
        progressIndicator_->setObjectName(QStringLiteral("progressIndicator"));
    }
    viewDidLayout();
    progressIndicator_->show();
    progressIndicator_->raise();
    progressIndicator_->startAnimating();
}

void TqChatHistorySearchViewController::stopSpinner() {
    if (progressIndicator_) {
        progressIndicator_->stopAnimating();
        progressIndicator_->hide();
        progressIndicator_->deleteLater();
        // deleteLater frees the indicator only once control is back in the event loop; clearing
        // the pointer now lets the next step make a fresh one at once.
        progressIndicator_ = nullptr;
    }
}

// --- The result list's owner ---

void TqChatHistorySearchViewController::clickRow(int /*row*/, const TqModelUserMessage& data) {
    // Passes the chosen hit to the host, whose default gotoMessage does nothing.
    if (delegate_ != nullptr) {
        delegate_->gotoMessage(data);
    }
}

void TqChatHistorySearchViewController::showMsgSelectToolView(bool show) {
    if (delegate_ != nullptr) {
        delegate_->showSearchMsgSelectToolView(show);
    }
}

#include "moc_TqChatHistorySearchViewController.cpp"
