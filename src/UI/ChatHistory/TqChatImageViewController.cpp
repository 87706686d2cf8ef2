/*
 * Shows a conversation's pictures by day and loads more as the user scrolls. Reaching the top asks
 * for an older page and reaching the bottom for newer ones; each answer goes into history_, the
 * table is reloaded from it, and then the scroll position is set. The fetch flags decide whether
 * another request may start, and they also drive the spinner and the text of the empty state.
 * Clicks and menus turn a thumbnail's row and tag back into a picture through history_.
 */
#include "UI/ChatHistory/TqChatImageViewController.h"

#include <QtGui/QAction>
#include <QtGui/QCursor>
#include <QtGui/QPalette>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>

#include <utility>

#include "Controls/TqKit.h"
#include "Controls/TqKitActivityIndicator.h"
#include "UI/ChatHistory/TqChatImageServices.h"
#include "UI/ChatHistory/TqChatImageTableCellView.h"
#include "UI/NSUIControl/TqButtonResImage.h"
#include "UI/NSUIControl/TqChatHistoryBlankViewController.h"
#include "UI/NSUIControl/TqImageViewAnimation.h"
#include "UI/NSUIControl/TqImages.h"
#include "UI/NSUIControl/TqToastGeneralView.h"
#include "UI/NSUIControl/TqUIUtils.h"
#include "UI/Platform/TqQtMainThread.h"
#include "UI/Rules/TqUIRules.h"

namespace {

constexpr int kChatImageSpinnerSide = 16;

}  // namespace

// The caller gets a plain new object. Null services select the standard ones, while a null image
// source is handed on to the cells as it is.
TqChatImageViewController* TqChatImageViewController::initViewControllerWithOrg(
    std::shared_ptr<LocalOrganization> org, TqModelConversation conversation,
    TqChatImageServices* services, TqResImageSource* images) {
    return new TqChatImageViewController(std::move(org), std::move(conversation), services, images);
}

TqChatImageViewController::TqChatImageViewController(std::shared_ptr<LocalOrganization> org,
                                                     TqModelConversation conversation,
                                                     TqChatImageServices* services,
                                                     TqResImageSource* images)
    : conversation_(std::move(conversation)),
      services_(services != nullptr ? services : &TqChatImageServices::standard()),
      images_(images) {
    setSvrOrg(std::move(org));
}

TqChatImageViewController::~TqChatImageViewController() {
    // The table holds this object as its data source and delegate. Both are cleared here so that
    // it cannot call back into a controller that is being destroyed.
    if (groupTableView_) {
        groupTableView_->setDataSource(nullptr);
        groupTableView_->setDelegate(nullptr);
    }
}

void TqChatImageViewController::setConversation(TqModelConversation conversation) {
    conversation_ = std::move(conversation);
}

QWidget* TqChatImageViewController::loadView() {
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("TqChatImageViewController"));
    // White like the history window it sits in (it covers what lies below).
    TqUIUtils::fillBackground(view, Qt::white);
    view->resize(600, 500);
    return view;
}

void TqChatImageViewController::viewDidLoad() {
    groupTableView_ = new TqTableView(view());
    groupTableView_->setObjectName(QStringLiteral("groupTableView"));
    groupTableView_->setFrameShape(QFrame::NoFrame);
    groupTableView_->setDataSource(this);
    groupTableView_->setDelegate(this);
    connect(groupTableView_, &TqTableView::wheelScrolledToTop, this,
            &TqChatImageViewController::fetchHistoryMsg);
    connect(groupTableView_, &TqTableView::wheelScrolledToBottom, this,
            &TqChatImageViewController::fetchNewMsg);
    // The position is kept because the table asks for a menu by row alone, while the menu depends
    // on which thumbnail lies under the pointer.
    connect(groupTableView_, &TqTableView::rowRightClicked, this,
            [this](int, const QPoint& globalPos) { lastRightClick_ = globalPos; });
    // The table gets its size and its first, empty load before the first request goes out, so an
    // answer finds it ready to be reloaded and scrolled.
    viewDidLayout();
    groupTableView_->reloadData();
    fetchHistoryMsg();
}

