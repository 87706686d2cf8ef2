#pragma once

#include <QtCore/QPointer>
#include <QtCore/QString>

#include <algorithm>
#include <memory>
#include <vector>

#include "UI/NSUIControl/TqBusyIndicator.h"
#include "UI/NSUIControl/TqTableView.h"

class LocalOrganization;

// The owner of a table model (a pane or a window): it names the
// organisation the list belongs to.
class TqTableViewModelDelegate {
public:
    virtual ~TqTableViewModelDelegate();
    virtual std::shared_ptr<LocalOrganization> serverOrg() = 0;
};

// An owner that also wants to hear which row was chosen; models call it
// (through TqTableViewModel::notifyClickRow) when their rows are chosen.
template <class Row>
class TqTableViewModelRowDelegate : public TqTableViewModelDelegate {
public:
    virtual void clickRow(int row, const Row& data) = 0;
};

// What every table model shares whatever its rows are: it feeds one
// TqTableView as its data source and delegate, shows status texts as a
// toast over the list and a loading spinner at the list's top, and asks
// its owner for the organisation at every use. Derive from
// TqTableViewModel<Row>, not from this.
class TqTableViewModelBase : public TqTableViewDataSource, public TqTableViewDelegate {
public:
    ~TqTableViewModelBase() override;
    TqTableViewModelBase(const TqTableViewModelBase&) = delete;
    TqTableViewModelBase& operator=(const TqTableViewModelBase&) = delete;

    TqTableView* tableView() const { return tableView_; }
    // Not owned.
    TqTableViewModelDelegate* delegate() const { return delegate_; }
    void setDelegate(TqTableViewModelDelegate* delegate) { delegate_ = delegate; }
    // The owner's organisation, asked afresh; null without an owner.
    std::shared_ptr<LocalOrganization> svrOrg() const;

    // The view that holds the whole list: the table's parent.
    QWidget* parentClassView() const;
    // The text as a critical toast at the top of the list's view.
    void setMsgStatusTooltip(const QString& text);
    // A spinner at the top of the list's view, centred; one at a time.
    void startLoadingIndicator();
    void stopLoadingIndicator();
    TqBusyIndicator* progressIndicator() const { return spinner_.indicator(); }

protected:
    // Becomes the table's data source and delegate (the table is not
    // owned, and forgets the model when the model goes).
    explicit TqTableViewModelBase(TqTableView* tableView);

private:
    QPointer<TqTableView> tableView_;
    TqTableViewModelDelegate* delegate_ = nullptr;
    TqBusyIndicatorSlot spinner_;
};

// The base table model: its rows, one Row per table row in display order.
// A subclass answers heightOfRow and viewForRow (TqTableView.h shows how)
// and changes the rows through the operations below, which tell the table.
template <class Row>
class TqTableViewModel : public TqTableViewModelBase {
public:
    explicit TqTableViewModel(TqTableView* tableView) : TqTableViewModelBase(tableView) {}

    int numberOfRows(TqTableView& /*table*/) override { return static_cast<int>(dataArray.size()); }

    // The rows, in their order, as one block starting at `index` (clamped
    // to the rows there are).
    virtual void insertDataArray(std::vector<Row> rows, int index) {
        if (rows.empty()) {
            return;
        }
        index = std::clamp(index, 0, numberOfData());
        const int count = static_cast<int>(rows.size());
        dataArray.insert(dataArray.begin() + index, std::make_move_iterator(rows.begin()),
                         std::make_move_iterator(rows.end()));
        if (tableView() != nullptr) {
            tableView()->insertRows(index, count);
        }
    }

    void clearAllData() {
        dataArray.clear();
        if (tableView() != nullptr) {
            tableView()->reloadData();
        }
    }

    int numberOfData() const { return static_cast<int>(dataArray.size()); }

    // Tells an owner that listens for chosen rows that `row` was chosen.
    void notifyClickRow(int row) {
        auto* owner = dynamic_cast<TqTableViewModelRowDelegate<Row>*>(delegate());
        if (owner != nullptr && row >= 0 && row < numberOfData()) {
            owner->clickRow(row, dataArray[static_cast<std::size_t>(row)]);
        }
    }

    std::vector<Row> dataArray;
};
