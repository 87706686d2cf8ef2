/*
 * Builds the header strip and the message body of a chat pane and passes the pane's events on to
 * that body. The body exists only when there is a conversation and the view has loaded, so each
 * forwarder tests detail_ first and a request that comes earlier is dropped.
 */
#include "UI/Conversation/TqBaseChatViewController.h"

#include <QtWidgets/QLabel>

#include "Controls/TqKit.h"
#include "UI/Conversation/TqChatDetailViewController.h"
#include "UI/Conversation/TqChatPaneServices.h"
#include "UI/NSUIControl/TqBackgroundColorView.h"
#include "UI/NSUIControl/TqUIUtils.h"

TqBaseChatViewController::TqBaseChatViewController(TqConversationItem entry,
                                                   std::shared_ptr<TqChatPaneServices> services)
    : cvsUIModel_(std::move(entry)),
      services_(services ? std::move(services) : TqChatPaneServices::standard()) {}

TqBaseChatViewController::~TqBaseChatViewController() = default;

void TqBaseChatViewController::viewDidLoad() {
    QWidget* root = view();
    header_ = new QWidget(root);
    // A frame without a conversation still gets its header widget, so header() is valid for
    // subclasses, but neither a body nor a header geometry.
    if (!cvsUIModel_) {
        return;
    }
    TqUIUtils::fillBackground(root, Qt::white);
    detail_ = std::make_unique<TqChatDetailViewController>(cvsUIModel_, services_);
    // The organisation goes in before the first view() call, because that call loads the body,
    // which may then rely on it.
    detail_->setSvrOrg(svrOrg());
    detail_->view()->setParent(root);
    detail_->view()->show();
    viewDidLayout();
}

void TqBaseChatViewController::viewDidLayout() {
    QWidget* root = view();
    if (cvsUIModel_) {
        header_->setGeometry(0, 0, root->width(), kHeaderHeight);
    }
    if (detail_) {
        // The body takes what the header leaves: 600 high gives 550. A pane lower than 50 gives 0
        // instead of a negative height.
        detail_->view()->setGeometry(0, kHeaderHeight, root->width(),
                                     std::max(0, root->height() - kHeaderHeight));
    }
}

void TqBaseChatViewController::setCurrentChat() {
    if (detail_) {
        detail_->setCurrentDetailView();
    }
}

void TqBaseChatViewController::killCurrentChat(const std::shared_ptr<LocalOrganization>& org) {
    if (detail_) {
        detail_->killCurrentDetailView(org);
    }
}

void TqBaseChatViewController::onEndCapture(const QImage& image, const QByteArray& data) {
    if (detail_) {
        detail_->onEndCapture(image, data);
    }
}

void TqBaseChatViewController::setInputMessage(const std::string& text) {
    if (detail_) {
        detail_->setInputMessage(text);
    }
}

void TqBaseChatViewController::conversationRemoved() {
    if (detail_) {
        detail_->conversationRemoved();
    }
}

QLabel* TqBaseChatViewController::makeNameLabel() {
    auto* label = new QLabel(header_);
    label->setFont(tq::kitFont(kNameFontSize));
    label->setTextFormat(Qt::PlainText);
    return label;
}

TqBackgroundColorView* TqBaseChatViewController::makeHeaderLine() {
    auto* line = new TqBackgroundColorView(header_);
    line->setBackgroundColor(QColor(234, 234, 239));
    return line;
}

QString TqBaseChatViewController::shownName() const {
    // A missing conversation, a missing name and an empty name all end up as the empty string
    // here, so one test below covers the three.
    const std::string name =
        cvsUIModel_ ? cvsUIModel_->conversationModel.name.value_or(std::string()) : std::string();
    return name.empty() ? QStringLiteral("...") : QString::fromStdString(name);
}

#include "moc_TqBaseChatViewController.cpp"
