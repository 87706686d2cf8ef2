#include "UI/Conversation/TqGroupChatViewController.h"

#include <QtWidgets/QLabel>

#include "UI/NSUIControl/TqBackgroundColorView.h"

TqGroupChatViewController::TqGroupChatViewController(TqConversationItem entry,
                                                     std::shared_ptr<TqChatPaneServices> services)
    : TqBaseChatViewController(std::move(entry), std::move(services)) {}

void TqGroupChatViewController::viewDidLoad() {
    TqBaseChatViewController::viewDidLoad();
    horzTopLine_ = makeHeaderLine();
    name_ = makeNameLabel();
    updateHeaderAndName();
}

void TqGroupChatViewController::viewDidLayout() {
    TqBaseChatViewController::viewDidLayout();
    if (name_) {
        updateHeaderAndName();
    }
}

void TqGroupChatViewController::updateHeaderAndName() {
    if (!name_) {
        return;
    }
    const int width = view()->width();
    const QFontMetrics metrics(name_->font());
    const int room = std::max(0, width - 2 * kHeaderMargin);
    name_->setText(metrics.elidedText(shownName(), Qt::ElideRight, room));
    name_->setGeometry(kHeaderMargin, (kHeaderHeight - metrics.height()) / 2, room,
                       metrics.height());
    horzTopLine_->setGeometry(0, kHeaderHeight - 1, width, 1);
}
