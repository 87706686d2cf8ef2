#pragma once

#include <QtCore/QPointer>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "TqProtocol/Contact/TqModelContact.h"
#include "UI/NSUIControl/TqTableView.h"
#include "UI/NSUIControl/TqViewController.h"

class TqContactsServices;

// One row of the picker's contacts list: the person and the row's state
// (tq::pickerRow, TqPickerRowState.h).
struct TqContactUIModel {
    TqModelContact baseCard;
    std::int32_t selectType = 0;
};

// What the contacts list tells the member picker window, which owns the
// chosen set and answers (all required).
class TqGroupCreateContactDelegate {
public:
    virtual ~TqGroupCreateContactDelegate() = default;

    // A row turned to chosen (1) by a click; the window may refuse and turn
    // it back with updateContact(…, 0).
    virtual void contactSelected(const TqModelContact& card) = 0;
    // A row turned to not chosen (0) by a click.
    virtual void contactUnselected(const std::string& userUniId) = 0;
    // Whether the person is fixed (state 3) when the rows are made.
    virtual bool isMemberAllwaysSelected(const std::string& userUniId) = 0;
};

// The picker's contacts tab: the user's personal contacts of the
// organisation, one 54-point row each (TqGroupCreateContactCellView), in
// the order the contact bus gives them (by name). It loads them once, when
// its view is first made; rows only toggle and report, the window decides.
// The creator sets svrOrg and the delegate before the view is made.
class TqGroupCreateContactViewController final : public TqViewController,
                                                 private TqTableViewDataSource,
                                                 private TqTableViewDelegate {
    Q_OBJECT

public:
    static constexpr int kRowHeight = 54;

    // `services` null: the standard ones.
    explicit TqGroupCreateContactViewController(
        std::shared_ptr<TqContactsServices> services = nullptr);
    ~TqGroupCreateContactViewController() override;

    // Not owned.
    TqGroupCreateContactDelegate* delegate() const { return delegate_; }
    void setDelegate(TqGroupCreateContactDelegate* delegate) { delegate_ = delegate; }

    // Null until the view is made.
    TqTableView* contactTableView() const { return contactTableView_; }
    const std::vector<TqContactUIModel>& contactArray() const { return contactArray_; }

    // The window's answer: the first row of that user id takes the state
    // unless it is fixed or there already; its cell shows it at once.
    // Unknown ids change nothing.
    void updateContact(const std::string& userUniId, std::int32_t selectType);

protected:
    void viewDidLoad() override;

private:
    void loadContacts();

    int numberOfRows(TqTableView& table) override;
    int heightOfRow(TqTableView& table, int row) override;
    TqTableCellView* viewForRow(TqTableView& table, int row) override;
    TqTableRowView* rowViewForRow(TqTableView& table, int row) override;
    void clickRow(TqTableView& table, int row) override;

    std::shared_ptr<TqContactsServices> services_;
    TqGroupCreateContactDelegate* delegate_ = nullptr;
    // The view may go with a window before the controller.
    QPointer<TqTableView> contactTableView_;
    std::vector<TqContactUIModel> contactArray_;
    // The load whose answer is awaited; older answers are dropped.
    std::uint64_t generation_ = 0;
};
