/*
 * Runs the pane of a group conversation: the header with name, member count and tools, the mute
 * button and mention picker attached to the chat body, and two panels at the right edge.
 * viewDidLoad builds the widgets and subscribes to group events; viewDidLayout places them and any
 * panel that is showing. Each panel has a slot while open and is destroyed only after its popover
 * has reported its end. Mute changes replace the shared group snapshot, following a successful
 * answer or a notification. Answers hold the pane through a QPointer, as it may be gone by then.
 */
#include "UI/Conversation/TqGroupChatViewController.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QLabel>

#include <algorithm>

#include "Business/Organization/LocalOrganization.h"
#include "Business/TqBuzEvents.h"
#include "Controls/TqKit.h"
#include "TqProtocol/Util/QrLog.h"
#include "UI/Conversation/TqChatDetailViewController.h"
#include "UI/NSUIControl/TqBackgroundColorView.h"
#include "UI/NSUIControl/TqImages.h"
#include "UI/NSUIControl/TqStateButton.h"

namespace {

// The panels' edge argument; the panels always come in from the right.
constexpr std::uint32_t kPanelEdge = 2;

TqStateButton* toolButton(QWidget* parent, const QImage& normal, const QImage& hover) {
    auto* button = new TqStateButton(parent);
    button->setImgNormal(normal);
    button->setImgHighlighted(hover);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// "name（count）", with full-width brackets.
QString withCount(const QString& name, std::int64_t count) {
    // The count first: a name holding "%d" stays as it is.
    return tq::uiText("%@（%d）")
        .replace(QStringLiteral("%d"), QString::number(count))
        .replace(QStringLiteral("%@"), name);
}

}  // namespace

// The popover was made on the panel's controller, so it has to go before members or manager. Its
// delegate is cleared first, so that ending it cannot call back into the pane.
TqGroupChatViewController::Panel::~Panel() {
    if (popover) {
        popover->setDelegate(nullptr);
    }
    popover.reset();
}

// One of members and manager is set by the button handler that made the panel; without either this
// would follow a null pointer.
TqViewController& TqGroupChatViewController::Panel::controller() const {
    return members ? members->viewController() : manager->viewController();
}

TqGroupChatViewController::TqGroupChatViewController(
    TqConversationItem entry, std::shared_ptr<TqChatPaneServices> services,
    std::shared_ptr<TqGroupChatServices> groupServices)
    : TqBaseChatViewController(std::move(entry), std::move(services)),
      groupServices_(groupServices ? std::move(groupServices) : TqGroupChatServices::standard()) {}

TqGroupChatViewController::~TqGroupChatViewController() {
    // The body is the frame's and ends after this pane's picker.
    if (atPicker_) {
        if (TqChatDetailViewController* body = detailViewController()) {
            body->setAtMemberPicker(nullptr);
        }
    }
}

void TqGroupChatViewController::viewDidLoad() {
    TqBaseChatViewController::viewDidLoad();
    QWidget* bar = header();
    // Behind everything else of the header: clicks the tools do not take
    // land here, the name's included.
    regMoveView_ = new QWidget(bar);
    regMoveView_->installEventFilter(this);
    horzTopLine_ = makeHeaderLine();
    name_ = makeNameLabel();
    // A mouse event that a label ignores goes to its parent, not to a sibling beneath it, so the
    // name must be transparent for regMoveView_'s event filter to see clicks on it.
    name_->setAttribute(Qt::WA_TransparentForMouseEvents);

    membersBtn_ =
        toolButton(bar, tq::images::imgGroupMemberNormal(), tq::images::imgGroupMemberHover());
    noticeBtn_ =
        toolButton(bar, tq::images::imgGroupNoticeNormal(), tq::images::imgGroupNoticeHover());
    documentBtn_ =
        toolButton(bar, tq::images::imgGroupDocumentNormal(), tq::images::imgGroupDocumentHover());
    documentBtn_->setObjectName(QStringLiteral("btnGroupDocument"));
    settingsBtn_ =
        toolButton(bar, tq::images::imgGroupSettingNormal(), tq::images::imgGroupSettingHover());
    connect(membersBtn_, &QAbstractButton::clicked, this, [this] { onMembersBtnClicked(); });
    connect(noticeBtn_, &QAbstractButton::clicked, this, [this] { onNoticeBtnClicked(); });
    connect(documentBtn_, &QAbstractButton::clicked, this, [this] { onDocumentBtnClicked(); });
    connect(settingsBtn_, &QAbstractButton::clicked, this, [this] { onSettingsBtnClicked(); });

    if (TqChatDetailViewController* body = detailViewController()) {
        btnGroupSlient_ = toolButton(body->intupToolbarPlaceHold(), {}, {});
        btnGroupSlient_->setGeometry(kSilentFrame);
        btnGroupSlient_->setToolTip(tq::uiText("消息免打扰"));
        btnGroupSlient_->show();
        connect(btnGroupSlient_, &QAbstractButton::clicked, this, [this] { onSlientBtnClicked(); });
        updateSlientButton();
        if (body->inputEditor() != nullptr) {
            mentionInput_ = std::make_unique<TqTextEditMentionInput>(body->inputEditor());
            // The picker is built on mentionInput_, and the body gets a plain pointer to the
            // picker. So the input must outlive the picker, and the destructor takes the pointer
            // back from the body.
            atPicker_ = std::make_unique<TqAtMemberPicker>(*mentionInput_, groupServices_);
            atPicker_->setConversation(cvsUIModel(), svrOrg());
            body->setAtMemberPicker(atPicker_.get());
        }
    }

    // Limits both subscriptions to this organization's events; the handlers then compare the
    // dialog id, since events for its other groups arrive too.
    const std::string domain = svrOrg() ? svrOrg()->domain() : std::string();
    subscriptions_.push_back(TqNotification::observe<TqModifyGroupMembersEvent>(
        [this](const TqModifyGroupMembersEvent& event) { onNotifyModifyGroupMembers(event); },
        domain));
    subscriptions_.push_back(TqNotification::observe<TqUpdateGroupEvent>(
        [this](const TqUpdateGroupEvent& event) { onNotifyUpdateGroup(event); }, domain));
    updateHeaderAndName();
    viewDidLayout();
}

void TqGroupChatViewController::viewDidLayout() {
    TqBaseChatViewController::viewDidLayout();
    if (name_ == nullptr) {
        return;
    }
    const int width = view()->width();
    regMoveView_->setGeometry(0, 0, width, kHeaderHeight);
    horzTopLine_->setGeometry(0, kHeaderHeight - 1, width, 1);
    int x = width - kHeaderMargin - kToolSize;
    const int y = (kHeaderHeight - kToolSize) / 2;
    // Laid out from the right edge inwards, settings outermost and members innermost. showName
    // must come after this loop, because it measures the name's room from membersBtn_'s x.
    for (TqStateButton* tool : {settingsBtn_, documentBtn_, noticeBtn_, membersBtn_}) {
        tool->setGeometry(x, y, kToolSize, kToolSize);
        x -= kToolSize + kToolGap;
    }
    showName();
    placePanels();
}

// --- Header ------------------------------------------------------------------------

void TqGroupChatViewController::updateHeaderAndName() {
    if (name_ == nullptr) {
        return;
    }
    showName();
    const auto& model = cvsUIModel()->conversationModel;
    groupServices_->countGroupMembers(
        model.group, dialogId(), svrOrg(),
        [self = QPointer<TqGroupChatViewController>(this)](std::int64_t count) {
            // An answer of 0 is not shown: the count already there stays, or the name stays
            // without one.
            if (self && count != 0) {
                self->memberCount_ = count;
                self->showName();
            }
        });
}

void TqGroupChatViewController::showName() {
    const QFontMetrics metrics(name_->font());
    // One margin lies left of the name, the other between it and the members button. With the
    // button at 600 and a margin of 16, the room would be 568; in a very narrow pane it stops at
    // 0.
    const int room = std::max(0, membersBtn_->x() - kHeaderMargin - kHeaderMargin);
    QString text;
    // The brackets and digits are measured with an empty name and taken off the room. If they need
    // 40 of 300 pixels, the name is elided to 260 and the count is then added in full.
    if (memberCount_) {
        // The name gives way to the count, never the other way round.
        const int countWidth = metrics.horizontalAdvance(withCount(QString(), *memberCount_));
        text = withCount(
            metrics.elidedText(shownName(), Qt::ElideRight, std::max(0, room - countWidth)),
            *memberCount_);
    } else {
        text = metrics.elidedText(shownName(), Qt::ElideRight, room);
    }
    name_->setText(text);
    const QSize size = name_->sizeHint();
    name_->setGeometry(kHeaderMargin, (kHeaderHeight - size.height()) / 2,
                       std::min(size.width(), room), size.height());
}

QRect TqGroupChatViewController::nameTextRect() const {
    return name_ ? QRect(name_->pos(), name_->sizeHint()) : QRect();
}

// The member panel closes on any click here. The settings panel is toggled by a click on the name
// but merely closed by one elsewhere, so an empty spot never opens it.
void TqGroupChatViewController::onMoveViewClicked(QPoint pos) {
    if (isOpen(memberPopover_)) {
        closePanel(memberPopover_);
    }
    if (nameTextRect().contains(pos)) {
        onSettingsBtnClicked();
    } else if (isOpen(settingPopover_)) {
        closePanel(settingPopover_);
    }
}

bool TqGroupChatViewController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == regMoveView_ && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint pos = mouse->position().toPoint();
        // Acts on release and only inside the view, so a press that is dragged away does nothing.
        if (mouse->button() == Qt::LeftButton && regMoveView_->rect().contains(pos)) {
            onMoveViewClicked(regMoveView_->mapTo(header(), pos));
        }
    }
    return TqBaseChatViewController::eventFilter(watched, event);
}

