/*
 * Runs a document browser around `tableModel_`, which holds the folder path and fills the list.
 * `viewDidLoad` builds the widgets and then the model. Path clicks, scrolling and an emptied
 * search box turn a step of the model's path into a `TqModelFile` and hand it to
 * `fetchWorkDocById`, while typed text goes to `searchDoc`. Each finished load comes back through
 * `loadMessageFinished`, which refreshes the blank page, the path bar and the upload controls
 * together. Uploads start from the file chooser or a drop, and both need the organisation online.
 */
#include "UI/ChatHistory/TqSubMyDocumentViewController.h"

#include <QtCore/QEvent>
#include <QtCore/QMimeData>
#include <QtCore/QUrl>
#include <QtWidgets/QLabel>

#include <algorithm>

#include "Business/Organization/LocalOrganization.h"
#include "Business/Resource/TqResourceBus.h"
#include "Controls/TqKit.h"
#include "UI/ChatHistory/TqWorkDocNavigation.h"
#include "UI/Contacts/TqPathBarView.h"
#include "UI/NSUIControl/TqBackgroundColorView.h"
#include "UI/NSUIControl/TqChatHistoryBlankViewController.h"
#include "UI/NSUIControl/TqImages.h"
#include "UI/NSUIControl/TqSearchInnerTextField.h"
#include "UI/NSUIControl/TqSearchTextField.h"
#include "UI/NSUIControl/TqStateButton.h"
#include "UI/NSUIControl/TqTableView.h"
#include "UI/NSUIControl/TqUIUtils.h"

namespace {

constexpr int kMyDocSide = 20;
constexpr int kMyDocButtonSize = 24;
constexpr int kMyDocPathGap = 10;
constexpr qreal kMyDocTitleFontSize = 16;
const QColor kMyDocTitleColour(17, 17, 17);

constexpr char kMyDocTitle[] = "我的文档";
constexpr char kWorkDocTitle[] = "工作文档";
constexpr char kMyDocEmptyTip[] = "无文件";
constexpr char kMyDocOfflineTitle[] = "提示";
constexpr char kMyDocOfflineInfo[] = "网络异常，请在网络正常后操作";

}  // namespace

std::unique_ptr<TqSubMyDocumentViewController> TqSubMyDocumentViewController::initByMode(
    tq::favdoc::Mode mode, TqFavDocServices& services, TqChatDocServices& rowServices) {
    // The constructor is private, so `std::make_unique` cannot reach it and the object is made
    // with `new`.
    return std::unique_ptr<TqSubMyDocumentViewController>(
        new TqSubMyDocumentViewController(mode, services, rowServices));
}

// Both services are kept as references, so they must outlive the controller.
TqSubMyDocumentViewController::TqSubMyDocumentViewController(tq::favdoc::Mode mode,
                                                             TqFavDocServices& services,
                                                             TqChatDocServices& rowServices)
    : mode_(mode), services_(services), rowServices_(rowServices) {}

TqSubMyDocumentViewController::~TqSubMyDocumentViewController() {
    // The model leaves the table it feeds before the view goes.
    tableModel_.reset();
    // The box and the dragging view hold this object as their delegate and may outlive this
    // destructor body, so both are detached here. `searchField_` is null if the view was never
    // loaded.
    if (searchField_ != nullptr) {
        searchField_->setDelegate(nullptr);
    }
    if (auto* dragging = draggingView()) {
        dragging->setDraggingDelegate(nullptr);
    }
}

// `draggingView` casts the view back with an unchecked `static_cast`, so this must keep returning
// a `TqDraggingView`.
QWidget* TqSubMyDocumentViewController::loadView() { return new TqDraggingView(); }

TqDraggingView* TqSubMyDocumentViewController::draggingView() const {
    if (!isViewLoaded()) {
        return nullptr;
    }
    return static_cast<TqDraggingView*>(const_cast<TqSubMyDocumentViewController*>(this)->view());
}

