/*
 * Shows combined chat records in one reusable window and lets the user step into a record nested
 * in another and back again. Two parallel lists, ids and titles, form the stack of open records,
 * and their last entries are what the window shows. Each push or pop goes through showTop, which
 * clears the model and asks for the first page; reaching the bottom of the list asks for another.
 * The end of a load comes back through loadMessageFinished, which moves the page counter and
 * switches the blank view on or off.
 */
#include "UI/Chat/Table/TqChatRecordWindowController.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollBar>

#include "Controls/TqKit.h"
#include "UI/Chat/Bubble/TqBubbleSmallViews.h"
#include "UI/NSUIControl/TqImageCatalogue.h"
#include "UI/NSUIControl/TqImageViewAnimation.h"
#include "UI/NSUIControl/TqImages.h"
#include "UI/NSUIControl/TqResizableWindow.h"
#include "UI/Platform/TqApplicationObjects.h"

namespace {

constexpr int kWindowWidth = 560;
constexpr int kWindowHeight = 640;
constexpr int kBackLeft = 76;
constexpr int kBackSize = 24;
constexpr int kTitleFontSize = 14;

// The window places its parts again whenever it is resized.
class TqChatRecordWindow final : public TqResizableWindow {
public:
    std::function<void()> resized;

protected:
    void resizeEvent(QResizeEvent* event) override {
        TqResizableWindow::resizeEvent(event);
        // The callback is empty until the controller sets it, and calling an empty std::function
        // throws.
        if (resized) {
            resized();
        }
    }
};

}  // namespace

TqChatRecordWindowController::TqChatRecordWindowController(
    std::shared_ptr<TqChatMessageServices> services) {
    auto* window = new TqChatRecordWindow;
    window->setObjectName(QStringLiteral("chatRecordWindow"));
    window->setTitleBarHeight(kTitleBarHeight);
    window->resize(kWindowWidth, kWindowHeight);
    // The window outlives its closing: it is the process's one record window.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->resized = [this] { placeViews(); };
    setWindow(window);

    lblTitle_ = new QLabel(window);
    lblTitle_->setObjectName(QStringLiteral("lblTitle"));
    // Titles are data from conversations; as plain text, markup in them is displayed literally
    // instead of being interpreted by the label.
    lblTitle_->setTextFormat(Qt::PlainText);
    lblTitle_->setAlignment(Qt::AlignCenter);
    lblTitle_->setFont(tq::kitFont(kTitleFontSize));
    btnBack_ = new TqStateButton(window);
    btnBack_->setObjectName(QStringLiteral("btnBack"));
    table_ = new TqMessageListView(window);
    table_->setObjectName(QStringLiteral("tableViewChatRecord"));
    binding_ = std::make_unique<TqChatMessageListBinding>(table_);
    viewAllRecords_ = std::make_unique<TqChatMessageView>(
        binding_.get(), TqConversationItem(), kMessageSourceChatRecord, this, std::move(services));
    binding_->setModel(viewAllRecords_.get());
    // Comes last because it styles, connects and places the widgets made above.
    windowDidLoad();
}

TqChatRecordWindowController::~TqChatRecordWindowController() {
    // The model ends first and tells the binding, so the list lets go of its
    // bubbles before the model they ask goes.
    viewAllRecords_.reset();
    binding_.reset();
}

TqChatRecordWindowController& TqChatRecordWindowController::instance() {
    // Made on first request, for the application's life.
    return tq::applicationObject<TqChatRecordWindowController>(
        [] { return std::make_unique<TqChatRecordWindowController>(); });
}

void TqChatRecordWindowController::windowDidLoad() {
    table_->viewport()->setAutoFillBackground(true);
    QPalette palette = table_->viewport()->palette();
    // Both roles are set so that the viewport fills white whichever of the two it uses as its
    // background.
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Window, Qt::white);
    table_->viewport()->setPalette(palette);
    tq::setTextColor(*lblTitle_, {17, 17, 17});

    btnBack_->setImgNormal(tq::images::imgBrowserBackNormal());
    btnBack_->setImgDisabled(tq::images::imgBrowserBackDisable());
    btnBack_->setImgHighlighted(tq::images::imgBrowserBackHover());
    connect(btnBack_, &QAbstractButton::clicked, this, [this] { btnBackClicked(); });
    btnBack_->hide();

    connect(table_, &TqTableView::wheelScrolledToBottom, this, [this] { scrollToBottom(); });
    // Dragging the scroller to its end counts as reaching the bottom too.
    QScrollBar* scroller = table_->verticalScrollBar();
    connect(scroller, &QScrollBar::valueChanged, this, [this, scroller](int value) {
        // Only a slider held by the user counts. Changes of value from code or the wheel are
        // ignored here; the wheel has its own signal above, so it doesn't ask twice.
        if (scroller->isSliderDown() && value == scroller->maximum()) {
            scrollToBottom();
        }
    });
    combinedIdList_.clear();
    titleList_.clear();
    placeViews();
}