// --- Do not disturb ----------------------------------------------------------------------

std::string TqGroupChatViewController::dialogId() const {
    return cvsUIModel()->conversationModel.dialogId.value_or(std::string());
}

std::int32_t TqGroupChatViewController::isForbidSMS() const {
    const auto& group = cvsUIModel()->conversationModel.group;
    return group ? group->isForbidSMS : 0;
}

// Returns the fresh copy now held by the conversation, or null when it has no group. The raw
// pointer is good only while that snapshot stays in place, so callers write to it at once; holders
// of the former snapshot see no change.
TqModelGroup* TqGroupChatViewController::groupToChange() {
    // The conversation shares its group snapshot with the list: change a
    // copy and put it in place.
    auto& group = cvsUIModel()->conversationModel.group;
    if (!group) {
        return nullptr;
    }
    auto copy = std::make_shared<TqModelGroup>(*group);
    TqModelGroup* changed = copy.get();
    group = std::move(copy);
    return changed;
}

void TqGroupChatViewController::updateSlientButton() {
    if (btnGroupSlient_ == nullptr) {
        return;
    }
    const bool on = isForbidSMS() != 0;
    btnGroupSlient_->setImgNormal(on ? tq::images::imgGroupSlientOnNormal()
                                     : tq::images::imgGroupSlientOffNormal());
    btnGroupSlient_->setImgHighlighted(on ? tq::images::imgGroupSlientOnHover()
                                          : tq::images::imgGroupSlientOffHover());
    btnGroupSlient_->setHover(btnGroupSlient_->hover());
}