TqTableView* TqSubMyDocumentViewController::getTableView() { return tableViewMydoc_; }

void TqSubMyDocumentViewController::viewDidLoad() {
    QWidget* page = view();
    page->setObjectName(QStringLiteral("myDocumentPage"));
    TqUIUtils::fillBackground(page, Qt::white);

    viewTop_ = new TqBackgroundColorView(page);
    viewTop_->setObjectName(QStringLiteral("myDocumentTop"));
    viewTop_->setBackgroundColor(QColor(Qt::white));
    lblTitle_ = new QLabel(viewTop_);
    lblTitle_->setObjectName(QStringLiteral("myDocumentTitle"));
    lblTitle_->setTextFormat(Qt::PlainText);
    lblTitle_->setFont(tq::kitFont(kMyDocTitleFontSize));
    QPalette title = lblTitle_->palette();
    title.setColor(QPalette::WindowText, kMyDocTitleColour);
    lblTitle_->setPalette(title);
    lblTitle_->setText(
        tq::uiText(mode_ == tq::favdoc::kModeWorkDocuments ? kWorkDocTitle : kMyDocTitle));

    btnShowSearch_ = new TqStateButton(viewTop_);
    btnShowSearch_->setObjectName(QStringLiteral("myDocumentShowSearch"));
    btnShowSearch_->setFocusPolicy(Qt::NoFocus);
    btnShowSearch_->setImgNormal(tq::images::imgFavSearchClose());
    connect(btnShowSearch_, &QAbstractButton::clicked, this, [this] { onBtnShowSearchClicked(); });
    // Mode never changes after construction, so outside the library the button stays hidden and
    // the search box cannot be opened from it.
    btnShowSearch_->setVisible(mode_ == tq::favdoc::kModeWorkDocuments);

    // The box follows its parent's width: its parent is a holder of the
    // box's own size, placed against the bar's right edge.
    searchHolder_ = new QWidget(viewTop_);
    // This position is provisional: `viewDidLayout`, called at the end of this method, moves the
    // holder to suit the page's width.
    searchHolder_->setGeometry(320, 14, kSearchWidth, kSearchHeight);
    searchField_ = new TqSearchTextField(searchHolder_);
    searchField_->setObjectName(QStringLiteral("myDocumentSearch"));
    searchField_->setGeometry(0, 0, kSearchWidth, kSearchHeight);
    searchField_->setHiddenCancelButton(true);
    searchField_->setStringMaxLength(kSearchMaxLength);
    searchField_->setDelegate(this);
    searchField_->hide();

    viewNavigation_ = new QWidget(page);
    viewNavigation_->setObjectName(QStringLiteral("myDocumentNavigation"));
    pathBar_ = new TqPathBarView(viewNavigation_);
    pathBar_->setObjectName(QStringLiteral("myDocumentPath"));
    pathBar_->setArrowImages(
        tq::images::imgSearchPathLeftArrowNormal(), tq::images::imgSearchPathLeftArrowHover(),
        tq::images::imgSearchPathRightArrowNormal(), tq::images::imgSearchPathRightArrowHover());
    pathBar_->setLastElementClickable(true);
    connect(pathBar_, &TqPathBarView::elementClicked, this,
            [this](int index) { onClickPath(index); });
    btnNewFile_ = new TqStateButton(viewNavigation_);
    btnNewFile_->setObjectName(QStringLiteral("myDocumentNewFile"));
    btnNewFile_->setFocusPolicy(Qt::NoFocus);
    btnNewFile_->setImgNormal(tq::images::imgFavDocNewFile());
    connect(btnNewFile_, &QAbstractButton::clicked, this, [this] { onBtnNewFileClicked(); });
    // Hidden until a finished load reports that the list accepts uploads.
    btnNewFile_->hide();

    tableViewMydoc_ = new TqTableView(page);
    tableViewMydoc_->setObjectName(QStringLiteral("myDocumentTable"));
    tableViewMydoc_->setFrameShape(QFrame::NoFrame);
    connect(tableViewMydoc_, &TqTableView::wheelScrolledToBottom, this,
            [this] { scrollToBottom(); });
    // The model is given the table, so the table has to exist by now. Until this point
    // `tableModel_` is null, which `viewWillAppear` and `onPerformDrag` check for.
    tableModel_ =
        std::make_unique<TqFavDocTableViewModel>(tableViewMydoc_, mode_, services_, rowServices_);
    tableModel_->setDelegate(this);

    // The filter turns the page's Show events into `viewWillAppear`. It goes in last, when the
    // widgets and the model that method uses are ready.
    page->installEventFilter(this);
    viewDidLayout();
    genCurrentFolderPath();
}

