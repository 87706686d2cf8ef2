/*
 * Builds and runs the panel where a group's details and settings are viewed and changed. A group
 * enters through updateGroupInfo, which stores it in modelGroup_, draws the header at once and
 * asks for the user's own member; the answer goes through applyRows, which picks the rows that
 * member sees, and layoutRows stacks them. Edits travel the other way: a changed copy of
 * modelGroup_ goes out through applyModify, is taken over when the server accepts it, and on a
 * refusal the stored group is rendered again. Mute and pin have requests of their own and flip
 * their switch back on failure. The label clicks and the end of a name edit are recognised in
 * eventFilter.
 */
#include "UI/Contacts/TqGroupManagerViewController.h"

#include <QtGui/QMouseEvent>
#include <QtWidgets/QFrame>
#include <QtWidgets/QScrollArea>

#include <algorithm>
#include <vector>

#include "Business/Organization/LocalOrganization.h"
#include "Controls/TqKit.h"
#include "Controls/TqKitSwitch.h"
#include "UI/Contacts/TqGroupManagerServices.h"
#include "UI/Contacts/TqGroupRoles.h"
#include "UI/NSUIControl/TqButtonResImage.h"
#include "UI/NSUIControl/TqImages.h"
#include "UI/NSUIControl/TqStateButton.h"
#include "UI/NSUIControl/TqUIUtils.h"
#include "UI/Platform/TqQtMainThread.h"

namespace {

constexpr int kManagerLeft = 20;
constexpr int kManagerTop = 20;
// Derived from the avatar's size, so name and introduction stay 13 pixels to its right if that
// size changes.
constexpr int kManagerTextLeft = kManagerLeft + TqGroupManagerViewController::kAvatarSize + 13;
constexpr int kManagerNameTop = 26;
constexpr int kManagerInfoTop = 50;
constexpr int kManagerNameGap = 11;
constexpr int kManagerInfoGap = 8;
constexpr int kManagerEditSize = 16;
constexpr int kManagerDetailSize = 16;
constexpr int kManagerExplainHeight = 34;
constexpr int kManagerDismissHeight = 36;
constexpr int kManagerBottomMargin = 24;
// The one answer of the confirm box that goes ahead; btnDismissOrQuitClicked treats any other
// value as a refusal.
constexpr int kManagerConfirmOk = 1000;
// These three numbers are the categories the member setting window works with, so a change here
// must be made there too.
constexpr std::int32_t kManagerCategoryMute = 1;
constexpr std::int32_t kManagerCategoryAssistants = 2;
constexpr std::int32_t kManagerCategoryTransfer = 3;
const QColor kManagerText(17, 17, 17);
const QColor kManagerGrey(136, 136, 136);
const QColor kManagerLine(232, 232, 235);

// Plain text is forced because two of these labels show a group's name and introduction: Qt's
// automatic format would render markup typed by a user instead of showing it as written.
QLabel* managerLabel(QWidget* parent, const QString& text, qreal size, const QColor& colour) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(tq::kitFont(size));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    // Must follow the line above, which sets the colour for every state of the widget at once.
    // Without this grey a label switched off by setEnabled(false), such as the join approval one,
    // would look the same as before.
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(190, 190, 194));
    label->setPalette(palette);
    return label;
}

QFrame* managerLine(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::NoFrame);
    // A frame of shape NoFrame draws nothing itself; the visible line is the widget's background,
    // filled with the Window colour set below.
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, kManagerLine);
    line->setPalette(palette);
    return line;
}

TqStateButton* managerImageButton(QWidget* parent, const QImage& normal, const QImage& hover) {
    auto* button = new TqStateButton(parent);
    button->setImgNormal(normal);
    button->setImgHighlighted(hover);
    // The disabled picture is the normal one, so a disabled arrow looks unchanged and the grey
    // label beside it shows the state.
    button->setImgDisabled(normal);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

}  // namespace

// The services must not be null: the destructor and viewDidLoad use them without a check.
TqGroupManagerViewController::TqGroupManagerViewController(
    std::shared_ptr<TqGroupManagerServices> services,
    TqGroupManagerViewControllerDelegate* delegate)
    : services_(std::move(services)), delegate_(delegate) {}

TqGroupManagerViewController::~TqGroupManagerViewController() {
    // This object is handed out as a bare pointer to the introduction editor and to the transfer
    // window; both have to drop it before it is destroyed, or a late answer would call a dead
    // object.
    services_->forgetDelegates(this, this);
    // The editor loses its focus as the view goes: that ends no edit.
    if (textName_ != nullptr) {
        textName_->removeEventFilter(this);
    }
    // isViewLoaded() is asked first so that view() is not called while a panel that was never
    // shown is being destroyed.
    if (auto* root = qobject_cast<TqEventView*>(isViewLoaded() ? view() : nullptr)) {
        root->setDelegate(nullptr);
    }
}

QWidget* TqGroupManagerViewController::loadView() {
    auto* root = new TqEventView();
    root->setBackgroundColor(QColor(255, 255, 255));
    root->setDelegate(this);
    return root;
}

