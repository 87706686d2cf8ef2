#pragma once

#include <QtCore/QPointer>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "TqDB/Conversation/TqModelConversation.h"
#include "UI/NSUIControl/TqTableView.h"
#include "UI/NSUIControl/TqViewIndicatorController.h"

class TqContactsServices;

// One row of the picker's recent-conversations list: the conversation and
// the row's state (tq::pickerRow, TqPickerRowState.h).
struct TqForwardUIModel {
    TqModelConversation cvs;
    std::int32_t selectType = 0;
};

// What the recent-conversations list tells the member picker window (all
// required).
class TqGroupCreateForwardDelegate {
public:
    virtual ~TqGroupCreateForwardDelegate() = default;

    // A row turned to chosen by a click; the window may refuse and turn it
    // back with updateConversation(…, 0).
    virtual void conversationSelected(const TqModelConversation& conversation) = 0;
    virtual void conversationUnselected(const std::string& dialogId) = 0;
};

// The picker's list of forward targets: the organisation's conversation
// list as the chat tab shows it, in its order, every kind of conversation,
// one 54-point row each (TqGroupCreateForwardCellView). It reads the list
// once, when its view is first made; rows only toggle and report. The
// creator sets svrOrg and the delegate before the view is made.
class TqGroupCreateForwardViewController final : public TqViewIndicatorController,
                                                 private TqTableViewDataSource,
                                                 private TqTableViewDelegate {
    Q_OBJECT

public:
    static constexpr int kRowHeight = 54;

    // `services` null: the standard ones.
    explicit TqGroupCreateForwardViewController(
        std::shared_ptr<TqContactsServices> services = nullptr);
    ~TqGroupCreateForwardViewController() override;

    // Not owned.
    TqGroupCreateForwardDelegate* delegate() const { return delegate_; }
    void setDelegate(TqGroupCreateForwardDelegate* delegate) { delegate_ = delegate; }

    TqTableView* contactTableView() const { return contactTableView_; }
    const std::vector<TqForwardUIModel>& contactArray() const { return contactArray_; }

    // Reads the conversation list into the rows (all not chosen), with the
    // spinner over the list while it reads.
    void loadCurrentConversion();
    // As TqGroupCreateContactViewController::updateContact, by dialog id.
    void updateConversation(const std::string& dialogId, std::int32_t selectType);

protected:
    void viewDidLoad() override;

private:
    int numberOfRows(TqTableView& table) override;
    int heightOfRow(TqTableView& table, int row) override;
    TqTableCellView* viewForRow(TqTableView& table, int row) override;
    TqTableRowView* rowViewForRow(TqTableView& table, int row) override;
    void clickRow(TqTableView& table, int row) override;

    std::shared_ptr<TqContactsServices> services_;
    TqGroupCreateForwardDelegate* delegate_ = nullptr;
    QPointer<TqTableView> contactTableView_;
    std::vector<TqForwardUIModel> contactArray_;
};
