/*
 * Sends one keyword to a searcher per section and turns the answers into the rows of a single
 * table. searchText stores the keyword and starts a timer; performSearch then starts the searchers
 * through startOn_, and passAnswer files their hits by section in dataDic_. Rows are never stored:
 * placeOf works out from dataDic_ and openedSplitKey_ what a row number means, and the other row
 * methods build on it. Opening a section narrows the rows to that section and pages it through
 * loadMoreSearchData and pageAnswer. generation_ ties an answer to the search that asked for it,
 * and highlightIndex_ is a plain row number, so it must be reset when the rows change meaning.
 */
#include "UI/Search/TqFTSAdapter.h"

#include <algorithm>
#include <utility>

#include "Business/Organization/LocalOrganization.h"
#include "Business/Searcher/TqFTSBaseSearcher.h"
#include "Controls/TqKit.h"
#include "Platform/TqExecutor.h"
#include "TqDB/Conversation/TqModelConversation.h"
#include "TqProtocol/Util/QrLog.h"
#include "TqProtocol/Util/TqQueue.h"
#include "TqProtocol/Util/TqTimer.h"
#include "UI/ChatHistory/TqChatHistoryWindowController.h"
#include "UI/Conversation/TqConversationItemUIModel.h"
#include "UI/Platform/TqAppShell.h"

namespace {

// Passes a choice on to the installed shell or to the history window; when either is absent, the
// choice is dropped without a message.
class FtsAdapterStandardChoices final : public TqFTSChoiceServices {
public:
    void openChatWithInfo(const TqOpenConversationEvent& info, const Org& org) override {
        if (TqAppShell* shell = TqAppShell::installed()) {
            shell->openChatWithInfo(info, org);
        }
    }
    void showHistorySearching(const TqModelConversation& conversation, const Org& org,
                              const QString& keyword) override {
        auto entry = std::make_shared<TqConversationItemUIModel>(conversation);
        if (auto* window = TqChatHistoryWindowController::showHistoryWindow(entry, org)) {
            window->searchHistory(keyword);
        }
    }
};

}  // namespace

std::shared_ptr<TqFTSChoiceServices> TqFTSChoiceServices::standard() {
    return std::make_shared<FtsAdapterStandardChoices>();
}

// The table's order is the order of the sections on screen. Each key also indexes searchers_,
// dataDic_ and nextDic_, so two sections must never share a text. The table is built once, at the
// first call, and the texts stay as they were then.
const std::vector<TqFTSAdapter::Section>& TqFTSAdapter::sections() {
    static const std::vector<Section> table{
        {tq::uiText("联系人"), FTSProtocol::kContacts},
        {tq::uiText("群组"), FTSProtocol::kGroups},
        {tq::uiText("聊天记录"), FTSProtocol::kMessages},
        {tq::uiText("公号"), FTSProtocol::kPublicAccounts},
    };
    return table;
}

// Gives an empty key for a type outside the table; the answer handlers take that as "do not
// store".
QString TqFTSAdapter::dataKeyByType(std::uint64_t type) {
    for (const Section& section : sections()) {
        if (section.type == type) {
            return section.key;
        }
    }
    return {};
}

