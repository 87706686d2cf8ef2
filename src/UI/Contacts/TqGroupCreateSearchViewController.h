#pragma once

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtWidgets/QLabel>

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Business/Searcher/FTSProtocol.h"
#include "Business/Searcher/TqSearcherFactories.h"
#include "Platform/TqClock.h"
#include "TqProtocol/Contact/TqModelContact.h"
#include "TqProtocol/Org/TqModelOrgStruct.h"
#include "UI/Contacts/TqPickerCellParts.h"
#include "UI/NSUIControl/TqTableView.h"
#include "UI/NSUIControl/TqViewIndicatorController.h"

class TqContactsServices;

// One row of the picker's search list: the hit and the row's state
// (tq::pickerRow: 0, 1 or 3 here).
struct TqSearchUIModel {
    TqFTSResultModel ftsModel;
    std::int32_t selectType = 0;
};

// What the search list tells the member picker window, which owns the
// chosen set and may refuse (all required).
class TqGroupCreateSearchDelegate {
public:
    virtual ~TqGroupCreateSearchDelegate() = default;

    // The state of a new row for a hit's dialog id: 3 fixed, 1 already
    // chosen, 0 otherwise.
    virtual std::int32_t codeMemberSelectedType(const std::string& dialogId) = 0;
    // A person or group turned to chosen: a contact (a group as a contact
    // whose id is the group's dialog id) with its dialog type. The window
    // may refuse and answer with deselectContact.
    virtual void contactSearchSelected(const TqModelContact& contact, std::int32_t dialogType) = 0;
    virtual void contactSearchUnselected(const std::string& dialogId) = 0;
    // An organisation member turned to chosen or not: a node whose only set
    // field is orgMember.
    virtual void orgMemberSearchSelected(const TqModelOrgStruct& member) = 0;
    virtual void orgMemberSearchUnselected(const TqModelOrgStruct& member) = 0;
};

// The member picker's search list, shown over its source lists while the
// search box holds text: the organisation's people from the server's
// search (ContactFTS, always from start 0 and then the start each answer
// gives, never the stored chats' pass), preceded once per text by the
// stored groups in the forward modes (enableGroupSearch). Rows are the
// picker's 54-point cells; the arrow keys move the highlight and page on
// at the end, Return toggles the highlighted row; every toggle goes to
// the delegate.
//
// A search is the text, the next start and a generation that every new
// text advances: an answer is taken only while all three still match, so
// an answer of an earlier text (also one typed again since) adds nothing.
// The text is searched 0.3 s after the last change (on the clock seam).
class TqGroupCreateSearchViewController final : public TqViewIndicatorController,
                                                private TqTableViewDataSource,
                                                private TqTableViewDelegate {
    Q_OBJECT

public:
    static constexpr int kRowHeight = 54;
    static constexpr std::int64_t kPageCount = 30;
    static constexpr TqClock::Duration kSearchDelay = std::chrono::milliseconds(300);
    // The notice: picture 96 × 96, 78 below the top; its text 75 × 21, 15
    // below the picture.
    static constexpr int kNoResultImageSize = 96;
    static constexpr int kNoResultImageTop = 78;
    static constexpr int kNoResultTextGap = 15;
    static constexpr int kToastTop = 200;

    // `services` null: the standard ones (avatars); `searchers` none: the
    // application's table.
    explicit TqGroupCreateSearchViewController(
        std::shared_ptr<TqContactsServices> services = nullptr,
        std::optional<TqSearcherFactories> searchers = std::nullopt);
    ~TqGroupCreateSearchViewController() override;

    // Not owned.
    TqGroupCreateSearchDelegate* delegate() const { return delegate_; }
    void setDelegate(TqGroupCreateSearchDelegate* delegate) { delegate_ = delegate; }

    bool enableGroupSearch() const { return enableGroupSearch_; }
    void setEnableGroupSearch(bool enable) { enableGroupSearch_ = enable; }

    // Every change of the search box's text (also to empty).
    void searchText(const QString& text);
    // Return in the search box: the highlighted row toggles, if any.
    void onEnterClick(const QString& text);
    // The window refused a choice, or its chosen entry was removed: the
    // first row of that dialog id turns back to 0 unless it is fixed.
    void deselectContact(const std::string& dialogId);
    // A wheel step down at the end: the next page.
    void scrollToBottom();
    void cleanData();
    // The next page, unless one is in flight or none may come.
    void fetchHistoryMsg();
    void onUpArrow();
    void onDownArrow();

    const std::deque<TqSearchUIModel>& contactArray() const { return contactArray_; }
    const std::optional<std::string>& keyWords() const { return keyWords_; }
    std::int64_t nextStart() const { return nextStart_; }
    bool isHistoryMsgFetching() const { return historyMsgFetching_; }
    bool hideMore() const { return hideMore_; }
    // Null until the view is made.
    TqTableView* contactTableView() const { return contactTableView_; }
    TqPickerImageView* noResultView() const { return noResultView_; }
    QLabel* noResultTextField() const { return noResultTextField_; }
    // Whether the keys are watched (while the view is shown).
    bool watchesKeys() const { return keysWatched_; }

protected:
    void viewDidLoad() override;
    void viewDidLayout() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Asked {
        std::uint64_t generation;
        std::int64_t start;
        std::string keyWords;
    };

    Asked asked() const;
    bool isCurrent(const Asked& asked) const;
    void searchGroup();
    void searchContact();
    void appendRows(std::vector<TqFTSResultModel> hits);
    void setFetchHistoryMsgWaitting(bool fetching, bool more);
    void showNoResult(bool show);
    void registerEventMonitor();
    void unRegisterEventMonitor();
    std::string domain() const;

    int numberOfRows(TqTableView& table) override;
    int heightOfRow(TqTableView& table, int row) override;
    TqTableCellView* viewForRow(TqTableView& table, int row) override;
    TqTableRowView* rowViewForRow(TqTableView& table, int row) override;
    void clickRow(TqTableView& table, int row) override;

    std::shared_ptr<TqContactsServices> services_;
    std::optional<TqSearcherFactories> searchers_;
    TqGroupCreateSearchDelegate* delegate_ = nullptr;
    QPointer<TqTableView> contactTableView_;
    QPointer<TqPickerImageView> noResultView_;
    QPointer<QLabel> noResultTextField_;
    std::shared_ptr<FTSProtocol> contactSearch_;
    std::shared_ptr<FTSProtocol> groupSearch_;
    // A page appended never moves the rows listed before it.
    std::deque<TqSearchUIModel> contactArray_;
    std::optional<std::string> keyWords_;
    std::int64_t nextStart_ = 0;
    std::uint64_t generation_ = 0;
    bool groupFinished_ = false;
    bool historyMsgFetching_ = false;
    bool hideMore_ = false;
    bool enableGroupSearch_ = false;
    bool keysWatched_ = false;
    TqTimerHandle pendingFetch_;
};