// Creates every control once, whatever the user's role. Rows that depend on the role start hidden,
// and applyRows later shows or hides them without creating anything.
void TqGroupManagerViewController::viewDidLoad() {
    QWidget* root = view();
    scroll_ = new QScrollArea(root);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The content keeps the size layoutRows gives it; a resizable one would be stretched or
    // squeezed by the scroll area instead.
    scroll_->setWidgetResizable(false);
    scroll_->viewport()->setAutoFillBackground(false);
    scroll_->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    // The content passes its background presses to the root, which ends a
    // name edit.
    auto* content = new TqEventView();
    content->setBackgroundColor(QColor(255, 255, 255));
    content->setDelegate(this);
    content_ = content;
    // From here the scroll area owns the content, and with it the controls created below as its
    // children.
    scroll_->setWidget(content);
    QWidget* c = content;

    btnHeader_ = new TqButtonResImage(c);
    if (services_->imageSource() != nullptr) {
        btnHeader_->setImageSource(services_->imageSource());
    }
    btnHeader_->enableCornerRadius(3);
    btnHeader_->setIsAspectFill(true);
    btnHeader_->setGeometry(kManagerLeft, kManagerTop, kAvatarSize, kAvatarSize);

    lblName_ = managerLabel(c, {}, 15, kManagerText);
    lblInfo_ = managerLabel(c, {}, 12, kManagerGrey);
    lblInfo_->setCursor(Qt::PointingHandCursor);
    lblInfo_->installEventFilter(this);
    textName_ = new QLineEdit(c);
    textName_->setFrame(false);
    textName_->setFont(tq::kitFont(15));
    textName_->setStyleSheet(QStringLiteral(
        "QLineEdit { border: none; border-radius: 3px; background: rgb(242, 242, 245); }"));
    textName_->hide();
    textName_->installEventFilter(this);
    // Return and the loss of focus both end an edit. The one that comes second finds editingName_
    // already false and does nothing, so a name is not sent twice.
    connect(textName_, &QLineEdit::returnPressed, this, [this] { controlTextDidEndEditing(); });
    btnEditName_ = managerImageButton(c, tq::images::imgGroupManagerNameeditNormal(),
                                      tq::images::imgGroupManagerNameeditHover());
    btnEditInfo_ = managerImageButton(c, tq::images::imgGroupManagerNameeditNormal(),
                                      tq::images::imgGroupManagerNameeditHover());
    connect(btnEditName_, &QAbstractButton::clicked, this, [this] { btnEditNameClicked(); });
    connect(btnEditInfo_, &QAbstractButton::clicked, this, [this] { btnEditInfoClicked(); });

    // For switches with a handler of their own: the handler takes no argument and reads the new
    // state from its switch. Organisation visibility is among them, although it is a group field,
    // because it also changes the join approval and card rows.
    const auto makeSwitch = [this, c](void (TqGroupManagerViewController::*changed)()) {
        auto* control = new TqKitSwitch(c);
        control->addBlock([this, changed](TqKitEventMask) { (this->*changed)(); },
                          kTqKitEventValueChanged);
        return control;
    };
    // For switches that each stand for one field of the group. They share groupSwitchChanged, so
    // the block has to carry both the field and the control whose state is to be read.
    const auto makeGroupSwitch = [this, c](TqGroupManagerModel::Switch which) {
        auto* control = new TqKitSwitch(c);
        control->addBlock(
            [this, which, control](TqKitEventMask) { groupSwitchChanged(which, control); },
            kTqKitEventValueChanged);
        return control;
    };
    btnSwitchMsgMute_ = makeSwitch(&TqGroupManagerViewController::msgMuteChanged);
    btnSwitchChatTop_ = makeSwitch(&TqGroupManagerViewController::chatTopChanged);
    btnSwitchHidePhone_ = makeGroupSwitch(TqGroupManagerModel::Switch::hidePhone);
    btnSwitchAllowPosition_ = makeGroupSwitch(TqGroupManagerModel::Switch::allowPosition);
    btnSwitchOrgVisible_ = makeSwitch(&TqGroupManagerViewController::orgVisibleChanged);
    btnSwitchJoinAuthority_ = makeGroupSwitch(TqGroupManagerModel::Switch::joinAuthority);
    btnSwitchManagerAuthority_ = makeGroupSwitch(TqGroupManagerModel::Switch::managerAuthority);

    const auto detail = [this, c](void (TqGroupManagerViewController::*action)()) {
        auto* button = managerImageButton(c, tq::images::imgGroupManagerDetail(),
                                          tq::images::imgGroupManagerDetail());
        connect(button, &QAbstractButton::clicked, this, [this, action] { (this->*action)(); });
        return button;
    };
    const auto clickable = [this](QLabel* label) {
        label->setCursor(Qt::PointingHandCursor);
        label->installEventFilter(this);
        return label;
    };
    lblMsgMute_ = managerLabel(c, tq::uiText("消息免打扰"), 13, kManagerText);
    lblChatTop_ = managerLabel(c, tq::uiText("置顶聊天"), 13, kManagerText);
    lblMemberSilence_ = clickable(managerLabel(c, tq::uiText("群成员禁言"), 13, kManagerText));
    btnDetailMemberSilence_ = detail(&TqGroupManagerViewController::btnDetailMemberSilenceClicked);
    lblHidePhone_ = managerLabel(c, tq::uiText("隐藏群成员手机号"), 13, kManagerText);
    lblAllowPosition_ = managerLabel(c, tq::uiText("允许群成员共享位置"), 13, kManagerText);
    lblOrgVisible_ = managerLabel(c, tq::uiText("在组织中公开本群"), 13, kManagerText);
    lblJoinAuthority_ = managerLabel(c, tq::uiText("加入本群需要审核"), 13, kManagerText);
    lblTransmitCard_ = clickable(managerLabel(c, tq::uiText("发送群名片"), 13, kManagerText));
    btnDetailTransmitCard_ = detail(&TqGroupManagerViewController::btnDetailTransmitCardClicked);
    lblManagerAuthority_ =
        managerLabel(c, tq::uiText("仅群主和管理员可修改群资料"), 13, kManagerText);
    lblManagerExplain_ = managerLabel(
        c, tq::uiText("开启后，只有群主和管理员可以修改群名称、群头像和群简介"), 11, kManagerGrey);
    lblManagerExplain_->setWordWrap(true);
    lblTransferManager_ = clickable(managerLabel(c, tq::uiText("转让群主"), 13, kManagerText));
    btnDetailTransferManager_ = detail(&TqGroupManagerViewController::btnDetailTransferManager);
    lblSetAssistant_ = clickable(managerLabel(c, tq::uiText("设置群管理员"), 13, kManagerText));
    btnDetailSetAssistant_ = detail(&TqGroupManagerViewController::btnDetailSetAssistant);
    hlFirst_ = managerLine(c);
    hlSecond_ = managerLine(c);
    hlThird_ = managerLine(c);

    btnDismissOrQuit_ = new QPushButton(c);
    btnDismissOrQuit_->setFont(tq::kitFont(14));
    btnDismissOrQuit_->setCursor(Qt::PointingHandCursor);
    // In a dialog an auto-default button can be pressed by Return, and Return is also how a name
    // edit is finished; this keeps the two apart.
    btnDismissOrQuit_->setAutoDefault(false);
    btnDismissOrQuit_->setStyleSheet(
        QStringLiteral("QPushButton { border: none; border-radius: 4px; color: white;"
                       " background: rgb(%1, %2, %3); }")
            .arg(kDismissColour.red())
            .arg(kDismissColour.green())
            .arg(kDismissColour.blue()));
    // The title for somebody who is not the owner, until applyRows knows the role.
    btnDismissOrQuit_->setText(TqGroupManagerModel::dismissTitle(false));
    connect(btnDismissOrQuit_, &QPushButton::clicked, this, [this] { btnDismissOrQuitClicked(); });

    // The resting state before the first rendering: a member's rows.
    for (QWidget* hidden : std::initializer_list<QWidget*>{btnEditName_,
                                                           btnEditInfo_,
                                                           lblMemberSilence_,
                                                           btnDetailMemberSilence_,
                                                           lblHidePhone_,
                                                           btnSwitchHidePhone_,
                                                           lblAllowPosition_,
                                                           btnSwitchAllowPosition_,
                                                           lblOrgVisible_,
                                                           btnSwitchOrgVisible_,
                                                           lblJoinAuthority_,
                                                           btnSwitchJoinAuthority_,
                                                           lblTransmitCard_,
                                                           btnDetailTransmitCard_,
                                                           lblManagerAuthority_,
                                                           btnSwitchManagerAuthority_,
                                                           lblManagerExplain_,
                                                           hlSecond_,
                                                           lblTransferManager_,
                                                           btnDetailTransferManager_,
                                                           lblSetAssistant_,
                                                           btnDetailSetAssistant_,
                                                           hlThird_}) {
        hidden->hide();
    }
    layoutRows();
}

