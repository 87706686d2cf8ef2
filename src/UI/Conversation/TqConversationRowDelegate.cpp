#include "UI/Conversation/TqConversationRowDelegate.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include "Controls/TqKit.h"
#include "TqProtocol/Group/TqModelGroup.h"
#include "UI/Conversation/TqConversationListModel.h"
#include "UI/Conversation/TqConversationTexts.h"
#include "UI/NSUIControl/TqBadgeView.h"
#include "UI/NSUIControl/TqImages.h"
#include "UI/NSUIControl/TqUIUtils.h"

namespace {

constexpr qreal kLeft = 12;
constexpr qreal kAvatarSize = 44;
constexpr qreal kTextLeft = 66;
constexpr qreal kRight = 12;
constexpr qreal kNameTop = 14;
constexpr qreal kNameHeight = 20;
constexpr qreal kFlagSize = 13;
constexpr qreal kSummaryHeight = 18;
constexpr qreal kSummaryBottom = 15;
constexpr qreal kMuteSize = 16;
constexpr qreal kMuteBottom = 16;

const QColor kSelectedFill(46, 46, 48, 26);  // alpha 0.1
const QColor kPinnedFill(242, 242, 242);
const QColor kDivider(235, 235, 239);
const QColor kNameColor(0x33, 0x33, 0x33);
const QColor kTimeColor(170, 170, 170);
const QColor kRedDot(255, 59, 48);

// Draws an image scaled to fill `target`, cropped to keep its proportions.
void drawFilled(QPainter& painter, const QRectF& target, const QImage& image) {
    const QSizeF size = image.size();
    const qreal scale = std::max(target.width() / size.width(), target.height() / size.height());
    const QSizeF shown(target.width() / scale, target.height() / scale);
    const QRectF source(
        QPointF((size.width() - shown.width()) / 2, (size.height() - shown.height()) / 2), shown);
    painter.drawImage(target, image, source);
}

}  // namespace

TqConversationRowDelegate::TqConversationRowDelegate(TqConversationListModel& model,
                                                     QObject* parent)
    : QAbstractItemDelegate(parent),
      model_(model),
      nameFont_(tq::kitFont(14)),
      timeFont_(tq::kitFont(12)),
      summaryFont_(tq::kitFont(12)),
      badgeFont_(tq::kitFont(11, QFont::Bold)),
      nameMetrics_(nameFont_),
      timeMetrics_(timeFont_),
      summaryMetrics_(summaryFont_) {}

QSize TqConversationRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return {kColumnWidth, kRowHeight};
}

QRectF TqConversationRowDelegate::avatarRect() {
    return {kLeft, (kRowHeight - kAvatarSize) / 2, kAvatarSize, kAvatarSize};
}

QRectF TqConversationRowDelegate::redDotRect() {
    const QRectF avatar = avatarRect();
    return {avatar.right() - 5, avatar.top() - 5, 10, 10};
}

QRectF TqConversationRowDelegate::badgeRect(const QString& text, qreal rowWidth) {
    // Alignment 2 against the avatar, moved by (-1, -1) upwards-counted.
    return TqBadgeView::frameFor(2, TqBadgeView::widthForText(text), QSizeF(rowWidth, kRowHeight),
                                 avatarRect(), QPointF(-1, -1), QRect());
}

QRectF TqConversationRowDelegate::summaryRect(qreal rowWidth, bool muted) {
    const qreal right = muted ? rowWidth - kRight - kMuteSize - 5 : rowWidth - kRight;
    return {kTextLeft, kRowHeight - kSummaryBottom - kSummaryHeight, right - kTextLeft,
            kSummaryHeight};
}

QRectF TqConversationRowDelegate::muteIconRect(qreal rowWidth) {
    return {rowWidth - kRight - kMuteSize, kRowHeight - kMuteBottom - kMuteSize, kMuteSize,
            kMuteSize};
}

void TqConversationRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const {
    auto* entry = TqConversationListModel::entryOf(index);
    if (!entry) {
        return;
    }
    ++paints_;
    painter->save();
    painter->translate(option.rect.topLeft());
    const QRectF row(0, 0, option.rect.width(), option.rect.height());
    paintBackground(*painter, row, option.state.testFlag(QStyle::State_Selected),
                    entry->conversationModel.topFlag != 0, model_.rightSelected().get() == entry);
    paintContent(*painter, row, *entry);
    painter->restore();
}

