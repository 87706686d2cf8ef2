#include "UI/Conversation/TqWelcomeViewController.h"

#include <QtWidgets/QLabel>

#include <cmath>

#include "Controls/TqKit.h"
#include "UI/Conversation/TqChatPaneServices.h"
#include "UI/NSUIControl/TqImages.h"
#include "UI/NSUIControl/TqUIUtils.h"

namespace {

QLabel* makeLabel(QWidget* parent, qreal fontSize, QColor colour) {
    auto* label = new QLabel(parent);
    label->setFont(tq::kitFont(fontSize));
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

}  // namespace

TqWelcomeViewController::TqWelcomeViewController(std::shared_ptr<TqChatPaneServices> services)
    : TqBaseChatViewController(nullptr, std::move(services)) {}

void TqWelcomeViewController::viewDidLoad() {
    TqBaseChatViewController::viewDidLoad();
    QWidget* root = view();
    imageView_ = new QLabel(root);
    const QImage& image = tq::images::imgChatImgWelcome();
    imageView_->setPixmap(QPixmap::fromImage(image));
    imageView_->resize(image.deviceIndependentSize().toSize());
    lblWelcome_ = makeLabel(root, kTitleFontSize, QColor(51, 51, 51));
    lblWelcome_->setText(tq::uiText("欢迎使用") + TqUIUtils::appDisplayName());
    lblWelcomeTip_ = makeLabel(root, kTipFontSize, QColor(153, 153, 153));
    lblWelcomeTip_->setText(QString::fromStdString(services().getWelcomeTip()));
    viewDidLayout();
}

void TqWelcomeViewController::viewDidLayout() {
    if (!imageView_) {
        return;
    }
    const qreal free = view()->height() - imageView_->height() - kImageTextGap -
                       TqUIUtils::fontHeightWithFontSize(kTitleFontSize) -
                       TqUIUtils::fontHeightWithFontSize(kTipFontSize);
    const qreal gap = 0.4 * free;
    if (gap != imageTopGap_) {
        imageTopGap_ = gap;
        ++imageTopGapChanges_;
    }
    place();
}

void TqWelcomeViewController::place() {
    const int width = view()->width();
    const int top = static_cast<int>(std::lround(imageTopGap_));
    imageView_->move((width - imageView_->width()) / 2, top);
    const int titleTop = top + imageView_->height() + kImageTextGap;
    // The labels take the height their font draws in, which may exceed the
    // font height the gap is reckoned with.
    const int titleHeight = lblWelcome_->sizeHint().height();
    lblWelcome_->setGeometry(0, titleTop, width, titleHeight);
    lblWelcomeTip_->setGeometry(0, titleTop + titleHeight, width,
                                lblWelcomeTip_->sizeHint().height());
}

#include "moc_TqWelcomeViewController.cpp"