void TqGroupManagerViewController::viewDidLayout() {
    // Both heights follow the view's current height, so they are taken again at each layout,
    // before layoutRows uses contentHeight_.
    viewHeight_ = view()->height() - TqGroupManagerModel::kContentHeightOffset;
    // When no height comes back, contentHeight_ keeps its last value.
    if (const auto taken = TqGroupManagerModel::contentHeight(view()->height())) {
        contentHeight_ = static_cast<int>(*taken);
    }
    scroll_->setGeometry(view()->rect());
    layoutRows();
}

// Empty when there is no organisation or it has no user id. Callers pass the empty id on without a
// check.
std::string TqGroupManagerViewController::userId() const {
    return svrOrg() ? svrOrg()->userUniId().value_or(std::string()) : std::string();
}

std::string TqGroupManagerViewController::dialogId() const {
    return modelGroup_.dialogId.value_or(std::string());
}

// Null until the view is loaded, so callers must expect a missing parent window. The cast is there
// because view() cannot be called on a const controller, though asking for the window changes
// nothing here.
QWidget* TqGroupManagerViewController::panelWindow() const {
    return isViewLoaded() ? const_cast<TqGroupManagerViewController*>(this)->view()->window()
                          : nullptr;
}

void TqGroupManagerViewController::alert(const QString& title, const QString& text,
                                         std::function<void()> closed) {
    services_->alert(panelWindow(), title, text, std::move(closed));
}

