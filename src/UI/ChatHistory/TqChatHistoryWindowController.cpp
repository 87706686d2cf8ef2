/*
 * Runs the application's single chat-history window: a header with avatar, name, search box and
 * three tabs above an area for all messages, documents or pictures. showHistoryWindow keeps the
 * open controller in an application-wide slot and reuses or replaces it. A keyword lays a result
 * list over the message table; gotoMessage slides in a view for one message, and backToSearch
 * slides the content back. Three message lists share one multi-select bar, and toolsIdentifier_
 * names the list that gets its clicks. Positions come from layoutViews, which therefore runs after
 * changes of size, tab or bar.
 */
#include "UI/ChatHistory/TqChatHistoryWindowController.h"

#include <QtCore/QEvent>
#include <QtCore/QPropertyAnimation>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "Controls/TqKit.h"
#include "UI/Chat/Table/TqMessageListView.h"
#include "UI/ChatHistory/TqChatDocViewController.h"
#include "UI/ChatHistory/TqChatHistoryMessageTable.h"
#include "UI/ChatHistory/TqChatHistorySearchViewController.h"
#include "UI/ChatHistory/TqChatHistoryWindowServices.h"
#include "UI/ChatHistory/TqChatImageViewController.h"
#include "UI/NSUIControl/TqButtonResImage.h"
#include "UI/NSUIControl/TqChatHistoryBlankViewController.h"
#include "UI/NSUIControl/TqImageViewAnimation.h"
#include "UI/NSUIControl/TqImages.h"
#include "UI/NSUIControl/TqResizableWindow.h"
#include "UI/NSUIControl/TqSearchTextField.h"
#include "UI/NSUIControl/TqUIUtils.h"
#include "UI/Platform/TqApplicationObjects.h"
#include "UI/Platform/TqQtMainThread.h"

namespace {

constexpr int kHistoryAvatarLeft = 20;
constexpr int kHistoryAvatarSide = 28;
constexpr int kHistoryNameWidth = 256;
constexpr int kHistoryTabLeft = 530;
constexpr int kHistoryTabWidth = 58;
constexpr int kHistoryTabIcon = 18;
const QColor kHistoryHeaderColour(245, 246, 247);

// The one history window of the application and the seams new ones get.
struct TqChatHistoryWindowSlot {
    QPointer<TqChatHistoryWindowController> open;
    std::optional<TqChatHistoryWindowController::Seams> seams;
    // The slot owns the open controller. The QPointer is null once the controller has been deleted
    // elsewhere, and deleting null does nothing.
    ~TqChatHistoryWindowSlot() { delete open.data(); }
};

TqChatHistoryWindowSlot& historyWindowSlot() {
    return tq::applicationObject<TqChatHistoryWindowSlot>(
        [] { return std::make_unique<TqChatHistoryWindowSlot>(); });
}

// Looks an image up by its exact name. An unknown name yields a static empty image, so the
// returned reference stays valid and the caller gets a blank icon.
const QImage& historyImageNamed(const char* name) {
    for (const auto& entry : tq::images::entries()) {
        if (std::strcmp(entry.name, name) == 0) {
            return entry.image();
        }
    }
    static const QImage none;
    return none;
}

}  // namespace

// --- Opening ---

TqChatHistoryWindowController* TqChatHistoryWindowController::showHistoryWindow(
    const TqConversationItem& entry, const std::shared_ptr<LocalOrganization>& org) {
    auto& slot = historyWindowSlot();
    // The entry alone decides whether the open window is reused.
    if (slot.open && slot.open->cvsUIModel_ != entry) {
        // Replaced: it closes without its close handling and is forgotten.
        TqChatHistoryWindowController* old = slot.open;
        slot.open = nullptr;
        // The old controller lives on until deleteLater takes effect. closed_ makes
        // windowWillClose return early and makes member-count and history answers arriving in the
        // meantime get dropped.
        old->closed_ = true;
        if (QWidget* window = old->window()) {
            window->removeEventFilter(old);
            window->close();
        }
        old->deleteLater();
    }
    if (!slot.open) {
        slot.open = new TqChatHistoryWindowController(entry, org, slot.seams.value_or(Seams{}));
    }
    TqChatHistoryWindowController* controller = slot.open;
    // Must precede activateWindow: the placement reads the active window, and once this one is
    // active there is no other window left to place it against.
    controller->placeAgainstKeyWindow();
    QWidget* window = controller->window();
    window->show();
    window->raise();
    window->activateWindow();
    return controller;
}

