#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "Business/Searcher/TqSearcherFactories.h"
#include "TqDB/Conversation/TqModelConversation.h"
#include "TqProtocol/Org/TqOrgRecordModels.h"
#include "TqProtocol/UserMessage/TqModelAttachmentFile.h"
#include "TqProtocol/UserMessage/TqModelUserMessage.h"
#include "UI/Contacts/TqGroupCreateChosenList.h"
#include "UI/Contacts/TqGroupCreateContactViewController.h"
#include "UI/Contacts/TqGroupCreateForwardViewController.h"
#include "UI/Contacts/TqGroupCreateOrgViewController.h"
#include "UI/Contacts/TqGroupCreateSearchViewController.h"
#include "UI/Contacts/TqGroupCreateSendPlan.h"
#include "UI/NSUIControl/TqBusyIndicator.h"
#include "UI/NSUIControl/TqSearchTextFieldDelegate.h"
#include "UI/NSUIControl/TqTableView.h"
#include "UI/NSUIControl/TqWindowController.h"

class TqBackgroundColorView;
class TqGroupCreateServices;
class TqGroupCreateWindowController;
class TqSearchTextField;

// The member picker's window: a dialog whose Esc, close button and reject
// go to its controller, which may refuse them while busy.
class TqGroupCreateDialog final : public QDialog {
    Q_OBJECT

public:
    explicit TqGroupCreateDialog(QWidget* parent, std::function<void()> onReject);
    void reject() override;
    // The controller the window belongs to, while it lives.
    TqGroupCreateWindowController* controller() const;
    void setController(TqGroupCreateWindowController* controller);

private:
    std::function<void()> onReject_;
    QPointer<QObject> controller_;
};

