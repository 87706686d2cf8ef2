/*
 * Puts a conversation's pictures and documents into one top-level window, with a search box and
 * two tab buttons in a bar above a shared content area. selectTab builds a page on demand, gives
 * it the stored keyword and switches which page is visible; searchFieldTextChange stores the
 * keyword and passes it to the pages that exist. The constructor selects no tab, so the content
 * stays empty until selectTab is called, as showForConversation does. The window deletes itself on
 * close, so a pointer to it must not be kept past that.
 */
#include "UI/ChatHistory/TqChatHistoryTabsWindow.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QPushButton>

#include <algorithm>
#include <utility>

#include "Controls/TqKit.h"
#include "UI/ChatHistory/TqChatDocViewController.h"
#include "UI/ChatHistory/TqChatImageViewController.h"
#include "UI/Conversation/TqConversationItemUIModel.h"
#include "UI/NSUIControl/TqSearchTextField.h"

namespace {

constexpr int kTabsSearchWidth = 220;
constexpr int kTabsButtonWidth = 72;
constexpr int kTabsButtonHeight = 28;
constexpr int kTabsMargin = 12;

}  // namespace

TqChatHistoryTabsWindow::TqChatHistoryTabsWindow(
    std::shared_ptr<TqConversationItemUIModel> conversation, std::shared_ptr<LocalOrganization> org,
    Seams seams, QWidget* parent)
    : QWidget(parent, Qt::Window),
      conversation_(std::move(conversation)),
      org_(std::move(org)),
      seams_(std::move(seams)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("TqChatHistoryTabsWindow"));
    setWindowTitle(QString::fromStdString(
        conversation_ ? conversation_->conversationModel.name.value_or("") : std::string()));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);

    searchField_ = new TqSearchTextField(this);
    searchField_->setObjectName(QStringLiteral("historySearchField"));
    searchField_->setDelegate(this);
    auto makeTab = [this](const char* title, Tab tab) {
        auto* button = new QPushButton(tq::uiText(title), this);
        button->setCheckable(true);
        button->setFlat(true);
        button->setFont(tq::kitFont(13));
        button->setCursor(Qt::PointingHandCursor);
        connect(button, &QPushButton::clicked, this, [this, tab] { selectTab(tab); });
        return button;
    };
    picturesButton_ = makeTab("图片", kPictures);
    picturesButton_->setObjectName(QStringLiteral("picturesTabButton"));
    documentsButton_ = makeTab("文件", kDocuments);
    documentsButton_->setObjectName(QStringLiteral("documentsTabButton"));
    content_ = new QWidget(this);
    content_->setObjectName(QStringLiteral("historyTabsContent"));
    resize(640, 560);
}

TqChatHistoryTabsWindow::~TqChatHistoryTabsWindow() {
    // The box is a child widget, deleted by QWidget's destructor after this class's own part is
    // gone, so it must lose its delegate now.
    searchField_->setDelegate(nullptr);
    pictures_.reset();
    documents_.reset();
}

TqChatHistoryTabsWindow* TqChatHistoryTabsWindow::showForConversation(
    const std::shared_ptr<TqConversationItemUIModel>& conversation,
    const std::shared_ptr<LocalOrganization>& org, Tab tab) {
    // Conversation and org are compared as pointers, so another model object for the same
    // conversation gets a window of its own.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        auto* open = qobject_cast<TqChatHistoryTabsWindow*>(top);
        if (open != nullptr && open->conversation() == conversation && open->org() == org) {
            open->selectTab(tab);
            open->show();
            open->raise();
            open->activateWindow();
            return open;
        }
    }
    auto* window = new TqChatHistoryTabsWindow(conversation, org, {});
    window->show();
    window->selectTab(tab);
    return window;
}

QPushButton* TqChatHistoryTabsWindow::tabButton(Tab tab) const {
    return tab == kPictures ? picturesButton_ : documentsButton_;
}

QRect TqChatHistoryTabsWindow::contentRect() const {
    // A window lower than the bar gives height 0: at 40 px the plain difference would be -8.
    return {0, kBarHeight, width(), std::max(0, height() - kBarHeight)};
}

void TqChatHistoryTabsWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // In the 48 px bar the 28 px controls start at y 10; in a window 640 wide the documents button
    // is at x 556 (640 - 12 - 72) and the pictures button at 484.
    const int buttonTop = (kBarHeight - kTabsButtonHeight) / 2;
    searchField_->setGeometry(kTabsMargin, buttonTop, kTabsSearchWidth, kTabsButtonHeight);
    documentsButton_->setGeometry(width() - kTabsMargin - kTabsButtonWidth, buttonTop,
                                  kTabsButtonWidth, kTabsButtonHeight);
    picturesButton_->setGeometry(documentsButton_->x() - kTabsButtonWidth, buttonTop,
                                 kTabsButtonWidth, kTabsButtonHeight);
    content_->setGeometry(contentRect());
    // Pages are the direct children; widgets deeper inside are laid out by their page and must
    // keep their own geometry.
    for (QWidget* page : content_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        page->setGeometry(content_->rect());
    }
}

void TqChatHistoryTabsWindow::selectTab(Tab tab) {
    selected_ = tab;
    // A checkable button flips itself on a click, so both are set here; a click on the selected
    // tab would otherwise leave it unchecked.
    picturesButton_->setChecked(tab == kPictures);
    documentsButton_->setChecked(tab == kDocuments);
    if (tab == kPictures && !pictures_) {
        pictures_.reset(TqChatImageViewController::initViewControllerWithOrg(
            org_, conversation_ ? conversation_->conversationModel : TqModelConversation(),
            seams_.images, seams_.thumbnails));
        QWidget* page = pictures_->view();
        page->setParent(content_);
        page->setGeometry(content_->rect());
        // The page did not exist for earlier text changes, so it starts from the stored keyword,
        // which may be empty.
        pictures_->searchImage(keyword_);
    }
    if (tab == kDocuments && !documents_) {
        documents_.reset(TqChatDocViewController::initViewControllerWithOrg(
            org_, conversation_, seams_.documents, seams_.searchers));
        documents_->searchDoc(keyword_);
        QWidget* page = documents_->view();
        page->setParent(content_);
        page->setGeometry(content_->rect());
    }
    if (pictures_) {
        pictures_->view()->setVisible(tab == kPictures);
    }
    if (documents_) {
        documents_->view()->setVisible(tab == kDocuments);
    }
}

void TqChatHistoryTabsWindow::searchFieldTextChange(const QString& text) {
    // Stored even when no page exists, so that selectTab can pass it on later.
    keyword_ = text;
    if (pictures_) {
        pictures_->searchImage(text);
    }
    if (documents_) {
        documents_->searchDoc(text);
    }
}

#include "moc_TqChatHistoryTabsWindow.cpp"
