/*
 * Shows a fixed-size window in which group members are ticked for muting, for the assistant role
 * or for taking over the group. viewManagerSetting() opens the model and requests the members; the
 * answer fills the model, and the table then pulls its rows from there. Clicks change the model
 * first, after which showTicks() and updateButtonStatus() copy its state to the widgets.
 * Confirming sends the model's ids through the services, and the answer either closes the window
 * or raises an alert. Both kinds of answer carry the model's generation, so one that belongs to an
 * earlier opening changes nothing.
 */
#include "UI/Contacts/TqGroupManagerSettingWindowController.h"

#include <QtWidgets/QWidget>

#include <algorithm>

#include "Business/Organization/LocalOrganization.h"
#include "Controls/TqKit.h"
#include "Controls/TqKitButton.h"
#include "UI/Contacts/TqGroupWindowPlacement.h"
#include "UI/Contacts/TqGroupWindowServices.h"
#include "UI/NSUIControl/TqBackgroundColorView.h"
#include "UI/NSUIControl/TqButtonResImage.h"
#include "UI/NSUIControl/TqImages.h"
#include "UI/NSUIControl/TqResizableWindow.h"
#include "UI/NSUIControl/TqTableRowView.h"
#include "UI/NSUIControl/TqUIUtils.h"
#include "UI/Platform/TqApplicationObjects.h"
#include "UI/Platform/TqQtMainThread.h"

namespace {

constexpr int kSettingWindowWidth = 400;
constexpr int kSettingWindowHeight = 540;
constexpr int kSettingBarHeight = 50;
constexpr int kSettingCloseLeft = 14;
constexpr int kSettingCellLeft = 20;
constexpr int kSettingCheckSize = 22;
constexpr int kSettingPersonDialogType = 2;
constexpr const char* kSettingRowIdentifier = "TqTableRowView";

// Plain text format makes a member's name that contains markup appear literally. Mouse events pass
// through the label, so a click on the text reaches the widget beneath it.
QLabel* settingLabel(QWidget* parent, qreal fontSize, const QColor& colour) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(tq::kitFont(fontSize));
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

QPixmap settingTick(bool ticked) {
    return QPixmap::fromImage(ticked ? tq::images::imgGroupCreateMemberSelected()
                                     : tq::images::imgGroupCreateMemberNormal());
}

}  // namespace

// --- Cell ---------------------------------------------------------------------

TqGroupManagerSettingCellView::TqGroupManagerSettingCellView(TqResImageSource* source)
    : source_(source) {}

// Has to run before loadView(), which uses these children without a null check.
void TqGroupManagerSettingCellView::setUp() {
    btnHeader_ = new TqButtonResImage(this);
    // Without a source the button keeps the one it has by default.
    if (source_ != nullptr) {
        btnHeader_->setImageSource(source_);
    }
    btnHeader_->enableCornerRadius(2);
    btnHeader_->setIsAspectFill(true);
    btnHeader_->setMouseEventForward(true);
    // The avatar covers part of the row; letting mouse events through keeps a click on it a click
    // on the row.
    btnHeader_->setAttribute(Qt::WA_TransparentForMouseEvents);
    lblName_ = settingLabel(this, 14, QColor(17, 17, 17));
    lblPath_ = settingLabel(this, 12, QColor(136, 136, 136));
    imageCheck_ = new QLabel(this);
    imageCheck_->setAttribute(Qt::WA_TransparentForMouseEvents);
    imageCheck_->setScaledContents(true);
    updateSelectStatus(false);
}

// Fills the cell for a member and may run again on the same cell, so each text and the tick are
// set afresh. The full name and path are kept because the labels hold shortened versions, which
// have to be cut anew when the width changes.
void TqGroupManagerSettingCellView::loadView(const TqModelGroupMember& member,
                                             std::int32_t category,
                                             const std::shared_ptr<LocalOrganization>& org) {
    btnHeader_->setResourceId(member.photoResId.value_or(std::string()), "_96",
                              TqUIUtils::defaultImageByDialogType(kSettingPersonDialogType), org);
    const std::string name = member.name.value_or(std::string());
    fullName_ = name.empty() ? QStringLiteral("...") : QString::fromStdString(name);
    fullPath_ = QString::fromStdString(member.branchPath.value_or(std::string()));
    layoutTexts();
    // Reads the same member fields that the model updates on a click. A transfer has no field for
    // its tick, so the cell starts unticked here and viewForRow() corrects it.
    bool ticked = false;
    if (category == TqGroupManagerSettingModel::kMute) {
        ticked = member.gagged == 1;
    } else if (category == TqGroupManagerSettingModel::kAssistants) {
        ticked = member.isAssistant();
    }
    updateSelectStatus(ticked);
}

void TqGroupManagerSettingCellView::updateSelectStatus(bool selected) {
    ticked_ = selected;
    imageCheck_->setPixmap(settingTick(selected));
}