void TqSubMyDocumentViewController::viewDidLayout() {
    // The table is the last widget `viewDidLoad` makes, so once it exists the others used below do
    // too.
    if (tableViewMydoc_ == nullptr) {
        return;
    }
    const QWidget* page = view();
    const int width = page->width();
    viewTop_->setGeometry(0, 0, width, kTopBarHeight);
    const QSize titleSize = lblTitle_->sizeHint();
    lblTitle_->setGeometry(kMyDocSide, (kTopBarHeight - titleSize.height()) / 2,
                           std::max(0, width / 2), titleSize.height());
    // On a page 600 wide the button's left edge is 600 - 20 - 24 = 556 and its top is (52 - 24) /
    // 2 = 14.
    btnShowSearch_->setGeometry(width - kMyDocSide - kMyDocButtonSize,
                                (kTopBarHeight - kMyDocButtonSize) / 2, kMyDocButtonSize,
                                kMyDocButtonSize);
    // At the same width the box starts at 600 - 50 - 124 = 426 and ends at 550, leaving 6 before
    // the button.
    searchHolder_->setGeometry(width - kSearchRightGap - kSearchWidth,
                               (kTopBarHeight - kSearchHeight) / 2, kSearchWidth, kSearchHeight);
    viewNavigation_->setGeometry(0, kTopBarHeight, width, kPathRowHeight);
    const int pathTop = (kPathRowHeight - TqPathBarLayout::kHeight) / 2;
    // The arrows stand in the margins: the first step starts 20 from the left.
    const int pathLeft = kMyDocSide - TqPathBarView::kArrowButtonWidth;
    // The path stops 10 short of the new-file button: at width 600 that is 600 - 20 - 24 - 10 =
    // 546. The room is kept even while the button is hidden, so the path does not jump when
    // uploads become possible.
    const int pathRight = width - kMyDocSide - kMyDocButtonSize - kMyDocPathGap;
    pathBar_->setGeometry(pathLeft, pathTop, std::max(0, pathRight - pathLeft),
                          TqPathBarLayout::kHeight);
    btnNewFile_->setGeometry(width - kMyDocSide - kMyDocButtonSize,
                             (kPathRowHeight - kMyDocButtonSize) / 2, kMyDocButtonSize,
                             kMyDocButtonSize);
    // The list starts at 52 + 40 = 92; a page lower than that gives it height 0 rather than a
    // negative one.
    const int listTop = kTopBarHeight + kPathRowHeight;
    tableViewMydoc_->setGeometry(0, listTop, width, std::max(0, page->height() - listTop));
    if (viewNoResult_) {
        viewNoResult_->view()->setGeometry(tableViewMydoc_->geometry());
    }
}

bool TqSubMyDocumentViewController::eventFilter(QObject* watched, QEvent* event) {
    if (isViewLoaded() && watched == view() && event->type() == QEvent::Show) {
        viewWillAppear();
    }
    return TqViewController::eventFilter(watched, event);
}

void TqSubMyDocumentViewController::viewWillAppear() {
    if (!tableModel_) {
        return;
    }
    const QString text = searchField_->stringValue();
    // Text alone is not enough to keep a search: without the focus it counts as left over, so the
    // box is emptied and the list reset.
    if (!text.isEmpty() && searchField_->isFocus()) {
        tableModel_->searchDoc(text.toStdString());
        return;
    }
    searchField_->textField()->setText(QString());
    tableModel_->resetMyDoc();
}

