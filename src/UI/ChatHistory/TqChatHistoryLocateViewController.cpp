#include "UI/ChatHistory/TqChatHistoryLocateViewController.h"

#include <QtGui/QPalette>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <utility>

#include "UI/Chat/Bubble/TqBubbleDelegate.h"
#include "UI/Chat/Table/TqChatMessageListBinding.h"
#include "UI/Chat/Table/TqMessageListView.h"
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

TqChatHistoryLocateViewController::~TqChatHistoryLocateViewController() {
    // The model ends first and tells the binding, so the list lets go of its
    // bubbles before the model they ask goes.
    allMessageView_.reset();
    binding_.reset();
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
    binding_ = std::make_unique<TqChatMessageListBinding>(chatTableview_);
    allMessageView_ = std::make_unique<TqChatMessageView>(binding_.get(), cvsUIModel_,
                                                          kMessageSourceHistory, this, services_);
    binding_->setModel(allMessageView_.get());
    viewDidLayout();
}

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
    view();
    allMessageView_->makeMessageHighlight(hit);
}

void TqChatHistoryLocateViewController::onBtnBackClicked() {
    if (delegate_ != nullptr) {
        delegate_->backToSearch();
    }
}

void TqChatHistoryLocateViewController::scrollToTop() {
    if (allMessageView_) {
        allMessageView_->fetchHistoryMsg();
    }
}

void TqChatHistoryLocateViewController::scrollToBottom() {
    if (allMessageView_) {
        allMessageView_->fetchNewMsg();
    }
}

void TqChatHistoryLocateViewController::showMsgSelectToolView(bool show) {
    if (delegate_ != nullptr) {
        delegate_->showLocateMsgSelectToolView(show);
    }
}

QWidget* TqChatHistoryLocateViewController::parentWindow() const {
    return chatTableview_ ? chatTableview_->window() : nullptr;
}
