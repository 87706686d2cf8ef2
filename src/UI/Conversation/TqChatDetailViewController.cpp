#include "UI/Conversation/TqChatDetailViewController.h"

#include <algorithm>

TqChatDetailViewController::TqChatDetailViewController(TqConversationItem entry)
    : cvsUIModel_(std::move(entry)) {}

void TqChatDetailViewController::viewDidLoad() {
    QWidget* root = view();
    root->setAutoFillBackground(true);
    QPalette palette = root->palette();
    palette.setColor(QPalette::Window, Qt::white);
    root->setPalette(palette);
    intupToolbarPlaceHold_ = new QWidget(root);
}

void TqChatDetailViewController::viewDidLayout() {
    const QWidget* root = view();
    intupToolbarPlaceHold_->setGeometry(0, std::max(0, root->height() - kInputHeight),
                                        root->width(), kToolRowHeight);
}

void TqChatDetailViewController::setCurrentDetailView() { current_ = true; }

void TqChatDetailViewController::killCurrentDetailView(
    const std::shared_ptr<LocalOrganization>& /*org*/) {
    current_ = false;
}

// The picture goes into the input area once there is one.
void TqChatDetailViewController::onEndCapture(const QImage& /*image*/, const QByteArray& /*data*/) {
}

void TqChatDetailViewController::setInputMessage(const std::string& text) { inputMessage_ = text; }

void TqChatDetailViewController::appendMessageContent(const std::string& text) {
    inputMessage_ += text;
}