void TqConversationRowDelegate::paintBackground(QPainter& painter, const QRectF& row, bool selected,
                                                bool pinned, bool ring) const {
    painter.fillRect(row, Qt::white);
    QColor ringColor(0xE2E2E2);
    if (selected) {
        painter.fillRect(row, kSelectedFill);
        ringColor = QColor(0xFFFFFF);
    } else if (pinned) {
        painter.fillRect(row, kPinnedFill);
        ringColor = QColor(0xD9D9D9);
    }
    if (ring) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(ringColor, 3));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(row.adjusted(4, 4, -4, -4), 5, 5);
        painter.restore();
    }
    painter.fillRect(QRectF(kLeft, row.height() - 1, row.width(), 1), kDivider);
}

void TqConversationRowDelegate::paintContent(QPainter& painter, const QRectF& row,
                                             TqConversationItemUIModel& entry) const {
    const TqModelConversation& model = entry.conversationModel;
    const qreal width = row.width();
    const bool muted = model.group && model.group->isForbidSMS != 0;

    // Avatar, corner radius 3.
    const QRectF avatar = avatarRect();
    QImage picture = model_.avatar(model.photoResId);
    if (picture.isNull()) {
        picture = TqUIUtils::defaultImageByDialogType(model.dialogType);
    }
    if (!picture.isNull()) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath clip;
        clip.addRoundedRect(avatar, 3, 3);
        painter.setClipPath(clip);
        drawFilled(painter, avatar, picture);
        painter.restore();
    }

    // Time, right-aligned on the name's line.
    const QString time = model_.timeText(entry);
    const qreal timeWidth = time.isEmpty() ? 0 : timeMetrics_.horizontalAdvance(time);
    const QRectF timeRect(width - kRight - timeWidth, kNameTop, timeWidth, kNameHeight);
    if (!time.isEmpty()) {
        painter.setFont(timeFont_);
        painter.setPen(kTimeColor);
        painter.drawText(timeRect, Qt::AlignRight | Qt::AlignVCenter, time);
    }

    // Name ("..." without one) and the flag of another organisation's person.
    const QString name = model.name ? QString::fromStdString(*model.name) : QStringLiteral("...");
    const qreal nameRight = (time.isEmpty() ? width - kRight : timeRect.left() - 6);
    const QRectF nameRect(kTextLeft, kNameTop, nameRight - kTextLeft, kNameHeight);
    const bool outer = tq::isOuterConversation(model, model_.list().domain());
    const qreal nameRoom = outer ? nameRect.width() - kFlagSize - 12 : nameRect.width();
    const QString shownName = nameMetrics_.elidedText(name, Qt::ElideRight, nameRoom);
    painter.setFont(nameFont_);
    painter.setPen(kNameColor);
    painter.drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter, shownName);
    if (outer) {
        const qreal nameWidth = nameMetrics_.horizontalAdvance(shownName);
        const QRectF flag(kTextLeft + nameWidth + 6, nameRect.center().y() + 1 - kFlagSize / 2,
                          kFlagSize, kFlagSize);
        painter.drawImage(flag, tq::images::imgOrgOuterContactFlag());
    }

    // Summary runs, cut at the tail of the field.
    const QRectF summary = summaryRect(width, muted);
    painter.setFont(summaryFont_);
    qreal x = summary.left();
    for (const TqSummaryRun& run : model_.summary(entry)) {
        const qreal room = summary.right() - x;
        if (room <= 0) {
            break;
        }
        QString text = run.text;
        text.replace(QLatin1Char('\n'), QLatin1Char(' '));
        const qreal runWidth = summaryMetrics_.horizontalAdvance(text);
        const bool cut = runWidth > room;
        if (cut) {
            text = summaryMetrics_.elidedText(text, Qt::ElideRight, room);
        }
        painter.setPen(QColor::fromRgb(run.rgb));
        painter.drawText(QRectF(x, summary.top(), room, summary.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, text);
        if (cut) {
            break;
        }
        x += runWidth;
    }
    if (muted) {
        painter.drawImage(muteIconRect(width), tq::images::imgGroupForbidSms());
    }

    // Unread: a muted group's red dot, else the badge.
    if (model.unReadCount >= 1) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        if (muted) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(kRedDot);
            painter.drawEllipse(redDotRect());
        } else {
            const QString text = TqBadgeView::textForCount(model.unReadCount);
            TqBadgeView::paintBadge(painter, badgeRect(text, width), text, badgeFont_);
        }
        painter.restore();
    }
}