// The member picker: one window for five jobs (tq::pickerMode), opened as
// a window-modal sheet of the caller's window. The left side holds the
// sources (the contacts and organisation tabs, or the recent
// conversations, and the search list over them while the search box holds
// text); the right side the chosen list (TqGroupCreateChosenList) with its
// rows, the count label and Cancel and OK. The sources only toggle their
// rows and report; the window answers every report, admits or refuses
// against the limit, and calls back every source that shows the same
// choice. It lives until its sheet ends, then hands the return code to
// the completion and goes.
//
// OK runs a TqGroupCreateSendPlan made from what was chosen when it was
// pressed: the group's creation (then its chat opens) or the members'
// addition, with the window kept open on a refusal; or the sends of a
// forward or of cards, after whose last answer the window closes (failed
// sends are counted for a toast on the caller's window).
class TqGroupCreateWindowController final : public TqWindowController,
                                            public TqSearchTextFieldDelegate,
                                            public TqGroupCreateContactDelegate,
                                            public TqGroupCreateOrgDelegate,
                                            public TqGroupCreateForwardDelegate,
                                            public TqGroupCreateSearchDelegate,
                                            private TqTableViewDataSource,
                                            private TqTableViewDelegate {
    Q_OBJECT

public:
    using Org = std::shared_ptr<LocalOrganization>;
    using Completion = std::function<void(int returnCode)>;
    // What the forward and card modes send, kept for OK: one message or a
    // picture (mode 2), messages (mode 6), the chat the cards go to (7).
    using ForwardPayload = TqGroupCreateSendPlan::Payload;

    // The content's geometry (points, y down from the content's top).
    static constexpr int kContentWidth = 640;
    static constexpr int kContentHeight = 490;
    static constexpr int kLeftWidth = 330;
    static constexpr int kSearchLeft = 12;
    static constexpr int kSearchTop = 12;
    static constexpr int kSearchWidth = 306;
    static constexpr int kSearchHeight = 24;
    // The lower edges of the tab line and bar, above the content's bottom.
    static constexpr int kTabLineBottom = 417;
    static constexpr int kTabBarWidth = 117;
    static constexpr int kTabBarHeight = 2;
    static constexpr int kContactsTabX = 24;
    static constexpr int kOrgTabX = 184;
    static constexpr int kListsBottom = 60;
    static constexpr int kTabListHeight = 357;
    static constexpr int kFullListHeight = 385;
    static constexpr int kRowHeight = 48;
    static constexpr int kForwardLimit = 50;
    static constexpr int kToastTop = 200;

    // --- Opening (each answers the controller, which owns itself until its
    // sheet ends) ---
    static TqGroupCreateWindowController* showGroupCreateWindowWithMode(
        std::int32_t mode, std::optional<std::vector<std::string>> addUserUniIds,
        std::optional<std::string> dialogId, const Org& org, QWidget* parentWindow,
        Completion completion);
    // Mode 0 with the people added besides those chosen (the chat partner).
    static TqGroupCreateWindowController* showGroupCreateNewWithUserUniIds(
        std::optional<std::vector<std::string>> userUniIds, const Org& org, QWidget* parentWindow);
    // Mode 1 with the group's current members.
    static TqGroupCreateWindowController* showGroupAddWithDialogId(
        const std::string& dialogId, std::vector<std::string> existMembers, const Org& org,
        QWidget* parentWindow, Completion completion);
    static TqGroupCreateWindowController* showWindowForwardMessage(TqModelUserMessage message,
                                                                   const Org& org,
                                                                   QWidget* parentWindow);
    static TqGroupCreateWindowController* showWindowPictureForward(TqModelAttachmentFile picture,
                                                                   const Org& org,
                                                                   QWidget* parentWindow);
    static TqGroupCreateWindowController* showWindowPictureForward(TqModelUserMessage message,
                                                                   const Org& org,
                                                                   QWidget* parentWindow);
    static TqGroupCreateWindowController* showWindowMultiForward(
        std::vector<TqModelUserMessage> messages, const Org& org, QWidget* parentWindow);
    static TqGroupCreateWindowController* showWindowCardForward(TqModelConversation conversation,
                                                                const Org& org,
                                                                QWidget* parentWindow);

    // Made and set up, not shown; `services` null: the standard ones;
    // `searchers` none: the application's table.
    TqGroupCreateWindowController(std::int32_t mode,
                                  std::optional<std::vector<std::string>> addUserUniIds,
                                  std::optional<std::string> qunDialogId, Org org,
                                  std::shared_ptr<TqGroupCreateServices> services = nullptr,
                                  std::optional<TqSearcherFactories> searchers = std::nullopt);
    ~TqGroupCreateWindowController() override;

    // Opens the window as a window-modal sheet of `parentWindow` (modal to
    // the application without one); when it ends the completion hears the
    // return code and the controller deletes itself.
    void beginSheet(QWidget* parentWindow, Completion completion);

    std::int32_t groupCreateMode() const { return chosen_.mode(); }
    const std::optional<std::string>& qunDialogId() const { return qunDialogId_; }
    const ForwardPayload& forwardmsg() const { return forwardmsg_; }
    void setForwardmsg(ForwardPayload payload) { forwardmsg_ = std::move(payload); }
    const std::optional<TqModelPayAccount>& payAccount() const { return payAccount_; }
    const TqGroupCreateChosenList& chosenList() const { return chosen_; }
    std::int64_t groupMaxNumber() const { return chosen_.limit(); }
    std::int64_t selectedNumber() const { return chosen_.selectedNumber(); }

    // The window and its parts (made at construction).
    TqGroupCreateDialog* dialog() const;
    TqSearchTextField* searchField() const { return searchField_; }
    TqTableView* rightTable() const { return rightTable_; }
    QLabel* lblSelectedCount() const { return lblSelectedCount_; }
    QPushButton* cancelButton() const { return cancelButton_; }
    QPushButton* createButton() const { return createButton_; }
    QPushButton* btnContact() const { return btnContact_; }
    QPushButton* btnOrg() const { return btnOrg_; }
    TqBackgroundColorView* tabHorzLine() const { return tabHorzLine_; }
    TqBackgroundColorView* tabHilightView() const { return tabHilightView_; }
    TqBusyIndicator* progressIndicator() const { return busy_.indicator(); }
    // The over-limit alert while it is open.
    QMessageBox* exceedAlert() const { return exceedAlert_; }

    // The sources, null until first shown.
    TqGroupCreateContactViewController* contactViewController() const { return contacts_.get(); }
    TqGroupCreateOrgViewController* orgViewController() const { return org_.get(); }
    TqGroupCreateForwardViewController* forwardViewController() const { return forward_.get(); }
    TqGroupCreateSearchViewController* searchViewController() const { return search_.get(); }

    // --- Actions ---
    void onButtonContactClicked();
    void onButtonOrgClicked();
    void onCreateButtonClicked();
    void onCancelButtonClicked();
    // The remove button of the chosen row `row`.
    void rightMemberDeleteClicked(int row);
    void removeAllRightSelectedMembers();

    // --- Busy state ---
    void startLoadingIndicator();
    void stopLoadingIndicator();
    bool isBusy() const { return busy_.indicator() != nullptr; }
    // The sends of the running OK not answered yet.
    std::size_t sendsPending() const;

    // The over-limit feedback; `okPressed` only from OK.
    void showExceedDialog(bool okPressed);
    // The alert's informative text (rich text of our own texts only).
    static QString exceedAlertText(std::int32_t mode, bool okPressed, std::int64_t limit,
                                   const QString& supportAddress);

    // --- The search box ---
    void searchFieldTextChange(const QString& text) override;
    void searchFieldDidEnter() override;

    // --- The sources' reports ---
    void contactSelected(const TqModelContact& card) override;
    void contactUnselected(const std::string& userUniId) override;
    bool isMemberAllwaysSelected(const std::string& userUniId) override;
    void orgMemberSelected(const TqModelOrgStruct& member) override;
    bool orgStructSelected(const TqModelOrgStruct& department) override;
    void orgMemberOrStructUnselected(const TqModelOrgStruct& node,
                                     const TqGroupCreateOrgItem* selectParent) override;
    bool isStructAllwaysNoneSelected(const TqModelOrgStruct& department) override;
    std::int32_t codeMemberSelectedType(const std::string& id) override;
    bool isStructSelected(const TqModelOrgStruct& department) override;
    void conversationSelected(const TqModelConversation& conversation) override;
    void conversationUnselected(const std::string& dialogId) override;
    void contactSearchSelected(const TqModelContact& contact, std::int32_t dialogType) override;
    void contactSearchUnselected(const std::string& dialogId) override;
    void orgMemberSearchSelected(const TqModelOrgStruct& member) override;
    void orgMemberSearchUnselected(const TqModelOrgStruct& member) override;

private:
    // The sends of one OK and their answers so far.
    struct SendRun {
        TqGroupCreateSendPlan plan;
        std::size_t answered = 0;
        std::size_t failed = 0;
    };

    void createGroup();
    void addMembers();
    void groupRequestFailed(const std::optional<std::string>& stateDesc);
    void startSends();
    void sendAt(std::size_t index);
    void sendAnswered(std::int32_t stateCode);
    void finishSends();
    void closeWithOk();

    void buildWindow();
    void setUpByMode();
    void initMaxMember();
    void showContactsTab();
    void showOrgTab();
    void showTabs(bool shown);
    void placeTabBar(bool contacts);
    TqGroupCreateContactViewController& ensureContacts();
    TqGroupCreateOrgViewController& ensureOrg();
    TqGroupCreateForwardViewController& ensureForward();
    TqGroupCreateSearchViewController& ensureSearch();
    void placeSource(QWidget* view, int height);

    // Admission with the feedback; a refusal shows it.
    TqGroupCreateChosenList::Admission checkAddOneMember();
    bool checkAddOrgStruct(const TqModelOrgStruct& department);
    void departmentCountArrived(const TqModelOrgStruct& department, std::int32_t count,
                                std::int32_t stateCode, const std::optional<std::string>& desc);

    void appendEntry(TqGroupCreateRightUiModel entry);
    void removeEntryAt(std::size_t index);
    // The sources that show the entry turned back to 0.
    void turnBackInSources(const TqGroupCreateRightUiModel& entry);
    // A person held under another entry: its entry removed and every
    // source's row turned back.
    bool removePerson(const std::string& userUniId);

    void updateCreateButtonState();
    void updateChooseMemberCount();
    void calcDirectChooseMemberCount();
    void showChooseMemberCount();
    std::optional<std::int32_t> departmentCount(const TqModelOrgStruct& department, bool refresh);

    int numberOfRows(TqTableView& table) override;
    int heightOfRow(TqTableView& table, int row) override;
    TqTableCellView* viewForRow(TqTableView& table, int row) override;
    TqTableRowView* rowViewForRow(TqTableView& table, int row) override;
    void clickRow(TqTableView& table, int row) override;

    std::shared_ptr<TqGroupCreateServices> services_;
    std::optional<TqSearcherFactories> searchers_;
    std::optional<std::string> qunDialogId_;
    TqGroupCreateChosenList chosen_;
    ForwardPayload forwardmsg_;
    std::optional<TqModelPayAccount> payAccount_;
    // Counts of departments the directory reported after their node was
    // read: the nodes the window holds keep their old cache.
    std::unordered_map<std::int64_t, std::int32_t> refreshedCounts_;
    Completion completion_;
    // The caller's window, where a toast about failed sends shows.
    QPointer<QWidget> callerWindow_;
    std::shared_ptr<SendRun> sendRun_;
    // Closed with OK: late answers change nothing.
    bool confirmed_ = false;

    std::unique_ptr<TqGroupCreateContactViewController> contacts_;
    std::unique_ptr<TqGroupCreateOrgViewController> org_;
    std::unique_ptr<TqGroupCreateForwardViewController> forward_;
    std::unique_ptr<TqGroupCreateSearchViewController> search_;

    TqSearchTextField* searchField_ = nullptr;
    TqTableView* rightTable_ = nullptr;
    QLabel* lblSelectedCount_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QPushButton* createButton_ = nullptr;
    QPushButton* btnContact_ = nullptr;
    QPushButton* btnOrg_ = nullptr;
    TqBackgroundColorView* tabHorzLine_ = nullptr;
    TqBackgroundColorView* tabHilightView_ = nullptr;
    QPointer<QMessageBox> exceedAlert_;
    TqBusyIndicatorSlot busy_;
    bool barOnContacts_ = true;
    bool searching_ = false;
};
