#include "UI/Conversation/TqMsgUnreadWindowController.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include "Controls/TqKit.h"
#include "Controls/TqKitButton.h"
#include "TqProtocol/Util/QrLog.h"
#include "UI/Contacts/TqGroupCreateContactCellView.h"
#include "UI/Conversation/TqChatPaneServices.h"
#include "UI/NSUIControl/ButtonCategory.h"
#include "UI/NSUIControl/TqBackgroundColorView.h"
#include "UI/NSUIControl/TqButtonResImage.h"
#include "UI/NSUIControl/TqChatHistoryBlankViewController.h"
#include "UI/NSUIControl/TqImageViewAnimation.h"
#include "UI/NSUIControl/TqImages.h"
#include "UI/NSUIControl/TqResizableWindow.h"
#include "UI/NSUIControl/TqUIUtils.h"
#include "UI/Platform/TqApplicationObjects.h"

namespace {

constexpr int kUnreadTitleBarHeight = 36;
constexpr int kTabHeight = 36;

const QColor kTabLineColor(243, 244, 248);
const QColor kBarColor(104, 162, 246);
const QColor kCurrentTitle(35, 117, 236);
const QColor kOtherTitle(17, 17, 17);

QRect contentRect(qreal x, qreal y, qreal width, qreal height) {
    using W = TqMsgUnreadWindowController;
    return tq::flippedRect(QRectF(x, y, width, height), W::kHeight).toRect();
}

QPushButton* tabButton(QWidget* parent, int x, const char* name) {
    auto* button = new QPushButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setFlat(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::PointingHandCursor);
    using W = TqMsgUnreadWindowController;
    button->setGeometry(contentRect(x, W::kLineY + 2, W::kTabWidth, kTabHeight));
    return button;
}

QString tabTitle(const char* name, std::size_t count) {
    // "已读 (3)": the tab's name, then its member count.
    return QStringLiteral("%1 (%2)").arg(tq::uiText(name)).arg(static_cast<qlonglong>(count));
}

}  // namespace

TqMsgUnreadWindowController::TqMsgUnreadWindowController(
    std::shared_ptr<TqChatPaneServices> services, TqResImageSource* images, CellFactory makeCell)
    : services_(std::move(services)), images_(images), makeCell_(std::move(makeCell)) {
    if (!makeCell_) {
        makeCell_ = [this] { return new TqGroupCreateContactCellView(images_); };
    }
    windowDidLoad();
}

TqMsgUnreadWindowController::~TqMsgUnreadWindowController() {
    if (tableView_ != nullptr) {
        tableView_->setDataSource(nullptr);
        tableView_->setDelegate(nullptr);
    }
}

TqMsgUnreadWindowController& TqMsgUnreadWindowController::instance() {
    // Lives as long as the application, like the window it owns.
    return tq::applicationObject<TqMsgUnreadWindowController>([] {
        return std::make_unique<TqMsgUnreadWindowController>(TqChatPaneServices::standard());
    });
}

void TqMsgUnreadWindowController::windowDidLoad() {
    window_ = new TqResizableWindow;
    window_->setObjectName(QStringLiteral("TqMsgUnreadWindow"));
    window_->setTitleBarHeight(kUnreadTitleBarHeight);
    // Only the close button: the window has one size.
    window_->miniaturizeButton()->hide();
    window_->zoomButton()->hide();
    window_->setFixedSize(kWidth, kHeight);
    TqUIUtils::fillBackground(window_, Qt::white);
    setWindow(window_);

    btnUnread_ = tabButton(window_, kUnreadTabX, "btnUnread");
    btnReaded_ = tabButton(window_, kReadTabX, "btnReaded");
    connect(btnUnread_, &QPushButton::clicked, this, [this] { onButtonUnreadClicked(); });
    connect(btnReaded_, &QPushButton::clicked, this, [this] { onButtonReadedClicked(); });

    tableView_ = new TqTableView(window_);
    tableView_->setObjectName(QStringLiteral("memberTable"));
    tableView_->setGeometry(contentRect(0, 0, kWidth, kLineY));

    tabHorzLine_ = new TqBackgroundColorView(window_);
    tabHorzLine_->setBackgroundColor(kTabLineColor);
    tabHorzLine_->setGeometry(contentRect(0, kLineY, kWidth, 1));
    tabHilightView_ = new TqBackgroundColorView(window_);
    tabHilightView_->setBackgroundColor(kBarColor);
    tabHilightView_->setGeometry(contentRect(kUnreadTabX, kLineY, kTabWidth, 2));

    tableView_->setDataSource(this);
    tableView_->setDelegate(this);
}

