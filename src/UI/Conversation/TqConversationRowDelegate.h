#pragma once

#include <QtGui/QFont>
#include <QtGui/QFontMetricsF>
#include <QtWidgets/QAbstractItemDelegate>

#include <cstdint>

class TqConversationListModel;
class TqConversationItemUIModel;

// Paints one row of the conversation list (72 high, the column 250 wide):
// background (selection, pin shade, the ring while the row's menu is open),
// avatar with the unread badge or a muted group's red dot, name with the
// cross-organisation flag, time, the summary's coloured runs with the mute
// icon, and the divider. Nothing in a row is interactive, so no widget is
// made per row. Main thread only.
class TqConversationRowDelegate final : public QAbstractItemDelegate {
    Q_OBJECT

public:
    static constexpr int kRowHeight = 72;
    static constexpr int kColumnWidth = 250;

    explicit TqConversationRowDelegate(TqConversationListModel& model, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Rows painted so far (the benchmark counts them).
    std::uint64_t paintCount() const { return paints_; }

    // --- The row's geometry (y down, in the row's own coordinates) ---
    static QRectF avatarRect();
    static QRectF redDotRect();
    static QRectF badgeRect(const QString& text, qreal rowWidth);
    // The summary field; narrower beside the mute icon.
    static QRectF summaryRect(qreal rowWidth, bool muted);
    static QRectF muteIconRect(qreal rowWidth);

private:
    void paintBackground(QPainter& painter, const QRectF& row, bool selected, bool pinned,
                         bool ring) const;
    void paintContent(QPainter& painter, const QRectF& row, TqConversationItemUIModel& entry) const;

    TqConversationListModel& model_;
    QFont nameFont_;
    QFont timeFont_;
    QFont summaryFont_;
    QFont badgeFont_;
    QFontMetricsF nameMetrics_;
    QFontMetricsF timeMetrics_;
    QFontMetricsF summaryMetrics_;
    mutable std::uint64_t paints_ = 0;
};
