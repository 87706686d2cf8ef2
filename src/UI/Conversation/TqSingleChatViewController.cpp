#include "UI/Conversation/TqSingleChatViewController.h"

#include <QtCore/QEvent>
#include <QtCore/QPointer>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QLabel>

#include <algorithm>

#include "Business/Organization/LocalOrganization.h"
#include "Controls/TqKit.h"
#include "Platform/TqExecutor.h"
#include "TqProtocol/Util/CoreUtils.h"
#include "TqProtocol/Util/TqTimer.h"
#include "UI/Conversation/TqChatPaneServices.h"
#include "UI/NSUIControl/TqBackgroundColorView.h"
#include "UI/NSUIControl/TqImages.h"
#include "UI/NSUIControl/TqStateButton.h"
#include "UI/NSUIControl/TqUIUtils.h"

namespace {

constexpr int kStateGap = 9;
constexpr qreal kStateFontSize = 12;
constexpr qreal kMaxStateTextWidth = 200;
constexpr std::int64_t kPhoneClient = 1;
constexpr std::int64_t kComputerClient = 3;

const QColor kOfflineColor(153, 153, 153);

QSize pointSize(const QImage& image) { return image.deviceIndependentSize().toSize(); }

}  // namespace

TqSingleChatViewController::TqSingleChatViewController(TqConversationItem entry,
                                                       std::shared_ptr<TqChatPaneServices> services)
    : TqBaseChatViewController(std::move(entry), std::move(services)) {}

TqSingleChatViewController::~TqSingleChatViewController() = default;

void TqSingleChatViewController::viewDidLoad() {
    TqBaseChatViewController::viewDidLoad();
    QWidget* strip = header();
    horzTopLine_ = makeHeaderLine();
    name_ = makeNameLabel();
    name_->setCursor(Qt::PointingHandCursor);
    name_->installEventFilter(this);

    btnOnlineState_ = new QLabel(strip);
    btnOnlineState_->setObjectName(QStringLiteral("btnOnlineState"));
    btnOnlineState_->setFont(tq::kitFont(kStateFontSize));
    btnOnlineState_->setTextFormat(Qt::PlainText);
    btnOnlineState_->hide();

    btnAddPerson_ = new TqStateButton(strip);
    btnAddPerson_->setImgNormal(tq::images::imgSingleAddNormal());
    btnAddPerson_->setImgHighlighted(tq::images::imgSingleAddHover());
    btnAddPerson_->setToolTip(tq::uiText("发起群聊"));
    connect(btnAddPerson_, &QAbstractButton::clicked, this, [this] { btnAddPersonClicked(); });
    updateHeaderAndName();
}

void TqSingleChatViewController::viewDidLayout() {
    TqBaseChatViewController::viewDidLayout();
    if (name_) {
        updateHeaderAndName();
    }
}

bool TqSingleChatViewController::eventFilter(QObject* watched, QEvent* event) {
    // The press is taken so that the release comes to the name too.
    if (watched == name_ &&
        (event->type() == QEvent::MouseButtonPress ||
         event->type() == QEvent::MouseButtonRelease) &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (event->type() == QEvent::MouseButtonRelease &&
            name_->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint())) {
            btnNameClicked();
        }
        return true;
    }
    return TqBaseChatViewController::eventFilter(watched, event);
}

// The name takes the width it needs, at most what is left beside the
// add-person button, the margins and the widest online text.
void TqSingleChatViewController::updateHeaderAndName() {
    if (!name_) {
        return;
    }
    // A dialog listed from a message alone learns its kind from the
    // server's record of it, after its pane may have been made and shown.
    const bool person =
        cvsUIModel()->conversationModel.dialogType == TqModelConversation::kSinglePerson;
    btnAddPerson_->setVisible(person);
    if (shown_ && !polling_ && showsOnlineState()) {
        startPolling();
    }
    const int width = view()->width();
    const QString shown = shownName();
    const QSize addSize =
        btnAddPerson_->isVisibleTo(header()) ? pointSize(btnAddPerson_->imgNormal()) : QSize(0, 0);
    const qreal stateWidth = TqUIUtils::textSizeWithFont(btnOnlineState_->font(),
                                                         tq::uiText("[离线]"), kMaxStateTextWidth)
                                 .width();
    const int room = static_cast<int>(width - addSize.width() - 40 - 18 - stateWidth);
    const QFontMetrics metrics(name_->font());
    const int fitted = metrics.horizontalAdvance(shown) + 2;
    const int nameWidth = std::max(0, std::min(fitted, room));
    name_->setText(fitted > room ? metrics.elidedText(shown, Qt::ElideRight, nameWidth) : shown);
    const int nameHeight = metrics.height();
    name_->setGeometry(kHeaderMargin, (kHeaderHeight - nameHeight) / 2, nameWidth, nameHeight);
    name_->setMaximumWidth(std::max(0, room));

    btnAddPerson_->setGeometry(width - kHeaderMargin - addSize.width(),
                               (kHeaderHeight - addSize.height()) / 2, addSize.width(),
                               addSize.height());
    horzTopLine_->setGeometry(0, kHeaderHeight - 1, width, 1);
    placeOnlineState();
}

void TqSingleChatViewController::placeOnlineState() {
    const QSize size = btnOnlineState_->size();
    const QRect nameFrame = name_->geometry();
    btnOnlineState_->move(nameFrame.x() + nameFrame.width() + kStateGap,
                          nameFrame.y() + (nameFrame.height() - size.height()) / 2);
}

