#pragma once

#include <QtCore/QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Business/Searcher/FTSProtocol.h"
#include "Business/Searcher/TqSearcherFactories.h"

class LocalOrganization;
class TqTimer;
class TqModelConversation;
struct TqOpenConversationEvent;

// The popup that shows the adapter's rows: told when a search pass found
// nothing (false) and when the table shows again (true).
class FTSResultViewDelegate {
public:
    virtual void onResult(bool found) = 0;

protected:
    ~FTSResultViewDelegate() = default;
};

// What the adapter asks of the table it fills and of the popup around it.
// Row views are drawn highlighted only where they exist; nothing is made
// for a row out of view.
class TqFTSAdapterView {
public:
    virtual ~TqFTSAdapterView() = default;

    virtual void reloadData() = 0;
    // The hit row's view, when it exists, drawn highlighted or plain.
    virtual void setRowHighlighted(int row, bool highlighted) = 0;
    virtual void scrollRowToVisible(int row) = 0;
    // A critical toast in the popup, 200 below its top.
    virtual void showCriticalToast(const QString& text) = 0;
    // The popup's window gives up the keyboard (the search field loses it).
    virtual void resignKeyboard() = 0;
};

// Where a chosen hit leads, in one seam so that tests record it.
class TqFTSChoiceServices {
public:
    using Org = std::shared_ptr<LocalOrganization>;

    virtual ~TqFTSChoiceServices() = default;

    // The main window opens (or creates) the conversation.
    virtual void openChatWithInfo(const TqOpenConversationEvent& info, const Org& org) = 0;
    // The history window of the conversation, searching for the keyword.
    virtual void showHistorySearching(const TqModelConversation& conversation, const Org& org,
                                      const QString& keyword) = 0;

    // The application shell and the history window.
    static std::shared_ptr<TqFTSChoiceServices> standard();
};

// The global search's results without a widget: the four sections and
// their searchers, the debounced search pass, the rows (computed from the
// hits, never stored), opening and paging a section, the keyboard
// highlight and the choice of a hit. The popup's table delegates to it.
//
// Every answer counts only for the search it was asked in: the adapter
// numbers its searches (each keystroke and each emptying), so an answer
// for a keyword typed again after it changed is dropped too. Main thread
// only; the timers run on the clock seam.
class TqFTSAdapter {
public:
    enum RowType : int { kHitRow = 0, kHeaderRow = 1, kLoadingRow = 3 };

    static constexpr int kHitHeight = 54;
    static constexpr int kHeaderHeight = 28;
    static constexpr int kLoadingHeight = 26;
    static constexpr std::size_t kPreviewCount = 3;
    static constexpr std::int64_t kPassCount = 3;
    static constexpr std::int64_t kPageCount = 30;
    static constexpr double kSearchDelaySeconds = 0.3;
    static constexpr double kClickDelaySeconds = 0.3;
    static constexpr double kHighlightDelaySeconds = 0.1;

    struct Section {
        QString key;
        std::uint64_t type = 0;
    };

    // Where the searchers are started: the service queue, so that a
    // searcher that reads the store on its calling thread (the contacts'
    // stored chats) keeps that off the GUI thread. Tests run them inline.
    using StartOn = std::function<void(std::function<void()>)>;

    // `searchers` none: the application's; `choices` none: the standard;
    // `startOn` none: the service queue.
    TqFTSAdapter(TqFTSAdapterView* view, FTSResultViewDelegate* delegate,
                 std::optional<TqSearcherFactories> searchers = std::nullopt,
                 std::shared_ptr<TqFTSChoiceServices> choices = nullptr, StartOn startOn = {});
    ~TqFTSAdapter();
    TqFTSAdapter(const TqFTSAdapter&) = delete;
    TqFTSAdapter& operator=(const TqFTSAdapter&) = delete;

    // --- Searching ---
    // Stores both and starts a pass 0.3 s after the last call.
    void searchText(const QString& keyword, std::shared_ptr<LocalOrganization> org);
    void performSearch();
    // The next page of the opened section (also at the table's end).
    void loadMoreSearchData();
    // No hits, no section opened, no highlight; the table reloaded.
    void cleanData();

    // --- Rows ---
    int getNumOfRows() const;
    RowType getRowTypeByRow(int row) const;
    const TqFTSResultModel* getResultItemByRow(int row) const;
    // The section key of a header row; in an opened section the opened key.
    QString getSplitTypeByRow(int row) const;
    int heightOfRow(int row) const;
    // What a header row shows: open, and whether its button offers more.
    bool isSectionOpen(const QString& key) const;
    bool sectionHasMore(const QString& key) const;

    // --- Highlight and choice ---
    int getNextHighLightRow(int row) const;
    int getPreHighLightRow(int row) const;
    void highlightCurrentRow();
    void normalizeCurrentRow();
    void defaultHighlightRow();
    void onDownArrow();
    void onUpArrow();
    void onEnter();
    void onSelectRow(int row);
    // A header's button: the section opened (true) or closed.
    void onViewAllClick(bool open, const QString& key);
    // The table's clicks: a hit row opens 0.3 s later (a later click
    // replaces an earlier one); the blank area takes the keyboard.
    void clickRow(int row);
    void clickBlank();

    // --- State ---
    static const std::vector<Section>& sections();
    static QString dataKeyByType(std::uint64_t type);
    const QString& keyWords() const { return keyWords_; }
    const std::optional<QString>& openedSplitKey() const { return openedSplitKey_; }
    int highlightIndex() const { return highlightIndex_; }
    bool isLoadingMore() const { return isLoadingMore_; }
    const std::vector<TqFTSResultModel>* hitsOf(const QString& key) const;
    // The next start of a section; none when no answer set it.
    std::optional<std::int64_t> nextStartOf(const QString& key) const;
    const std::shared_ptr<LocalOrganization>& svrOrg() const { return svrOrg_; }
    // The answers the current pass has had (all four: the pass is complete).
    int passAnswers() const { return passAnswers_; }

private:
    struct Place {
        RowType type = kLoadingRow;
        QString key;
        std::size_t hit = 0;
    };
    Place placeOf(int row) const;
    void mergeData(std::vector<TqFTSResultModel> hits, const QString& key);
    void passAnswer(std::uint64_t generation, TqFTSAnswer answer);
    void pageAnswer(std::uint64_t generation, std::int64_t start, TqFTSAnswer answer);
    void afterHighlightDelay();
    FTSProtocol* searcherOf(const QString& key) const;
    std::string domain() const;

    TqFTSAdapterView* view_;
    FTSResultViewDelegate* delegate_;
    std::shared_ptr<TqFTSChoiceServices> choices_;
    StartOn startOn_;
    std::map<QString, std::shared_ptr<FTSProtocol>> searchers_;
    std::map<QString, std::vector<TqFTSResultModel>> dataDic_;
    std::map<QString, std::int64_t> nextDic_;
    QString keyWords_;
    std::shared_ptr<LocalOrganization> svrOrg_;
    std::optional<QString> openedSplitKey_;
    int highlightIndex_ = -1;
    bool isLoadingMore_ = false;
    // The search the answers belong to: a new one at every keystroke and
    // every emptying.
    std::uint64_t generation_ = 0;
    // The pass of that search: its answers counted, its last error.
    int passAnswers_ = 0;
    QString passError_;
    int pendingClickRow_ = -1;
    std::unique_ptr<TqTimer> searchTimer_;
    std::unique_ptr<TqTimer> clickTimer_;
    std::unique_ptr<TqTimer> highlightTimer_;
    // Answers reach the adapter only while it lives.
    std::shared_ptr<TqFTSAdapter*> self_;
};