// --- Rendering ----------------------------------------------------------------------------

void TqGroupManagerViewController::viewGroupManager(const TqConversationItem& entry) {
    // An empty entry leaves the panel showing what it showed before.
    if (!entry) {
        return;
    }
    const auto& conversation = entry->conversationModel;
    if (conversation.group) {
        updateGroupInfo(*conversation.group);
    }
    btnSwitchChatTop_->setOn(conversation.topFlag != 0);
}

// Draws in two steps: the header at once from the group, the rows when the member's answer
// arrives. Until then the rows of the previous rendering stay on screen.
void TqGroupManagerViewController::updateGroupInfo(const TqModelGroup& group) {
    // Called for its effect: it makes sure viewDidLoad has run, since renderHeader writes to
    // controls created there.
    view();
    // The argument may be modelGroup_ itself, as after a refused change or a transfer, where the
    // aim is just to render again.
    modelGroup_ = group;
    renderHeader();
    // Numbers the requests so that answers arriving out of order do no harm. If two calls get 1
    // and 2 and the answer to 1 comes last, it finds rendering_ at 2 and is dropped.
    const std::uint64_t rendering = ++rendering_;
    services_->groupMember(
        userId(), dialogId(), svrOrg(),
        tq::guarded(this, [this, rendering](std::optional<TqModelGroupMember> member) {
            // Only the newest rendering's member decides; none changes nothing.
            if (rendering != rendering_ || !member) {
                return;
            }
            hasOwnMember_ = true;
            // Uses modelGroup_ as it stands when the answer arrives, so a change accepted in the
            // meantime is already in the rows.
            applyRows(TqGroupManagerModel::rows(modelGroup_, *member, userId()));
        }));
}

void TqGroupManagerViewController::renderHeader() {
    const std::string photo = modelGroup_.photoResId.value_or(std::string());
    if (!photo.empty()) {
        btnHeader_->setResourceId(photo, "_96", TqUIUtils::defaultImageByDialogType(0), svrOrg());
    } else {
        btnHeader_->setImage(tq::images::imgChatGroup());
    }
    const QString name = QString::fromStdString(modelGroup_.name.value_or(std::string()));
    lblName_->setText(name);
    // A refresh during an edit must not overwrite what the user is typing; the label behind the
    // editor takes the new name all the same.
    if (!editingName_) {
        textName_->setText(name);
    }
    // Holds the full introduction. The label gets a shortened form of it in layoutHeader.
    infoText_ = TqGroupManagerModel::introductionText(modelGroup_);
    layoutHeader();
}

// Puts the member's rights and the group's settings on the controls. The flags managerRows_ and
// ownerRows_ have to be set before layoutRows runs at the end, because it reserves space by them
// and not by what is visible.
void TqGroupManagerViewController::applyRows(const TqGroupManagerModel::Rows& rows) {
    btnEditName_->setVisible(rows.editName && !editingName_);
    btnEditInfo_->setVisible(rows.editInfo);
    // Remembers the mute state last known from the server, 1 or 0, which msgMuteChanged compares
    // the switch with.
    shownMute_ = rows.msgMuteOn ? 1 : 0;
    btnSwitchMsgMute_->setOn(rows.msgMuteOn);
    managerRows_ = rows.managerRows;
    ownerRows_ = rows.ownerRows;
    // Without manager rows these switches are hidden below, so their old states can stay.
    if (rows.managerRows) {
        btnSwitchHidePhone_->setOn(rows.hidePhoneOn);
        btnSwitchAllowPosition_->setOn(rows.allowPositionOn);
        btnSwitchOrgVisible_->setOn(rows.orgVisibleOn);
        btnSwitchManagerAuthority_->setOn(rows.managerAuthorityOn);
        btnSwitchJoinAuthority_->setOn(rows.joinAuthorityOn);
        // Join approval and the group card are available under the same condition, so the switch,
        // its label and the card row are switched together, here and in orgVisibleChanged.
        btnSwitchJoinAuthority_->setEnabled(rows.approvalEnabled);
        lblJoinAuthority_->setEnabled(rows.approvalEnabled);
        setCardEnabled(rows.approvalEnabled);
    }
    for (QWidget* row : std::initializer_list<QWidget*>{
             lblMemberSilence_, btnDetailMemberSilence_, lblHidePhone_, btnSwitchHidePhone_,
             lblAllowPosition_, btnSwitchAllowPosition_, lblOrgVisible_, btnSwitchOrgVisible_,
             lblJoinAuthority_, btnSwitchJoinAuthority_, lblTransmitCard_, btnDetailTransmitCard_,
             lblManagerAuthority_, btnSwitchManagerAuthority_, lblManagerExplain_, hlSecond_}) {
        row->setVisible(rows.managerRows);
    }
    for (QWidget* row :
         std::initializer_list<QWidget*>{lblTransferManager_, btnDetailTransferManager_,
                                         lblSetAssistant_, btnDetailSetAssistant_, hlThird_}) {
        row->setVisible(rows.ownerRows);
    }
    // More than a caption: btnDismissOrQuitClicked chooses its question by this text.
    btnDismissOrQuit_->setText(rows.dismissTitle);
    layoutHeader();
    layoutRows();
}