TqFTSAdapter::TqFTSAdapter(TqFTSAdapterView* view, FTSResultViewDelegate* delegate,
                           std::optional<TqSearcherFactories> searchers,
                           std::shared_ptr<TqFTSChoiceServices> choices, StartOn startOn)
    : view_(view),
      delegate_(delegate),
      choices_(choices ? std::move(choices) : TqFTSChoiceServices::standard()),
      startOn_(startOn ? std::move(startOn)
                       : [](std::function<void()>
                                task) { TqQueue::dispatchOnServiceQueue(std::move(task)); }),
      self_(std::make_shared<TqFTSAdapter*>(this)) {
    // Factories handed in replace the standard ones as a whole; the two are not mixed.
    const TqSearcherFactories factories =
        searchers ? std::move(*searchers)
                  : TqSearcherFactories::standard(TqSearchServices::standard());
    for (const Section& section : sections()) {
        // A section whose factory makes nothing gets no entry. passAnswer compares its count with
        // searchers_.size(), so such a section is not waited for.
        if (auto searcher = factories.make(section.type)) {
            searchers_[section.key] = std::move(searcher);
        }
    }
    // The timers and the answers hold only a weak pointer to self_. As self_ is the last member
    // declared, it is destroyed first, and a later callback finds the lock empty and does nothing.
    const auto life = std::weak_ptr<TqFTSAdapter*>(self_);
    const auto main = TqMainThread::executor();
    searchTimer_ = std::make_unique<TqTimer>(
        kSearchDelaySeconds, false,
        [life] {
            if (auto self = life.lock()) {
                (*self)->performSearch();
            }
        },
        main);
    clickTimer_ = std::make_unique<TqTimer>(
        kClickDelaySeconds, false,
        [life] {
            // The row is read when the timer fires, not when it is started, so the latest click
            // decides.
            if (auto self = life.lock()) {
                (*self)->onSelectRow((*self)->pendingClickRow_);
            }
        },
        main);
    highlightTimer_ = std::make_unique<TqTimer>(
        kHighlightDelaySeconds, false,
        [life] {
            if (auto self = life.lock()) {
                (*self)->afterHighlightDelay();
            }
        },
        main);
}

// Defined here, where TqTimer is a complete type; the header only declares it, and unique_ptr
// needs the full type to delete it.
TqFTSAdapter::~TqFTSAdapter() = default;

// --- Searching --------------------------------------------------------------------------

void TqFTSAdapter::searchText(const QString& keyword, std::shared_ptr<LocalOrganization> org) {
    keyWords_ = keyword;
    svrOrg_ = std::move(org);
    // Raised at the keystroke already, so answers to the previous keyword are dropped during the
    // 0.3 s wait too.
    ++generation_;
    searchTimer_->start();
}

std::string TqFTSAdapter::domain() const { return svrOrg_ ? svrOrg_->domain() : std::string(); }

FTSProtocol* TqFTSAdapter::searcherOf(const QString& key) const {
    const auto found = searchers_.find(key);
    return found != searchers_.end() ? found->second.get() : nullptr;
}

void TqFTSAdapter::performSearch() {
    // A pass started now supersedes the one still waiting.
    searchTimer_->invalidate();
    // With an empty keyword no searcher is started, and the hits already stored stay until
    // cleanData.
    if (keyWords_.isEmpty()) {
        return;
    }
    // Raised again because performSearch can also be called directly. If searchText made the
    // number 5, the pass runs as 6 and only answers tagged 6 are counted.
    const std::uint64_t generation = ++generation_;
    passAnswers_ = 0;
    passError_.clear();
    // Shared pointers are copied, so the searchers live until the task has run even if the adapter
    // is destroyed first.
    std::vector<std::shared_ptr<FTSProtocol>> searchers;
    for (const Section& section : sections()) {
        if (const auto found = searchers_.find(section.key); found != searchers_.end()) {
            searchers.push_back(found->second);
        }
    }
    // Everything the task needs is captured by value now, since it may run on another thread and
    // must not read the adapter's members there.
    startOn_([searchers = std::move(searchers), keyword = keyWords_.toStdString(),
              domainOfPass = domain(), life = std::weak_ptr<TqFTSAdapter*>(self_), generation] {
        for (const auto& searcher : searchers) {
            searcher->search(keyword, -1, kPassCount, std::nullopt, domainOfPass,
                             [life, generation](TqFTSAnswer answer) {
                                 if (auto self = life.lock()) {
                                     (*self)->passAnswer(generation, std::move(answer));
                                 }
                             });
        }
    });
}

