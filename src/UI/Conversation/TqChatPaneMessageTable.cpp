#include "UI/Conversation/TqChatPaneMessageTable.h"

#include <QtWidgets/QVBoxLayout>

#include "TqProtocol/Util/QrLog.h"

TqChatPaneMessageTable::TqChatPaneMessageTable(TqChatDetailViewController& pane, QWidget* area,
                                               std::shared_ptr<TqChatMessageServices> services)
    : pane_(pane), list_(new TqMessageListView(area)) {
    list_->setObjectName(QStringLiteral("messageList"));
    auto* layout = new QVBoxLayout(area);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(list_);
    binding_ = std::make_unique<TqChatMessageListBinding>(list_);
    model_ = std::make_unique<TqChatMessageView>(binding_.get(), pane.cvsUIModel(),
                                                 kMessageSourceChat, this, std::move(services));
    binding_->setModel(model_.get());
    QObject::connect(list_, &TqTableView::wheelScrolledToTop, binding_.get(),
                     [this] { model_->fetchHistoryMsg(); });
    QObject::connect(list_, &TqTableView::wheelScrolledVertically, binding_.get(),
                     [this](bool) { model_->dealBeenReadScrollOffset(); });
    model_->fetchHistoryMsg();
}

// The model ends first and tells the binding, so the list (which may
// outlive this: its area is the pane's) lets go of its bubbles before the
// model they ask goes.
TqChatPaneMessageTable::~TqChatPaneMessageTable() = default;

void TqChatPaneMessageTable::sendViewModelUserMessage(TqModelUserMessage message) {
    model_->sendViewModelUserMessage(std::move(message));
}

void TqChatPaneMessageTable::setMsgStatusTooltip(const QString& text) { binding_->showToast(text); }

void TqChatPaneMessageTable::msgButtonClicked(std::uint32_t code) {
    TQLOG_INFO("multi-select tool %u not available yet", code);
}

void TqChatPaneMessageTable::becomeCurrentMsgView() { model_->becomeCurrentMsgView(); }

void TqChatPaneMessageTable::resignCurrentMsgView() { model_->resignCurrentMsgView(); }

std::shared_ptr<LocalOrganization> TqChatPaneMessageTable::serverOrg() { return pane_.svrOrg(); }

TqConversationItem TqChatPaneMessageTable::conversationModel() { return pane_.cvsUIModel(); }

void TqChatPaneMessageTable::setInputMessage(const std::string& text) {
    pane_.setInputMessage(text);
}

void TqChatPaneMessageTable::appendInputMessageContent(const std::string& text) {
    pane_.appendInputMessageContent(text);
}

void TqChatPaneMessageTable::showMsgSelectToolView(bool show) { pane_.showMsgSelectToolView(show); }
