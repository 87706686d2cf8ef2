/*
 * Runs the member picker: it builds the window, switches between the source lists and the search
 * list, keeps the chosen list and carries out OK. A row toggled in a source arrives as a delegate
 * call, is checked against what is already held and the limit, goes into chosen_ and the
 * right-hand table, and is then mirrored in the other lists. Removal goes the opposite way through
 * turnBackInSources. chosen_ is the reference state, and the table's rows must change in step with
 * it. OK switches to a busy state, starts the request or sends for the mode, and closes once they
 * are answered.
 */
#include "UI/Contacts/TqGroupCreateWindowController.h"

#include <QtGui/QColor>
#include <QtWidgets/QMessageBox>

#include <memory_resource>
#include <optional>
#include <string_view>
#include <unordered_set>

#include "Business/Organization/LocalOrganization.h"
#include "Controls/TqKit.h"
#include "Platform/TqMainBundle.h"
#include "TqProtocol/Base/TqOrganization.h"
#include "UI/Contacts/TqContactsServices.h"
#include "UI/Contacts/TqGroupCreateOrgItem.h"
#include "UI/Contacts/TqGroupCreateRightMemberCellView.h"
#include "UI/Contacts/TqGroupCreateServices.h"
#include "UI/Contacts/TqPickerRowState.h"
#include "UI/NSUIControl/TqBackgroundColorView.h"
#include "UI/NSUIControl/TqSearchTextField.h"
#include "UI/NSUIControl/TqTableRowView.h"
#include "UI/NSUIControl/TqToastGeneralView.h"
#include "UI/NSUIControl/TqUIUtils.h"
#include "UI/Platform/TqAppShell.h"
#include "UI/Platform/TqQtMainThread.h"

namespace {

const QColor kPickerLineColour(229, 229, 229);
const QColor kPickerBarColour(0, 122, 255);
// The link of the over-limit alert.
const QColor kPickerLinkColour(0, 104, 218);

std::string pickerMemberId(const TqModelOrgStruct& node) {
    return node.orgMember ? node.orgMember->userUniId.value_or("") : std::string();
}

// The same, viewed in the node.
std::string_view pickerMemberIdView(const TqModelOrgStruct& node) {
    // The view points into the node's own string, so it must not outlive the node or a change of
    // its id.
    return node.orgMember && node.orgMember->userUniId
               ? std::string_view(*node.orgMember->userUniId)
               : std::string_view();
}

// The user id a person entry (kinds 1 and 2) holds, viewed in the entry's
// record (empty when it has none); none for other entries.
std::optional<std::string_view> pickerHeldPersonId(const TqGroupCreateRightUiModel& entry) {
    if (entry.rightType() == TqGroupCreateRightUiModel::kContact) {
        if (const auto* contact = entry.contactCard()) {
            return contact->contactUniId ? std::string_view(*contact->contactUniId)
                                         : std::string_view();
        }
    }
    if (entry.rightType() == TqGroupCreateRightUiModel::kOrgMember) {
        if (const auto* node = entry.orgStruct(); node != nullptr && node->orgMember) {
            return pickerMemberIdView(*node);
        }
    }
    return std::nullopt;
}

// The forward modes hold conversations while search hits arrive as contacts or organisation
// members; this builds the conversation record from the four values a hit provides. The other
// fields keep their defaults.
TqModelConversation pickerConversationOf(const std::string& dialogId, const std::string& name,
                                         const std::string& photoResId, std::int32_t dialogType) {
    TqModelConversation conversation;
    conversation.dialogId = dialogId;
    conversation.name = name;
    conversation.photoResId = photoResId;
    conversation.dialogType = dialogType;
    return conversation;
}

QString pickerEscaped(const QString& text) { return text.toHtmlEscaped(); }

}  // namespace

TqGroupCreateDialog::TqGroupCreateDialog(QWidget* parent, std::function<void()> onReject)
    : QDialog(parent), onReject_(std::move(onReject)) {}

// Qt brings Esc and the window's close button here. The base method is not called, so the dialog
// does not close by itself; the handler decides, and doing nothing keeps the window open.
void TqGroupCreateDialog::reject() {
    if (onReject_) {
        onReject_();
    }
}

TqGroupCreateWindowController* TqGroupCreateDialog::controller() const {
    return qobject_cast<TqGroupCreateWindowController*>(controller_.data());
}

void TqGroupCreateDialog::setController(TqGroupCreateWindowController* controller) {
    controller_ = controller;
}

// --- Opening ---

TqGroupCreateWindowController* TqGroupCreateWindowController::showGroupCreateWindowWithMode(
    std::int32_t mode, std::optional<std::vector<std::string>> addUserUniIds,
    std::optional<std::string> dialogId, const Org& org, QWidget* parentWindow,
    Completion completion) {
    // The caller does not own the returned controller: beginSheet arranges its deletion for when
    // the sheet ends, so a stored pointer is invalid after that.
    auto* controller =
        new TqGroupCreateWindowController(mode, std::move(addUserUniIds), std::move(dialogId), org);
    controller->beginSheet(parentWindow, std::move(completion));
    return controller;
}

TqGroupCreateWindowController* TqGroupCreateWindowController::showGroupCreateNewWithUserUniIds(
    std::optional<std::vector<std::string>> userUniIds, const Org& org, QWidget* parentWindow) {
    return showGroupCreateWindowWithMode(tq::pickerMode::kCreateGroup, std::move(userUniIds),
                                         std::nullopt, org, parentWindow, nullptr);
}

TqGroupCreateWindowController* TqGroupCreateWindowController::showGroupAddWithDialogId(
    const std::string& dialogId, std::vector<std::string> existMembers, const Org& org,
    QWidget* parentWindow, Completion completion) {
    // The members already in the group travel as the same argument as the people handed over for a
    // new group, so chosen_ treats both as added from outside.
    return showGroupCreateWindowWithMode(tq::pickerMode::kAddMembers, std::move(existMembers),
                                         dialogId, org, parentWindow, std::move(completion));
}

TqGroupCreateWindowController* TqGroupCreateWindowController::showWindowForwardMessage(
    TqModelUserMessage message, const Org& org, QWidget* parentWindow) {
    auto* controller = showGroupCreateWindowWithMode(tq::pickerMode::kForward, std::nullopt,
                                                     std::nullopt, org, parentWindow, nullptr);
    // Setting the payload after the sheet is open works because opening does not block, and the
    // payload is first read when OK starts the sends.
    controller->setForwardmsg(std::move(message));
    return controller;
}

TqGroupCreateWindowController* TqGroupCreateWindowController::showWindowPictureForward(
    TqModelAttachmentFile picture, const Org& org, QWidget* parentWindow) {
    auto* controller = showGroupCreateWindowWithMode(tq::pickerMode::kForward, std::nullopt,
                                                     std::nullopt, org, parentWindow, nullptr);
    controller->setForwardmsg(std::move(picture));
    return controller;
}

TqGroupCreateWindowController* TqGroupCreateWindowController::showWindowPictureForward(
    TqModelUserMessage message, const Org& org, QWidget* parentWindow) {
    // A picture that is already part of a message takes the ordinary message path: the plan copies
    // the message and does not work out an attachment name.
    return showWindowForwardMessage(std::move(message), org, parentWindow);
}