void TqChatImageViewController::viewDidLayout() {
    const QRect bounds = view()->rect();
    if (groupTableView_) {
        groupTableView_->setGeometry(bounds);
    }
    if (noResultViewCtrl_) {
        noResultViewCtrl_->view()->setGeometry(bounds);
    }
    if (noSearchResultViewCtrl_) {
        noSearchResultViewCtrl_->view()->setGeometry(bounds);
    }
    if (progressIndicator_) {
        // Centred on the top edge: a view 600 wide puts the spinner at x = (600 - 16) / 2 = 292.
        progressIndicator_->move((bounds.width() - kChatImageSpinnerSide) / 2, 0);
    }
}

// --- Paging ---

void TqChatImageViewController::fetchHistoryMsg() {
    // Repeated scrolling at the top would otherwise send the same request again, or keep asking
    // after an empty page has shown that nothing older is left.
    if (isMsgFetching() || hideHistoryMore_) {
        return;
    }
    // Other dialog types send no request. The end of the history is marked at once, so later
    // scrolls stop at the check above, and onloadFinished() shows the tip for these types.
    if (conversation_.dialogType != 0) {
        setFetchHistoryMsgWaitting(false, false);
        onloadFinished();
        return;
    }
    // Passing false for more also blocks older pages while the request runs. The answer must
    // therefore call this again with the real value, or no older page could be asked for
    // afterwards.
    setFetchHistoryMsgWaitting(true, false);
    // The id travels with the request because setConversation() may replace the conversation
    // before the answer comes, and a page of another dialog must not be mixed into the list.
    const std::string asked = dialogId();
    services_->getHistoryMedia(asked, kMediaType, history_.lastHistoryServerId(), kPageSize,
                               svrOrg(), tq::guarded(this, [this, asked](TqChatMediaPage page) {
                                   if (dialogId() != asked) {
                                       return;
                                   }
                                   onHistoryPage(std::move(page));
                               }));
}

void TqChatImageViewController::onHistoryPage(TqChatMediaPage page) {
    if (page.stateCode != 0) {
        setMsgStatusTooltip(QString::fromStdString(
            TqUIRules::translateErrorCode(page.stateCode, page.stateDesc.value_or(""))));
        // A failure says nothing about the end of the history, so more stays true and the next
        // scroll to the top tries again. The flags are set before onloadFinished(), which chooses
        // its tip by them.
        setFetchHistoryMsgWaitting(false, true);
        onloadFinished();
        return;
    }
    // An empty page is the sign that no older pictures exist; from here on fetchHistoryMsg()
    // returns early.
    if (page.messages.empty()) {
        setFetchHistoryMsgWaitting(false, false);
        onloadFinished();
        return;
    }
    // The row count from before the page tells a first load (0) from a later one and gives the
    // scroll target below.
    const int before = history_.putOlderPage(page.messages);
    groupTableView_->reloadData();
    setFetchHistoryMsgWaitting(false, true);
    onloadFinished();
    const int rows = history_.rowCount();
    if (before != 0) {
        // The days put in front push the old first row down by rows - before. With 3 rows before
        // and 5 after, row 2 is scrolled to the top, so the user stays at the day they were
        // looking at. The table must be reloaded first, as that row number belongs to the new
        // list.
        groupTableView_->scrollRowToTop(rows - before);
        return;
    }
    // On the first load the newest day is the last row, so the view starts at the bottom.
    groupTableView_->scrollRowToVisible(rows - 1);
    // Stored messages may lag behind the server, so newer ones are asked for at once. This has to
    // follow the clearing of the history flag above, because fetchNewMsg() does nothing while a
    // fetch is running.
    if (page.fromStore) {
        fetchNewMsg();
    }
}

void TqChatImageViewController::fetchNewMsg() {
    if (isMsgFetching() || conversation_.dialogType != 0) {
        return;
    }
    setFetchNewMsgWaitting(true, false);
    const std::string asked = dialogId();
    services_->getNewMedia(asked, kMediaType, history_.newServerId(), kPageSize, svrOrg(),
                           tq::guarded(this, [this, asked](TqChatMediaPage page) {
                               if (dialogId() != asked) {
                                   return;
                               }
                               onNewPage(std::move(page));
                           }));
}

