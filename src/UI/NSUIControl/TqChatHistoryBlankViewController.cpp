/*
 * Shows a picture with a line of grey text beneath it as an overlay where a list has nothing to
 * show. The static helpers keep one overlay per caller-owned pointer, built on first show and
 * afterwards only hidden or raised again. viewDidLoad creates the two children, and viewDidLayout
 * places them from the picture's size and the view's height.
 */
#include "UI/NSUIControl/TqChatHistoryBlankViewController.h"

#include <QtGui/QPalette>
#include <QtWidgets/QLabel>

#include "Controls/TqKit.h"
#include "UI/NSUIControl/TqImageViewAnimation.h"
#include "UI/NSUIControl/TqImages.h"
#include "UI/NSUIControl/TqUIUtils.h"

namespace {

// The tip's distance below the picture and its font size.
constexpr qreal kTipSpacing = 20;
constexpr qreal kTipFontSize = 12;

}  // namespace

TqChatHistoryBlankViewController::TqChatHistoryBlankViewController(QObject* parent)
    : TqViewController(parent) {}

QLabel* TqChatHistoryBlankViewController::lblWelcomeTip() {
    // Called for its effect: the label exists only once viewDidLoad has run.
    view();
    return lblWelcomeTip_;
}

TqImageViewAnimation* TqChatHistoryBlankViewController::imageView() {
    view();
    return imageView_;
}

void TqChatHistoryBlankViewController::showOverList(
    std::unique_ptr<TqChatHistoryBlankViewController>& blank, const OverList& place, bool shown) {
    if (place.list == nullptr) {
        return;
    }
    if (!shown) {
        if (blank) {
            blank->view()->hide();
        }
        return;
    }
    // The geometry is copied from the list, so place.page has to be the list's parent for the two
    // to coincide.
    if (!blank) {
        blank = std::make_unique<TqChatHistoryBlankViewController>();
        QWidget* empty = blank->view();
        empty->setObjectName(place.objectName);
        empty->setParent(place.page);
        TqUIUtils::fillBackground(empty, place.background);
        blank->imageView()->setImage(place.image);
        blank->lblWelcomeTip()->setText(place.tip);
        empty->setGeometry(place.list->geometry());
    }
    // setParent() leaves a widget hidden, so the first showing needs this too; raise() puts it
    // above its siblings.
    blank->view()->show();
    blank->view()->raise();
}

bool TqChatHistoryBlankViewController::isShownOverList(
    const std::unique_ptr<TqChatHistoryBlankViewController>& blank) {
    // isHidden() rather than isVisible(): the answer stays true while only the page around it is
    // hidden.
    return blank && blank->view() != nullptr && !blank->view()->isHidden();
}

void TqChatHistoryBlankViewController::viewDidLoad() {
    imageView_ = new TqImageViewAnimation(view());
    imageView_->setImage(tq::images::imgChathistoryMsgBlank());
    lblWelcomeTip_ = new QLabel(view());
    lblWelcomeTip_->setTextFormat(Qt::PlainText);
    lblWelcomeTip_->setFont(tq::kitFont(kTipFontSize));
    lblWelcomeTip_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    QPalette palette = lblWelcomeTip_->palette();
    palette.setColor(QPalette::WindowText, QColor(153, 153, 153));
    lblWelcomeTip_->setPalette(palette);
    viewDidLayout();
}

void TqChatHistoryBlankViewController::viewDidLayout() {
    if (!imageView_) {
        return;
    }
    // Size in points: 400 pixels at a device ratio of 2 count as 200.
    const QSizeF picture = imageView_->image().deviceIndependentSize();
    const qreal tipHeight = TqUIUtils::fontHeightWithFontSize(kTipFontSize);
    // Share of the free height left above the picture. With a 600 high view and a 15 high tip, a
    // 200 high picture gets (600 - 200 - 20 - 15) * 0.1 = 36.5, a 100 high one 465 * 0.4 = 186. In
    // a view too short for both the gap is negative and the picture's top is cut off.
    const qreal share = picture.height() > 199 ? 0.1 : 0.4;
    topGap_ = (view()->height() - picture.height() - kTipSpacing - tipHeight) * share;
    const int width = view()->width();
    imageView_->setGeometry(qRound((width - picture.width()) / 2), qRound(topGap_),
                            qRound(picture.width()), qRound(picture.height()));
    lblWelcomeTip_->setGeometry(0, qRound(topGap_ + picture.height() + kTipSpacing), width,
                                qCeil(tipHeight));
}

#include "moc_TqChatHistoryBlankViewController.cpp"