// --- Search --------------------------------------------------------------------------

void TqSubMyDocumentViewController::showSearchField(bool shown) {
    searchField_->setVisible(shown);
    btnShowSearch_->setImgNormal(shown ? tq::images::imgFavSearchOpen()
                                       : tq::images::imgFavSearchClose());
    btnShowSearch_->setHover(false);
    btnShowSearch_->update();
}

void TqSubMyDocumentViewController::onBtnShowSearchClicked() {
    // `isHidden` tests the box's own flag, so the button toggles correctly whatever the state of
    // its parents. Opening always starts with an empty, focused box.
    if (searchField_->isHidden()) {
        showSearchField(true);
        searchField_->textField()->setText(QString());
        searchField_->becomeFirstResponder();
        return;
    }
    showSearchField(false);
}

void TqSubMyDocumentViewController::searchFieldTextChange(const QString& text) {
    if (!text.isEmpty()) {
        tableModel_->searchDoc(text.toStdString());
        return;
    }
    // An emptied box leaves the search only if the search step is last and has a step below it.
    // For a path of root, A, search, `path.size() - 2` is 1, so A is loaded again. In other cases
    // the list stays as it is.
    const auto& path = tableModel_->currentFolderPaths();
    if (path.size() >= 2 && path.back().folderId == tq::workdoc::kSearchFolderId) {
        const TqFilePathUiModel& below = path[path.size() - 2];
        TqModelFile folder;
        folder.fileId = below.folderId;
        folder.title = below.name;
        folder.cellType = below.cellType;
        tableModel_->fetchWorkDocById(folder, 0);
    }
}

void TqSubMyDocumentViewController::searchFieldBlur() {
    // `isVisible` is also false when a parent is hidden, so a blur that arrives while the pane is
    // off screen leaves the box open.
    if (!searchField_->isFocus() && searchField_->isVisible()) {
        showSearchField(false);
    }
}

void TqSubMyDocumentViewController::jumpSubFolder() {
    searchField_->textField()->setText(QString());
}

// --- Load finished, empty state, path ------------------------------------------------

void TqSubMyDocumentViewController::loadMessageFinished(int count, bool /*hasMore*/) {
    // Only a count of exactly 0 brings up the blank page; the next load with rows takes it away
    // again.
    showNoResultView(count == 0);
    genCurrentFolderPath();
    const bool uploads = tableModel_->enableUpload();
    if (auto* dragging = draggingView()) {
        // Without a delegate the pane has nobody to pass drops to, so drops are accepted only
        // while the current list allows uploads. This is decided anew after each load, since it
        // can differ between folders.
        dragging->setDraggingDelegate(uploads ? this : nullptr);
    }
    btnNewFile_->setVisible(uploads);
}

void TqSubMyDocumentViewController::showNoResultView(bool shown) {
    TqChatHistoryBlankViewController::showOverList(
        viewNoResult_,
        {view(), tableViewMydoc_, QStringLiteral("myDocumentNoResult"),
         tq::images::imgChathistoryFileBlank(), tq::uiText(kMyDocEmptyTip), Qt::white},
        shown);
}

bool TqSubMyDocumentViewController::isNoResultShown() const {
    return TqChatHistoryBlankViewController::isShownOverList(viewNoResult_);
}

void TqSubMyDocumentViewController::genCurrentFolderPath() {
    std::vector<QString> titles;
    // One title per step, in path order and without skipping, because `onClickPath` uses the
    // clicked position as an index into the same path.
    for (const TqFilePathUiModel& step : tableModel_->currentFolderPaths()) {
        titles.push_back(tq::workdoc::shownStepName(step));
    }
    pathBar_->setElements(titles);
}