// Takes one searcher's answer, good or failed. The hits are merged before the count is checked, so
// a last answer that brings the only hits does not report an empty pass.
void TqFTSAdapter::passAnswer(std::uint64_t generation, TqFTSAnswer answer) {
    if (generation != generation_) {
        return;
    }
    // An error is only remembered here. It is shown when the pass is complete and found nothing,
    // so one failed section does not disturb the hits of the others; a later error replaces an
    // earlier one.
    if (answer.code != 0 && answer.text && !answer.text->empty()) {
        passError_ = QString::fromStdString(*answer.text);
    }
    const QString key = dataKeyByType(answer.type);
    if (answer.code == 0 && !key.isEmpty()) {
        mergeData(std::move(answer.hits), key);
    }
    ++passAnswers_;
    // True once each searcher has answered and no section holds a hit. This relies on mergeData
    // never leaving an empty list in dataDic_.
    if (passAnswers_ == static_cast<int>(searchers_.size()) && dataDic_.empty()) {
        if (delegate_ != nullptr) {
            delegate_->onResult(false);
        }
        if (!passError_.isEmpty() && view_ != nullptr) {
            view_->showCriticalToast(passError_);
        }
    }
    if (answer.code == 0 && !key.isEmpty()) {
        // -1 marks a section with nothing further to load; loadMoreSearchData and sectionHasMore
        // both test for it.
        nextDic_[key] = answer.hasMore ? answer.nextStart : -1;
        defaultHighlightRow();
    }
}

void TqFTSAdapter::loadMoreSearchData() {
    // One page at a time: a second request from the same start would append the same hits twice.
    if (!openedSplitKey_ || isLoadingMore_) {
        return;
    }
    const QString key = *openedSplitKey_;
    const auto next = nextDic_.find(key);
    FTSProtocol* searcher = searcherOf(key);
    // No entry means the section has not yet been answered, -1 that its end is reached. Either way
    // there is no start to ask from.
    if (next == nextDic_.end() || next->second == -1 || searcher == nullptr) {
        return;
    }
    const std::int64_t start = next->second;
    // Set before startOn_, because a startOn_ that runs inline may deliver the answer within the
    // call. Setting it afterwards would undo the reset in pageAnswer and block further pages.
    isLoadingMore_ = true;
    // The page carries the current generation without raising it: it belongs to the running
    // search, and the next keystroke makes it stale.
    startOn_([searcher = searchers_.at(key), keyword = keyWords_.toStdString(), start,
              domainOfPage = domain(), life = std::weak_ptr<TqFTSAdapter*>(self_),
              generation = generation_] {
        searcher->search(keyword, start, kPageCount, std::nullopt, domainOfPage,
                         [life, generation, start](TqFTSAnswer answer) {
                             if (auto self = life.lock()) {
                                 (*self)->pageAnswer(generation, start, std::move(answer));
                             }
                         });
    });
}

void TqFTSAdapter::pageAnswer(std::uint64_t generation, std::int64_t start, TqFTSAnswer answer) {
    // Cleared for a stale answer as well. Only one page is ever under way, so this answer is the
    // one the flag stood for, and leaving it set would stop all later paging.
    isLoadingMore_ = false;
    const bool current = generation == generation_;
    if (answer.code != 0) {
        // The start stays, so the next scroll to the end asks again; a
        // failure of a search left behind is not the user's concern.
        if (current && answer.text && !answer.text->empty() && view_ != nullptr) {
            view_->showCriticalToast(QString::fromStdString(*answer.text));
        }
    } else if (current) {
        const QString key = dataKeyByType(answer.type);
        if (!key.isEmpty()) {
            // Example: the pass stored 3 hits and gave 0 as the next start. A page of 30 from 0
            // may hold those 3 again, so the section is emptied first and ends with 30 rows, not
            // 33. An empty page leaves the preview in place.
            if (!answer.hits.empty() && start == 0) {
                // A first full page replaces the preview of stored chats.
                dataDic_.erase(key);
            }
            mergeData(std::move(answer.hits), key);
            nextDic_[key] = answer.hasMore ? answer.nextStart : -1;
        }
    }
    // Runs after failed and stale answers too, because the loading row has gone and the table must
    // count its rows again.
    defaultHighlightRow();
}

