/*
 * Puts a table and the model that feeds it into a top-level window, and turns scrolling past
 * either end into a page request to the model. Construction only wires the parts together; nothing
 * is loaded until start() is called, which showForConversation() does for a window it creates.
 */
#include "UI/ChatHistory/TqChatDocListWindow.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QVBoxLayout>

#include "UI/Conversation/TqConversationItemUIModel.h"
#include "UI/NSUIControl/TqTableView.h"

TqChatDocListWindow::TqChatDocListWindow(std::shared_ptr<TqConversationItemUIModel> conversation,
                                         std::shared_ptr<LocalOrganization> org,
                                         TqChatDocServices& services, QWidget* parent)
    : QWidget(parent, Qt::Window), org_(std::move(org)) {
    // The window deletes itself on close, so a pointer to it must not be kept past that point.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("TqChatDocListWindow"));
    // The name is read here because the conversation is moved into the model further down; a null
    // conversation gives an empty title.
    setWindowTitle(QString::fromStdString(
        conversation ? conversation->conversationModel.name.value_or("") : std::string()));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    table_ = new TqTableView(this);
    layout->addWidget(table_);
    model_ = std::make_unique<TqChatDocTableViewModel>(table_, std::move(conversation), services);
    model_->setDelegate(this);
    connect(table_, &TqTableView::wheelScrolledToTop, this, [this] { model_->fetchHistoryMsg(); });
    connect(table_, &TqTableView::wheelScrolledToBottom, this, [this] { model_->fetchNewMsg(); });
    resize(600, 520);
}

// The table is a child widget, deleted only later by QWidget's destructor, so it is still alive
// while the model is destroyed.
TqChatDocListWindow::~TqChatDocListWindow() {
    // The model goes first: it leaves the table it feeds.
    model_.reset();
}

void TqChatDocListWindow::start() { model_->fetchHistoryMsg(); }

TqChatDocListWindow* TqChatDocListWindow::showForConversation(
    const std::shared_ptr<TqConversationItemUIModel>& conversation,
    const std::shared_ptr<LocalOrganization>& org) {
    // An open window matches only if both its conversation and its organisation compare equal to
    // the arguments. A match is brought forward without start(), so it keeps the pages it has
    // already loaded.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        auto* open = qobject_cast<TqChatDocListWindow*>(top);
        if (open != nullptr && open->model()->conversation() == conversation &&
            open->serverOrg() == org) {
            open->show();
            open->raise();
            open->activateWindow();
            return open;
        }
    }
    // Made without a parent, the window is a top-level widget, which is how the search above finds
    // it next time.
    auto* window = new TqChatDocListWindow(conversation, org);
    window->show();
    window->start();
    return window;
}

void TqChatDocListWindow::loadMessageFinished(int /*count*/, bool hasMore) { hasMore_ = hasMore; }

#include "moc_TqChatDocListWindow.cpp"
