/*
 * Builds the message area of a chat pane and passes calls both ways: the pane's requests go on to
 * the table model, the binding or the multi-select, and the model's questions about organization,
 * conversation and input go back to the pane. The constructor wires the parts in the order they
 * depend on each other and asks for the first page last. After that the list's wheel signals drive
 * paging and the jump button.
 */
#include "UI/Conversation/TqChatPaneMessageTable.h"

#include <QtWidgets/QVBoxLayout>

#include "Business/Organization/LocalOrganization.h"
#include "TqProtocol/Util/QrLog.h"
#include "UI/Conversation/TqConversationMgr.h"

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
    // The binding is the context object, so the connection ends with it, and a list that outlives
    // this table no longer reaches the captured `this`.
    QObject::connect(list_, &TqTableView::wheelScrolledToTop, binding_.get(),
                     [this] { model_->fetchHistoryMsg(); });
    // The domain's holder keeps the jump state across panes.
    const auto org = pane.svrOrg();
    // The jump button gets only the raw pointer, so the shared_ptr kept in jumpState_ is what
    // holds the state alive. Without an organization both are null.
    jumpState_ = org ? TqConversationMgr::forDomain(org->domain()) : nullptr;
    jumpWidget_ = std::make_unique<TqChatJumpButtonWidget>(area);
    jump_ = std::make_unique<TqChatJumpButton>(*model_, binding_.get(), jumpState_.get(),
                                               jumpWidget_.get());
    jumpWidget_->setClicked([this] { jump_->onClickButtonViewMsg(); });
    QObject::connect(list_, &TqTableView::wheelScrolledVertically, binding_.get(),
                     [this](bool upwards) { jump_->doScrollOffsetChanged(upwards); });
    multiSelect_ = std::make_unique<TqChatMultiSelect>(
        *model_, binding_.get(), TqChatMultiSelectServices::standard(area),
        [list = list_, area = QPointer<QWidget>(area)](const QRect& inArea) {
            // List and area belong to the widget tree and may be gone when this is asked; {0, -1}
            // is then an empty range.
            if (!list || !area) {
                return std::pair{0, -1};
            }
            const QRect rect(list->viewport()->mapFrom(area, inArea.topLeft()), inArea.size());
            int top = list->rowAt(rect.topLeft());
            int bottom = list->rowAt(rect.bottomLeft());
            // A corner off the rows: above them the first row, below them
            // past the last.
            if (top < 0) {
                // The result is an inclusive row range. With 10 rows, a rectangle reaching past
                // both ends gives {0, 9}; one wholly below the rows gives {10, 9} and one wholly
                // above gives {0, -1}, both empty.
                top = rect.top() < 0 ? 0 : list->numberOfRows();
            }
            if (bottom < 0) {
                bottom = rect.bottom() < 0 ? -1 : list->numberOfRows() - 1;
            }
            return std::pair{top, bottom};
        },
        // The message area holds the list wherever the pane is put later.
        area);
    // multiSelect_ is declared last and so destroyed first, while the binding still lives; that is
    // why the destructor takes this raw pointer back.
    binding_->dragOut().setMultiSelect(multiSelect_.get());
    // Asked last, when the jump button and the multi-select are already attached to the model.
    model_->fetchHistoryMsg();
}

// The model ends first and tells the binding, so the list (which may
// outlive this: its area is the pane's) lets go of its bubbles before the
// model they ask goes.
TqChatPaneMessageTable::~TqChatPaneMessageTable() { binding_->dragOut().setMultiSelect(nullptr); }

void TqChatPaneMessageTable::sendViewModelUserMessage(TqModelUserMessage message) {
    model_->sendViewModelUserMessage(std::move(message));
}

void TqChatPaneMessageTable::setMsgStatusTooltip(const QString& text) { binding_->showToast(text); }

void TqChatPaneMessageTable::msgButtonClicked(std::uint32_t code) {
    multiSelect_->msgButtonClicked(code);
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
