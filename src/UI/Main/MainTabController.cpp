#include "UI/Main/MainTabController.h"

#include <QtWidgets/QGridLayout>

#include <algorithm>

#include "Business/Conversation/TqUnReadCalculator.h"
#include "Business/Organization/LocalOrganization.h"
#include "Business/TqBuzEvents.h"
#include "Controls/TqKit.h"
#include "Controls/TqKitButton.h"
#include "Controls/TqKitTypes.h"
#include "Platform/TqExecutor.h"
#include "TqProtocol/Util/TqNotification.h"
#include "UI/Main/TqMainWindowServices.h"
#include "UI/Main/TqUnreadRelay.h"
#include "UI/NSUIControl/TqBackgroundColorView.h"
#include "UI/NSUIControl/TqBadgeView.h"
#include "UI/NSUIControl/TqButtonResImage.h"
#include "UI/NSUIControl/TqImages.h"
#include "UI/NSUIControl/TqUIUtils.h"
#include "UI/Platform/TqQtMainThread.h"

namespace {

// The column: a dark ground under a translucent blue, where the desktop
// would show through a blur.
constexpr QColor kGroundColor(36, 38, 46);
constexpr QColor kCoverColor(52, 115, 214, 166);  // alpha 0.65
constexpr QRect kHeaderFrame(15, 52, 40, 40);
constexpr int kTabViewTop = 112;
constexpr int kTabStep = 64;
constexpr int kSettingSize = 30;
constexpr int kSettingBottom = 20;

}  // namespace

MainTabController::MainTabController(std::shared_ptr<TqMainWindowServices> services)
    : services_(std::move(services)) {}

MainTabController::~MainTabController() {
    if (tabViewController_) {
        tabViewController_->setDelegate(nullptr);
    }
}

void MainTabController::viewDidLoad() {
    QWidget* root = view();
    root->setObjectName(QStringLiteral("MainTabController"));
    root->setMinimumWidth(kColumnWidth);
    TqUIUtils::fillBackground(root, kGroundColor);

    bgCover_ = new TqBackgroundColorView(root);
    bgCover_->setBackgroundColor(kCoverColor);
    auto* pin = new QGridLayout(root);
    pin->setContentsMargins(0, 0, 0, 0);
    pin->addWidget(bgCover_, 0, 0);

    // The controls lie over the cover, placed by hand (viewDidLayout).
    btnMyHeader_ = new TqButtonResImage(root);
    btnMyHeader_->setGeometry(kHeaderFrame);
    btnMyHeader_->setImageSource(services_->imageSource());
    btnMyHeader_->setImage(tq::images::imgChatPersional());
    btnMyHeader_->enableCornerRadius(3);
    btnMyHeader_->setCursor(Qt::PointingHandCursor);
    connect(btnMyHeader_, &QAbstractButton::clicked, this, [this] { btnMyHeaderPress(); });

    settingButton_ = new TqKitButton(root);
    settingButton_->resize(kSettingSize, kSettingSize);
    settingButton_->setOpacityHighlighted(true);
    settingButton_->setBackgroundColor(Qt::transparent);
    settingButton_->setBackgroundImage(tq::images::imgTabSetting(), kTqKitStateNormal);
    settingButton_->setToolTip(tq::uiText("设置"));
    settingButton_->addBlock([this](TqKitEventMask) { btnSettingPress(); }, kTqKitEventLeftClick);

    tabViewController_ = new TqTabView(root);
    tabViewController_->setGeometry(0, kTabViewTop, kColumnWidth, 3 * kTabStep + 30);
    auto* chat = new TqTabItem(tq::uiText("消息"), tq::images::imgTabChatNormal(),
                               tq::images::imgTabChatChecked());
    auto* contact = new TqTabItem(tq::uiText("通讯录"), tq::images::imgTabOrgNormal(),
                                  tq::images::imgTabOrgChecked());
    auto* worktool = new TqTabItem(tq::uiText("工作台"), tq::images::imgTabWorktoolNormal(),
                                   tq::images::imgTabWorktoolChecked());
    auto* favorite = new TqTabItem(tq::uiText("云文件"), tq::images::imgTabFavNormal(),
                                   tq::images::imgTabFavChecked());
    chat->setIdentifier(QString::fromLatin1(kChatTab));
    contact->setIdentifier(QString::fromLatin1(kContactTab));
    worktool->setIdentifier(QString::fromLatin1(kDocTab));
    favorite->setIdentifier(QString::fromLatin1(kFavoriteTab));
    for (TqTabItem* item : {worktool, favorite, contact, chat}) {
        tabViewController_->addTab(item);
    }
    worktool->tabView()->setHidden(true);
    tabViewController_->setDelegate(this);

    setUnreadCountBadge();

    const std::string domain = svrOrg() ? svrOrg()->domain() : std::string();
    invitationSubscription_ = TqNotification::observe<TqContactInvitationListEvent>(
        [this](const TqContactInvitationListEvent&) { queryContactInvitationUnread(); }, domain);
    cardSubscription_ = TqNotification::observe<TqQueryOrgCardEvent>(
        [this](const TqQueryOrgCardEvent& event) {
            const auto own = svrOrg() ? svrOrg()->userUniId() : std::nullopt;
            if (own && event.card.userUniId == own) {
                updateCardData(event.card);
            }
        },
        domain);

    if (const auto own = svrOrg() ? svrOrg()->userUniId() : std::nullopt) {
        services_->ownCard(*own, svrOrg(),
                           tq::guarded(this, [this](std::optional<TqModelOrgCard> card) {
                               if (card) {
                                   updateCardData(*card);
                               }
                           }));
    }
    viewDidLayout();
}