// Asks for the opposite of the current value and changes nothing yet: snapshot and button follow
// only on state code 0. The lambda keeps the requested value, so the answer applies what was asked
// even if the group changed meanwhile.
void TqGroupChatViewController::onSlientBtnClicked() {
    const std::int64_t value = isForbidSMS() == 0 ? 1 : 0;
    groupServices_->modifyGroupMute(
        value, dialogId(), svrOrg(),
        [self = QPointer<TqGroupChatViewController>(this), value](std::int32_t stateCode) {
            if (!self || stateCode != 0) {
                return;
            }
            if (TqModelGroup* group = self->groupToChange()) {
                group->isForbidSMS = static_cast<std::int32_t>(value);
            }
            self->updateSlientButton();
        });
}

// --- Panels ------------------------------------------------------------------------------

TqPopover* TqGroupChatViewController::memberPopover() const {
    return memberPopover_ ? memberPopover_->popover.get() : nullptr;
}

TqPopover* TqGroupChatViewController::settingPopover() const {
    return settingPopover_ ? settingPopover_->popover.get() : nullptr;
}

TqGroupMemberPanel* TqGroupChatViewController::memberPanel() const {
    return memberPopover_ ? memberPopover_->members.get() : nullptr;
}

TqGroupManagerPanel* TqGroupChatViewController::managerPanel() const {
    return settingPopover_ ? settingPopover_->manager.get() : nullptr;
}