TqChatHistoryWindowController* TqChatHistoryWindowController::current() {
    // Asking for the current window does not create the slot; without a slot there is no window.
    auto* slot = tq::existingApplicationObject<TqChatHistoryWindowSlot>();
    return slot != nullptr ? slot->open.data() : nullptr;
}

void TqChatHistoryWindowController::setSeams(std::optional<Seams> seams) {
    // Read when a controller is constructed, so an open window keeps the seams it was given.
    // nullopt brings back the defaults for later ones.
    historyWindowSlot().seams = std::move(seams);
}

TqChatHistoryWindowController::TqChatHistoryWindowController(TqConversationItem entry,
                                                             std::shared_ptr<LocalOrganization> org,
                                                             Seams seams)
    : cvsUIModel_(std::move(entry)), seams_(std::move(seams)) {
    setSvrOrg(std::move(org));
    services_ = seams_.services ? seams_.services : TqChatHistoryWindowServices::standard();
    messageServices_ = services_->messageServices();
    auto* window = new TqResizableWindow;
    window->setObjectName(QStringLiteral("TqChatHistoryWindowController"));
    setWindow(window);
    // Comes last because it needs window(), the org and both service pointers: it asks for the
    // member count and loads the first history messages.
    windowDidLoad();
}

TqChatHistoryWindowController::~TqChatHistoryWindowController() {
    // Set first, so that an answer delivered during the teardown is dropped by its closed_ check.
    closed_ = true;
    if (searchField_) {
        searchField_->setDelegate(nullptr);
    }
    if (msgSelectToolsView_) {
        msgSelectToolsView_->setDelegate(nullptr);
    }
    // The views that report to this go before the window they live in.
    locateViewController_.reset();
    allSearchViewController_.reset();
    allMessageView_.reset();
    imageViewController_.reset();
    docViewController_.reset();
    noResultViewCtrl_.reset();
    msgSelectToolsView_.reset();
}

// Three cases: with another window of the application active, its frame and screen guide the
// placement; with this window active, nothing moves; with none active, keyFrame stays empty and
// the primary screen is what placement has to go by. A screen that cannot be found is passed on as
// a null rectangle.
void TqChatHistoryWindowController::placeAgainstKeyWindow() {
    QWidget* key = QApplication::activeWindow();
    std::optional<QRect> keyFrame;
    QRect keyScreen;
    if (key != nullptr && key != window()) {
        keyFrame = key->frameGeometry();
        if (QScreen* screen = key->screen()) {
            keyScreen = screen->availableGeometry();
        }
    } else if (key == window() && key != nullptr) {
        // Already the key window: it stays where it is.
        return;
    }
    QRect primary;
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        primary = screen->availableGeometry();
    }
    window()->move(tq::historywindow::placement(keyFrame, keyScreen, primary,
                                                window()->frameGeometry().size()));
}

// --- Set-up ---

TqResizableWindow* TqChatHistoryWindowController::historyWindow() const {
    return static_cast<TqResizableWindow*>(window());
}