TqGroupCreateWindowController* TqGroupCreateWindowController::showWindowMultiForward(
    std::vector<TqModelUserMessage> messages, const Org& org, QWidget* parentWindow) {
    auto* controller = showGroupCreateWindowWithMode(tq::pickerMode::kMultiForward, std::nullopt,
                                                     std::nullopt, org, parentWindow, nullptr);
    controller->setForwardmsg(std::move(messages));
    return controller;
}

TqGroupCreateWindowController* TqGroupCreateWindowController::showWindowCardForward(
    TqModelConversation conversation, const Org& org, QWidget* parentWindow) {
    auto* controller = showGroupCreateWindowWithMode(tq::pickerMode::kCard, std::nullopt,
                                                     std::nullopt, org, parentWindow, nullptr);
    // In card mode this is the chat that receives the cards; the people come from the chosen list.
    controller->setForwardmsg(std::move(conversation));
    return controller;
}

TqGroupCreateWindowController::TqGroupCreateWindowController(
    std::int32_t mode, std::optional<std::vector<std::string>> addUserUniIds,
    std::optional<std::string> qunDialogId, Org org,
    std::shared_ptr<TqGroupCreateServices> services, std::optional<TqSearcherFactories> searchers)
    : services_(services ? std::move(services) : TqGroupCreateServices::standard()),
      searchers_(std::move(searchers)),
      qunDialogId_(std::move(qunDialogId)),
      chosen_(mode, addUserUniIds.value_or(std::vector<std::string>()),
              org && org->userUniId() ? *org->userUniId() : std::string()) {
    // The order matters: the set-up queries and the source lists read svrOrg(), and setUpByMode
    // shows and hides widgets that buildWindow creates. The chosen list has taken the own user id
    // from org before it is moved away here.
    setSvrOrg(std::move(org));
    enableEscKeyClose(true);
    buildWindow();
    setUpByMode();
}

TqGroupCreateWindowController::~TqGroupCreateWindowController() {
    delete exceedAlert_.data();
    // The table and the box report to this controller: they go first. The
    // window may be gone already, with the caller's window it belonged to.
    if (window() != nullptr) {
        // Cuts the window's destroyed and finished signals first, so that its end cannot call
        // deleteLater on a controller already being destroyed.
        disconnect(window(), nullptr, this, nullptr);
        rightTable_->setDataSource(nullptr);
        rightTable_->setDelegate(nullptr);
        searchField_->setDelegate(nullptr);
    }
    setWindow(nullptr);
}

void TqGroupCreateWindowController::beginSheet(QWidget* parentWindow, Completion completion) {
    completion_ = std::move(completion);
    // Remembered apart from the sheet, because the notice about failed sends is shown there after
    // the sheet has closed.
    callerWindow_ = parentWindow != nullptr ? parentWindow->window() : nullptr;
    TqGroupCreateDialog* window = dialog();
    connect(window, &QDialog::finished, this, [this](int code) {
        // The controller goes after the handlers that ended the sheet.
        Completion completion = std::move(completion_);
        // The callback is moved to a local and the member cleared before it is called, so it runs
        // at most once. deleteLater waits for the event loop, which leaves the controller alive
        // while the callback runs.
        completion_ = nullptr;
        deleteLater();
        if (completion) {
            completion(code);
        }
    });
    // A caller's window that goes takes the sheet with it, and the
    // controller follows.
    connect(window, &QObject::destroyed, this, [this] { deleteLater(); });
    if (parentWindow != nullptr) {
        // setParent hides a widget, so it has to come before open(). It also makes the sheet a
        // child of the caller's window, which is why that window's end destroys it.
        window->setParent(parentWindow->window(), window->windowFlags() | Qt::Sheet);
        window->open();  // window-modal
    } else {
        // With no caller's window to block, the picker blocks the whole application's input
        // instead.
        window->setWindowModality(Qt::ApplicationModal);
        window->show();
    }
    window->activateWindow();
    // The search box takes the keys once the user goes into it (its Esc
    // then clears it); until then Esc closes the window.
    rightTable_->setFocus();
}

TqGroupCreateDialog* TqGroupCreateWindowController::dialog() const {
    // The unchecked cast holds because buildWindow is where the window is set, and it makes a
    // TqGroupCreateDialog. After the window has gone the result is null.
    return static_cast<TqGroupCreateDialog*>(window());
}

// --- Set-up ---

void TqGroupCreateWindowController::buildWindow() {
    // startLoadingIndicator turns escKeyClose off, so Esc and the close button have no effect
    // while a request is running.
    auto* window = new TqGroupCreateDialog(nullptr, [this] {
        if (escKeyClose()) {
            processEscKeyDown();
        }
    });
    window->setController(this);
    window->setObjectName(QStringLiteral("GroupCreateWindow"));
    window->setWindowTitle(tq::uiText("选择成员"));
    window->setFixedSize(kContentWidth, kContentHeight);
    TqUIUtils::fillBackground(window, Qt::white);
    setWindow(window);

    searchField_ = new TqSearchTextField(window);
    searchField_->setGeometry(kSearchLeft, kSearchTop, kSearchWidth, kSearchHeight);
    searchField_->setDelegate(this);

    // Positions count from the top in Qt, so the bottom distance is turned round; the extra 1 is
    // the line's own height.
    const int lineTop = kContentHeight - kTabLineBottom - 1;
    btnContact_ = new QPushButton(tq::uiText("联系人"), window);
    btnOrg_ = new QPushButton(tq::uiText("组织架构"), window);
    for (QPushButton* tab : {btnContact_, btnOrg_}) {
        tab->setFlat(true);
        // Clicking a tab leaves the keyboard focus where it is.
        tab->setFocusPolicy(Qt::NoFocus);
        tab->setCursor(Qt::PointingHandCursor);
    }
    const int tabTop = kSearchTop + kSearchHeight + 4;
    btnContact_->setGeometry(kContactsTabX, tabTop, kTabBarWidth, lineTop - tabTop - 1);
    btnOrg_->setGeometry(kOrgTabX, tabTop, kTabBarWidth, lineTop - tabTop - 1);
    connect(btnContact_, &QPushButton::clicked, this, [this] { onButtonContactClicked(); });
    connect(btnOrg_, &QPushButton::clicked, this, [this] { onButtonOrgClicked(); });

    auto* divider = new TqBackgroundColorView(window);
    divider->setBackgroundColor(kPickerLineColour);
    divider->setGeometry(kLeftWidth, 0, 1, kContentHeight);

    const int rightLeft = kLeftWidth + 1;
    const int rightWidth = kContentWidth - rightLeft;
    lblSelectedCount_ = new QLabel(window);
    lblSelectedCount_->setTextFormat(Qt::PlainText);
    lblSelectedCount_->setGeometry(rightLeft + 16, kSearchTop, rightWidth - 32, kSearchHeight);
    QFont labelFont = lblSelectedCount_->font();
    labelFont.setPixelSize(13);
    lblSelectedCount_->setFont(labelFont);

    rightTable_ = new TqTableView(window);
    // The height is the window's height less the strip below the lists and less the table's own
    // top, so the table ends exactly where the button strip begins.
    rightTable_->setGeometry(rightLeft, kSearchTop + kSearchHeight + 8, rightWidth,
                             kContentHeight - kListsBottom - (kSearchTop + kSearchHeight + 8));
    rightTable_->setFrameShape(QFrame::NoFrame);
    rightTable_->setDataSource(this);
    rightTable_->setDelegate(this);

    cancelButton_ = new QPushButton(tq::uiText("取消"), window);
    createButton_ = new QPushButton(tq::uiText("确定"), window);
    // Centres the 28 high buttons in the bottom strip: a strip of 48 would leave (48 - 28) / 2 =
    // 10 above them.
    const int buttonTop = kContentHeight - kListsBottom + (kListsBottom - 28) / 2;
    // Counted from the right edge: a margin of 16 and a width of 80 put OK's left edge at 96; a
    // gap of 12 and another 80 put Cancel's at 188.
    createButton_->setGeometry(kContentWidth - 16 - 80, buttonTop, 80, 28);
    cancelButton_->setGeometry(kContentWidth - 16 - 80 - 12 - 80, buttonTop, 80, 28);
    // As the default button it also answers Return in the dialog. It starts disabled because
    // nothing is chosen yet; updateCreateButtonState enables it.
    createButton_->setDefault(true);
    createButton_->setEnabled(false);
    connect(cancelButton_, &QPushButton::clicked, this, [this] { onCancelButtonClicked(); });
    connect(createButton_, &QPushButton::clicked, this, [this] { onCreateButtonClicked(); });

    tabHorzLine_ = new TqBackgroundColorView(window);
    tabHorzLine_->setBackgroundColor(kPickerLineColour);
    tabHorzLine_->setGeometry(0, lineTop, kLeftWidth, 1);
    tabHilightView_ = new TqBackgroundColorView(window);
    tabHilightView_->setBackgroundColor(kPickerBarColour);
    // The line and the bar stay hidden until setUpByMode knows whether the mode has tabs.
    tabHorzLine_->hide();
    tabHilightView_->hide();
    rightTable_->reloadData();
}