bool TqGroupChatViewController::isOpen(const std::unique_ptr<Panel>& panel) const {
    return panel && panel->popover->isShown();
}

void TqGroupChatViewController::closePanel(std::unique_ptr<Panel>& panel) {
    if (!panel) {
        return;
    }
    if (!panel->popover || !panel->popover->isShown()) {
        panel.reset();
        return;
    }
    panel->popover->closePopover();
    closing_.push_back(std::move(panel));
}

// Puts a new panel into its slot, fills it and then shows it. A panel still in that slot goes
// through closePanel first; the other slot is not touched.
void TqGroupChatViewController::openPanel(std::unique_ptr<Panel>& slot, std::unique_ptr<Panel> made,
                                          int width, QWidget* toggle,
                                          const std::function<void(Panel&)>& fill) {
    closePanel(slot);
    slot = std::move(made);
    Panel& panel = *slot;
    panel.controller().setSvrOrg(svrOrg());
    QWidget* pane = view();
    QWidget* content = panel.controller().view();
    content->hide();
    content->setParent(pane);
    // Flush with the right edge and below the header: in a pane 800 wide, a panel of 300 starts at
    // x 500. placePanels repeats this sum when the pane is laid out again.
    content->setGeometry(pane->width() - width, kHeaderHeight, width,
                         std::max(0, pane->height() - kHeaderHeight));
    // Has to exist before fill runs, since isOpen and placePanels expect a popover in any slot
    // that holds a panel.
    panel.popover = std::make_unique<TqPopover>(&panel.controller());
    panel.popover->setDelegate(this);
    panel.popover->setIsCloseWhenEsc(true);
    fill(panel);
    const auto inPane = [pane](QWidget* widget) {
        return QRectF(QRect(widget->mapTo(pane, QPoint(0, 0)), widget->size()));
    };
    panel.popover->showRelativeToRect({inPane(toggle), inPane(regMoveView_)}, pane, kPanelEdge);
}

void TqGroupChatViewController::placePanels() {
    QWidget* pane = view();
    const auto place = [pane](const std::unique_ptr<Panel>& panel, int width) {
        if (panel && panel->popover->isShown()) {
            panel->controller().view()->setGeometry(pane->width() - width, kHeaderHeight, width,
                                                    std::max(0, pane->height() - kHeaderHeight));
        }
    };
    place(memberPopover_, kMemberPanelWidth);
    place(settingPopover_, kManagerPanelWidth);
}

void TqGroupChatViewController::onMembersBtnClicked() {
    if (isOpen(memberPopover_)) {
        closePanel(memberPopover_);
        return;
    }
    auto panel = std::make_unique<Panel>();
    panel->members = groupServices_->makeMemberPanel(svrOrg(), this);
    if (panel->members) {
        openPanel(memberPopover_, std::move(panel), kMemberPanelWidth, membersBtn_,
                  [this](Panel& opened) { opened.members->viewGroupMember(cvsUIModel()); });
    }
}

void TqGroupChatViewController::onSettingsBtnClicked() {
    // Closing is tried before the group is checked, so an open panel can be shut even if the
    // conversation has no group.
    if (isOpen(settingPopover_)) {
        closePanel(settingPopover_);
        return;
    }
    if (!cvsUIModel()->conversationModel.group) {
        return;
    }
    auto panel = std::make_unique<Panel>();
    panel->manager = groupServices_->makeManagerPanel(svrOrg(), this);
    if (panel->manager) {
        openPanel(settingPopover_, std::move(panel), kManagerPanelWidth, settingsBtn_,
                  [this](Panel& opened) { opened.manager->viewGroupManager(cvsUIModel()); });
    }
}