// Can be called at any moment, including by a resize while the constructor is still running. The
// table is made after the label and the button, so testing it covers those two as well.
void TqChatRecordWindowController::placeViews() {
    QWidget* content = window();
    if (content == nullptr || !table_) {
        return;
    }
    const int width = content->width();
    // Kept at zero or more for windows narrower than the margin. The remaining width is split
    // evenly, which centres the title in the window, not in the space beside the back button.
    const int titleWidth = std::max(0, width - kTitleMargin);
    lblTitle_->setGeometry((width - titleWidth) / 2, 0, titleWidth, kTitleBarHeight);
    btnBack_->setGeometry(kBackLeft, (kTitleBarHeight - kBackSize) / 2, kBackSize, kBackSize);
    table_->setGeometry(0, kTitleBarHeight, width, content->height() - kTitleBarHeight);
    if (viewNoResult_) {
        viewNoResult_->view()->setGeometry(table_->geometry());
    }
}

// With bNew the stack starts over and the window comes to the front; otherwise the record is
// pushed on top of the current one. Opening A as new and then B from inside it gives the ids [A,
// B], and going back leaves [A]. initCombinedMessageId_ and the organization stay those of the
// outermost record.
void TqChatRecordWindowController::viewChatRecord(std::uint64_t combinedId, const QString& title,
                                                  bool bNew,
                                                  const std::shared_ptr<LocalOrganization>& org) {
    if (bNew) {
        initCombinedMessageId_ = combinedId;
        setSvrOrg(org);
        combinedIdList_.clear();
        titleList_.clear();
    }
    combinedIdList_.push_back(combinedId);
    titleList_.push_back(title);
    showTop();
    if (bNew && window() != nullptr) {
        window()->show();
        window()->raise();
        window()->activateWindow();
    }
}

void TqChatRecordWindowController::btnBackClicked() {
    // The outermost record can't be popped, so the stack keeps an entry for showTop to fetch.
    if (combinedIdList_.size() < 2) {
        return;
    }
    // Both lists are popped together; an id and its title share the same position.
    combinedIdList_.pop_back();
    titleList_.pop_back();
    showTop();
}

// Starts the top record from its first page, including after going back, so neither the earlier
// scroll position nor the pages already loaded are restored here. The stack must not be empty,
// since fetchNextPage reads its last entry.
void TqChatRecordWindowController::showTop() {
    viewAllRecords_->clearChatRecord();
    // Has to be reset before the fetch below, or the new record would begin at the page number the
    // previous one had reached.
    currentPage_ = 0;
    lblTitle_->setText(titleList_.empty() ? QString() : titleList_.back());
    btnBack_->setVisible(combinedIdList_.size() >= 2);
    fetchNextPage();
}

void TqChatRecordWindowController::scrollToBottom() {
    // Stops before fetchNextPage would read the end of an empty list. A record with id 0 gets no
    // request from scrolling, just the one made by showTop.
    if (combinedIdList_.empty() || combinedIdList_.back() == 0) {
        return;
    }
    fetchNextPage();
}

void TqChatRecordWindowController::fetchNextPage() {
    // Pages count from 1; the counter holds the pages that arrived.
    viewAllRecords_->fetchChatRecord(combinedIdList_.back(), currentPage_ + 1);
}

void TqChatRecordWindowController::loadMessageFinished(std::size_t rows, bool hasMore) {
    // The counter moves only when hasMore is set: from 0 to 1 after the first such load, so the
    // next request asks for page 2.
    if (hasMore) {
        ++currentPage_;
    }
    if (rows > 0) {
        if (viewNoResult_) {
            viewNoResult_->view()->hide();
        }
        return;
    }
    // Made when first needed and then kept, hidden or shown as later loads require.
    if (!viewNoResult_) {
        viewNoResult_ = std::make_unique<TqChatHistoryBlankViewController>();
        QWidget* blank = viewNoResult_->view();
        blank->setParent(window());
        blank->setObjectName(QStringLiteral("viewNoResult"));
        viewNoResult_->imageView()->setImage(tq::images::imgChathistoryMsgBlank());
        viewNoResult_->lblWelcomeTip()->setText(tq::uiText("暂无消息记录"));
        // No resize is coming to position the new view, so it is laid over the table's area right
        // away.
        placeViews();
    }
    // Setting a parent hides a widget in Qt, so it must be shown explicitly; raising it puts it
    // above the table, which covers the same area.
    viewNoResult_->view()->show();
    viewNoResult_->view()->raise();
}

#include "moc_TqChatRecordWindowController.cpp"