void MainTabController::viewDidLayout() {
    if (settingButton_ != nullptr) {
        QWidget* root = view();
        settingButton_->move((kColumnWidth - kSettingSize) / 2,
                             root->height() - kSettingBottom - kSettingSize);
    }
}

TqBadgeView* MainTabController::makeBadge(const char* identifier) {
    auto* badge = new TqBadgeView;
    badge->setParentView(tabViewController_, 2);
    if (TqTabItem* item =
            tabViewController_->findTabByIdentifier(QString::fromLatin1(identifier))) {
        badge->setFrameToPositionInRelationWith(QRectF(item->tabView()->geometry()));
    }
    badge->setBadgePositionAdjustment(QPointF(-20, -8));
    badge->setBadgeTextFont(tq::kitFont(11, QFont::Medium));
    return badge;
}

void MainTabController::setUnreadCountBadge() {
    msgUnReadCountBadge_ = makeBadge(kChatTab);
    contacterUnReadCountBadge_ = makeBadge(kContactTab);
    queryContactInvitationUnread();
    const std::string domain = svrOrg() ? svrOrg()->domain() : std::string();
    unreadListener_ = std::make_shared<TqUnreadRelay>(
        [this](std::uint64_t count, std::int32_t tabType) { onUnreadNumChanged(count, tabType); });
    services_->unread().registerUnReadCalculatorDelegate(
        unreadListener_, TqUnReadCalculator::kNotifyTab, domain, kMessagesTabType);
    services_->unread().registerUnReadCalculatorDelegate(
        unreadListener_, TqUnReadCalculator::kNotifyTab, domain, kInvitationsTabType);
}

void MainTabController::onUnreadNumChanged(std::uint64_t count, std::int32_t tabType) {
    TqBadgeView* badge = tabType == kMessagesTabType      ? msgUnReadCountBadge_
                         : tabType == kInvitationsTabType ? contacterUnReadCountBadge_
                                                          : nullptr;
    if (badge != nullptr) {
        badge->setUnReadCount(static_cast<std::int64_t>(count));
    }
}

void MainTabController::queryContactInvitationUnread() {
    if (!svrOrg()) {
        return;
    }
    services_->contactInvitationUnreadCount(
        svrOrg(), tq::guarded(this, [this](std::int32_t count) {
            services_->unread().updateUnReadNum(
                static_cast<std::uint64_t>(std::max<std::int32_t>(count, 0)), svrOrg()->domain(),
                kInvitationsTabType);
        }));
}

void MainTabController::updateCardData(const TqModelOrgCard& card) {
    if (card.photoResId && !card.photoResId->empty() && btnMyHeader_ != nullptr) {
        btnMyHeader_->setResourceId(*card.photoResId, "_96", tq::images::imgChatPersional(),
                                    svrOrg());
    }
    if (card.name && !card.name->empty() && svrOrg()) {
        svrOrg()->setUserMyName(*card.name);
    }
}

void MainTabController::btnMyHeaderPress() {
    if (!svrOrg() || btnMyHeader_ == nullptr) {
        return;
    }
    QWidget* window = view()->window();
    const QRect rect(btnMyHeader_->mapTo(window, QPoint(0, 0)), btnMyHeader_->size());
    services_->showOwnCard(svrOrg(), window, rect);
}

void MainTabController::btnSettingPress() { services_->openSettings(svrOrg()); }

void MainTabController::selectChatTab() {
    TqMainThread::executor()->post([self = QPointer<MainTabController>(this)] {
        if (self && self->tabViewController_ != nullptr && !self->isChatTabSelected()) {
            self->tabViewController_->setSelectedIndex(kChatTabIndex);
        }
    });
}

bool MainTabController::isChatTabSelected() const {
    return tabViewController_ != nullptr && tabViewController_->selectedIndex() == kChatTabIndex;
}

void MainTabController::setRootViewHidden(bool hidden) {
    view()->setHidden(hidden);
    if (!hidden && tabViewController_ != nullptr && tabViewController_->selectedIndex() >= 0) {
        tabViewController_->setSelectedIndex(tabViewController_->selectedIndex());
    }
}

void MainTabController::tabItemDidChanged(TqTabItem* item, std::int32_t) {
    if (tabDelegate_ != nullptr && item != nullptr) {
        tabDelegate_->tabItemDidChanged(item->identifier().toStdString(),
                                        svrOrg() ? svrOrg()->domain() : std::string());
    }
}

#include "moc_MainTabController.cpp"