void TqGroupManagerSettingCellView::resizeEvent(QResizeEvent* event) {
    TqTableCellView::resizeEvent(event);
    layoutTexts();
}

void TqGroupManagerSettingCellView::layoutTexts() {
    // A resize can arrive before setUp() has created the children; there is nothing to place then.
    if (lblName_ == nullptr) {
        return;
    }
    const int h = height();
    btnHeader_->setGeometry(kSettingCellLeft, (h - kAvatarSize) / 2, kAvatarSize, kAvatarSize);
    imageCheck_->setGeometry(width() - kSettingCellLeft - kSettingCheckSize,
                             (h - kSettingCheckSize) / 2, kSettingCheckSize, kSettingCheckSize);
    const int left = kSettingCellLeft + kAvatarSize + 10;
    // The texts end 10 pixels before the tick: in a cell 400 wide the tick starts at 400 - 20 - 22
    // = 358, so they stop at 348. The lower bound of 0 keeps the width from going negative in a
    // very narrow cell.
    const int room = std::max(0, imageCheck_->x() - 10 - left);
    lblName_->setText(lblName_->fontMetrics().elidedText(fullName_, Qt::ElideRight, room));
    lblPath_->setText(lblPath_->fontMetrics().elidedText(fullPath_, Qt::ElideRight, room));
    lblPath_->setVisible(!fullPath_.isEmpty());
    // A lone name is centred. With a path the two lines form one block from 19 above the middle to
    // 19 below it: the name ends at +1 and the path runs from +2 to +19.
    if (fullPath_.isEmpty()) {
        lblName_->setGeometry(left, (h - 20) / 2, room, 20);
    } else {
        lblName_->setGeometry(left, h / 2 - 19, room, 20);
        lblPath_->setGeometry(left, h / 2 + 2, room, 17);
    }
}

// --- Window -------------------------------------------------------------------

TqGroupManagerSettingWindowController& TqGroupManagerSettingWindowController::instance() {
    // The shared window works on the standard services; the constructor accepts another
    // implementation in their place.
    return tq::applicationObject<TqGroupManagerSettingWindowController>([] {
        return std::make_unique<TqGroupManagerSettingWindowController>(
            TqGroupWindowServices::standard());
    });
}

// Builds the widgets once. Later openings reuse them and change just their content and visibility,
// so whatever depends on the task is set in viewManagerSetting() and updateButtonStatus(), not
// here.
TqGroupManagerSettingWindowController::TqGroupManagerSettingWindowController(
    std::shared_ptr<TqGroupWindowServices> services)
    : services_(std::move(services)) {
    auto* window = new TqResizableWindow();
    setWindow(window);
    window->setObjectName(QStringLiteral("GroupManagerSettingWindow"));
    window->setFixedSize(kSettingWindowWidth, kSettingWindowHeight);
    TqUIUtils::fillBackground(window, QColor(246, 246, 249));

    auto* viewTop = new TqBackgroundColorView(window);
    viewTop->setBackgroundColor(QColor(Qt::white));
    viewTop->setGeometry(0, 0, kSettingWindowWidth, kSettingBarHeight);
    // Puts the bar beneath the children the window already has, so that it does not cover the
    // window's own buttons.
    viewTop->lower();
    lblTitle_ = settingLabel(viewTop, 15, QColor(17, 17, 17));
    lblTitle_->setAlignment(Qt::AlignCenter);
    // Equal margins of 60 on both sides keep the title centred in the window and clear of the
    // close button.
    lblTitle_->setGeometry(60, 0, kSettingWindowWidth - 120, kSettingBarHeight);
    // The window's own close button sits in the top bar.
    window->setTitleBarHeight(kSettingBarHeight);
    window->setCenterTrafficLightButtons(true);
    window->setTrafficLightButtonsLeftMargin(kSettingCloseLeft);
    if (window->miniaturizeButton() != nullptr) {
        window->miniaturizeButton()->hide();
    }
    if (window->zoomButton() != nullptr) {
        window->zoomButton()->hide();
    }

    // The table runs from 51 for 490 - 1 - 51 = 438 pixels. That leaves one row of pixels free at
    // 50 and one at 489, where the window's background shows as a separating line.
    const int tableTop = kSettingBarHeight + 1;
    const int bottomTop = kSettingWindowHeight - kSettingBarHeight;
    table_ = new TqTableView(window);
    table_->setFrameShape(QFrame::NoFrame);
    table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table_->setGeometry(0, tableTop, kSettingWindowWidth, bottomTop - 1 - tableTop);
    table_->setDataSource(this);
    table_->setDelegate(this);

    lblFail_ = settingLabel(window, 13, QColor(136, 136, 136));
    lblFail_->setAlignment(Qt::AlignCenter);
    // Lies exactly over the table and is created after it, so the text appears on top of the empty
    // list.
    lblFail_->setGeometry(table_->geometry());
    lblFail_->hide();

    auto* viewBottom = new TqBackgroundColorView(window);
    viewBottom->setBackgroundColor(QColor(Qt::white));
    viewBottom->setGeometry(0, bottomTop, kSettingWindowWidth, kSettingBarHeight);
    btnCheckAll_ = new QPushButton(viewBottom);
    btnCheckAll_->setFlat(true);
    btnCheckAll_->setCheckable(true);
    btnCheckAll_->setIconSize(QSize(kSettingCheckSize, kSettingCheckSize));
    btnCheckAll_->setIcon(QIcon(settingTick(false)));
    btnCheckAll_->setGeometry(16, (kSettingBarHeight - 28) / 2, 28, 28);
    lblCheckAll_ = settingLabel(viewBottom, 13, QColor(17, 17, 17));
    lblCheckAll_->setText(tq::uiText("全选"));
    lblCheckAll_->setGeometry(48, 0, 80, kSettingBarHeight);
    btnSure_ = new QPushButton(tq::uiText("确定"), viewBottom);
    btnSure_->setFont(tq::kitFont(13));
    btnSure_->setAutoDefault(false);
    btnSure_->setGeometry(kSettingWindowWidth - 20 - 80, (kSettingBarHeight - 28) / 2, 80, 28);
    // The handler hangs on clicked, not toggled: updateButtonStatus() calls setChecked(), which
    // emits toggled and would run the handler again.
    connect(btnCheckAll_, &QPushButton::clicked, this, [this] { btnCheckAllClicked(); });
    connect(btnSure_, &QPushButton::clicked, this, [this] { btnSureClicked(); });
}

