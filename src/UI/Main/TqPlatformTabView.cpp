#include "UI/Main/TqPlatformTabView.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QScrollBar>

#include <algorithm>
#include <cmath>
#include <limits>

#include "Business/Organization/LocalOrganization.h"
#include "Controls/TqKit.h"
#include "Controls/TqTextSize.h"
#include "UI/Main/TqPlatformOrgServices.h"
#include "UI/Main/TqUnreadRelay.h"
#include "UI/NSUIControl/TqBadgeView.h"
#include "UI/NSUIControl/TqImages.h"
#include "UI/NSUIControl/TqScrollView.h"
#include "UI/NSUIControl/TqStateButton.h"
#include "UI/NSUIControl/TqUIUtils.h"

namespace {

const QColor kSelectedFill(246, 246, 249);
const QColor kNormalFill(84, 88, 94, qRound(0.1 * 255));
const QColor kSelectedText(26, 26, 26);
const QColor kNormalText(109, 112, 117);

QFont tabFont() { return tq::kitFont(13); }

}  // namespace

void TqPlatformTabViewDelegate::platformTabViewDidSelecedAtIndex(
    TqPlatformTabView&, int, const std::shared_ptr<LocalOrganization>&) {}
void TqPlatformTabViewDelegate::platformTabViewWillRemoveTabAtIndex(
    TqPlatformTabView&, int, const std::shared_ptr<LocalOrganization>&) {}
void TqPlatformTabViewDelegate::platformTabViewDidRemoveTabAtIndex(
    TqPlatformTabView&, int, const std::shared_ptr<LocalOrganization>&) {}

// --- One tab ------------------------------------------------------------------------

TqPlatformTabItem::TqPlatformTabItem(std::shared_ptr<TqPlatformOrgServices> services,
                                     QWidget* parent)
    : QWidget(parent), services_(std::move(services)) {
    setFocusPolicy(Qt::NoFocus);
    // Placed only by the tab (alignment 0).
    unreadBadge_ = new TqBadgeView(this, 0);
}

TqPlatformTabItem::~TqPlatformTabItem() = default;

void TqPlatformTabItem::setSvrOrg(const std::shared_ptr<LocalOrganization>& org) {
    svrOrg_ = org;
    updateUnreadFrame();
    update();
    if (!org || !services_) {
        return;
    }
    // A new relay for the new organisation: the old registration ends with
    // the old relay.
    unreadRelay_ = std::make_shared<TqUnreadRelay>(
        [this](std::uint64_t count, std::int32_t) { onUnreadNumChanged(count); });
    services_->registerUnreadTotal(unreadRelay_, org->domain());
}

bool TqPlatformTabItem::holds(const std::shared_ptr<LocalOrganization>& org) const {
    if (!org) {
        return false;
    }
    const std::weak_ptr<LocalOrganization> other = org;
    return !svrOrg_.owner_before(other) && !other.owner_before(svrOrg_);
}

void TqPlatformTabItem::setSelected(bool selected) {
    selected_ = selected;
    update();
}

void TqPlatformTabItem::onUnreadNumChanged(std::uint64_t count) {
    const auto shown = static_cast<std::int64_t>(
        std::min<std::uint64_t>(count, std::numeric_limits<std::int64_t>::max()));
    unreadBadge_->setUnReadCount(shown);
}

QPainterPath TqPlatformTabItem::outline(qreal w, qreal h) {
    QPainterPath path;
    path.moveTo(0, h);
    path.lineTo(0, 4);
    // Qt's angles turn counter-clockwise as seen on screen: from the left
    // (180°) up to the top (90°) of each corner's circle.
    path.arcTo(QRectF(0, 0, 8, 8), 180, -90);
    path.lineTo(w - 10, 0);
    path.arcTo(QRectF(w - 14, 0, 8, 8), 90, -90);
    path.lineTo(w, h);
    path.closeSubpath();
    return path;
}

void TqPlatformTabItem::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() == Qt::LeftButton) {
        emit tabPressed(this);
    }
}

void TqPlatformTabItem::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }

void TqPlatformTabItem::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    updateUnreadFrame();
}

void TqPlatformTabItem::updateUnreadFrame() {
    const auto org = svrOrg_.lock();
    if (!org) {
        return;
    }
    const qreal w = width();
    const QString name = QString::fromStdString(tq::platform::orgName(*org));
    const qreal text =
        std::ceil(tq::sizeWithFont(name, tabFont(), std::max<qreal>(0, w - 2 * kTextInset),
                                   TqLineBreakMode::TruncatingTail)
                      .width());
    unreadBadge_->move(qRound(w / 2 + text / 2 + 1), 1);
}