void TqGroupCreateWindowController::setUpByMode() {
    const std::int32_t mode = chosen_.mode();
    if (tq::pickerMode::hasTabs(mode)) {
        tabHorzLine_->show();
        tabHilightView_->show();
        tabHilightView_->raise();
        // The answer may come long after set-up, or not at all. Until an account is stored,
        // createParam sends account type 0 and no account.
        services_->queryMyPayAccount(
            svrOrg(), tq::guarded(this, [this](std::optional<TqModelPayAccount> account) {
                if (account) {
                    payAccount_ = std::move(account);
                }
            }));
        initMaxMember();
        services_->queryModifiedStruct(svrOrg());
        showContactsTab();
        return;
    }
    btnContact_->hide();
    btnOrg_->hide();
    tabHorzLine_->hide();
    tabHilightView_->hide();
    // Modes without tabs have a fixed limit, so the server is not asked. The single forward list
    // takes the full height that the tabs would otherwise share.
    chosen_.setLimit(kForwardLimit);
    updateChooseMemberCount();
    placeSource(ensureForward().view(), kFullListHeight);
    forward_->view()->show();
}

void TqGroupCreateWindowController::initMaxMember() {
    // Card mode fixes the limit at 1 and needs no query; the authority of a group is of no concern
    // to it.
    if (chosen_.mode() == tq::pickerMode::kCard) {
        chosen_.setLimit(1);
        updateChooseMemberCount();
        return;
    }
    services_->queryMemberOrgAuthority(
        qunDialogId_, svrOrg(),
        tq::guarded(this, [this](std::int32_t stateCode, std::vector<TqModelDataItem> items) {
            // A failed query leaves the limit as it was, so choosing goes on under the earlier
            // value.
            if (stateCode != 0) {
                return;
            }
            // The item's integer value as the server wrote it; none or not
            // a number limits nothing.
            const std::string value = TqModelDataItem::valueForName("qunChatCapacity", items);
            // Surrounding blanks are accepted: " 500 " gives 500. Empty text, "abc" or "500.5"
            // fail to convert and give 0, which onCreateButtonClicked treats as having no limit.
            bool ok = false;
            const qlonglong limit = QString::fromStdString(value).trimmed().toLongLong(&ok);
            chosen_.setLimit(ok ? limit : 0);
            updateChooseMemberCount();
        }));
}

// --- Sources and tabs ---

void TqGroupCreateWindowController::placeSource(QWidget* view, int height) {
    // Changing the parent hides a widget, so callers show the view themselves after placing it.
    // The top is computed from the bottom up: whatever the height, the view ends kListsBottom
    // above the window's lower edge.
    view->setParent(window());
    view->setGeometry(0, kContentHeight - kListsBottom - height, kLeftWidth, height);
}

TqGroupCreateContactViewController& TqGroupCreateWindowController::ensureContacts() {
    // Made on first use, so a list the user does not open is not created. For this reason other
    // methods test contacts_ before they mirror a change. view() is asked for last, when the
    // delegate and the organisation are already in place.
    if (!contacts_) {
        contacts_ =
            std::make_unique<TqGroupCreateContactViewController>(services_->sourceServices());
        contacts_->setDelegate(this);
        contacts_->setSvrOrg(svrOrg());
        placeSource(contacts_->view(), kTabListHeight);
    }
    return *contacts_;
}

TqGroupCreateOrgViewController& TqGroupCreateWindowController::ensureOrg() {
    // Follows the same order as the contacts list: delegate, organisation, then the view.
    if (!org_) {
        org_ = std::make_unique<TqGroupCreateOrgViewController>(services_->sourceServices());
        org_->setDelegate(this);
        org_->setSvrOrg(svrOrg());
        placeSource(org_->view(), kTabListHeight);
    }
    return *org_;
}

TqGroupCreateForwardViewController& TqGroupCreateWindowController::ensureForward() {
    // Unlike the other lists, this one is not placed here; setUpByMode does that with the full
    // height.
    if (!forward_) {
        forward_ =
            std::make_unique<TqGroupCreateForwardViewController>(services_->sourceServices());
        forward_->setDelegate(this);
        forward_->setSvrOrg(svrOrg());
    }
    return *forward_;
}

TqGroupCreateSearchViewController& TqGroupCreateWindowController::ensureSearch() {
    if (!search_) {
        search_ = std::make_unique<TqGroupCreateSearchViewController>(services_->sourceServices(),
                                                                      searchers_);
        search_->setDelegate(this);
        search_->setSvrOrg(svrOrg());
        // Stored groups are searched in the forward modes alone, where a conversation can be
        // chosen; the other modes pick people and departments.
        search_->setEnableGroupSearch(tq::pickerMode::isForward(chosen_.mode()));
        placeSource(search_->view(), kFullListHeight);
    }
    return *search_;
}

void TqGroupCreateWindowController::placeTabBar(bool contacts) {
    // The remembered tab outlives a search: showTabs(true) reads it to bring back the list that
    // was showing.
    barOnContacts_ = contacts;
    tabHilightView_->setGeometry(contacts ? kContactsTabX : kOrgTabX,
                                 kContentHeight - kTabLineBottom - kTabBarHeight, kTabBarWidth,
                                 kTabBarHeight);
}

void TqGroupCreateWindowController::showContactsTab() {
    placeTabBar(true);
    QWidget* view = ensureContacts().view();
    // The other list is tested, not requested through ensureOrg, so that showing the contacts does
    // not create the outline.
    if (org_) {
        org_->view()->hide();
    }
    view->show();
}

void TqGroupCreateWindowController::showOrgTab() {
    placeTabBar(false);
    QWidget* view = ensureOrg().view();
    if (contacts_) {
        contacts_->view()->hide();
    }
    view->show();
}

