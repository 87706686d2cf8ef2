#include "UI/Platform/TqTrayStatusIndicator.h"

#include <QtGui/QIcon>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QMenu>
#include <QtWidgets/QSystemTrayIcon>

#include <algorithm>

#include "Controls/TqKit.h"
#include "Platform/TqMainBundle.h"
#include "TqProtocol/Util/QrLog.h"

namespace {

// Large enough for a tray of any height to scale down, not up.
constexpr int kPictureSize = 64;

}  // namespace

TqTrayStatusIndicator::TqTrayStatusIndicator(MenuActions actions) : actions_(std::move(actions)) {}

TqTrayStatusIndicator::~TqTrayStatusIndicator() {
    remove();
    // Menus have no parent object to end with; one still waiting for its
    // later deletion (the loop ended first) goes with the item.
    delete retiredMenu_.data();
}

QImage TqTrayStatusIndicator::pictureWithCount(const QImage& image, const QString& count) {
    QImage canvas(kPictureSize, kPictureSize, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!image.isNull()) {
        const QImage scaled =
            image.scaled(kPictureSize, kPictureSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        painter.drawImage((kPictureSize - scaled.width()) / 2, (kPictureSize - scaled.height()) / 2,
                          scaled);
    }
    if (count.isEmpty()) {
        return canvas;
    }
    // A red pill in the top right corner; long counts get a smaller font
    // until they fit the icon's width.
    const qreal height = kPictureSize * 0.56;
    QFont font = tq::kitFont(height * 0.78, QFont::Bold);
    qreal textWidth = 0;
    for (qreal size = height * 0.78; size >= 8; size -= 1) {
        font.setPixelSize(static_cast<int>(size));
        textWidth = QFontMetricsF(font).horizontalAdvance(count);
        if (textWidth + height * 0.4 <= kPictureSize) {
            break;
        }
    }
    const qreal width = std::min<qreal>(kPictureSize, std::max(height, textWidth + height * 0.4));
    const QRectF pill(kPictureSize - width, 0, width, height);
    QPainterPath path;
    path.addRoundedRect(pill, height / 2, height / 2);
    painter.fillPath(path, QColor(0xf5, 0x3d, 0x3d));
    painter.setPen(Qt::white);
    painter.setFont(font);
    painter.drawText(pill, Qt::AlignCenter, count);
    return canvas;
}

QString TqTrayStatusIndicator::toolTipOf(const QString& count) {
    const QString name = QString::fromStdString(TqMainBundle::displayName());
    return count.isEmpty() ? name : name + QStringLiteral(" (") + count + QStringLiteral(")");
}

void TqTrayStatusIndicator::create(const QImage& image) {
    if (tray_) {
        return;
    }
    image_ = image;
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        static bool told = false;
        if (!told) {
            told = true;
            TQLOG_INFO("no tray on this desktop: a second start brings the window back");
        }
    }
    menu_ = new QMenu;
    QAction* preferences = menu_->addAction(tq::uiText("偏好设置…"));
    preferences->setEnabled(static_cast<bool>(actions_.showPreferences));
    connect(preferences, &QAction::triggered, this, [this] {
        if (actions_.showPreferences) {
            actions_.showPreferences();
        }
    });
    // Queued: the quit removes this item, its menu among it, which must not
    // go while its own action is being delivered.
    QAction* quit = menu_->addAction(tq::uiText("退出"));
    connect(
        quit, &QAction::triggered, this,
        [this] {
            if (actions_.quit) {
                actions_.quit();
            }
        },
        Qt::QueuedConnection);
    tray_ = new QSystemTrayIcon(this);
    tray_->setContextMenu(menu_);
    connect(tray_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                // The right button opens the menu (Qt does that); every other
                // click brings the application forward.
                if (reason != QSystemTrayIcon::Context && activated_) {
                    activated_();
                }
            });
    refresh();
    tray_->show();
}

void TqTrayStatusIndicator::remove() {
    if (!tray_) {
        return;
    }
    // Later: a removal may run inside the icon's or the menu's own handler.
    tray_->hide();
    tray_->deleteLater();
    tray_ = nullptr;
    if (menu_) {
        menu_->deleteLater();
        retiredMenu_ = menu_;
        menu_ = nullptr;
    }
}

bool TqTrayStatusIndicator::exists() const { return tray_ != nullptr; }

void TqTrayStatusIndicator::setImage(const QImage& image) {
    image_ = image;
    refresh();
}

void TqTrayStatusIndicator::setTitle(const QString& title) {
    title_ = title;
    refresh();
}

void TqTrayStatusIndicator::setActivated(std::function<void()> activated) {
    activated_ = std::move(activated);
}

void TqTrayStatusIndicator::refresh() {
    if (!tray_) {
        return;
    }
    tray_->setIcon(QIcon(QPixmap::fromImage(pictureWithCount(image_, title_))));
    tray_->setToolTip(toolTipOf(title_));
}

#include "moc_TqTrayStatusIndicator.cpp"