void TqPlatformTabItem::paintEvent(QPaintEvent*) {
    const auto org = svrOrg_.lock();
    if (!org) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal w = width();
    const qreal h = height();
    painter.fillPath(outline(w, h), selected_ ? kSelectedFill : kNormalFill);
    const QFont font = tabFont();
    const QString name = QString::fromStdString(tq::platform::orgName(*org));
    // A name that mixes scripts may take a line taller than the font (the
    // Latin letters come from a fall-back font): the box grows to it, still
    // centred, so that no descender is cut off.
    const qreal lineHeight = std::ceil(
        std::max(TqUIUtils::fontHeightWithFont(font), tq::sizeWithFont(name, font).height()));
    const QRectF textRect(kTextInset, (h - lineHeight) / 2, std::max<qreal>(0, w - 2 * kTextInset),
                          lineHeight);
    tq::drawInRect(painter, name, textRect, font, selected_ ? kSelectedText : kNormalText,
                   TqLineBreakMode::TruncatingTail, TqTextAlignment::Center);
}

// --- The bar ------------------------------------------------------------------------

TqPlatformTabView::Widths TqPlatformTabView::widthRule(int visibleWidth, int count) {
    Widths widths;
    if (visibleWidth >= count * kRoomyTabWidth) {
        widths.tabWidth = kRoomyTabWidth;
        widths.overflow = false;
    } else {
        widths.tabWidth = kCrowdedTabWidth;
        widths.overflow = visibleWidth < count * kCrowdedTabWidth;
    }
    const int tab = widths.tabWidth;
    widths.pageWidth = count * tab;
    if (widths.overflow) {
        // The tab slots the visible width reaches into; the page grows by
        // what the last of them leaves out, so that scrolled to its end the
        // page shows a whole last tab at the right edge.
        const auto reached = static_cast<int>(std::trunc((visibleWidth - 1) / double(tab) + 1));
        widths.pageWidth += tab - (reached * tab - visibleWidth);
    }
    return widths;
}

TqPlatformTabView::TqPlatformTabView(std::shared_ptr<TqPlatformOrgServices> services,
                                     QWidget* parent)
    : QWidget(parent), services_(std::move(services)) {
    scrollView_ = new TqScrollView(this);
    scrollView_->setFrameShape(QFrame::NoFrame);
    scrollView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollView_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollView_->setWidgetResizable(false);
    scrollView_->setFocusPolicy(Qt::NoFocus);
    // No background of its own: the strip's shows through.
    scrollView_->setAutoFillBackground(false);
    scrollView_->viewport()->setAutoFillBackground(false);
    pageView_ = new QWidget;
    pageView_->setAutoFillBackground(false);
    scrollView_->setWidget(pageView_);
    placeParts();
}

TqPlatformTabView::~TqPlatformTabView() = default;

int TqPlatformTabView::visibleWidth() const { return scrollView_->width(); }

int TqPlatformTabView::scrollPosition() const {
    return scrollView_->horizontalScrollBar()->value();
}

void TqPlatformTabView::scrollPageTo(int x) {
    // The range is set here rather than left to the scroll area, which
    // learns the page's new size only once it is shown.
    QScrollBar* bar = scrollView_->horizontalScrollBar();
    bar->setRange(0, std::max(0, pageView_->width() - visibleWidth()));
    bar->setValue(x);
}

void TqPlatformTabView::placeParts() {
    const int w = width();
    const int h = height();
    scrollView_->setGeometry(kScrollInset, 0, std::max(0, w - 2 * kScrollInset), h);
    if (btnPathLeft_ != nullptr) {
        btnPathLeft_->setGeometry(0, h - kArrowHeight, kArrowWidth, kArrowHeight);
    }
    if (btnPathRight_ != nullptr) {
        btnPathRight_->setGeometry(w - kArrowWidth, h - kArrowHeight, kArrowWidth, kArrowHeight);
    }
}

void TqPlatformTabView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeParts();
    // A change of the window's width decides the tab width anew.
    if (!tabsArray_.empty()) {
        checkTabWidthWithCount(static_cast<int>(tabsArray_.size()));
    }
}

void TqPlatformTabView::createTabArrowButton() {
    auto make = [this](const QImage& image, void (TqPlatformTabView::*action)()) {
        auto* button = new TqStateButton(this);
        button->setImgNormal(image);
        button->setImgHighlighted(image);
        button->setHover(false);
        connect(button, &QAbstractButton::clicked, this, action);
        button->raise();
        button->show();
        return button;
    };
    if (btnPathLeft_ == nullptr) {
        btnPathLeft_ =
            make(tq::images::imgPlatformTabarrowLeft(), &TqPlatformTabView::onBtnPathLeftClicked);
    }
    if (btnPathRight_ == nullptr) {
        btnPathRight_ =
            make(tq::images::imgPlatformTabarrowRight(), &TqPlatformTabView::onBtnPathRightClicked);
    }
    placeParts();
}

void TqPlatformTabView::checkTabWidthWithCount(int count) {
    // The bar's own frame may have changed while it was hidden, before any
    // resize event reached it.
    placeParts();
    const int visible = visibleWidth();
    const Widths widths = widthRule(visible, count);
    setTabWidth(widths.tabWidth);
    pageView_->resize(widths.pageWidth, scrollView_->height());
    if (widths.overflow) {
        createTabArrowButton();
        // Only when a tab is about to be added: its new tab shows at the
        // right end. A mere re-layout keeps where the user scrolled to.
        if (static_cast<int>(tabsArray_.size()) < count) {
            scrollPageTo(widths.pageWidth - visible);
            btnPathRight_->hide();
            btnPathLeft_->show();
        }
    } else {
        if (btnPathLeft_ != nullptr) {
            btnPathLeft_->hide();
        }
        if (btnPathRight_ != nullptr) {
            btnPathRight_->hide();
        }
        scrollPageTo(0);
    }
}

