/*
 * Shows one search hit within its conversation: a bar with a back button above a message list,
 * which a history-source message model fills. The parts are made when the view loads, the list
 * before the table built on it, so the model and multi-select accessors give null until then;
 * locateToMsg loads the view itself. Wheel scrolling past an end of the list asks the model for
 * older or newer messages. The back button and multi-selection changes are passed to the delegate,
 * which may be absent.
 */
#include "UI/ChatHistory/TqChatHistoryLocateViewController.h"

#include <QtGui/QPalette>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <utility>

#include "UI/Chat/Bubble/TqBubbleDelegate.h"
#include "UI/Chat/Table/TqChatMessageListBinding.h"
#include "UI/Chat/Table/TqChatMultiSelect.h"
#include "UI/Chat/Table/TqMessageListView.h"
#include "UI/ChatHistory/TqChatHistoryMessageTable.h"
#include "UI/NSUIControl/TqImages.h"
#include "UI/NSUIControl/TqStateButton.h"
#include "UI/NSUIControl/TqUIUtils.h"

TqChatHistoryLocateViewController* TqChatHistoryLocateViewController::initViewControllerWithOrg(
    std::shared_ptr<LocalOrganization> org, TqConversationItem conversation,
    std::shared_ptr<TqChatMessageServices> services) {
    return new TqChatHistoryLocateViewController(std::move(org), std::move(conversation),
                                                 std::move(services));
}

TqChatHistoryLocateViewController::TqChatHistoryLocateViewController(
    std::shared_ptr<LocalOrganization> org, TqConversationItem conversation,
    std::shared_ptr<TqChatMessageServices> services)
    : cvsUIModel_(std::move(conversation)), services_(std::move(services)) {
    setSvrOrg(std::move(org));
}

// The table goes first, while the other members are still alive, because its model was given this
// object as its owner. The destructor has to stand here, where the table's type is complete; the
// header only declares it.
TqChatHistoryLocateViewController::~TqChatHistoryLocateViewController() { table_.reset(); }

void TqChatHistoryLocateViewController::setMultiSelectServices(
    std::shared_ptr<TqChatMultiSelectServices> services) {
    multiSelectServices_ = std::move(services);
}

// The pointer is borrowed: the model belongs to the table and ends with this controller.
TqChatMessageView* TqChatHistoryLocateViewController::getMessageView() const {
    return table_ ? &table_->model() : nullptr;
}

TqChatMultiSelect* TqChatHistoryLocateViewController::multiSelect() const {
    return table_ ? &table_->multiSelect() : nullptr;
}

QWidget* TqChatHistoryLocateViewController::loadView() {
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("TqChatHistoryLocateViewController"));
    TqUIUtils::fillBackground(view, Qt::white);
    view->resize(600, 500);
    return view;
}

void TqChatHistoryLocateViewController::viewDidLoad() {
    btnBack_ = new TqStateButton(view());
    btnBack_->setObjectName(QStringLiteral("btnBack"));
    btnBack_->setImgNormal(tq::images::imgBrowserBackNormal());
    btnBack_->setImgDisabled(tq::images::imgBrowserBackDisable());
    btnBack_->setImgHighlighted(tq::images::imgBrowserBackHover());
    connect(btnBack_, &QAbstractButton::clicked, this,
            &TqChatHistoryLocateViewController::onBtnBackClicked);
    chatTableview_ = new TqMessageListView(view());
    chatTableview_->setObjectName(QStringLiteral("chatTableview"));
    chatTableview_->viewport()->setAutoFillBackground(true);
    QPalette palette = chatTableview_->viewport()->palette();
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Window, Qt::white);
    chatTableview_->viewport()->setPalette(palette);
    connect(chatTableview_, &TqTableView::wheelScrolledToTop, this,
            &TqChatHistoryLocateViewController::scrollToTop);
    connect(chatTableview_, &TqTableView::wheelScrolledToBottom, this,
            &TqChatHistoryLocateViewController::scrollToBottom);
    // Needs the list made above. The multi-select services are read once, here, so setting them
    // later does not reach this table.
    table_ = std::make_unique<TqChatHistoryMessageTable>(
        chatTableview_, cvsUIModel_, kMessageSourceHistory, this, services_,
        multiSelectServices_ ? multiSelectServices_
                             : TqChatMultiSelectServices::standard(chatTableview_));
    viewDidLayout();
}

// The checks let a layout pass run before the children exist. In a 600 x 500 view the button sits
// at (12, 4) and the list gets 600 x 468 from y = 32; a view lower than the bar gives the list
// height 0, not a negative one.
void TqChatHistoryLocateViewController::viewDidLayout() {
    const QRect bounds = view()->rect();
    if (btnBack_) {
        btnBack_->setGeometry(kBackLeft, (kBackBarHeight - kBackSize) / 2, kBackSize, kBackSize);
    }
    if (chatTableview_) {
        chatTableview_->setGeometry(0, kBackBarHeight, bounds.width(),
                                    std::max(0, bounds.height() - kBackBarHeight));
    }
}

void TqChatHistoryLocateViewController::locateToMsg(const TqUserMsgUIModel& hit) {
    // Called for its effect: it loads the view, and viewDidLoad makes the table used on the next
    // line.
    view();
    table_->model().makeMessageHighlight(hit);
}

void TqChatHistoryLocateViewController::onBtnBackClicked() {
    if (delegate_ != nullptr) {
        delegate_->backToSearch();
    }
}

// Public as well as connected to the wheel, so it may be called before the table exists; it then
// does nothing. scrollToBottom keeps the same rule.
void TqChatHistoryLocateViewController::scrollToTop() {
    if (table_) {
        table_->model().fetchHistoryMsg();
    }
}

void TqChatHistoryLocateViewController::scrollToBottom() {
    if (table_) {
        table_->model().fetchNewMsg();
    }
}

void TqChatHistoryLocateViewController::showMsgSelectToolView(bool show) {
    if (delegate_ != nullptr) {
        delegate_->showLocateMsgSelectToolView(show);
    }
}

// The window is looked up at each call, so it stays right if the list is moved to another one.
// Null before the view loads and after the list is destroyed.
QWidget* TqChatHistoryLocateViewController::parentWindow() const {
    return chatTableview_ ? chatTableview_->window() : nullptr;
}

#include "moc_TqChatHistoryLocateViewController.cpp"