void TqChatHistoryWindowController::windowDidLoad() {
    TqResizableWindow* window = historyWindow();
    TqUIUtils::setFullSizeContentViewWindow(window);
    TqUIUtils::fillBackground(window, Qt::white);
    window->setTitleBarHeight(tq::historywindow::kHeaderHeight);
    window->setCenterTrafficLightButtons(false);
    window->setWindowTitle(QString::fromStdString(
        cvsUIModel_ ? cvsUIModel_->conversationModel.name.value_or("") : std::string()));

    // Below the header: the content area with the all-messages container.
    content_ = new QWidget(window);
    content_->setObjectName(QStringLiteral("historyContent"));
    TqUIUtils::fillBackground(content_, Qt::white);
    allContainer_ = new QWidget(content_);
    allContainer_->setObjectName(QStringLiteral("allMessageContainer"));
    chatTableview_ = new TqMessageListView(allContainer_);
    chatTableview_->setObjectName(QStringLiteral("chatTableview"));
    chatTableview_->setFrameShape(QFrame::NoFrame);
    chatTableview_->viewport()->setAutoFillBackground(true);
    TqUIUtils::fillBackground(chatTableview_->viewport(), Qt::white);
    connect(chatTableview_, &TqTableView::wheelScrolledToTop, this, [this] {
        // Scrolling past the top asks for further history. The table model is built later, by
        // onBtnAllClicked, hence the check.
        if (allMessageView_) {
            allMessageView_->model().fetchHistoryMsg();
        }
    });

    topBkView_ = new QWidget(window);
    topBkView_->setObjectName(QStringLiteral("topBkView"));
    TqUIUtils::fillBackground(topBkView_, kHistoryHeaderColour);
    // One branch is an object and the other a temporary, so the expression yields a temporary
    // either way: a copy of the model or an empty one. The const reference keeps it alive to the
    // end of the function.
    const auto& model = cvsUIModel_ ? cvsUIModel_->conversationModel : TqModelConversation();
    avatarImageView_ = new TqButtonResImage(topBkView_);
    avatarImageView_->setObjectName(QStringLiteral("avatarImageView"));
    avatarImageView_->setCursor(Qt::PointingHandCursor);
    avatarImageView_->enableCornerRadius(2);
    if (seams_.thumbnails != nullptr) {
        avatarImageView_->setImageSource(seams_.thumbnails);
    }
    avatarImageView_->setResourceId(model.photoResId.value_or(""), "_96",
                                    TqUIUtils::defaultImageByDialogType(model.dialogType),
                                    svrOrg());
    connect(avatarImageView_, &QAbstractButton::clicked, this,
            &TqChatHistoryWindowController::onBtnPhotoHeaderClicked);
    conversationName_ = new QLabel(topBkView_);
    conversationName_->setObjectName(QStringLiteral("conversationName"));
    conversationName_->setTextFormat(Qt::PlainText);
    conversationName_->setFont(tq::kitFont(14));
    conversationName_->setStyleSheet(QStringLiteral("color: #333333; background: transparent;"));
    updateName();

    // The box follows its parent's width; its own holder never changes, so
    // it keeps the size it is given whatever the header does.
    auto* searchHolder = new QWidget(topBkView_);
    searchHolder->setObjectName(QStringLiteral("historySearchHolder"));
    searchHolder->setGeometry(tq::historywindow::searchFieldRect());
    searchField_ = new TqSearchTextField(searchHolder);
    searchField_->setObjectName(QStringLiteral("historySearchField"));
    searchField_->setGeometry(searchHolder->rect());
    searchField_->setDelegate(this);

    auto makeTab = [this](const char* title, const char* name,
                          void (TqChatHistoryWindowController::*action)()) {
        auto* button = new QPushButton(tq::uiText(title), topBkView_);
        button->setObjectName(QString::fromLatin1(name));
        button->setFlat(true);
        button->setFont(tq::kitFont(13));
        button->setCursor(Qt::PointingHandCursor);
        button->setIconSize(QSize(kHistoryTabIcon, kHistoryTabIcon));
        // No highlight while pressed: only the selection changes its look.
        button->setStyleSheet(
            QStringLiteral("QPushButton { border: none; background: transparent; }"
                           "QPushButton:pressed { border: none; background: transparent; }"));
        connect(button, &QPushButton::clicked, this, action);
        return button;
    };
    btnAll_ = makeTab("全部", "btnAll", &TqChatHistoryWindowController::onBtnAllClicked);
    btnDoc_ = makeTab("文件", "btnDoc", &TqChatHistoryWindowController::onBtnDocClicked);
    btnPicture_ =
        makeTab("图片", "btnPicture", &TqChatHistoryWindowController::onBtnPictureClicked);

    // Has to exist before layoutViews and onBtnAllClicked below, since both use its view without a
    // null check.
    msgSelectToolsView_ = std::make_unique<TqMsgSelectToolsViewController>();
    QWidget* tools = msgSelectToolsView_->view();
    tools->setParent(window);
    msgSelectToolsView_->setDelegate(this);
    // The functions that show or hide the bar take isHidden() as its current state, so it has to
    // start out explicitly hidden.
    tools->hide();

    window->resize(tq::historywindow::kWindowWidth, tq::historywindow::kWindowHeight);
    layoutViews();
    onBtnAllClicked();
}