// Disabling the widgets is not enough, because an event filter still sees clicks on a disabled
// label. cardEnabled_ is what stops btnDetailTransmitCardClicked then.
void TqGroupManagerViewController::setCardEnabled(bool enabled) {
    cardEnabled_ = enabled;
    btnDetailTransmitCard_->setEnabled(enabled);
    lblTransmitCard_->setEnabled(enabled);
    lblTransmitCard_->setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void TqGroupManagerViewController::layoutHeader() {
    const QFontMetrics nameMetrics(lblName_->font());
    // The widest the name may be with its pencil still fitting. At that width the pencil ends at
    // kManagerTextLeft + nameRoom + 11 + 16, which is exactly kWidth - 20, the right margin.
    const int nameRoom =
        kWidth - kManagerTextLeft - kManagerLeft - kManagerNameGap - kManagerEditSize;
    // Two spare pixels keep the last character from being cut by rounding; a name longer than the
    // room is clipped at nameRoom.
    const int nameWidth = std::min(nameRoom, nameMetrics.horizontalAdvance(lblName_->text()) + 2);
    const int nameHeight = nameMetrics.height();
    lblName_->setGeometry(kManagerTextLeft, kManagerNameTop, nameWidth, nameHeight);
    // Starts 3 pixels higher and is 6 taller than the label, so both share a centre line and the
    // text does not jump when an edit begins.
    textName_->setGeometry(kManagerTextLeft, kManagerNameTop - 3, kNameEditorWidth, nameHeight + 6);
    btnEditName_->setGeometry(kManagerTextLeft + nameWidth + kManagerNameGap,
                              kManagerNameTop + (nameHeight - kManagerEditSize) / 2,
                              kManagerEditSize, kManagerEditSize);

    const int infoWidth = static_cast<int>(
        TqUIUtils::getTextFieldContentWidth(infoText_, kInfoMaxWidth, lblInfo_->font()));
    const int infoHeight = QFontMetrics(lblInfo_->font()).height();
    // Shortened from infoText_ and not from the label's own text, which may already be cut:
    // repeated layouts would otherwise keep working on the shortened form.
    lblInfo_->setText(
        QFontMetrics(lblInfo_->font()).elidedText(infoText_, Qt::ElideRight, infoWidth));
    lblInfo_->setGeometry(kManagerTextLeft, kManagerInfoTop, infoWidth, infoHeight);
    btnEditInfo_->setGeometry(kManagerTextLeft + infoWidth + kManagerInfoGap,
                              kManagerInfoTop + (infoHeight - kManagerEditSize) / 2,
                              kManagerEditSize, kManagerEditSize);
}

void TqGroupManagerViewController::layoutRows() {
    // Before viewDidLoad has made the content there is nothing to place.
    if (content_ == nullptr) {
        return;
    }
    const int lineWidth = kWidth - 2 * kManagerLeft;
    int y = kManagerTop + kAvatarSize + 20;
    hlFirst_->setGeometry(kManagerLeft, y, lineWidth, 1);
    y += 1;
    // This helper and detailRow advance the shared y by one row height, so the order of the calls
    // below is the order on screen.
    const auto switchRow = [&](QLabel* label, QWidget* control) {
        if (label != nullptr) {
            label->setGeometry(kManagerLeft, y, lineWidth - TqKitSwitch::kWidth - 8, kRowHeight);
        }
        control->setGeometry(kWidth - kManagerLeft - TqKitSwitch::kWidth,
                             y + (kRowHeight - TqKitSwitch::kHeight) / 2, TqKitSwitch::kWidth,
                             TqKitSwitch::kHeight);
        y += kRowHeight;
    };
    const auto detailRow = [&](QLabel* label, QWidget* button) {
        label->setGeometry(kManagerLeft, y, lineWidth - kManagerDetailSize - 8, kRowHeight);
        button->setGeometry(kWidth - kManagerLeft - kManagerDetailSize,
                            y + (kRowHeight - kManagerDetailSize) / 2, kManagerDetailSize,
                            kManagerDetailSize);
        y += kRowHeight;
    };
    switchRow(lblMsgMute_, btnSwitchMsgMute_);
    switchRow(lblChatTop_, btnSwitchChatTop_);
    // Hidden rows take no space: without manager rights the owner rows or the dismiss button
    // follow right after the pin row.
    if (managerRows_) {
        detailRow(lblMemberSilence_, btnDetailMemberSilence_);
        switchRow(lblHidePhone_, btnSwitchHidePhone_);
        switchRow(lblAllowPosition_, btnSwitchAllowPosition_);
        switchRow(lblOrgVisible_, btnSwitchOrgVisible_);
        switchRow(lblJoinAuthority_, btnSwitchJoinAuthority_);
        detailRow(lblTransmitCard_, btnDetailTransmitCard_);
        switchRow(lblManagerAuthority_, btnSwitchManagerAuthority_);
        // Moved up 8 pixels into the row above to sit closer to its label, while y still advances
        // by the full 34. With y at 400 the text covers 392 to 426 and the line comes at 434.
        lblManagerExplain_->setGeometry(kManagerLeft, y - 8, lineWidth, kManagerExplainHeight);
        y += kManagerExplainHeight;
        hlSecond_->setGeometry(kManagerLeft, y, lineWidth, 1);
        y += 1;
    }
    if (ownerRows_) {
        detailRow(lblTransferManager_, btnDetailTransferManager_);
        detailRow(lblSetAssistant_, btnDetailSetAssistant_);
        hlThird_->setGeometry(kManagerLeft, y, lineWidth, 1);
        y += 1;
    }
    y += 20;
    btnDismissOrQuit_->setGeometry(kManagerLeft, y, lineWidth, kManagerDismissHeight);
    y += kManagerDismissHeight + kManagerBottomMargin;
    // At least contentHeight_ tall, so a short list still fills the panel and its empty part takes
    // presses. Rows ending at 380 with a contentHeight_ of 500 give 500; rows ending at 620 give
    // 620.
    content_->resize(kWidth, std::max(y, contentHeight_));
}

// --- Name and introduction ---------------------------------------------------------------

void TqGroupManagerViewController::showNameEditor(bool editing) {
    // Set before the widgets change. Hiding an editor that has the focus raises FocusOut at once,
    // and controlTextDidEndEditing must then see that the edit is over.
    editingName_ = editing;
    textName_->setVisible(editing);
    lblName_->setVisible(!editing);
    if (editing) {
        // Showing the pencil again is left to the code that ends the edit or applies the rows.
        btnEditName_->hide();
    }
}

void TqGroupManagerViewController::btnEditNameClicked() {
    textName_->setText(lblName_->text());
    showNameEditor(true);
    // The editor needs the focus because losing it is one of the ways an edit ends.
    textName_->setFocus(Qt::MouseFocusReason);
    textName_->selectAll();
}

void TqGroupManagerViewController::controlTextDidEndEditing() {
    // The alert of a refused name takes the focus from the editor: that is
    // not another end of the edit.
    if (!editingName_ || nameAlertOpen_) {
        return;
    }
    const QString text = textName_->text();
    const auto check = TqGroupManagerModel::checkName(text);
    if (check != TqGroupManagerModel::NameCheck::ok) {
        // Set before the alert opens, since the alert itself takes the focus and would otherwise
        // lead to a second check and a second alert.
        nameAlertOpen_ = true;
        alert(TqGroupManagerModel::nameAlertTitle(), TqGroupManagerModel::nameAlertText(check),
              tq::guarded(this, [this] {
                  // The edit goes on after the alert: the refused text stays in the editor, and
                  // with the focus back the next Return or loss of focus checks it again.
                  nameAlertOpen_ = false;
                  if (editingName_) {
                      textName_->setFocus(Qt::OtherFocusReason);
                  }
              }));
        return;
    }
    // Comes before clearFocus(), whose FocusOut calls this method again; with editingName_ already
    // false that call returns at once.
    showNameEditor(false);
    textName_->clearFocus();
    lblName_->setText(text);
    btnEditName_->show();
    layoutHeader();
    // An edit that leaves the name as stored sends no request. The label already shows the new
    // name, and a refusal brings the old one back through applyModify.
    if (text.toStdString() != modelGroup_.name.value_or(std::string())) {
        TqModelGroup changed;
        // The change is made on a copy, so modelGroup_ still holds the accepted values if the
        // server refuses.
        changed.copySimpleGroup(modelGroup_);
        changed.name = text.toStdString();
        applyModify(changed);
    }
}

void TqGroupManagerViewController::btnEditInfoClicked() {
    // Whether the introduction may be edited is read from the name's pencil, which applyRows hides
    // from a member without that right. isHidden() tells the button's own state; isVisible() would
    // also be false when a parent is not on screen.
    const bool editable = !btnEditName_->isHidden();
    services_->showGroupIntro(modelGroup_, editable, this);
}

void TqGroupManagerViewController::saveGroupIntro(const std::string& introduction) {
    // Called back by the introduction editor that btnEditInfoClicked opened. Unlike a name, a text
    // equal to the stored one is sent as well.
    TqModelGroup changed;
    changed.copySimpleGroup(modelGroup_);
    changed.introduction = introduction;
    // Shown at once; a refusal renders the stored group again.
    infoText_ = TqGroupManagerModel::introductionText(changed);
    layoutHeader();
    applyModify(changed);
}

// The common way out for the name, the introduction and the group switches. The callback holds its
// own copy of the change, because the caller's object is gone when the answer arrives.
void TqGroupManagerViewController::applyModify(const TqModelGroup& changed) {
    services_->modifyGroupInfo(
        changed, svrOrg(),
        tq::guarded(this, [this, changed](std::int32_t stateCode, const std::string& stateDesc) {
            if (stateCode == 0) {
                // Nothing is drawn here: the controls have shown the new values since the user
                // made the change.
                modelGroup_.copySimpleGroup(changed);
                return;
            }
            alert(QString(), TqGroupManagerModel::modifyFailureText(stateDesc));
            // Undoes what was shown in advance. The header returns to the stored values at once,
            // the switches when the member's answer reaches applyRows.
            updateGroupInfo(modelGroup_);
        }));
}

// --- Switches -----------------------------------------------------------------------------

void TqGroupManagerViewController::groupSwitchChanged(TqGroupManagerModel::Switch which,
                                                      TqKitSwitch* control) {
    // The control already shows the new state. When flip() returns no group, there is nothing to
    // send.
    if (auto changed = TqGroupManagerModel::flip(modelGroup_, which, control->isOn())) {
        applyModify(*changed);
    }
}

void TqGroupManagerViewController::orgVisibleChanged() {
    // The new state is passed on separately because modelGroup_ keeps the old one until the server
    // accepts. The rows that depend on it follow at once, before the request; a refusal sets them
    // back through the rendering in applyModify.
    const bool on = btnSwitchOrgVisible_->isOn();
    btnSwitchJoinAuthority_->setOn(TqGroupManagerModel::approvalShownOn(modelGroup_, on));
    btnSwitchJoinAuthority_->setEnabled(TqGroupManagerModel::approvalEnabled(on));
    lblJoinAuthority_->setEnabled(TqGroupManagerModel::approvalEnabled(on));
    setCardEnabled(TqGroupManagerModel::approvalEnabled(on));
    groupSwitchChanged(TqGroupManagerModel::Switch::orgVisible, btnSwitchOrgVisible_);
}

void TqGroupManagerViewController::msgMuteChanged() {
    const bool on = btnSwitchMsgMute_->isOn();
    // Compares the switch with the last known mute state and gives no value when no request is
    // needed.
    const auto mute = TqGroupManagerModel::muteToSend(on, shownMute_);
    if (!mute) {
        return;
    }
    services_->modifyGroupMute(
        *mute, dialogId(), svrOrg(),
        tq::guarded(
            this, [this, on, value = *mute](std::int32_t stateCode, const std::string& stateDesc) {
                if (stateCode == 0) {
                    // Updated on success alone, so after a refusal the next flip is still compared
                    // with what the server has.
                    shownMute_ = static_cast<std::int32_t>(value);
                    modelGroup_.isForbidSMS = static_cast<std::int32_t>(value);
                    return;
                }
                alert(QString(), TqGroupManagerModel::modifyFailureText(stateDesc));
                // Goes back to the opposite of the state that was sent: a refused mute with on
                // true turns the switch off.
                btnSwitchMsgMute_->setOn(!on);
            }));
}

void TqGroupManagerViewController::chatTopChanged() {
    const bool on = btnSwitchChatTop_->isOn();
    // Taken now and copied into the callback, because the panel may show another group when the
    // answer comes and the news must name the dialog that was pinned.
    const std::string dialog = dialogId();
    // The news of a pin goes out even when the panel is gone by then.
    services_->setTopDialog(on, dialog, svrOrg(),
                            [services = services_, org = svrOrg(), dialog, on,
                             self = QPointer<TqGroupManagerViewController>(this)](
                                std::int32_t stateCode, const std::string& stateDesc) {
                                if (stateCode == 0) {
                                    services->postPinned(org, dialog, on);
                                    return;
                                }
                                // Alert and switch belong to the panel, so unlike postPinned they
                                // are left out when it is gone.
                                if (self != nullptr) {
                                    self->alert(QString(),
                                                TqGroupManagerModel::modifyFailureText(stateDesc));
                                    self->btnSwitchChatTop_->setOn(!on);
                                }
                            });
}

// --- Actions ------------------------------------------------------------------------------

void TqGroupManagerViewController::btnDetailMemberSilenceClicked() {
    // No delegate is passed: the panel shows nothing that depends on which members are silenced.
    // The assistants call below does the same.
    services_->showManagerSetting(svrOrg(), dialogId(), kManagerCategoryMute, nullptr);
}

void TqGroupManagerViewController::btnDetailSetAssistant() {
    services_->showManagerSetting(svrOrg(), dialogId(), kManagerCategoryAssistants, nullptr);
}

void TqGroupManagerViewController::btnDetailTransferManager() {
    // The one category that reports back: the window calls transferQunOwnerSucess on this object,
    // which the destructor therefore has to withdraw.
    services_->showManagerSetting(svrOrg(), dialogId(), kManagerCategoryTransfer, this);
}

void TqGroupManagerViewController::transferQunOwnerSucess(const std::string& newOwnerUserUniId) {
    // An empty id would leave the stored group without an owner, so it is ignored.
    if (newOwnerUserUniId.empty()) {
        return;
    }
    // Changes the stored group directly, as the transfer has already succeeded. The new rendering
    // then works out the rows against the new owner, and so does the owner check in
    // btnDismissOrQuitClicked.
    modelGroup_.creatorUniId = newOwnerUserUniId;
    updateGroupInfo(modelGroup_);
}

void TqGroupManagerViewController::btnDetailTransmitCardClicked() {
    // A click on the label arrives here even while the card row is disabled.
    if (!cardEnabled_) {
        return;
    }
    // Made without a dialog or a text: what is forwarded is the card data put into extraProp
    // below.
    TqModelUserMessage message = TqModelUserMessage::createUserMessageDialogId(std::string(), 0);
    message.contentType = TqModelUserMessage::kContentGroupCard;
    message.message = std::string();
    message.extraProp = TqGroupManagerModel::groupCardExtra(modelGroup_);
    services_->forwardMessage(message, svrOrg(), panelWindow());
}

void TqGroupManagerViewController::btnDismissOrQuitClicked() {
    const QString question = TqGroupManagerModel::dismissQuestion(btnDismissOrQuit_->text());
    services_->confirm(panelWindow(), question, tq::guarded(this, [this](int response) {
                           // Any other answer leaves the group as it is.
                           if (response != kManagerConfirmOk) {
                               return;
                           }
                           // Decided after the confirmation from the stored group, and kept for
                           // the callback so that a failure text matches the request that was
                           // made.
                           const bool owner = TqGroupRoles::isOwner(modelGroup_, userId());
                           // A guarded pointer, since the window may be closed and deleted before
                           // the server answers.
                           QPointer<QWidget> window = panelWindow();
                           auto services = services_;
                           // Captures the services, the window and the role but not this
                           // controller, so a failure can still be reported after the panel is
                           // gone.
                           auto done = [services, window, owner](std::int32_t stateCode,
                                                                 const std::string& stateDesc) {
                               if (stateCode == 0) {
                                   return;
                               }
                               services->alert(
                                   window, QString(),
                                   owner ? TqGroupManagerModel::dismissFailureText(stateDesc)
                                         : TqGroupManagerModel::exitFailureText(stateDesc),
                                   {});
                           };
                           if (owner) {
                               services_->dismissGroup(dialogId(), svrOrg(), done);
                           } else {
                               services_->exitGroup(dialogId(), svrOrg(), done);
                           }
                       }));
}

// --- Events -------------------------------------------------------------------------------

void TqGroupManagerViewController::viewMouseDown(QMouseEvent*) {
    // A press on the background ends a name edit.
    if (QWidget* window = panelWindow()) {
        // Clearing the focus is all that is needed: if the name editor had it, its FocusOut comes
        // through eventFilter to controlTextDidEndEditing. With another widget focused no edit is
        // touched.
        if (QWidget* focused = window->focusWidget()) {
            focused->clearFocus();
        }
    }
}

bool TqGroupManagerViewController::eventFilter(QObject* watched, QEvent* event) {
    // Events of the root view are left to the base class and must not reach the click handling
    // below.
    if (watched == view()) {
        return TqViewController::eventFilter(watched, event);
    }
    // Returns false so that the editor still handles the loss of focus itself.
    if (watched == textName_ && event->type() == QEvent::FocusOut) {
        controlTextDidEndEditing();
        return false;
    }
    // Labels have no click signal, so a click is put together from a press and a release. Qt sends
    // the second press of a quick pair as a double click; without that case the second click would
    // be lost.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            pressedLabel_ = watched;
        }
        return false;
    }
    // A release counts only on the widget where the left press began.
    if (event->type() != QEvent::MouseButtonRelease || watched != pressedLabel_) {
        return false;
    }
    // Cleared before the action runs, so one press leads to at most one action even if that action
    // opens a dialog.
    pressedLabel_ = nullptr;
    auto* mouse = static_cast<QMouseEvent*>(event);
    auto* widget = qobject_cast<QWidget*>(watched);
    // Qt sends the release to the pressed widget even when the pointer has left it. Testing the
    // position lets the user cancel by dragging away, as with a button.
    if (mouse->button() != Qt::LeftButton || widget == nullptr ||
        !widget->rect().contains(mouse->position().toPoint())) {
        return false;
    }
    // The labels run the same handlers as the buttons beside them, so conditions such as
    // cardEnabled_ are checked there and not here.
    if (watched == lblInfo_) {
        btnEditInfoClicked();
    } else if (watched == lblMemberSilence_) {
        btnDetailMemberSilenceClicked();
    } else if (watched == lblTransmitCard_) {
        btnDetailTransmitCardClicked();
    } else if (watched == lblTransferManager_) {
        btnDetailTransferManager();
    } else if (watched == lblSetAssistant_) {
        btnDetailSetAssistant();
    }
    return true;
}

#include "moc_TqGroupManagerViewController.cpp"