void TqGroupCreateWindowController::onButtonContactClicked() {
    if (!searching_) {
        showContactsTab();
    }
}

void TqGroupCreateWindowController::onButtonOrgClicked() {
    if (!searching_) {
        showOrgTab();
    }
}

void TqGroupCreateWindowController::showTabs(bool shown) {
    tabHilightView_->setVisible(shown);
    btnContact_->setVisible(shown);
    btnOrg_->setVisible(shown);
    tabHorzLine_->setVisible(shown);
    // Hiding covers both lists but leaves barOnContacts_ alone. Showing again goes through the tab
    // methods, which also put the bar back and hide the list that is not current.
    if (!shown) {
        if (contacts_) {
            contacts_->view()->hide();
        }
        if (org_) {
            org_->view()->hide();
        }
        return;
    }
    if (barOnContacts_) {
        showContactsTab();
    } else {
        showOrgTab();
    }
}

void TqGroupCreateWindowController::searchFieldTextChange(const QString& text) {
    const bool tabs = tq::pickerMode::hasTabs(chosen_.mode());
    if (!text.isEmpty()) {
        // Set before anything is shown, because the tab handlers ignore clicks while it is true.
        searching_ = true;
        if (tabs) {
            showTabs(false);
        } else if (forward_) {
            forward_->view()->hide();
        }
        QWidget* view = ensureSearch().view();
        view->show();
        // The search list shares its area with the source lists as a sibling widget, and one made
        // later would lie on top; raising keeps the results in front.
        view->raise();
    } else {
        searching_ = false;
        if (tabs) {
            showTabs(true);
        } else if (forward_) {
            forward_->view()->show();
        }
        if (search_) {
            search_->view()->hide();
        }
    }
    // Emptied text must also reach an existing search list, so that it drops the old search. If
    // there is no list yet, empty text does not create one.
    if (search_ || !text.isEmpty()) {
        ensureSearch().searchText(text);
    }
}

void TqGroupCreateWindowController::searchFieldDidEnter() {
    ensureSearch().onEnterClick(searchField_->stringValue());
}

// --- Admission and feedback ---

TqGroupCreateChosenList::Admission TqGroupCreateWindowController::checkAddOneMember() {
    // Asks for room for one more entry and acts on the answer. A replacing admission empties the
    // chosen list first, so the caller can append as usual. A refusal shows the notice, but
    // turning the source row back is left to the caller, who knows which list it belongs to.
    const auto admission = chosen_.admitOne();
    if (admission == TqGroupCreateChosenList::Admission::kReplacing) {
        removeAllRightSelectedMembers();
    } else if (admission == TqGroupCreateChosenList::Admission::kRefused) {
        showExceedDialog(false);
    }
    return admission;
}

std::optional<std::int32_t> TqGroupCreateWindowController::departmentCount(
    const TqModelOrgStruct& department, bool refresh) {
    // A count refreshed in this window wins over the node's cached one, and no further request is
    // made for that department.
    if (const auto known = refreshedCounts_.find(department.structId);
        known != refreshedCounts_.end()) {
        return known->second;
    }
    // Without refresh the callback stays empty: the cached number is still returned, and a late
    // answer changes nothing in the window.
    TqGroupCreateServices::CountCallback cb;
    if (refresh) {
        cb = tq::guarded(
            this, [this, id = department.structId](std::int32_t count, std::int32_t stateCode,
                                                   const std::optional<std::string>&) {
                // A failure or a count of 0 is not stored, so the cached number stays in use.
                if (count == 0 || stateCode != 0) {
                    return;
                }
                refreshedCounts_[id] = count;
                // The recount uses the form that does not ask for refreshes; otherwise each answer
                // could start another round of requests for the departments still without a
                // refreshed count.
                calcDirectChooseMemberCount();
                showChooseMemberCount();
            });
    }
    return services_->countOrgMembersByStruct(department, svrOrg(), std::move(cb));
}

bool TqGroupCreateWindowController::checkAddOrgStruct(const TqModelOrgStruct& department) {
    std::optional<std::int32_t> count;
    if (const auto known = refreshedCounts_.find(department.structId);
        known != refreshedCounts_.end()) {
        count = known->second;
    } else {
        // The department is captured by value because the answer may come after this call has
        // returned, when the caller's reference need not be valid.
        count = services_->countOrgMembersByStruct(
            department, svrOrg(),
            tq::guarded(this, [this, department](std::int32_t refreshed, std::int32_t stateCode,
                                                 const std::optional<std::string>& desc) {
                departmentCountArrived(department, refreshed, stateCode, desc);
            }));
    }
    if (!count) {
        // Having no count means "not yet", not "refused": the department is not chosen now, and
        // departmentCountArrived chooses it once the number is there.
        return false;
    }
    // Brings the total of the chosen entries up to date before admission is judged.
    calcDirectChooseMemberCount();
    const auto admission = chosen_.admitDepartment(count);
    if (admission == TqGroupCreateChosenList::DepartmentAdmission::kRefused) {
        showExceedDialog(false);
        return false;
    }
    return true;
}

void TqGroupCreateWindowController::departmentCountArrived(const TqModelOrgStruct& department,
                                                           std::int32_t count,
                                                           std::int32_t stateCode,
                                                           const std::optional<std::string>& desc) {
    if (stateCode != 0) {
        if (desc && !desc->empty()) {
            TqToastGeneralView::showToast(TqToastGeneralView::kCritical,
                                          QString::fromStdString(*desc), window(), kToastTop);
        }
        return;
    }
    // A department without people is not added when its count arrives.
    if (count <= 0) {
        return;
    }
    // The count is kept: the node the outline handed over keeps its old
    // cache, and asking again would answer again without end.
    refreshedCounts_[department.structId] = count;
    calcDirectChooseMemberCount();
    // It was already chosen on the cached count, so the number in the label is all that changes;
    // no second entry is made.
    if (chosen_.holdsDepartment(department.structId)) {
        showChooseMemberCount();
        return;
    }
    // Tested before the outline row is marked, so a department that is too large leaves no chosen
    // mark behind.
    if (!chosen_.departmentFits(count)) {
        showExceedDialog(false);
        return;
    }
    if (org_) {
        org_->updateOrgMember(department, tq::pickerRow::kChosen);
    }
    // This call now finds the count just stored and decides at once. For department 7 without a
    // cache, an answer of 40 is stored, checkAddOrgStruct reads 40 from refreshedCounts_, and the
    // entry is added without another request.
    orgStructSelected(department);
}

QString TqGroupCreateWindowController::exceedAlertText(std::int32_t mode, bool okPressed,
                                                       std::int64_t limit,
                                                       const QString& supportAddress) {
    // The text says "create" only for OK in the mode for a new group; refusals while choosing, and
    // those in the add mode, say "add".
    const QString verb =
        okPressed && mode == tq::pickerMode::kCreateGroup ? tq::uiText("创建") : tq::uiText("添加");
    const QString link = QStringLiteral("<a href=\"mailto:%1\" style=\"color:%2\">%3</a>")
                             .arg(pickerEscaped(supportAddress), kPickerLinkColour.name(),
                                  pickerEscaped(supportAddress));
    // Each arg step fills the lowest markers left: %1 and %2 take the texts, the number takes %3,
    // and the last step takes %4 to %6, so the steps must keep this order. The texts are escaped
    // because the result is shown as rich text, while the link is markup and goes in as it is.
    return QStringLiteral("%1%2%3%4 %5 %6")
        .arg(pickerEscaped(verb), pickerEscaped(tq::uiText("失败，已超")))
        .arg(limit)
        .arg(pickerEscaped(tq::uiText("人上限，可联系客服")), link,
             pickerEscaped(tq::uiText("申请扩容")));
}