// Recomputes the geometry of the header, the pages and the bar from the window's size. It does
// nothing before the header exists, and views made on demand are skipped until they are there.
void TqChatHistoryWindowController::layoutViews() {
    QWidget* window = this->window();
    if (window == nullptr || !topBkView_) {
        return;
    }
    const int width = window->width();
    const int height = window->height();
    topBkView_->setGeometry(0, 0, width, tq::historywindow::kHeaderHeight);
    const QRect search = tq::historywindow::searchFieldRect();
    // Centres the avatar on the search box. QRect::center() rounds down, which the + 1 makes up
    // for: with a box at y 10 and 28 high, the centre is (10 + 37) / 2 = 23, and 23 - 14 + 1 = 10.
    avatarImageView_->setGeometry(kHistoryAvatarLeft,
                                  search.center().y() - kHistoryAvatarSide / 2 + 1,
                                  kHistoryAvatarSide, kHistoryAvatarSide);
    // QRect::right() is the last pixel inside, here 47, so + 1 gives the edge at 48 and the gap of
    // 8 puts the name at x 56.
    conversationName_->setGeometry(avatarImageView_->geometry().right() + 1 + 8, search.y(),
                                   kHistoryNameWidth, search.height());
    // Tabs are 58 wide with 2 between them, so they start at 530, 590 and 650.
    int tabX = kHistoryTabLeft;
    for (QPushButton* button : {btnAll_.data(), btnDoc_.data(), btnPicture_.data()}) {
        button->setGeometry(tabX, search.y(), kHistoryTabWidth, search.height());
        tabX += kHistoryTabWidth + 2;
    }

    // layoutBottomGap_ is the bar's height while the all-messages list has the bar open, and 0
    // otherwise. For the search results and the located message the content keeps its full height,
    // and their own views are shortened below.
    const int contentHeight =
        std::max(0, height - tq::historywindow::kHeaderHeight - layoutBottomGap_);
    content_->setGeometry(0, tq::historywindow::kHeaderHeight, width, contentHeight);
    const QRect inside = content_->rect();
    allContainer_->setGeometry(inside);
    chatTableview_->setGeometry(allContainer_->rect());
    if (allSearchViewController_) {
        // isHidden() is used because it tells whether the bar itself was hidden; isVisible() would
        // also be false while the window is not on screen. The owner check keeps the results at
        // full height when the bar belongs to another list.
        const bool searchOwnsTools =
            toolsIdentifier_ == QLatin1String(tq::historywindow::kOwnerSearch) &&
            !msgSelectToolsView_->view()->isHidden();
        QRect results = allContainer_->rect();
        results.setHeight(std::max(
            0, results.height() - (searchOwnsTools ? tq::historywindow::kToolBarHeight : 0)));
        allSearchViewController_->view()->setGeometry(results);
    }
    if (noResultViewCtrl_) {
        noResultViewCtrl_->view()->setGeometry(allContainer_->rect());
    }
    for (TqViewController* tab : std::initializer_list<TqViewController*>{
             imageViewController_.get(), docViewController_.get()}) {
        if (tab != nullptr) {
            tab->view()->setGeometry(inside);
        }
    }
    if (locateViewController_) {
        const bool locateOwnsTools =
            toolsIdentifier_ == QLatin1String(tq::historywindow::kOwnerLocate) &&
            !msgSelectToolsView_->view()->isHidden();
        // This view is a child of the window, not of content_, so its top is offset by the header
        // and it can slide independently of the content.
        locateViewController_->view()->setGeometry(
            0, tq::historywindow::kHeaderHeight, width,
            std::max(0, height - tq::historywindow::kHeaderHeight -
                            (locateOwnsTools ? tq::historywindow::kToolBarHeight : 0)));
    }
    // The bar overlays the bottom edge and is raised again on each layout, because the content and
    // the located message are its siblings and could cover it.
    msgSelectToolsView_->view()->setGeometry(0, height - tq::historywindow::kToolBarHeight, width,
                                             tq::historywindow::kToolBarHeight);
    msgSelectToolsView_->view()->raise();
}

bool TqChatHistoryWindowController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window() && event->type() == QEvent::Resize) {
        layoutViews();
    }
    // The resize is only observed here; the base class still gets the event and decides the
    // result.
    return TqWindowController::eventFilter(watched, event);
}

void TqChatHistoryWindowController::windowWillClose() {
    TqWindowController::windowWillClose();
    // Already set when showHistoryWindow replaced this window or the close was handled before, so
    // the clean-up below runs once.
    if (closed_) {
        return;
    }
    closed_ = true;
    auto* slot = tq::existingApplicationObject<TqChatHistoryWindowSlot>();
    // Forgotten only if the slot still points here, so a newer controller is not cleared. The next
    // showHistoryWindow then builds a new window.
    if (slot != nullptr && slot->open == this) {
        slot->open = nullptr;
    }
    // Its own close event is still being delivered.
    deleteLater();
}

// --- Header ---

