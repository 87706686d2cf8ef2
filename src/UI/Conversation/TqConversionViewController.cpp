#include "UI/Conversation/TqConversionViewController.h"

#include <QtWidgets/QListView>
#include <QtWidgets/QScrollBar>

#include "Business/Organization/LocalOrganization.h"
#include "Controls/TqKitActivityIndicator.h"
#include "TqProtocol/Util/QrLog.h"
#include "UI/Conversation/TqConversationListModel.h"
#include "UI/Conversation/TqConversationRowDelegate.h"
#include "UI/Conversation/TqConversationServices.h"
#include "UI/NSUIControl/TqBackgroundColorView.h"

namespace {

constexpr int kSpinnerSize = 16;

}  // namespace

TqConversionViewController::TqConversionViewController(
    std::shared_ptr<TqConversationServices> services, std::shared_ptr<TqConversationMgr> holder)
    : services_(std::move(services)), holder_(std::move(holder)) {}

TqConversionViewController::~TqConversionViewController() {
    // The model is the list's view: it goes first.
    if (table_) {
        table_->setModel(nullptr);
    }
    if (list_) {
        list_->setView(nullptr);
    }
    delete model_;
}

void TqConversionViewController::openWebUrlDialogId() {
    TQLOG_INFO("openWebUrlDialogId: opening a conversation comes with the chat panes (%s)",
               svrOrg() ? svrOrg()->domain().c_str() : "");
}

void TqConversionViewController::scrollToUnReadChat() {
    TQLOG_INFO("scrollToUnReadChat: comes with the chat panes (%s)",
               svrOrg() ? svrOrg()->domain().c_str() : "");
}

void TqConversionViewController::viewDidLoad() {
    QWidget* root = view();
    root->setAutoFillBackground(true);
    QPalette palette = root->palette();
    palette.setColor(QPalette::Window, Qt::white);
    root->setPalette(palette);

    rightView_ = new TqBackgroundColorView(root);
    rightView_->setBackgroundColor(QColor(242, 242, 242));
    buildConversationView();
    viewDidLayout();
}

void TqConversionViewController::buildConversationView() {
    QWidget* root = view();
    if (!services_) {
        services_ = TqConversationServices::standard();
    }
    if (!holder_) {
        holder_ = TqConversationMgr::forDomain(svrOrg() ? svrOrg()->domain() : std::string());
    }
    if (!holder_) {
        // No organisation: nothing to list.
        holder_ = std::make_shared<TqConversationMgr>(
            [](const std::shared_ptr<LocalOrganization>&,
               std::function<void(std::vector<TqModelConversation>)> cb) { cb({}); });
    }
    list_ = std::make_unique<TqConversationList>(svrOrg(), holder_, services_);
    model_ = new TqConversationListModel(*list_, services_);

    leftTableViewContainer_ = new QWidget(root);
    // The search field's place; it comes with the search view.
    searchStrip_ = new QWidget(root);

    table_ = new QListView(leftTableViewContainer_);
    table_->setFrameShape(QFrame::NoFrame);
    table_->setUniformItemSizes(true);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    table_->verticalScrollBar()->setSingleStep(TqConversationRowDelegate::kRowHeight / 3);
    table_->setMouseTracking(false);
    delegate_ = new TqConversationRowDelegate(*model_, table_);
    table_->setItemDelegate(delegate_);
    table_->setModel(model_);

    progressIndicator_ =
        new TqKitActivityIndicator(QRect(0, 0, kSpinnerSize, kSpinnerSize),
                                   TqKitActivityIndicator::kGreyStyle, leftTableViewContainer_);
    progressIndicator_->hide();
    connect(model_, &TqConversationListModel::loadingStateChanged, progressIndicator_,
            [this](bool loading) {
                if (loading) {
                    progressIndicator_->show();
                    progressIndicator_->raise();
                    progressIndicator_->startAnimating();
                } else {
                    progressIndicator_->stopAnimating();
                    progressIndicator_->hide();
                }
            });
    connect(model_, &TqConversationListModel::scrollToRowRequested, table_,
            [this](int row) { table_->scrollTo(model_->index(row)); });
    connect(model_, &TqConversationListModel::selectRowRequested, table_, [this](int row) {
        if (row < 0) {
            table_->clearSelection();
        } else {
            table_->setCurrentIndex(model_->index(row));
        }
    });
    list_->start();
}

void TqConversionViewController::viewDidLayout() {
    QWidget* root = view();
    const int height = root->height();
    const int width = root->width();
    if (searchStrip_) {
        searchStrip_->setGeometry(0, 0, kLeftColumnWidth, kSearchHeight);
    }
    if (leftTableViewContainer_) {
        leftTableViewContainer_->setGeometry(0, kSearchHeight, kLeftColumnWidth,
                                             std::max(0, height - kSearchHeight));
        table_->setGeometry(leftTableViewContainer_->rect());
        const QRect box = leftTableViewContainer_->rect();
        progressIndicator_->move(box.center().x() - kSpinnerSize / 2,
                                 box.center().y() - kSpinnerSize / 2);
    }
    if (rightView_) {
        rightView_->setGeometry(kLeftColumnWidth, 0, std::max(0, width - kLeftColumnWidth), height);
    }
}