void TqGroupCreateWindowController::showExceedDialog(bool okPressed) {
    const std::int32_t mode = chosen_.mode();
    // The long alert with the contact link fits the two group modes; the other modes show a short
    // notice that needs no answer.
    if (mode != tq::pickerMode::kCreateGroup && mode != tq::pickerMode::kAddMembers) {
        TqToastGeneralView::showToast(TqToastGeneralView::kCritical, tq::uiText("超过人数上限"),
                                      window(), kToastTop);
        return;
    }
    if (exceedAlert_) {
        return;  // one at a time: the open one says the same
    }
    auto* alert = new QMessageBox(window());
    alert->setIcon(QMessageBox::Information);
    alert->setTextFormat(Qt::PlainText);
    alert->setWindowTitle(TqUIUtils::appDisplayName());
    alert->setText(TqUIUtils::appDisplayName());
    alert->setInformativeText(
        exceedAlertText(mode, okPressed, chosen_.limit(),
                        QString::fromStdString(TqMainBundle::supportContactAddress())));
    // The label is found by the object name Qt gives it inside QMessageBox. If it is not found,
    // these settings are skipped and the alert still opens.
    if (auto* info = alert->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
        // Our own texts, the number and the address of our resources.
        info->setTextFormat(Qt::RichText);
        info->setTextInteractionFlags(Qt::TextBrowserInteraction);
        info->setOpenExternalLinks(true);
    }
    alert->setDefaultButton(alert->addButton(tq::uiText("确定"), QMessageBox::AcceptRole));
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    exceedAlert_ = alert;
    // open() returns at once, so code after showExceedDialog runs while the alert is still on
    // screen.
    alert->open();
}

// --- The chosen list and its table ---

void TqGroupCreateWindowController::appendEntry(TqGroupCreateRightUiModel entry) {
    // The model changes first, because the table asks numberOfRows and viewForRow of this
    // controller while it inserts. The returned index is also the row number.
    const auto row = static_cast<int>(chosen_.append(std::move(entry)));
    rightTable_->insertRows(row, 1);
    rightTable_->scrollRowToVisible(row);
}

void TqGroupCreateWindowController::removeEntryAt(std::size_t index) {
    // The same order as for adding: model, then table, with the entry's index as its row.
    chosen_.removeAt(index);
    rightTable_->removeRows(static_cast<int>(index), 1);
}

void TqGroupCreateWindowController::turnBackInSources(const TqGroupCreateRightUiModel& entry) {
    // The search list shows people and conversations alike by their ids.
    std::string id;
    // Sets the entry's row back to unchosen in the lists that exist. It does not touch chosen_, so
    // the caller removes the entry separately.
    switch (entry.rightType()) {
        case TqGroupCreateRightUiModel::kDepartment:
            if (org_) {
                org_->updateOrgMember(*entry.orgStruct(), tq::pickerRow::kUnchosen);
            }
            // Departments return early, as the search list has rows for people and groups but not
            // for departments.
            return;
        case TqGroupCreateRightUiModel::kOrgMember:
            id = pickerMemberId(*entry.orgStruct());
            // A structId of 0 means the person came from a search hit that carries no place in the
            // outline, so there is no outline row to turn back.
            if (org_ && entry.orgStruct()->structId != 0) {
                org_->updateOrgMember(*entry.orgStruct(), tq::pickerRow::kUnchosen);
            }
            // The person may show as chosen in the contacts too.
            if (contacts_) {
                contacts_->updateContact(id, tq::pickerRow::kUnchosen);
            }
            break;
        case TqGroupCreateRightUiModel::kContact:
            id = entry.contactCard()->contactUniId.value_or("");
            if (contacts_) {
                contacts_->updateContact(id, tq::pickerRow::kUnchosen);
            }
            break;
        case TqGroupCreateRightUiModel::kConversation:
            id = entry.conversation()->dialogId.value_or("");
            if (forward_) {
                forward_->updateConversation(id, tq::pickerRow::kUnchosen);
            }
            break;
        default:
            return;
    }
    if (search_) {
        search_->deselectContact(id);
    }
}

bool TqGroupCreateWindowController::removePerson(const std::string& userUniId) {
    const auto index = chosen_.indexOfPerson(userUniId);
    if (!index) {
        return false;
    }
    // Copied before the removal, since removeEntryAt destroys the entry that turnBackInSources
    // still needs. A person who is not held changes nothing and returns false.
    const TqGroupCreateRightUiModel entry = chosen_.entries()[*index];
    removeEntryAt(*index);
    turnBackInSources(entry);
    return true;
}

void TqGroupCreateWindowController::rightMemberDeleteClicked(int row) {
    // The row number comes from the table, so it is checked against the model before it is used as
    // an index.
    if (row < 0 || static_cast<std::size_t>(row) >= chosen_.size()) {
        return;
    }
    const TqGroupCreateRightUiModel entry = chosen_.entries()[static_cast<std::size_t>(row)];
    turnBackInSources(entry);
    removeEntryAt(static_cast<std::size_t>(row));
    updateCreateButtonState();
}

void TqGroupCreateWindowController::removeAllRightSelectedMembers() {
    if (chosen_.empty()) {
        return;
    }
    // The copy survives clear(), and by the time the rows are turned back chosen_ is already
    // empty, so a list that asks for a state meanwhile does not get the old choice.
    const std::vector<TqGroupCreateRightUiModel> entries = chosen_.entries();
    chosen_.clear();
    for (const auto& entry : entries) {
        turnBackInSources(entry);
    }
    rightTable_->reloadData();
    updateCreateButtonState();
}

void TqGroupCreateWindowController::updateCreateButtonState() {
    // OK needs at least one entry and no running request. The handlers that change chosen_ end
    // with this call, which refreshes the count label as well.
    createButton_->setEnabled(!chosen_.empty() && !isBusy());
    updateChooseMemberCount();
}

void TqGroupCreateWindowController::updateChooseMemberCount() {
    // This recount also asks for fresh department counts; calcDirectChooseMemberCount uses the
    // numbers at hand. Code that runs when a count arrives must use the latter.
    chosen_.recount(
        [this](const TqModelOrgStruct& department) { return departmentCount(department, true); });
    showChooseMemberCount();
}

void TqGroupCreateWindowController::calcDirectChooseMemberCount() {
    chosen_.recount(
        [this](const TqModelOrgStruct& department) { return departmentCount(department, false); });
}

void TqGroupCreateWindowController::showChooseMemberCount() {
    // When there is no text, the label keeps what it showed before.
    if (auto text = chosen_.labelText()) {
        lblSelectedCount_->setText(*text);
    }
}

int TqGroupCreateWindowController::numberOfRows(TqTableView&) {
    return static_cast<int>(chosen_.size());
}

int TqGroupCreateWindowController::heightOfRow(TqTableView&, int) { return kRowHeight; }