void TqChatHistoryWindowController::updateName() {
    if (!conversationName_) {
        return;
    }
    const auto& model = cvsUIModel_ ? cvsUIModel_->conversationModel : TqModelConversation();
    conversationName_->setText(tq::historywindow::nameText(model.name));
    // The plain name is shown at once and replaced when the member count arrives. The callback
    // copies the name, because model refers to a temporary that ends with this function. A count
    // of 0 leaves the plain name in place.
    services_->countGroupMembers(
        model.group, model.dialogId.value_or(""), svrOrg(),
        tq::guarded(this, [this, name = model.name](std::int64_t count) {
            if (closed_ || count == 0 || !conversationName_) {
                return;
            }
            conversationName_->setText(tq::historywindow::nameText(name, count));
        }));
}

void TqChatHistoryWindowController::onBtnPhotoHeaderClicked() {
    if (!cvsUIModel_) {
        return;
    }
    messageServices_->openChatWithInfo(
        tq::historywindow::openRequest(cvsUIModel_->conversationModel), svrOrg());
}

// --- Tabs ---

QPushButton* TqChatHistoryWindowController::tabButton(Tab tab) const {
    switch (tab) {
        case Tab::all:
            return btnAll_;
        case Tab::documents:
            return btnDoc_;
        case Tab::pictures:
            break;
    }
    return btnPicture_;
}

void TqChatHistoryWindowController::setTabLooks(Tab selected) {
    tab_ = selected;
    for (Tab tab : {Tab::all, Tab::documents, Tab::pictures}) {
        QPushButton* button = tabButton(tab);
        const tq::historywindow::TabLook look = tq::historywindow::tabLook(tab, tab == selected);
        button->setIcon(QIcon(QPixmap::fromImage(historyImageNamed(look.image))));
        QPalette palette = button->palette();
        palette.setColor(QPalette::ButtonText, look.text);
        button->setPalette(palette);
        // setStyleSheet replaces the whole earlier sheet, so the border and pressed rules from
        // makeTab are repeated here together with the text colour.
        button->setStyleSheet(
            QStringLiteral("QPushButton { border: none; background: transparent; color: %1; }"
                           "QPushButton:pressed { border: none; background: transparent; }")
                .arg(look.text.name()));
    }
}

// Pages that have not been built are skipped. The closing layoutViews gives the page now shown its
// current size.
void TqChatHistoryWindowController::showContent(Tab tab) {
    allContainer_->setVisible(tab == Tab::all);
    if (imageViewController_) {
        imageViewController_->view()->setVisible(tab == Tab::pictures);
    }
    if (docViewController_) {
        docViewController_->view()->setVisible(tab == Tab::documents);
    }
    layoutViews();
}

TqChatMessageView* TqChatHistoryWindowController::allMessageView() const {
    return allMessageView_ ? &allMessageView_->model() : nullptr;
}

void TqChatHistoryWindowController::onBtnAllClicked() {
    setTabLooks(Tab::all);
    // The table model and its first fetch happen once; later clicks return to the same list with
    // the messages it has loaded.
    if (!allMessageView_) {
        allMessageView_ = std::make_unique<TqChatHistoryMessageTable>(
            chatTableview_, cvsUIModel_, kMessageSourceHistory, this, messageServices_,
            services_->multiSelectServices(chatTableview_));
        allMessageView_->model().fetchHistoryMsg();
    }
    // Switching tabs ends a running multi-selection, since the bar would otherwise stay over a
    // page it does not serve. Done before showContent, so that its layout already sees the bar
    // closed and the content at full height.
    hideAllMsgSelectToolView();
    showContent(Tab::all);
}

void TqChatHistoryWindowController::onBtnDocClicked() {
    setTabLooks(Tab::documents);
    if (!docViewController_) {
        docViewController_.reset(TqChatDocViewController::initViewControllerWithOrg(
            svrOrg(), cvsUIModel_, seams_.documents, seams_.searchers));
        QWidget* page = docViewController_->view();
        page->setParent(content_);
        page->setGeometry(content_->rect());
        // The page missed the text changes made before it existed, so it takes what the box holds
        // now, possibly nothing.
        docViewController_->searchDoc(searchField_->stringValue());
    }
    hideAllMsgSelectToolView();
    showContent(Tab::documents);
}