TqGroupManagerSettingWindowController::~TqGroupManagerSettingWindowController() {
    // The table holds this controller as a plain data source and delegate. Detaching it first
    // stops it from asking for rows while the controller is being destroyed.
    if (table_ != nullptr) {
        table_->setDataSource(nullptr);
        table_->setDelegate(nullptr);
    }
}

TqResizableWindow* TqGroupManagerSettingWindowController::resizableWindow() const {
    // The cast is unchecked and relies on the constructor having set a TqResizableWindow; a
    // different window type there would break it.
    return static_cast<TqResizableWindow*>(window());
}

void TqGroupManagerSettingWindowController::viewManagerSetting(const std::string& dialogId,
                                                               std::int32_t category) {
    if (dialogId.empty()) {
        return;
    }
    // Without an organisation the domain is empty, and the assistant and transfer tasks then list
    // just members whose domain is empty too.
    const std::string domain = svrOrg() ? svrOrg()->domain() : std::string();
    const std::uint64_t opening = model_.open(dialogId, category, domain);
    lblTitle_->setText(tq::uiText(TqGroupManagerSettingModel::titleKey(category)));
    const bool tickAll = model_.tickAllShown();
    btnCheckAll_->setVisible(tickAll);
    lblCheckAll_->setVisible(tickAll);
    // Clears the previous task's rows from the screen while the answer is awaited. It comes before
    // the request, so the model and the table agree whenever the answer arrives.
    table_->reloadData();
    updateButtonStatus();
    services_->groupMembers(
        dialogId, svrOrg(),
        tq::guarded(this, [this, opening](std::vector<TqModelGroupMember> members) {
            // If the mute task opened as 1 and a transfer then opened as 2, the answer carrying 1
            // is refused here and the table stays as it is.
            if (model_.applyMembers(opening, std::move(members))) {
                table_->reloadData();
                updateButtonStatus();
            }
        }));
    // The window comes forward without waiting for the members.
    tq::groupwindows::bringToFront(window());
}

int TqGroupManagerSettingWindowController::numberOfRows(TqTableView&) {
    return static_cast<int>(model_.count());
}

int TqGroupManagerSettingWindowController::heightOfRow(TqTableView&, int) { return kRowHeight; }

TqTableCellView* TqGroupManagerSettingWindowController::viewForRow(TqTableView& table, int row) {
    auto* cell = table.makeView<TqGroupManagerSettingCellView>(
        QString::fromLatin1(TqGroupManagerSettingCellView::kIdentifier), services_->imageSource());
    // The row is a valid index because the table is reloaded after both changes to the list, the
    // opening and the accepted answer. loadView() sets a tick of its own, so the model's tick has
    // to be applied after it.
    cell->loadView(model_.members()[static_cast<std::size_t>(row)], model_.category(), svrOrg());
    // The transfer task's tick lives in the list, not in the member.
    cell->updateSelectStatus(model_.isTicked(static_cast<std::size_t>(row)));
    return cell;
}

