#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "TqProtocol/Group/TqModelGroupMember.h"
#include "UI/Conversation/TqConversationItemUIModel.h"
#include "UI/NSUIControl/TqTableView.h"
#include "UI/NSUIControl/TqViewController.h"

class TqGroupChatServices;

// Told which member the user chose in the mention list.
class TqGroupAtViewControllerDelegate {
public:
    virtual ~TqGroupAtViewControllerDelegate() = default;
    virtual void selectAtGroupMember(const TqModelGroupMember& member) = 0;
};

// The mention list: the group's members matching a keyword, 36 points a
// row in a view 160 points wide and as high as six rows at most (more
// scroll), the first row selected. It never takes the keyboard: the input
// hands it Return, Up and Down. GUI thread only.
class TqGroupAtViewController final : public TqViewController,
                                      public TqTableViewDataSource,
                                      public TqTableViewDelegate {
    Q_OBJECT

public:
    static constexpr const char* kCellIdentifier = "TqGroupAtCellView";
    static constexpr const char* kRowIdentifier = "TqTableRowView";

    explicit TqGroupAtViewController(std::shared_ptr<TqGroupChatServices> services);
    ~TqGroupAtViewController() override;

    TqGroupAtViewControllerDelegate* delegate() const { return delegate_; }
    void setDelegate(TqGroupAtViewControllerDelegate* delegate) { delegate_ = delegate; }

    // Searches the conversation's group for the keyword; with members found
    // the list shows them (after the all-members row for an empty keyword)
    // and the view takes its height, otherwise the list stays as it was.
    // `cb` then gets the members found, whatever they are.
    void showAtGroupMember(const TqConversationItem& entry, const std::string& keyword,
                           std::function<void(const std::vector<TqModelGroupMember>&)> cb);

    // The chosen row to the delegate; the selection one row up or down,
    // staying at the ends.
    void keyEnterPressed();
    void keyMoveUpPressed();
    void keyMoveDownPressed();

    TqTableView* tableMember() const { return tableMember_; }
    const std::vector<TqModelGroupMember>& groupMemberList() const { return groupMemberList_; }

    int numberOfRows(TqTableView& table) override;
    int heightOfRow(TqTableView& table, int row) override;
    TqTableCellView* viewForRow(TqTableView& table, int row) override;
    TqTableRowView* rowViewForRow(TqTableView& table, int row) override;
    QMenu* menuForRow(TqTableView& table, int row) override;
    void clickRow(TqTableView& table, int row) override;

protected:
    QWidget* loadView() override;
    void viewDidLoad() override;
    void viewDidLayout() override;

private:
    void choose(int row);

    std::shared_ptr<TqGroupChatServices> services_;
    TqGroupAtViewControllerDelegate* delegate_ = nullptr;
    TqTableView* tableMember_ = nullptr;
    std::vector<TqModelGroupMember> groupMemberList_;
};