void TqChatHistoryWindowController::onBtnPictureClicked() {
    setTabLooks(Tab::pictures);
    if (!imageViewController_) {
        imageViewController_.reset(TqChatImageViewController::initViewControllerWithOrg(
            svrOrg(), cvsUIModel_ ? cvsUIModel_->conversationModel : TqModelConversation(),
            seams_.images, seams_.thumbnails));
        QWidget* page = imageViewController_->view();
        page->setParent(content_);
        page->setGeometry(content_->rect());
        imageViewController_->searchImage(searchField_->stringValue());
    }
    hideAllMsgSelectToolView();
    showContent(Tab::pictures);
}

// --- Search ---

void TqChatHistoryWindowController::searchHistory(const QString& keyword) {
    // The results live inside allContainer_, which is visible under the all tab alone, so that tab
    // is chosen before the keyword is set.
    onBtnAllClicked();
    searchField_->setStringValue(keyword);
}

bool TqChatHistoryWindowController::isSearchMode() const {
    return searchField_ && !searchField_->stringValue().isEmpty();
}

// Applies a text change to the whole window, whichever tab is selected. The result view is built
// at the first non-empty text and then kept; an empty text still reaches it, so that it clears its
// list before being hidden and the message table comes back.
void TqChatHistoryWindowController::searchFieldTextChange(const QString& text) {
    const bool active = !text.isEmpty();
    if (active && !allSearchViewController_) {
        allSearchViewController_.reset(TqChatHistorySearchViewController::initViewControllerWithOrg(
            svrOrg(), cvsUIModel_, seams_.searchers));
        // Must be set before view() loads the view, because the delegate supplies the result table
        // and its model.
        allSearchViewController_->setDelegate(this);
        QWidget* results = allSearchViewController_->view();
        results->hide();
        results->setParent(allContainer_);
        results->setGeometry(allContainer_->rect());
    }
    if (allSearchViewController_) {
        allSearchViewController_->searchText(text);
        allSearchViewController_->view()->setVisible(active);
        if (active) {
            allSearchViewController_->view()->raise();
        }
    }
    chatTableview_->setVisible(!active);
    // The blank page belongs to the message table, so it disappears during a search and returns
    // when the text is cleared.
    if (noResultViewCtrl_) {
        noResultViewCtrl_->view()->setVisible(!active);
    }
    // Closes the bar while the list that owns it still exists, so that the list is told to quit
    // its selection. After that a located message is left, because it belonged to the previous
    // text.
    hideAllMsgSelectToolView();
    if (locateViewController_) {
        backToSearch();
    }
    if (imageViewController_) {
        imageViewController_->searchImage(text);
    }
    if (docViewController_) {
        docViewController_->searchDoc(text);
    }
}

TqTableView* TqChatHistoryWindowController::createResultTable(QWidget* parent) {
    auto* list = new TqMessageListView(parent);
    list->viewport()->setAutoFillBackground(true);
    TqUIUtils::fillBackground(list->viewport(), Qt::white);
    return list;
}

std::unique_ptr<TqChatHistorySearchResults> TqChatHistoryWindowController::createTableViewModel(
    TqTableView* table) {
    // Holds for the tables made by createResultTable. Any other table type gets no model, as
    // TqChatHistoryMessageResults is built on a message list.
    auto* list = qobject_cast<TqMessageListView*>(table);
    if (list == nullptr) {
        return nullptr;
    }
    return std::make_unique<TqChatHistoryMessageResults>(
        list, cvsUIModel_, svrOrg(), messageServices_, services_->multiSelectServices(list),
        tq::guarded(this, [this](bool show) { showSearchMsgSelectToolView(show); }));
}

TqChatHistoryMessageResults* TqChatHistoryWindowController::searchResults() const {
    return allSearchViewController_ ? dynamic_cast<TqChatHistoryMessageResults*>(
                                          allSearchViewController_->getMessageView())
                                    : nullptr;
}

std::string TqChatHistoryWindowController::dialogId() const {
    return cvsUIModel_ ? cvsUIModel_->conversationModel.dialogId.value_or("") : std::string();
}

void TqChatHistoryWindowController::queryHistoryDataWithServerId(std::uint64_t serverId,
                                                                 std::int32_t count,
                                                                 HistoryCallback cb) {
    // Forwards a server query for this conversation. Once the window is closed the answer is
    // discarded and cb is not called, so a caller must not depend on getting a reply in every
    // case.
    services_->queryHistoryMsgs(
        dialogId(), serverId, count, svrOrg(),
        tq::guarded(this,
                    [this, cb = std::move(cb)](std::vector<TqModelUserMessage> messages,
                                               std::int32_t code, std::optional<std::string> desc) {
                        if (closed_) {
                            return;
                        }
                        cb(std::move(messages), code, std::move(desc));
                    }));
}