TqTableCellView* TqGroupCreateWindowController::viewForRow(TqTableView& table, int row) {
    auto* cell = table.makeView<TqGroupCreateRightMemberCellView>(
        TqGroupCreateRightMemberCellView::kIdentifier, services_->sourceServices()->imageSource());
    // Cells are reused for other rows, so the property marks one whose button is already
    // connected. Without it every reuse would add a connection, and one click would remove several
    // entries. The row is looked up at the click and not captured, as rows shift when entries come
    // and go.
    if (cell->property("tqPickerRemoveWired").isNull()) {
        cell->setProperty("tqPickerRemoveWired", true);
        QPointer<TqGroupCreateRightMemberCellView> guardedCell(cell);
        connect(cell->imgCheck(), &QAbstractButton::clicked, this, [this, guardedCell] {
            if (!guardedCell) {
                return;
            }
            // The row the pressed cell shows: the one under the pointer.
            const auto [first, last] = rightTable_->rowsInView();
            for (int shown = first; shown <= last; ++shown) {
                if (rightTable_->viewAt(shown) == guardedCell) {
                    rightMemberDeleteClicked(shown);
                    return;
                }
            }
        });
    }
    const TqGroupCreateRightUiModel& entry = chosen_.entries()[static_cast<std::size_t>(row)];
    switch (entry.rightType()) {
        case TqGroupCreateRightUiModel::kConversation:
            cell->loadRightOrgConversation(*entry.conversation(), svrOrg());
            break;
        case TqGroupCreateRightUiModel::kDepartment:
            cell->loadRightOrgStruct(*entry.orgStruct());
            break;
        // Contacts and organisation members share this branch, because both provide a base card.
        default:
            if (auto card = entry.baseCard()) {
                cell->loadRightMember(*card, svrOrg());
            }
            break;
    }
    return cell;
}

TqTableRowView* TqGroupCreateWindowController::rowViewForRow(TqTableView& table, int) {
    auto* rowView = table.makeRowView<TqTableRowView>(QStringLiteral("TqTableRowView"));
    // No selection shows in the chosen list.
    rowView->setSelectedBackgroundColor(std::nullopt);
    return rowView;
}

// Clicking a chosen row does nothing; an entry is removed with the button in its cell.
void TqGroupCreateWindowController::clickRow(TqTableView&, int) {}

// --- Busy state and buttons ---

void TqGroupCreateWindowController::onCreateButtonClicked() {
    // confirmed_ covers the time after the close has begun, when the window is no longer busy but
    // a second press must not start another request.
    if (chosen_.empty() || isBusy() || confirmed_) {
        return;
    }
    // The people handed over count towards the limit along with the chosen ones: with a limit of
    // 200, 150 chosen and 60 handed over make 210 and are refused. A limit of 0 skips the check.
    const auto added = static_cast<std::int64_t>(chosen_.addedUserUniIds().size());
    if (chosen_.limit() != 0 && chosen_.selectedNumber() + added > chosen_.limit()) {
        showExceedDialog(true);
        return;
    }
    // Goes busy before anything is sent, so an answer finds the busy state in place to undo, and a
    // second press is ignored.
    startLoadingIndicator();
    switch (chosen_.mode()) {
        case tq::pickerMode::kCreateGroup:
            createGroup();
            break;
        case tq::pickerMode::kAddMembers:
            addMembers();
            break;
        default:
            startSends();
            break;
    }
}

namespace {

std::int64_t pickerOrgIdOf(const std::shared_ptr<LocalOrganization>& org) {
    // Without an organisation the id is 0, so departments are still collected, with 0 as their
    // organisation.
    const auto organization = org ? org->organization() : nullptr;
    return organization ? organization->orgId() : 0;
}

}  // namespace

void TqGroupCreateWindowController::createGroup() {
    const Org org = svrOrg();
    auto param = TqGroupCreateSendPlan::createParam(
        TqGroupCreateSendPlan::collect(chosen_.entries(), pickerOrgIdOf(org)),
        chosen_.addedUserUniIds(), org && org->userUniId() ? *org->userUniId() : std::string(),
        payAccount_);
    services_->createGroup(
        param, org,
        tq::guarded(this, [this](std::int32_t stateCode, std::optional<std::string> stateDesc,
                                 std::optional<TqModelGroup> qun) {
            // Once the window has been confirmed, a further answer must not close it again or open
            // a second chat.
            if (confirmed_) {
                return;
            }
            if (stateCode != 0) {
                groupRequestFailed(stateDesc);
                return;
            }
            TqOpenConversationEvent info;
            // A success without a group leaves the dialog id empty; the window then closes and no
            // chat is opened.
            if (qun) {
                info.dialogId = qun->dialogId.value_or("");
                info.name = qun->name;
                info.photoResId = qun->photoResId;
            }
            info.dialogType = 0;
            info.isNeedScrollToVisible = true;
            // The window goes with the close: what the opening needs is
            // taken first.
            const auto services = services_;
            const Org chatOrg = svrOrg();
            stopLoadingIndicator();
            closeWithOk();
            if (!info.dialogId.empty()) {
                services->openChatWithInfo(info, chatOrg);
            }
        }));
}

void TqGroupCreateWindowController::addMembers() {
    // Collects the chosen entries alone. The existing members sit in addedUserUniIds and are not
    // sent again, although they count towards the limit.
    auto members = TqGroupCreateSendPlan::collect(chosen_.entries(), pickerOrgIdOf(svrOrg()));
    services_->addGroupMembers(
        std::move(members.userUniIds), std::move(members.invitedGroups), qunDialogId_.value_or(""),
        svrOrg(),
        tq::guarded(this, [this](std::int32_t stateCode, std::optional<std::string> stateDesc) {
            if (confirmed_) {
                return;
            }
            if (stateCode != 0) {
                groupRequestFailed(stateDesc);
                return;
            }
            stopLoadingIndicator();
            closeWithOk();
        }));
}

void TqGroupCreateWindowController::groupRequestFailed(const std::optional<std::string>& desc) {
    // A failure without a description shows nothing, but the window still leaves the busy state.
    // It stays open with the choice intact, so OK can be pressed again.
    if (desc && !desc->empty()) {
        TqToastGeneralView::showToast(TqToastGeneralView::kCritical, QString::fromStdString(*desc),
                                      window(), kToastTop);
    }
    stopLoadingIndicator();
}

void TqGroupCreateWindowController::startSends() {
    const auto services = services_;
    // The plan is worked out in full before the first send. The size function holds its own
    // reference to the services, and with no id function given, the plan makes its own ids.
    sendRun_ = std::make_shared<SendRun>(
        SendRun{TqGroupCreateSendPlan::sends(
                    chosen_.mode(), forwardmsg_, chosen_.entries(),
                    [services](const std::string& path) { return services->fileSize(path); }, {}),
                0, 0});
    const auto run = sendRun_;
    const auto hide = run->plan.hideMultiSelect();
    // With no sends there will be no answer to finish the run, so it is finished here; otherwise
    // the window would stay busy.
    if (run->plan.messages().empty()) {
        if (hide != TqGroupCreateSendPlan::HideMultiSelect::kNever) {
            services_->hideMultiSelectTools(svrOrg());
        }
        finishSends();
        return;
    }
    // In the one-by-one case just the first send starts here, and sendAnswered starts each
    // following one. Otherwise all are started without waiting.
    if (run->plan.oneAtATime()) {
        sendAt(0);
    } else {
        for (std::size_t index = 0; index < run->plan.messages().size(); ++index) {
            sendAt(index);
        }
    }
    // This one place serves both hide settings: by now a one-by-one run has started its first
    // send, and any other run has started them all.
    if (hide != TqGroupCreateSendPlan::HideMultiSelect::kNever) {
        services_->hideMultiSelectTools(svrOrg());
    }
}