// The panel asks to be closed while it is showing, so the button's toggle takes its closing
// branch; with no panel open the same call would open one.
void TqGroupChatViewController::hideGroupMemberView() { onMembersBtnClicked(); }

void TqGroupChatViewController::hideGroupManagerView() { onSettingsBtnClicked(); }

void TqGroupChatViewController::atGroupMemberFromMemberView(const TqModelGroupMember& member) {
    const std::string name = member.name.value_or(std::string());
    // A member without a name gives nothing to mention. Otherwise "Li" is appended to the input as
    // "@Li ", the blank parting it from what is typed next.
    if (name.empty() || detailViewController() == nullptr) {
        return;
    }
    detailViewController()->appendInputMessageContent("@" + name + " ");
}

void TqGroupChatViewController::popoverDidClose(TqPopover* popover) {
    // A popover closed by other means than closePanel, such as Esc, still sits in its slot. It is
    // moved to closing_ so that the search below finds it there.
    for (std::unique_ptr<Panel>* slot : {&memberPopover_, &settingPopover_}) {
        if (*slot && (*slot)->popover.get() == popover) {
            closing_.push_back(std::move(*slot));
        }
    }
    const auto gone = std::find_if(closing_.begin(), closing_.end(), [popover](const auto& panel) {
        return panel->popover.get() == popover;
    });
    if (gone == closing_.end()) {
        return;
    }
    // The popover is still inside its own report: end it on the next turn.
    std::shared_ptr<Panel> ended(std::move(*gone));
    closing_.erase(gone);
    ended->popover->setDelegate(nullptr);
    // The lambda does nothing when it runs: it holds the last reference, and the panel is
    // destroyed when the timer lets go of it.
    QTimer::singleShot(0, this, [ended] {});
}

void TqGroupChatViewController::onNoticeBtnClicked() {
    groupServices_->showGroupNotice(svrOrg(), dialogId());
}

void TqGroupChatViewController::onDocumentBtnClicked() {
    groupServices_->showHistoryDocuments(cvsUIModel(), svrOrg());
}

// --- Notifications -----------------------------------------------------------------------

void TqGroupChatViewController::onNotifyModifyGroupMembers(const TqModifyGroupMembersEvent& event) {
    // A reference, so that model.group further down reads the copy groupToChange has put in place,
    // not the older snapshot.
    const auto& model = cvsUIModel()->conversationModel;
    if (event.dialogId != dialogId()) {
        return;
    }
    updateHeaderAndName();
    const auto own = svrOrg() ? svrOrg()->userUniId() : std::nullopt;
    // Without the test of own, a user with no known id would match a member that has none either,
    // as two empty optionals compare equal.
    const auto member = std::find_if(
        event.members.begin(), event.members.end(),
        [&](const TqModelGroupMember& candidate) { return own && candidate.userUniId == own; });
    if (member == event.members.end()) {
        return;
    }
    // The event carries the user's own entry, so the mute value is taken from it; anything but 1
    // counts as off.
    if (TqModelGroup* group = groupToChange()) {
        group->isForbidSMS = member->forbidSmsDown == 1 ? 1 : 0;
    }
    updateSlientButton();
    if (isOpen(settingPopover_) && model.group) {
        settingPopover_->manager->updateGroupInfo(*model.group);
    }
}

void TqGroupChatViewController::onNotifyUpdateGroup(const TqUpdateGroupEvent& event) {
    auto& model = cvsUIModel()->conversationModel;
    if (event.dialogId != dialogId()) {
        return;
    }
    model.name = event.group.name;
    updateHeaderAndName();
    // Events of kGroupSettingType still change the name and the header but do not refill the open
    // settings panel.
    if (event.type != kGroupSettingType && isOpen(settingPopover_)) {
        settingPopover_->manager->updateGroupInfo(event.group);
    }
}

#include "moc_TqGroupChatViewController.cpp"