// --- Locate ---

void TqChatHistoryWindowController::slideIn(QWidget* view, int fromX) {
    // Slides the view horizontally from fromX to where it stands now, so callers run layoutViews
    // first to put it at its resting place. With a header 700 wide, a located message travels from
    // x 700 to 0 and the returning content from -700 to 0. It is moved to the start before show(),
    // so it does not flash at its final position.
    auto* animation = new QPropertyAnimation(view, "pos", view);
    animation->setDuration(static_cast<int>(tq::historywindow::kSlideSeconds * 1000));
    const QPoint to = view->pos();
    animation->setStartValue(QPoint(fromX, to.y()));
    animation->setEndValue(to);
    view->move(fromX, to.y());
    view->show();
    // The animation deletes itself when it stops; as a child of the view it also goes when the
    // view is destroyed in mid-slide.
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    (view == content_ ? contentSlide_ : locateSlide_) = animation;
}

void TqChatHistoryWindowController::finishSlides() {
    for (QPropertyAnimation* animation : {contentSlide_.data(), locateSlide_.data()}) {
        if (animation != nullptr) {
            // Jumping to the full duration writes the end position and already stops the
            // animation. Its deletion is deferred to the event loop, so the stop() that follows
            // still has a live object.
            animation->setCurrentTime(animation->duration());
            animation->stop();
        }
    }
    // The end positions were fixed when the slides began; laying out again corrects them if the
    // window was resized since.
    layoutViews();
}

void TqChatHistoryWindowController::gotoMessage(const TqModelUserMessage& message) {
    content_->hide();
    if (locateViewController_) {
        // A view in a parent outlives its controller: taken out, it goes too.
        locateViewController_->view()->hide();
        locateViewController_->view()->setParent(nullptr);
        locateViewController_.reset();
    }
    locateViewController_.reset(TqChatHistoryLocateViewController::initViewControllerWithOrg(
        svrOrg(), cvsUIModel_, messageServices_));
    locateViewController_->setDelegate(this);
    locateViewController_->setMultiSelectServices(services_->multiSelectServices(window()));
    QWidget* locate = locateViewController_->view();
    locate->setParent(window());
    // Gives the new view its resting position, which slideIn takes as the end of the slide.
    layoutViews();
    slideIn(locate, topBkView_->width());
    msgSelectToolsView_->view()->raise();
    TqUserMsgUIModel hit;
    // The hit holds its own copy of the message and so does not depend on the caller's object
    // staying alive.
    hit.userMsg = std::make_shared<TqModelUserMessage>(message);
    locateViewController_->locateToMsg(hit);
}

void TqChatHistoryWindowController::backToSearch() {
    // Done while the locate controller still exists, because a selection running in it has to
    // receive kQuit.
    hideAllMsgSelectToolView();
    if (locateViewController_) {
        locateViewController_->view()->hide();
        locateViewController_->view()->setParent(nullptr);
        // Its back button may be the one reporting.
        locateViewController_.release()->deleteLater();
    }
    layoutViews();
    // Comes in from the left, the opposite side from the located message. The layout just before
    // has put content_ at x 0, where the slide ends.
    slideIn(content_, -topBkView_->width());
}

// --- Multi-select tool bar ---

void TqChatHistoryWindowController::showMsgSelectToolView(bool show) {
    QWidget* bar = msgSelectToolsView_->view();
    // True when the bar is already in the wanted state: hidden and show false, or shown and show
    // true. Repeated calls therefore neither send kQuit again nor redo the layout.
    if (bar->isHidden() == !show) {
        return;
    }
    if (!show) {
        // Routed by toolsIdentifier_, which still names the list that opened the bar.
        selectToolsButtonClicked(TqChatMultiSelect::kQuit);
        bar->hide();
    } else {
        toolsIdentifier_ = QString::fromLatin1(tq::historywindow::kOwnerAll);
        bar->show();
        bar->raise();
    }
    // Unlike the search and locate variants, this one shortens content_ itself, so closing it has
    // to set the gap back to 0.
    layoutBottomGap_ = show ? tq::historywindow::kToolBarHeight : 0;
    layoutViews();
}