void TqFTSAdapter::mergeData(std::vector<TqFTSResultModel> hits, const QString& key) {
    // Returning before the lookup matters: operator[] would create an empty list, and passAnswer
    // would then no longer see dataDic_ as empty.
    if (hits.empty()) {
        return;
    }
    auto& section = dataDic_[key];
    section.insert(section.end(), std::make_move_iterator(hits.begin()),
                   std::make_move_iterator(hits.end()));
}

void TqFTSAdapter::cleanData() {
    // Answers still on their way carry the old number and cannot refill the emptied table.
    ++generation_;
    dataDic_.clear();
    nextDic_.clear();
    openedSplitKey_.reset();
    if (view_ != nullptr) {
        view_->reloadData();
    }
    highlightIndex_ = -1;
}

// --- Rows -------------------------------------------------------------------------------

TqFTSAdapter::Place TqFTSAdapter::placeOf(int row) const {
    // The default place, a loading row without a key, is also the result for a negative row or one
    // past the end.
    Place place;
    if (row < 0) {
        return place;
    }
    // In an opened section row 0 is the header, rows 1 to n are hits 0 to n - 1, and whatever
    // follows is the loading row.
    if (openedSplitKey_) {
        place.key = *openedSplitKey_;
        if (row == 0) {
            place.type = kHeaderRow;
            return place;
        }
        const auto* hits = hitsOf(*openedSplitKey_);
        const std::size_t n = hits != nullptr ? hits->size() : 0;
        if (static_cast<std::size_t>(row) <= n) {
            place.type = kHitRow;
            place.hit = static_cast<std::size_t>(row - 1);
            return place;
        }
        place.key.clear();
        return place;
    }
    // r is the row of the current section's header. Example with 5, 0 and 2 hits in the first
    // three sections: the first shows 3, taking rows 0 to 3, the second takes none, and the third
    // has its header at row 4. Row 6 is not 4 but is at most 4 + 2, so it is hit 6 - 4 - 1 = 1 of
    // the third.
    int r = 0;
    for (const Section& section : sections()) {
        const auto* hits = hitsOf(section.key);
        const int shown =
            hits != nullptr ? static_cast<int>(std::min(hits->size(), kPreviewCount)) : 0;
        if (shown == 0) {
            continue;
        }
        if (row == r) {
            place.type = kHeaderRow;
            place.key = section.key;
            return place;
        }
        if (row <= r + shown) {
            place.type = kHitRow;
            place.key = section.key;
            place.hit = static_cast<std::size_t>(row - r - 1);
            return place;
        }
        r += shown + 1;
    }
    return place;
}

// Must count just as placeOf divides the rows. An opened section with 30 hits and a page under way
// has 1 + 30 + 1 = 32 rows, and row 31 is the loading row.
int TqFTSAdapter::getNumOfRows() const {
    if (openedSplitKey_) {
        const auto* hits = hitsOf(*openedSplitKey_);
        return 1 + (hits != nullptr ? static_cast<int>(hits->size()) : 0) +
               (isLoadingMore_ ? 1 : 0);
    }
    int rows = 0;
    for (const Section& section : sections()) {
        const auto* hits = hitsOf(section.key);
        if (hits != nullptr && !hits->empty()) {
            rows += 1 + static_cast<int>(std::min(hits->size(), kPreviewCount));
        }
    }
    return rows;
}

TqFTSAdapter::RowType TqFTSAdapter::getRowTypeByRow(int row) const { return placeOf(row).type; }

const TqFTSResultModel* TqFTSAdapter::getResultItemByRow(int row) const {
    const Place place = placeOf(row);
    if (place.type != kHitRow) {
        return nullptr;
    }
    // Points into dataDic_, so it holds only until hits are merged, replaced or cleared; callers
    // should not keep it.
    return &hitsOf(place.key)->at(place.hit);
}