void TqChatImageViewController::onNewPage(TqChatMediaPage page) {
    if (page.stateCode != 0) {
        setMsgStatusTooltip(QString::fromStdString(
            TqUIRules::translateErrorCode(page.stateCode, page.stateDesc.value_or(""))));
        // A failure ends the chain of requests without a retry; the next scroll to the bottom
        // starts it again.
        setFetchNewMsgWaitting(false, true);
        return;
    }
    // A page that brings nothing newer than what is listed ends the chain
    // as an empty one does: asking again would bring it again.
    const bool bottom = needScrollToBottom();
    // Nothing was added, so the table needs no reload and keeps its position.
    if (!history_.putNewerPage(page.messages)) {
        setFetchNewMsgWaitting(false, false);
        return;
    }
    groupTableView_->reloadData();
    setFetchNewMsgWaitting(false, true);
    onloadFinished();
    // The position was read before the page went in: afterwards the new rows would make a user at
    // the bottom look scrolled up. Someone reading older days is not moved.
    if (bottom) {
        groupTableView_->scrollRowToVisible(history_.rowCount() - 1);
    }
    // Asks for the next page until one adds nothing or fails. Each page that adds messages raises
    // newServerId(), so the next request starts further on.
    fetchNewMsg();
}

// The second argument is stored inverted: more = false sets hideHistoryMore_, which blocks further
// requests and changes the tip of the empty state.
void TqChatImageViewController::setFetchHistoryMsgWaitting(bool fetching, bool more) {
    historyMsgFetching_ = fetching;
    hideHistoryMore_ = !more;
    fetching ? startLoadingIndicator() : stopLoadingIndicator();
}

// No end is remembered for newer messages, since new ones can arrive at any time; each scroll to
// the bottom may ask again.
void TqChatImageViewController::setFetchNewMsgWaitting(bool fetching, bool /*more*/) {
    newMsgFetching_ = fetching;
    fetching ? startLoadingIndicator() : stopLoadingIndicator();
}

void TqChatImageViewController::startLoadingIndicator() {
    // Older and newer fetches share this one spinner. It is made when first needed and raised each
    // time, because the blank view may cover it.
    if (!progressIndicator_) {
        progressIndicator_ =
            new TqKitActivityIndicator(QRect((view()->width() - kChatImageSpinnerSide) / 2, 0,
                                             kChatImageSpinnerSide, kChatImageSpinnerSide),
                                       TqKitActivityIndicator::kGreyStyle, view());
        progressIndicator_->setObjectName(QStringLiteral("progressIndicator"));
    }
    progressIndicator_->show();
    progressIndicator_->raise();
    progressIndicator_->startAnimating();
}

void TqChatImageViewController::stopLoadingIndicator() {
    if (progressIndicator_) {
        progressIndicator_->stopAnimating();
        progressIndicator_->hide();
        // The widget is deleted later, from the event loop. The pointer is cleared now so that a
        // fetch starting right after this makes a new spinner and does not revive the dying one.
        progressIndicator_->deleteLater();
        progressIndicator_ = nullptr;
    }
}

bool TqChatImageViewController::needScrollToBottom() const {
    const int rows = history_.rowCount();
    // An empty list counts as being at the bottom, and the table is then not asked at all. With 5
    // rows, the last row in view must be row 4.
    return rows == 0 || groupTableView_->rowsInView().second >= rows - 1;
}

// --- Empty states and search ---

void TqChatImageViewController::onloadFinished() {
    const bool empty = history_.rowCount() == 0;
    showNoResult(empty);
    if (!empty) {
        return;
    }
    // The order matters: an unsupported dialog type also has hideHistoryMore_ set and would
    // otherwise get the plain "no content" text. The tip to pull for more appears only while older
    // pages may still be asked for, such as after a failed request.
    const char* tip = conversation_.dialogType != 0 ? "正在开发中，敬请期待..."
                      : !hideHistoryMore_ ? "暂无内容，向上拉取更多云端消息"
                                          : "暂无内容";
    noResultViewCtrl_->lblWelcomeTip()->setText(tq::uiText(tip));
}