void TqGroupCreateWindowController::sendAt(std::size_t index) {
    const auto& send = sendRun_->plan.messages()[index];
    services_->sendMessage(send.message, send.conversation, svrOrg(),
                           tq::guarded(this, [this, run = sendRun_](std::int32_t stateCode) {
                               // The answer carries the run it belongs to, so one from an earlier
                               // run is not counted in the current one.
                               if (run == sendRun_) {
                                   sendAnswered(stateCode);
                               }
                           }));
}

void TqGroupCreateWindowController::sendAnswered(std::int32_t stateCode) {
    SendRun& run = *sendRun_;
    // Failures are counted but do not stop the run. With three messages one at a time, the first
    // answer makes answered 1 and starts index 1, the second starts index 2, and the third
    // finishes.
    ++run.answered;
    if (stateCode != 0) {
        ++run.failed;
    }
    if (run.answered >= run.plan.messages().size()) {
        finishSends();
    } else if (run.plan.oneAtATime()) {
        sendAt(run.answered);
    }
}

std::size_t TqGroupCreateWindowController::sendsPending() const {
    if (!sendRun_) {
        return 0;
    }
    // Counts the sends not yet answered, which in a one-by-one run includes those not started.
    return sendRun_->plan.messages().size() - sendRun_->answered;
}

void TqGroupCreateWindowController::finishSends() {
    // The count and the caller's window are taken before the close. The notice goes to that window
    // because the sheet is gone, and the guarded pointer is tested in case the close took the
    // window along.
    const std::size_t failed = sendRun_ ? sendRun_->failed : 0;
    const QPointer<QWidget> caller = callerWindow_;
    stopLoadingIndicator();
    closeWithOk();
    if (failed > 0 && caller) {
        TqToastGeneralView::showToast(
            TqToastGeneralView::kCritical,
            tq::uiText("%ld条发送失败").replace(QStringLiteral("%ld"), QString::number(failed)),
            caller->window(), kToastTop);
    }
}

void TqGroupCreateWindowController::closeWithOk() {
    // Set before closing, so that answers and clicks arriving during the close are ignored.
    confirmed_ = true;
    processCloseWithReturnCode(kReturnOk);
}

void TqGroupCreateWindowController::onCancelButtonClicked() {
    processCloseWithReturnCode(kReturnCancel);
}

void TqGroupCreateWindowController::startLoadingIndicator() {
    // Cancel and Esc are switched off together with OK, so the window cannot be left while a
    // request is under way; stopLoadingIndicator undoes all three.
    cancelButton_->setEnabled(false);
    createButton_->setEnabled(false);
    enableEscKeyClose(false);
    busy_.start(window(), TqPin{});
}

void TqGroupCreateWindowController::stopLoadingIndicator() {
    busy_.stop();
    cancelButton_->setEnabled(true);
    // OK comes back only if something is still chosen, the same rule as in
    // updateCreateButtonState.
    createButton_->setEnabled(!chosen_.empty());
    enableEscKeyClose(true);
}

// --- The contacts list ---

void TqGroupCreateWindowController::contactSelected(const TqModelContact& card) {
    const std::string id = card.contactUniId.value_or("");
    if (chosen_.holdsPerson(id)) {
        return;  // chosen through another source: held once
    }
    if (checkAddOneMember() == TqGroupCreateChosenList::Admission::kRefused) {
        // The list has already marked the row as chosen, so a refusal has to take the mark back.
        if (contacts_) {
            contacts_->updateContact(id, tq::pickerRow::kUnchosen);
        }
        return;
    }
    appendEntry(TqGroupCreateRightUiModel::contact(card));
    updateCreateButtonState();
}

void TqGroupCreateWindowController::contactUnselected(const std::string& userUniId) {
    // removePerson looks the person up by user id whatever list the entry came from, and does
    // nothing if the id is not held.
    removePerson(userUniId);
    updateCreateButtonState();
}

bool TqGroupCreateWindowController::isMemberAllwaysSelected(const std::string& userUniId) {
    return chosen_.isMemberAllwaysSelected(userUniId);
}

// --- The organisation outline ---

void TqGroupCreateWindowController::orgMemberSelected(const TqModelOrgStruct& member) {
    const std::string id = pickerMemberId(member);
    // A person held as a contact counts as held here too, since the check goes by user id; the
    // entry already there stays as it is.
    if (chosen_.holdsPerson(id)) {
        return;
    }
    if (checkAddOneMember() == TqGroupCreateChosenList::Admission::kRefused) {
        if (org_) {
            org_->updateOrgMember(member, tq::pickerRow::kUnchosen);
        }
        return;
    }
    appendEntry(TqGroupCreateRightUiModel::orgMember(member));
    // The same person may have a row in the contacts list, which has to show the choice as well.
    if (contacts_) {
        contacts_->updateContact(id, tq::pickerRow::kChosen);
    }
    updateCreateButtonState();
}

bool TqGroupCreateWindowController::orgStructSelected(const TqModelOrgStruct& department) {
    if (!checkAddOrgStruct(department)) {
        return false;
    }
    // chooseDepartment drops some entries, returns their old indices and puts the department last.
    // The table removes those rows first and then inserts the new one. With five entries and rows
    // 1 and 3 dropped, three remain, the department makes four, and it goes in at row 3.
    const std::vector<std::size_t> removed = chosen_.chooseDepartment(department);
    std::vector<int> rows(removed.begin(), removed.end());
    rightTable_->removeRows(std::move(rows));
    const int row = static_cast<int>(chosen_.size()) - 1;
    rightTable_->insertRows(row, 1);
    rightTable_->scrollRowToVisible(row);
    updateCreateButtonState();
    return true;
}