QString TqFTSAdapter::getSplitTypeByRow(int row) const {
    if (openedSplitKey_) {
        return *openedSplitKey_;
    }
    const Place place = placeOf(row);
    // With no section opened, a hit row gives an empty key.
    return place.type == kHeaderRow ? place.key : QString();
}

int TqFTSAdapter::heightOfRow(int row) const {
    switch (getRowTypeByRow(row)) {
        case kHitRow:
            return kHitHeight;
        case kHeaderRow:
            return kHeaderHeight;
        case kLoadingRow:
            break;
    }
    return kLoadingHeight;
}

bool TqFTSAdapter::isSectionOpen(const QString& key) const {
    return openedSplitKey_ && *openedSplitKey_ == key;
}

// More exists when hits beyond the preview are already stored, such as 5 against 3 shown, or when
// the searcher named a further start. A section without an answer yet has neither.
bool TqFTSAdapter::sectionHasMore(const QString& key) const {
    const auto* hits = hitsOf(key);
    if (hits != nullptr && hits->size() > kPreviewCount) {
        return true;
    }
    const auto next = nextStartOf(key);
    return next && *next != -1;
}

// Null means the section has no hits, as empty lists are not stored.
const std::vector<TqFTSResultModel>* TqFTSAdapter::hitsOf(const QString& key) const {
    const auto found = dataDic_.find(key);
    return found != dataDic_.end() ? &found->second : nullptr;
}

std::optional<std::int64_t> TqFTSAdapter::nextStartOf(const QString& key) const {
    const auto found = nextDic_.find(key);
    if (found == nextDic_.end()) {
        return std::nullopt;
    }
    return found->second;
}

// --- Highlight and choice ---------------------------------------------------------------

int TqFTSAdapter::getNextHighLightRow(int row) const {
    // Headers and the loading row are skipped. With hits at rows 1 to 3 and 5 to 6, row -1 leads
    // to 1 and row 3 leads to 5, past the header at 4.
    const int n = getNumOfRows();
    if (row >= n - 1) {
        // At the end: the last hit row (never a header or the loading row).
        for (int last = n - 1; last >= 0; --last) {
            if (getRowTypeByRow(last) == kHitRow) {
                return last;
            }
        }
        return -1;
    }
    for (int next = row + 1; next < n; ++next) {
        if (getRowTypeByRow(next) == kHitRow) {
            return next;
        }
    }
    // Reached when no hit follows, for instance when only the loading row is left; the highlight
    // then stays where it is.
    return row;
}

int TqFTSAdapter::getPreHighLightRow(int row) const {
    // Row 0 is a header whenever there are rows, so no hit lies above row 1.
    if (row > 1) {
        for (int previous = row - 1; previous >= 0; --previous) {
            if (getRowTypeByRow(previous) == kHitRow) {
                return previous;
            }
        }
    }
    return row;
}

void TqFTSAdapter::highlightCurrentRow() {
    // The index can outlast the rows it was set for, so it is checked against the current count
    // before the view is asked.
    if (highlightIndex_ >= 0 && highlightIndex_ < getNumOfRows() && view_ != nullptr) {
        view_->setRowHighlighted(highlightIndex_, true);
        view_->scrollRowToVisible(highlightIndex_);
    }
}

void TqFTSAdapter::normalizeCurrentRow() {
    if (highlightIndex_ >= 0 && highlightIndex_ < getNumOfRows() && view_ != nullptr) {
        view_->setRowHighlighted(highlightIndex_, false);
    }
}

void TqFTSAdapter::defaultHighlightRow() {
    if (view_ != nullptr) {
        view_->reloadData();
    }
    // The reload comes first; the highlight is drawn by afterHighlightDelay 0.1 s later.
    highlightTimer_->start();
}

void TqFTSAdapter::afterHighlightDelay() {
    // A highlight already set is only drawn again on the reloaded table. Without one, the table
    // goes to its top and onDownArrow moves from -1 to the first hit.
    if (highlightIndex_ != -1) {
        highlightCurrentRow();
        return;
    }
    if (view_ != nullptr && getNumOfRows() > 0) {
        view_->scrollRowToVisible(0);
    }
    onDownArrow();
}