void TqChatHistoryWindowController::showSearchMsgSelectToolView(bool show) {
    QWidget* bar = msgSelectToolsView_->view();
    if (bar->isHidden() == !show) {
        return;
    }
    // The bar changes state before kQuit goes out below, so if the list reports the end of its
    // selection by calling back here, that call returns at the check above.
    bar->setVisible(show);
    if (show) {
        toolsIdentifier_ = QString::fromLatin1(tq::historywindow::kOwnerSearch);
        bar->raise();
    } else {
        selectToolsButtonClicked(TqChatMultiSelect::kQuit);
    }
    layoutViews();
}

void TqChatHistoryWindowController::showLocateMsgSelectToolView(bool show) {
    QWidget* bar = msgSelectToolsView_->view();
    if (bar->isHidden() == !show) {
        return;
    }
    // The room for the bar is taken from the located message's view, in layoutViews.
    bar->setVisible(show);
    if (show) {
        toolsIdentifier_ = QString::fromLatin1(tq::historywindow::kOwnerLocate);
        bar->raise();
    } else {
        selectToolsButtonClicked(TqChatMultiSelect::kQuit);
    }
    layoutViews();
}

void TqChatHistoryWindowController::hideAllMsgSelectToolView() {
    // Closing goes through the owner's own function, because only the all-messages variant resets
    // layoutBottomGap_. toolsIdentifier_ keeps its value after the bar is closed; that does no
    // harm, since each of these functions returns at once for a hidden bar.
    switch (tq::historywindow::ownerOf(toolsIdentifier_)) {
        case tq::historywindow::ToolOwner::all:
            showMsgSelectToolView(false);
            break;
        case tq::historywindow::ToolOwner::search:
            showSearchMsgSelectToolView(false);
            break;
        case tq::historywindow::ToolOwner::locate:
            showLocateMsgSelectToolView(false);
            break;
    }
}

// Passes a bar button's tag to the multi-selection of the list that owns the bar; the functions
// that close the bar also come through here with kQuit. The owner's list may not exist, for
// example when no search has been made, and then the tag is dropped.
void TqChatHistoryWindowController::selectToolsButtonClicked(std::uint32_t tag) {
    TqChatMultiSelect* target = nullptr;
    switch (tq::historywindow::ownerOf(toolsIdentifier_)) {
        case tq::historywindow::ToolOwner::all:
            target = allMessageView_ ? &allMessageView_->multiSelect() : nullptr;
            break;
        case tq::historywindow::ToolOwner::search:
            if (TqChatHistoryMessageResults* results = searchResults()) {
                target = &results->table().multiSelect();
            }
            break;
        case tq::historywindow::ToolOwner::locate:
            target = locateViewController_ ? locateViewController_->multiSelect() : nullptr;
            break;
    }
    if (target != nullptr) {
        target->msgButtonClicked(tag);
    }
}

// --- Empty state ---

void TqChatHistoryWindowController::loadMessageFinished(std::size_t rows, bool hasMore) {
    // Any rows end the empty state. The blank view is taken out of its parent before its
    // controller goes, and a later empty load builds a new one.
    if (rows > 0) {
        if (noResultViewCtrl_) {
            noResultViewCtrl_->view()->hide();
            noResultViewCtrl_->view()->setParent(nullptr);
            noResultViewCtrl_.reset();
        }
        return;
    }
    if (!noResultViewCtrl_) {
        noResultViewCtrl_ = std::make_unique<TqChatHistoryBlankViewController>();
        QWidget* blank = noResultViewCtrl_->view();
        blank->setObjectName(QStringLiteral("historyEmptyView"));
        blank->setParent(allContainer_);
        blank->setGeometry(allContainer_->rect());
        noResultViewCtrl_->imageView()->setImage(tq::images::imgChathistoryMsgBlank());
    }
    // isHidden() reflects the results' own state. isVisible() would be false under the documents
    // or pictures tab even with a search active, and the blank page would then be shown over the
    // results.
    const bool resultsShown =
        allSearchViewController_ && !allSearchViewController_->view()->isHidden();
    // While results are shown the blank page stays hidden, and searchFieldTextChange reveals it
    // once the text is cleared.
    noResultViewCtrl_->view()->setVisible(!resultsShown);
    if (!resultsShown) {
        noResultViewCtrl_->view()->raise();
    }
    // Set on each empty report, also for an existing blank page, since hasMore can differ from one
    // load to the next.
    noResultViewCtrl_->lblWelcomeTip()->setText(tq::historywindow::emptyTip(hasMore));
}

#include "moc_TqChatHistoryWindowController.cpp"