void TqGroupCreateWindowController::orgMemberOrStructUnselected(
    const TqModelOrgStruct& node, const TqGroupCreateOrgItem* selectParent) {
    // True when the node turned off lies under a different department that is itself a chosen
    // entry. That entry can no longer stand for all its people, so it is replaced by what remains
    // without this node.
    const bool breaksUp = selectParent != nullptr &&
                          selectParent->orgStruct().structId != node.structId &&
                          chosen_.indexOfNode(selectParent->orgStruct().structId).has_value();
    if (breaksUp) {
        removeEntryAt(*chosen_.indexOfNode(selectParent->orgStruct().structId));
        std::vector<TqGroupCreateRightUiModel> rest =
            TqGroupCreateChosenList::breakUp(*selectParent, node);
        // Fixed people are never listed, and a person already held stays
        // held once. The ids are views into the entries' records, which
        // stay where they are while the entries move; the set lives in one
        // arena (thousands of ids at a large department's break-up).
        std::pmr::monotonic_buffer_resource heldArena;
        std::pmr::unordered_set<std::string_view> held(&heldArena);
        held.reserve(chosen_.size() + rest.size());
        for (const auto& entry : chosen_.entries()) {
            if (const auto id = pickerHeldPersonId(entry)) {
                held.insert(*id);
            }
        }
        std::erase_if(rest, [this, &held](const TqGroupCreateRightUiModel& entry) {
            // Departments left over from the break-up are kept as they are; the checks below are
            // for people.
            if (entry.rightType() != TqGroupCreateRightUiModel::kOrgMember) {
                return false;
            }
            const std::string_view id = pickerMemberIdView(*entry.orgStruct());
            // insert both tests and records the id, so a person who occurs twice in the remainder
            // is also kept once: with a held and a, b, b remaining, a single b is left.
            return chosen_.isMemberAllwaysSelected(id) || !held.insert(id).second;
        });
        if (!rest.empty()) {
            // append returns the index of the first new entry, so the number of new rows is the
            // new size less that index.
            const auto first = static_cast<int>(chosen_.append(std::move(rest)));
            rightTable_->insertRows(first, static_cast<int>(chosen_.size()) - first);
            rightTable_->scrollRowToVisible(static_cast<int>(chosen_.size()) - 1);
        }
    } else if (const auto index = chosen_.indexOfNode(node.structId)) {
        // The node is an entry of its own, so removing that entry is enough; nothing has to be
        // broken up.
        removeEntryAt(*index);
    } else if (node.type != TqModelOrgStruct::kDepartment) {
        // Held through another source.
        removePerson(pickerMemberId(node));
    }
    // Whichever branch ran, a person is turned off in the contacts list too; departments have no
    // row there.
    if (node.type != TqModelOrgStruct::kDepartment && contacts_) {
        contacts_->updateContact(pickerMemberId(node), tq::pickerRow::kUnchosen);
    }
    updateCreateButtonState();
}

bool TqGroupCreateWindowController::isStructAllwaysNoneSelected(
    const TqModelOrgStruct& department) {
    return chosen_.isStructAllwaysNoneSelected(department);
}

std::int32_t TqGroupCreateWindowController::codeMemberSelectedType(const std::string& id) {
    return chosen_.codeMemberSelectedType(id);
}

bool TqGroupCreateWindowController::isStructSelected(const TqModelOrgStruct& department) {
    return chosen_.holdsDepartment(department.structId);
}

// --- The recent conversations ---

void TqGroupCreateWindowController::conversationSelected(const TqModelConversation& conversation) {
    const std::string id = conversation.dialogId.value_or("");
    if (chosen_.holdsConversation(id)) {
        // Already held, so neither the limit nor the table is touched.
        return;
    }
    if (checkAddOneMember() == TqGroupCreateChosenList::Admission::kRefused) {
        if (forward_) {
            forward_->updateConversation(id, tq::pickerRow::kUnchosen);
        }
        return;
    }
    appendEntry(TqGroupCreateRightUiModel::conversation(conversation));
    updateCreateButtonState();
}

void TqGroupCreateWindowController::conversationUnselected(const std::string& dialogId) {
    // A conversation that is not held is no error; the button and the count are refreshed either
    // way.
    if (const auto index = chosen_.indexOfConversation(dialogId)) {
        removeEntryAt(*index);
    }
    updateCreateButtonState();
}

// --- The search list ---

void TqGroupCreateWindowController::contactSearchSelected(const TqModelContact& contact,
                                                          std::int32_t dialogType) {
    const std::string id = contact.contactUniId.value_or("");
    // The id is looked up by mode: in the forward modes entries are conversations and the id is a
    // dialog id, in the others it is a user id.
    const bool forward = tq::pickerMode::isForward(chosen_.mode());
    const bool held = forward ? chosen_.holdsConversation(id) : chosen_.holdsPerson(id);
    // Admission is tested here first so that a refusal can turn the search row back and show one
    // notice. The select methods below ask again and also carry out a replacing admission, which
    // this test leaves alone. An id already held skips the test.
    if (!held && chosen_.admitOne() == TqGroupCreateChosenList::Admission::kRefused) {
        showExceedDialog(false);
        if (search_) {
            search_->deselectContact(id);
        }
        return;
    }
    if (forward) {
        conversationSelected(pickerConversationOf(id, contact.name.value_or(""),
                                                  contact.photoResId.value_or(""), dialogType));
        // Marks the row in the forward list lying hidden behind the results, so that it is right
        // when the search box is emptied.
        ensureForward().updateConversation(id, tq::pickerRow::kChosen);
        return;
    }
    contactSelected(contact);
    if (contacts_) {
        contacts_->updateContact(id, tq::pickerRow::kChosen);
    }
}

void TqGroupCreateWindowController::contactSearchUnselected(const std::string& dialogId) {
    if (tq::pickerMode::isForward(chosen_.mode())) {
        conversationUnselected(dialogId);
        if (forward_) {
            forward_->updateConversation(dialogId, tq::pickerRow::kUnchosen);
        }
        return;
    }
    // The entry is removed first; the contacts row is then set explicitly, which also covers an id
    // that was not held.
    contactUnselected(dialogId);
    if (contacts_) {
        contacts_->updateContact(dialogId, tq::pickerRow::kUnchosen);
    }
}

void TqGroupCreateWindowController::orgMemberSearchSelected(const TqModelOrgStruct& member) {
    const std::string id = pickerMemberId(member);
    const bool forward = tq::pickerMode::isForward(chosen_.mode());
    const bool held = forward ? chosen_.holdsConversation(id) : chosen_.holdsPerson(id);
    if (!held && chosen_.admitOne() == TqGroupCreateChosenList::Admission::kRefused) {
        showExceedDialog(false);
        if (search_) {
            search_->deselectContact(id);
        }
        return;
    }
    if (forward) {
        // Relies on orgMember being set, as the search delegate's contract says. The person
        // becomes a one-to-one conversation whose dialog id is the user id.
        const TqModelOrgMember& person = *member.orgMember;
        conversationSelected(pickerConversationOf(id, person.name.value_or(""),
                                                  person.photoResId.value_or(""),
                                                  TqModelConversation::kSinglePerson));
        ensureForward().updateConversation(id, tq::pickerRow::kChosen);
        return;
    }
    orgMemberSelected(member);
    // A member with a structId has a row in the outline, and orgMemberSelected has already seen to
    // the contacts list. With 0 there is no outline row to mark, so the contacts list is marked
    // here.
    if (member.structId != 0) {
        if (org_) {
            org_->updateOrgMember(member, tq::pickerRow::kChosen);
        }
    } else if (contacts_) {
        contacts_->updateContact(id, tq::pickerRow::kChosen);
    }
}

void TqGroupCreateWindowController::orgMemberSearchUnselected(const TqModelOrgStruct& member) {
    const std::string id = pickerMemberId(member);
    if (tq::pickerMode::isForward(chosen_.mode())) {
        conversationUnselected(id);
        if (forward_) {
            forward_->updateConversation(id, tq::pickerRow::kUnchosen);
        }
        return;
    }
    if (member.structId != 0) {
        // A search hit knows no chosen parent, so null is passed and no department is broken up.
        // The entry is found by its node, or by user id if the person was chosen through another
        // source.
        orgMemberOrStructUnselected(member, nullptr);
        if (org_) {
            org_->updateOrgMember(member, tq::pickerRow::kUnchosen);
        }
        return;
    }
    // Without a structId the node cannot identify the entry, so the person is looked up by user
    // id.
    removePerson(id);
    updateCreateButtonState();
    if (contacts_) {
        contacts_->updateContact(id, tq::pickerRow::kUnchosen);
    }
}

#include "moc_TqGroupCreateWindowController.cpp"