void TqPlatformTabView::setTabWidth(int width) {
    tabWidth_ = width;
    caculateFrame();
}

void TqPlatformTabView::caculateFrame() {
    for (std::size_t i = 0; i < tabsArray_.size(); ++i) {
        tabsArray_[i]->setGeometry(static_cast<int>(i) * tabWidth_, 0, tabWidth_, height());
    }
}

void TqPlatformTabView::onBtnPathLeftClicked() {
    const int x = scrollPosition() - tabWidth_;
    scrollPageTo(std::max(x, 0));
    if (x <= 0 && btnPathLeft_ != nullptr) {
        btnPathLeft_->hide();
    }
    if (btnPathRight_ != nullptr) {
        btnPathRight_->show();
    }
}

void TqPlatformTabView::onBtnPathRightClicked() {
    const int end = pageView_->width() - visibleWidth();
    const int x = scrollPosition() + tabWidth_;
    scrollPageTo(std::min(x, end));
    if (x >= end && btnPathRight_ != nullptr) {
        btnPathRight_->hide();
    }
    if (btnPathLeft_ != nullptr) {
        btnPathLeft_->show();
    }
}

int TqPlatformTabView::indexOfTabWithOrg(const std::shared_ptr<LocalOrganization>& org) const {
    for (std::size_t i = 0; i < tabsArray_.size(); ++i) {
        if (tabsArray_[i]->holds(org)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void TqPlatformTabView::addTabWithOrg(const std::shared_ptr<LocalOrganization>& org) {
    if (!org || indexOfTabWithOrg(org) != -1) {
        return;
    }
    const int count = static_cast<int>(tabsArray_.size());
    checkTabWidthWithCount(count + 1);
    auto* tab = new TqPlatformTabItem(services_, pageView_);
    tab->setGeometry(count * tabWidth_, 0, tabWidth_, height());
    tab->setSvrOrg(org);
    tabsArray_.push_back(tab);
    connect(tab, &TqPlatformTabItem::tabPressed, this, &TqPlatformTabView::handleTabItemClicked);
    tab->show();
}

void TqPlatformTabView::selectTabWithOrg(const std::shared_ptr<LocalOrganization>& org) {
    setSelectedTabIndex(indexOfTabWithOrg(org), true, false);
}

void TqPlatformTabView::removeTabWithOrg(const std::shared_ptr<LocalOrganization>& org) {
    removeTabAtIndex(indexOfTabWithOrg(org), true);
}

void TqPlatformTabView::handleTabItemClicked(TqPlatformTabItem* tab) {
    if (tab == nullptr) {
        return;
    }
    setSelectedTabIndex(indexOfTabWithOrg(tab->svrOrg()), true, true);
}

void TqPlatformTabView::setSelectedTabIndex(int index, bool, bool notify) {
    if (index < 0 || index >= static_cast<int>(tabsArray_.size())) {
        return;
    }
    if (index != selectedTabIndex_) {
        if (selectedTabIndex_ >= 0 && selectedTabIndex_ < static_cast<int>(tabsArray_.size())) {
            tabsArray_[static_cast<std::size_t>(selectedTabIndex_)]->setSelected(false);
        }
        selectedTabIndex_ = index;
        tabsArray_[static_cast<std::size_t>(index)]->setSelected(true);
    }
    // Also for the tab already selected: a second press is reported again.
    if (notify && delegate_ != nullptr) {
        delegate_->platformTabViewDidSelecedAtIndex(
            *this, index, tabsArray_[static_cast<std::size_t>(index)]->svrOrg());
    }
}

void TqPlatformTabView::removeTabAtIndex(int index, bool) {
    if (index < 0 || index >= static_cast<int>(tabsArray_.size())) {
        return;
    }
    TqPlatformTabItem* tab = tabsArray_[static_cast<std::size_t>(index)];
    const std::shared_ptr<LocalOrganization> org = tab->svrOrg();
    if (delegate_ != nullptr) {
        delegate_->platformTabViewWillRemoveTabAtIndex(*this, index, org);
    }
    tabsArray_.erase(tabsArray_.begin() + index);
    tab->hide();
    tab->setParent(nullptr);
    // Later: the removal may come from inside the tab's own press.
    tab->deleteLater();
    const int count = static_cast<int>(tabsArray_.size());
    checkTabWidthWithCount(count);
    if (index == selectedTabIndex_) {
        selectedTabIndex_ = -1;
        setSelectedTabIndex(index < count ? index : count - 1, true, true);
    } else if (index < selectedTabIndex_) {
        --selectedTabIndex_;
    }
    if (delegate_ != nullptr) {
        delegate_->platformTabViewDidRemoveTabAtIndex(*this, index, org);
    }
}

#include "moc_TqPlatformTabView.cpp"