bool TqSingleChatViewController::showsOnlineState() const {
    const auto& model = cvsUIModel()->conversationModel;
    const std::string dialogId = model.dialogId.value_or(std::string());
    return model.dialogType == TqModelConversation::kSinglePerson && svrOrg() &&
           CoreUtils::recordDomainFromDialogId(dialogId) == svrOrg()->domain();
}

void TqSingleChatViewController::setCurrentChat() {
    TqBaseChatViewController::setCurrentChat();
    view();
    shown_ = false;
    updateHeaderAndName();
    shown_ = true;
    if (showsOnlineState()) {
        startPolling();
    } else {
        stopPolling();
        btnOnlineState_->hide();
    }
}

void TqSingleChatViewController::killCurrentChat(const std::shared_ptr<LocalOrganization>& org) {
    TqBaseChatViewController::killCurrentChat(org);
    shown_ = false;
    stopPolling();
}

// --- Online state -----------------------------------------------------------------

void TqSingleChatViewController::schedule(double seconds) {
    if (!timer_) {
        timer_ = std::make_unique<TqTimer>(
            seconds, false,
            [self = QPointer<TqSingleChatViewController>(this)] {
                if (self) {
                    self->timerFired();
                }
            },
            TqMainThread::executor());
    }
    timer_->resetTimeout(seconds);
}

void TqSingleChatViewController::startPolling() {
    polling_ = true;
    ++generation_;
    schedule(kFirstQuerySeconds);
    btnOnlineState_->show();
}

void TqSingleChatViewController::stopPolling() {
    polling_ = false;
    queryWaiting_ = false;
    ++generation_;
    if (timer_) {
        timer_->invalidate();
    }
}

void TqSingleChatViewController::timerFired() {
    if (!polling_) {
        return;
    }
    if (inFlight_) {
        queryWaiting_ = true;
        return;
    }
    sendQuery();
}

void TqSingleChatViewController::sendQuery() {
    inFlight_ = true;
    const std::uint64_t generation = generation_;
    services().queryOnlineStatus(
        svrOrg(), cvsUIModel()->conversationModel.dialogId.value_or(std::string()),
        [self = QPointer<TqSingleChatViewController>(this), generation](TqOnlineState state) {
            if (self) {
                self->onlineStateArrived(generation, state);
            }
        });
}

void TqSingleChatViewController::onlineStateArrived(std::uint64_t generation,
                                                    const TqOnlineState& state) {
    inFlight_ = false;
    if (!polling_ || generation != generation_) {
        // Stale: shown nowhere. A newer start may wait for this question.
        if (polling_ && queryWaiting_) {
            queryWaiting_ = false;
            sendQuery();
        }
        return;
    }
    queryWaiting_ = false;
    if (state.stateCode == 0) {
        showOnlineState(state);
    }
    schedule(kNextQuerySeconds);
}

void TqSingleChatViewController::showOnlineState(const TqOnlineState& state) {
    const auto& types = state.onlineClientTypes;
    const bool phone = std::find(types.begin(), types.end(), kPhoneClient) != types.end();
    const bool computer = std::find(types.begin(), types.end(), kComputerClient) != types.end();
    btnOnlineState_->clear();
    btnOnlineState_->setToolTip(QString());
    onlineImage_ = QImage();
    if (phone || computer) {
        const char* tip = "手机电脑在线";
        onlineImage_ = tq::images::imgPersonalOnlineAll();
        if (!phone) {
            tip = "电脑在线";
            onlineImage_ = tq::images::imgPersonalOnlinePc();
        } else if (!computer) {
            tip = "手机在线";
            onlineImage_ = tq::images::imgPersonalOnlinePhone();
        }
        btnOnlineState_->setPixmap(QPixmap::fromImage(onlineImage_));
        btnOnlineState_->setToolTip(tq::uiText(tip));
        btnOnlineState_->resize(pointSize(onlineImage_));
    } else {
        QPalette palette = btnOnlineState_->palette();
        palette.setColor(QPalette::WindowText, kOfflineColor);
        btnOnlineState_->setPalette(palette);
        btnOnlineState_->setText(tq::uiText("[离线]"));
        if (!state.lastLoginTime.empty()) {
            btnOnlineState_->setToolTip(tq::plainToolTip(
                tq::uiText("最后在线时间") + " " + QString::fromStdString(state.lastLoginTime)));
        }
        btnOnlineState_->resize(btnOnlineState_->sizeHint());
    }
    placeOnlineState();
}

// --- Actions ------------------------------------------------------------------------

void TqSingleChatViewController::btnNameClicked() {
    const auto& model = cvsUIModel()->conversationModel;
    if (model.dialogType != TqModelConversation::kSinglePerson) {
        return;
    }
    QWidget* window = view()->window();
    const QRect frame(name_->parentWidget()->mapTo(window, name_->geometry().topLeft()),
                      name_->size());
    services().showCardDetail(svrOrg(), window, model.dialogId.value_or(std::string()),
                              model.name.value_or(std::string()),
                              model.photoResId.value_or(std::string()), frame);
}

void TqSingleChatViewController::btnAddPersonClicked() {
    services().showGroupCreateNew(
        {cvsUIModel()->conversationModel.dialogId.value_or(std::string())}, svrOrg(),
        view()->window());
}

#include "moc_TqSingleChatViewController.cpp"