void TqFTSAdapter::onDownArrow() {
    // The old row must be made plain before the index moves, since both drawing helpers work on
    // highlightIndex_.
    normalizeCurrentRow();
    highlightIndex_ = getNextHighLightRow(highlightIndex_);
    highlightCurrentRow();
}

void TqFTSAdapter::onUpArrow() {
    normalizeCurrentRow();
    // From the first hit the highlight cannot move up, but the table still scrolls to show the
    // header.
    if (highlightIndex_ == 1 && view_ != nullptr) {
        view_->scrollRowToVisible(0);
    }
    highlightIndex_ = getPreHighLightRow(highlightIndex_);
    highlightCurrentRow();
    if (highlightIndex_ == 1 && view_ != nullptr) {
        // The first header stays in view above the first hit.
        view_->scrollRowToVisible(0);
    }
}

void TqFTSAdapter::onEnter() {
    // The type is checked again because the rows may have changed since the index was set.
    if (highlightIndex_ >= 0 && getRowTypeByRow(highlightIndex_) == kHitRow) {
        onSelectRow(highlightIndex_);
    }
}

void TqFTSAdapter::clickRow(int row) {
    if (getRowTypeByRow(row) != kHitRow) {
        return;
    }
    // Only the row number is kept for the delay. onSelectRow looks the hit up again when the timer
    // fires and gives up if that row no longer holds one.
    pendingClickRow_ = row;
    clickTimer_->start();
}

void TqFTSAdapter::clickBlank() {
    if (view_ != nullptr) {
        view_->resignKeyboard();
    }
}

// Moves the highlight index to the row, then leads a message hit to the history window and any
// other hit to its chat.
void TqFTSAdapter::onSelectRow(int row) {
    if (row != highlightIndex_) {
        normalizeCurrentRow();
        highlightIndex_ = row;
    }
    const TqFTSResultModel* hit = getResultItemByRow(row);
    if (hit == nullptr) {
        return;
    }
    if (hit->resultType == FTSProtocol::kMessages) {
        const auto* conversation = hit->anotherOrigin<TqModelConversation>();
        if (conversation == nullptr) {
            TQLOG_WARN("search: the chat record's conversation is gone, nothing opened");
            return;
        }
        // The window may come forward over the popup: copies outlive it.
        const TqModelConversation chosen = *conversation;
        const QString keyword = keyWords_;
        const auto org = svrOrg_;
        const auto life = std::weak_ptr<TqFTSAdapter*>(self_);
        choices_->showHistorySearching(chosen, org, keyword);
        // The call may have ended with the adapter destroyed, so view_ is read only after the lock
        // succeeds.
        if (life.lock() && view_ != nullptr) {
            view_->resignKeyboard();
        }
        return;
    }
    TqOpenConversationEvent info;
    info.dialogId = hit->dialogId.value_or(std::string());
    info.dialogType = hit->dialogType;
    info.name = hit->title;
    info.photoResId = hit->photoResId;
    info.isNeedScrollToVisible = true;
    // A local copy keeps the organisation alive if the call replaces svrOrg_. After the call
    // neither hit nor any member is used.
    const auto org = svrOrg_;
    // Opening the chat clears the field, which empties this adapter.
    choices_->openChatWithInfo(info, org);
}

void TqFTSAdapter::onViewAllClick(bool open, const QString& key) {
    // Row numbers mean something else once a section opens or closes, so the old index cannot be
    // kept; defaultHighlightRow then settles on the first hit.
    highlightIndex_ = -1;
    if (open) {
        openedSplitKey_ = key;
        loadMoreSearchData();
    } else {
        // Pages already loaded stay in dataDic_; closing only limits the section to its preview
        // again.
        openedSplitKey_.reset();
    }
    defaultHighlightRow();
}