void TqChatImageViewController::showNoResult(bool show) {
    if (!show) {
        if (noResultViewCtrl_) {
            noResultViewCtrl_->view()->hide();
            noResultViewCtrl_.reset();
        }
        return;
    }
    // Made once and kept while the list stays empty, so repeated calls just update its visibility
    // and its stacking.
    if (!noResultViewCtrl_) {
        noResultViewCtrl_ = std::make_unique<TqChatHistoryBlankViewController>();
        QWidget* blank = noResultViewCtrl_->view();
        blank->setObjectName(QStringLiteral("noResultView"));
        blank->setParent(view());
        blank->setGeometry(view()->rect());
        noResultViewCtrl_->imageView()->setImage(tq::images::imgChathistoryImageBlank());
    }
    // During a search the blank view exists but stays hidden, so an answer arriving then does not
    // cover the search result view. searchImage() shows it again when the search ends.
    noResultViewCtrl_->view()->setVisible(!searching_);
    if (!searching_) {
        // The blank view goes above the table, and then the spinner above the blank view, so that
        // loading stays visible over an empty list.
        noResultViewCtrl_->view()->raise();
        if (progressIndicator_) {
            progressIndicator_->raise();
        }
    }
}

void TqChatImageViewController::searchImage(const QString& keyword) {
    // Called for its effect of loading the view: groupTableView_ is made in viewDidLoad() and is
    // used below without a null check.
    view();
    // Only whether the keyword is empty counts here. Any text hides the table and shows the search
    // blank view; an empty keyword brings the table back, and the empty state too if there is one.
    searching_ = !keyword.isEmpty();
    if (searching_ && !noSearchResultViewCtrl_) {
        noSearchResultViewCtrl_ = std::make_unique<TqChatHistoryBlankViewController>();
        QWidget* blank = noSearchResultViewCtrl_->view();
        blank->setObjectName(QStringLiteral("noSearchResultView"));
        blank->setParent(view());
        blank->setGeometry(view()->rect());
        noSearchResultViewCtrl_->imageView()->setImage(tq::images::imgChathistorySearchBlank());
        noSearchResultViewCtrl_->lblWelcomeTip()->setText(tq::uiText("暂无搜索结果"));
    }
    groupTableView_->setVisible(!searching_);
    if (noResultViewCtrl_) {
        noResultViewCtrl_->view()->setVisible(!searching_);
    }
    if (noSearchResultViewCtrl_) {
        noSearchResultViewCtrl_->view()->setVisible(searching_);
        if (searching_) {
            noSearchResultViewCtrl_->view()->raise();
        }
    }
}

void TqChatImageViewController::setMsgStatusTooltip(const QString& text) {
    TqToastGeneralView::showToast(TqToastGeneralView::kCritical, text, view(), 0);
}

// --- Rows ---

int TqChatImageViewController::numberOfRows(TqTableView& /*table*/) { return history_.rowCount(); }

int TqChatImageViewController::heightOfRow(TqTableView& /*table*/, int row) {
    // Uses the cell's own layout rule, so the row fits its thumbnails: 9 pictures take 3 lines and
    // 3 * 120 + 37 = 397. A row outside the list counts as 0 pictures.
    return TqChatImageTableCellView::heightForPictureCount(history_.pictureCountOfRow(row));
}

TqTableCellView* TqChatImageViewController::viewForRow(TqTableView& table, int row) {
    auto* cell = table.makeView<TqChatImageTableCellView>(
        QString::fromLatin1(TqChatImageTableCellView::kIdentifier), images_);
    if (row < 0 || row >= history_.rowCount()) {
        return cell;
    }
    cell->loadView(history_.days()[static_cast<std::size_t>(row)], svrOrg());
    // The table reuses cells, so the same cell comes through here many times. Without the unique
    // connection each pass would add another one, and a single click would open the viewer several
    // times. Qt supports this only for member functions, so a lambda would not do.
    connect(cell, &TqChatImageTableCellView::thumbnailClicked, this,
            &TqChatImageViewController::imageClicked, Qt::UniqueConnection);
    return cell;
}