void TqSubMyDocumentViewController::onClickPath(int index) {
    const auto& path = tableModel_->currentFolderPaths();
    // The path may have become shorter since the bar was filled, so the index is checked before
    // use.
    if (index < 0 || static_cast<std::size_t>(index) >= path.size()) {
        return;
    }
    // Copied, because `path` refers to the model's own list.
    const TqFilePathUiModel step = path[static_cast<std::size_t>(index)];
    // The search step is a marker in the path, not a folder that can be fetched.
    if (step.folderId == tq::workdoc::kSearchFolderId) {
        return;
    }
    // Clicking the folder already shown does nothing, unless the box still has text; then the
    // folder is fetched and the box emptied.
    if (step.folderId == tableModel_->currentFolderId() && searchField_->stringValue().isEmpty()) {
        return;
    }
    TqModelFile folder;
    folder.fileId = step.folderId;
    folder.title = step.name;
    folder.cellType = step.cellType;
    tableModel_->fetchWorkDocById(folder, 0);
    jumpSubFolder();
}

void TqSubMyDocumentViewController::scrollToBottom() {
    // Only the library fetches more here; the other mode ignores reaching the bottom.
    if (mode_ != tq::favdoc::kModeWorkDocuments) {
        return;
    }
    const auto& path = tableModel_->currentFolderPaths();
    if (path.empty()) {
        return;
    }
    TqModelFile folder;
    folder.fileId = path.back().folderId;
    folder.title = path.back().name;
    folder.cellType = path.back().cellType;
    // Passes 1 where a path click passes 0. In `planFolderFetch` a page other than 0 leaves the
    // path and the current folder alone.
    tableModel_->fetchWorkDocById(folder, 1);
}

// --- New files and drops -------------------------------------------------------------

bool TqSubMyDocumentViewController::onlineOrSheet() {
    const auto org = svrOrg();
    // A missing organisation counts as offline, so the caller gets false and the user sees the
    // notice.
    if (org && org->isOnline()) {
        return true;
    }
    services_.alertInfo(tq::uiText(kMyDocOfflineTitle), tq::uiText(kMyDocOfflineInfo));
    return false;
}

void TqSubMyDocumentViewController::onBtnNewFileClicked() {
    if (!onlineOrSheet()) {
        return;
    }
    // The model checks the chosen files on the stage queue.
    services_.openFiles(view()->window(), [self = QPointer<TqSubMyDocumentViewController>(this)](
                                              std::vector<std::string> paths) {
        if (self && self->tableModel_ && !paths.empty()) {
            self->tableModel_->uploadLocalFiles(paths);
        }
    });
}

void TqSubMyDocumentViewController::onPerformDrag(const QMimeData& data) {
    // Checked again at the drop itself, as the delegate reflects only the last finished load.
    if (!tableModel_ || !tableModel_->enableUpload()) {
        return;
    }
    if (!onlineOrSheet()) {
        return;
    }
    std::vector<std::string> paths;
    for (const QUrl& url : data.urls()) {
        // Web links and other URLs that are not local files are skipped, so a mixed drop uploads
        // just its files.
        if (url.isLocalFile() && !url.toLocalFile().isEmpty()) {
            paths.push_back(url.toLocalFile().toStdString());
        }
    }
    // A chat attachment is looked at only when the drop has no local file; if it has both, the
    // files win.
    if (paths.empty()) {
        if (data.hasFormat(QString::fromLatin1(tq::kAttachmentMimeType))) {
            const auto attachment =
                tq::attachmentFromDragData(data, &TqResourceBus::isSafeResourceId);
            if (attachment) {
                tableModel_->uploadResource(attachment);
            }
        }
        return;
    }
    // Each path goes in a call of its own, so three dropped files make three calls, whereas the
    // file chooser hands over its whole list at once.
    for (const std::string& path : paths) {
        tableModel_->uploadLocalFiles({path});
    }
}

#include "moc_TqSubMyDocumentViewController.cpp"