void TqMsgUnreadWindowController::viewUnReadList(Members unreadList, Members readedList) {
    unreadList_ = std::move(unreadList);
    readedList_ = std::move(readedList);
    tq::setTitle(btnUnread_, tabTitle("未读", unreadList_.size()), tq::kitFont(14), kOtherTitle,
                 Qt::AlignCenter);
    tq::setTitle(btnReaded_, tabTitle("已读", readedList_.size()), tq::kitFont(14), kOtherTitle,
                 Qt::AlignCenter);
    onButtonUnreadClicked();
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void TqMsgUnreadWindowController::onButtonUnreadClicked() { selectTab(false); }

void TqMsgUnreadWindowController::onButtonReadedClicked() { selectTab(true); }

void TqMsgUnreadWindowController::selectTab(bool readed) {
    const int x = readed ? kReadTabX : kUnreadTabX;
    tabHilightView_->setGeometry(contentRect(x, kLineY, kTabWidth, 2));
    dataArray_ = readed ? &readedList_ : &unreadList_;
    tableView_->reloadData();
    showNoResultView(dataArray_->empty());
    tq::setTextColor(readed ? btnReaded_ : btnUnread_, kCurrentTitle);
    tq::setTextColor(readed ? btnUnread_ : btnReaded_, kOtherTitle);
}

void TqMsgUnreadWindowController::showNoResultView(bool show) {
    if (!show) {
        if (viewNoResult_ != nullptr) {
            viewNoResult_->view()->hide();
        }
        return;
    }
    if (viewNoResult_ == nullptr) {
        viewNoResult_ = std::make_unique<TqChatHistoryBlankViewController>();
        QWidget* blank = viewNoResult_->view();
        blank->setParent(window_);
        blank->setObjectName(QStringLiteral("viewNoResult"));
        blank->setGeometry(tableView_->geometry());
        viewNoResult_->imageView()->setImage(tq::images::imgMsgUnreadNobody());
    }
    viewNoResult_->lblWelcomeTip()->setText(
        tq::uiText(dataArray_ == &readedList_ ? "无已读成员" : "无未读成员"));
    viewNoResult_->view()->show();
    viewNoResult_->view()->raise();
}

void TqMsgUnreadWindowController::onClickImageHeader(QAbstractButton* sender) {
    // The row whose cell holds the avatar.
    int row = -1;
    for (QWidget* widget = sender; widget != nullptr && row < 0; widget = widget->parentWidget()) {
        if (auto* cell = qobject_cast<TqTableCellView*>(widget)) {
            const auto [first, last] = tableView_->rowsInView();
            for (int candidate = first; candidate <= last; ++candidate) {
                if (tableView_->viewAt(candidate) == cell) {
                    row = candidate;
                    break;
                }
            }
            break;
        }
    }
    if (row < 0 || row >= static_cast<int>(dataArray_->size())) {
        TQLOG_WARN("TqMsgUnreadWindowController: avatar of no listed row; ignored");
        return;
    }
    const auto& member = (*dataArray_)[static_cast<std::size_t>(row)];
    QWidget* parentWindow = tableView_->window();
    const QRect rect(sender->mapTo(parentWindow, QPoint(0, 0)), sender->size());
    services_->showCardDetail(svrOrg(), parentWindow, member.userUniId.value_or(""),
                              member.name.value_or(""), member.photoResId.value_or(""), rect);
}

int TqMsgUnreadWindowController::numberOfRows(TqTableView& /*table*/) {
    return static_cast<int>(dataArray_->size());
}

int TqMsgUnreadWindowController::heightOfRow(TqTableView& /*table*/, int /*row*/) {
    return kRowHeight;
}

TqTableCellView* TqMsgUnreadWindowController::viewForRow(TqTableView& table, int row) {
    const QString identifier = QString::fromLatin1(TqMemberCellView::kIdentifier);
    auto* cell = dynamic_cast<TqMemberCellView*>(table.makeView(identifier));
    if (cell == nullptr) {
        cell = makeCell_();
        cell->setIdentifier(identifier);
        cell->ensureSetUp();
        TqButtonResImage* header = cell->btnHeader();
        connect(header, &QAbstractButton::clicked, this,
                [this, header] { onClickImageHeader(header); });
    }
    cell->loadContact((*dataArray_)[static_cast<std::size_t>(row)], 2, svrOrg());
    cell->btnHeader()->setMouseEventForward(false);
    return cell;
}

TqTableRowView* TqMsgUnreadWindowController::rowViewForRow(TqTableView& table, int /*row*/) {
    auto* rowView =
        table.makeRowView<TqTableRowView>(QString::fromLatin1(TqTableRowView::kIdentifier));
    rowView->setSelectedBackgroundColor(QColor::fromRgbF(46 / 255.0, 46 / 255.0, 48 / 255.0, 0.1));
    return rowView;
}

#include "moc_TqMsgUnreadWindowController.cpp"