TqTableRowView* TqGroupManagerSettingWindowController::rowViewForRow(TqTableView& table, int) {
    auto* rowView = table.makeRowView<TqTableRowView>(QString::fromLatin1(kSettingRowIdentifier));
    rowView->setSelectedBackgroundColor(QColor(0, 0, 0, 10));
    return rowView;
}

void TqGroupManagerSettingWindowController::clickRow(TqTableView&, int row) {
    // A negative row means no row was hit; cast to an unsigned type it would become a huge index.
    if (row < 0) {
        return;
    }
    model_.clickRow(static_cast<std::size_t>(row));
    showTicks();
    updateButtonStatus();
}

void TqGroupManagerSettingWindowController::btnCheckAllClicked() {
    if (!model_.tickAllShown()) {
        return;
    }
    model_.toggleTickAll();
    showTicks();
    updateButtonStatus();
}

// Goes over the whole list, since a click in the transfer task also unticks another row and
// tick-all can change many. A row without a cell at the moment is skipped and gets its tick from
// viewForRow() when its cell is made.
void TqGroupManagerSettingWindowController::showTicks() {
    for (int row = 0; row < static_cast<int>(model_.count()); ++row) {
        if (auto* cell = dynamic_cast<TqGroupManagerSettingCellView*>(table_->viewAt(row))) {
            cell->updateSelectStatus(model_.isTicked(static_cast<std::size_t>(row)));
        }
    }
}

// Has to follow each change of the model: an opening, an accepted answer, a click on a row and
// tick-all.
void TqGroupManagerSettingWindowController::updateButtonStatus() {
    btnSure_->setEnabled(model_.confirmEnabled());
    if (model_.tickAllShown()) {
        const bool on = model_.tickAllOn();
        // Qt has already flipped the checkable button by the time its click is handled, so the
        // state is set again from the model. Ticking the last open row by hand also turns it on
        // this way.
        btnCheckAll_->setChecked(on);
        btnCheckAll_->setIcon(QIcon(settingTick(on)));
    }
    // The count is 0 while the answer is awaited as well, so the label is visible then too; for
    // the mute task its text is empty.
    const bool empty = model_.count() == 0;
    lblFail_->setText(tq::uiText(TqGroupManagerSettingModel::emptyTextKey(model_.category())));
    lblFail_->setVisible(empty);
}

void TqGroupManagerSettingWindowController::btnSureClicked() {
    // The button stays enabled for muting and assistants even with no rows. Without this check,
    // confirming before the members arrive would send a set that does not reflect the group.
    if (model_.count() == 0) {
        return;
    }
    std::vector<std::string> ids = model_.confirmIds();
    const std::int32_t category = model_.category();
    // A ticked member without an id enables the button but adds nothing to the ids, so there may
    // still be nobody to transfer to.
    if (category == TqGroupManagerSettingModel::kTransfer && ids.empty()) {
        return;
    }
    // The task's values are copied now because the window can be reopened before the answer comes,
    // which overwrites the model. The new owner is taken here, before the ids are moved away
    // below.
    const std::uint64_t opening = model_.generation();
    const std::string dialogId = model_.dialogId();
    const std::string newOwner = ids.empty() ? std::string() : ids.front();
    auto done = tq::guarded(this, [this, opening, category, newOwner](std::int32_t stateCode,
                                                                      std::string stateDesc) {
        // Reopened meanwhile: the window shows another task now.
        if (opening != model_.generation()) {
            return;
        }
        // State code 0 is success. The delegate hears of the new owner before the window closes;
        // the other tasks just close it.
        if (stateCode == 0) {
            if (category == TqGroupManagerSettingModel::kTransfer && delegate_ != nullptr) {
                delegate_->transferQunOwnerSucess(newOwner);
            }
            window()->close();
            return;
        }
        QString text = tq::uiText("设置失败，请稍后重试");
        if (!stateDesc.empty()) {
            text =
                tq::uiText("设置失败，请稍后重试。原因:%1").arg(QString::fromStdString(stateDesc));
        }
        // After a failure the window stays open with its ticks, so the user can confirm again. The
        // alert takes the task's title.
        services_->alert(window(), lblTitle_->text(), text);
    });
    // One branch runs per confirmation, so moving the ids and the callback in several branches is
    // sound. A category outside the three sends nothing and leaves the window open.
    switch (category) {
        case TqGroupManagerSettingModel::kMute:
            services_->gagMembers(dialogId, std::move(ids), svrOrg(), std::move(done));
            break;
        case TqGroupManagerSettingModel::kAssistants:
            services_->setManagers(dialogId, std::move(ids), svrOrg(), std::move(done));
            break;
        case TqGroupManagerSettingModel::kTransfer:
            services_->transferOwner(dialogId, newOwner, svrOrg(), std::move(done));
            break;
        default:
            break;
    }
}

#include "moc_TqGroupManagerSettingWindowController.cpp"