void TqChatImageViewController::clickRow(TqTableView& table, int /*row*/) {
    // The days are no choice to make: no row stays selected.
    table.selectRowIndex(-1);
}

int TqChatImageViewController::rowOfCell(const TqTableCellView* cell) const {
    // mapTo() below needs the viewport to be an ancestor of the cell, so a cell that is not inside
    // it gets no row.
    if (!groupTableView_ || cell == nullptr || !groupTableView_->viewport()->isAncestorOf(cell)) {
        return -1;
    }
    // Cells do not store their row. It is found from the cell's centre and then confirmed by
    // asking the table which cell it has there, so a cell no longer in use for that row gives -1.
    const int row =
        groupTableView_->rowAt(cell->mapTo(groupTableView_->viewport(), cell->rect().center()));
    return row >= 0 && groupTableView_->viewAt(row) == cell ? row : -1;
}

// --- Preview ---

void TqChatImageViewController::imageClicked(TqButtonResImage* thumbnail) {
    if (thumbnail == nullptr) {
        return;
    }
    // The button's parent is its cell. If no row is found, -1 goes on to viewerIndex(), which
    // answers nothing, and the click is ignored.
    const int row = rowOfCell(qobject_cast<const TqTableCellView*>(thumbnail->parentWidget()));
    const auto index =
        history_.viewerIndex(row, thumbnail->property(TqButtonResImage::kTagProperty).toInt());
    if (!index) {
        return;
    }
    // The index is valid only for allPictures() taken from the same state of history_; both walk
    // days, messages and pictures in the same order.
    services_->viewBigImages(history_.allPictures(), *index, conversation_.name.value_or(""),
                             svrOrg());
}

// --- Menu ---

QMenu* TqChatImageViewController::menuForRow(TqTableView& /*table*/, int row) {
    // Without a recorded right click the pointer's current position decides which thumbnail is
    // meant.
    return menuForPoint(row, lastRightClick_.isNull() ? QCursor::pos() : lastRightClick_);
}

QMenu* TqChatImageViewController::menuForPoint(int row, const QPoint& globalPos) {
    TqTableCellView* cell = groupTableView_ ? groupTableView_->viewAt(row) : nullptr;
    if (cell == nullptr) {
        return nullptr;
    }
    // The global point is mapped into the cell to find the child under it. The date line or a gap
    // between thumbnails gives no button and so no menu.
    auto* thumbnail =
        qobject_cast<TqButtonResImage*>(cell->childAt(cell->mapFromGlobal(globalPos)));
    if (thumbnail == nullptr || thumbnail->isHidden()) {
        return nullptr;
    }
    const auto picture =
        history_.pictureAt(row, thumbnail->property(TqButtonResImage::kTagProperty).toInt());
    if (!picture) {
        return nullptr;
    }
    auto* menu = new QMenu(view());
    menu->setObjectName(QStringLiteral("chatImageMenu"));
    QAction* save = menu->addAction(tq::uiText("另存为"));
    // Each action holds its own copy of the picture, since rows may shift when a page arrives
    // while the menu is open.
    connect(save, &QAction::triggered, this, [this, picture = *picture] { saveAs(picture); });
    QAction* forward = menu->addAction(tq::uiText("转发"));
    connect(forward, &QAction::triggered, this, [this, picture = *picture] {
        services_->forwardPicture(picture, svrOrg(), view()->window());
    });
    return menu;
}

void TqChatImageViewController::saveAs(const TqModelAttachmentFile& picture) {
    const std::string resourceId = picture.resourceId.value_or("");
    services_->chooseSavePath(TqChatImageHistory::proposedSaveName(picture), view()->window(),
                              tq::guarded(this, [this, resourceId](const std::string& path) {
                                  // An empty path starts no download and shows no message.
                                  if (path.empty()) {
                                      return;
                                  }
                                  services_->downloadResource(
                                      resourceId, path, svrOrg(),
                                      tq::guarded(this, [this](bool ok) {
                                          // A successful save is silent; only a failure shows a
                                          // toast.
                                          if (!ok) {
                                              setMsgStatusTooltip(tq::uiText("保存失败"));
                                          }
                                      }));
                              }));
}

#include "moc_TqChatImageViewController.cpp"
