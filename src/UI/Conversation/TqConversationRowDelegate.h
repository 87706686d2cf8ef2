#pragma once

#include <QtGui/QFont>
#include <QtGui/QFontMetricsF>
#include <QtGui/QImage>
#include <QtWidgets/QAbstractItemDelegate>

#include <cstdint>
#include <list>
#include <memory>
#include <unordered_map>

class TqConversationListModel;
class TqConversationItemUIModel;

// Paints one row of the conversation list (72 high, the column 250 wide):
// background (selection, pin shade, the ring while the row's menu is open),
// avatar with the unread badge or a muted group's red dot, name with the
// cross-organisation flag, time, the summary's coloured runs with the mute
// icon, and the divider. Nothing in a row is interactive, so no widget is
// made per row. Main thread only.
//
// A row's texts are shaped once (one text layout each, cut at the field's
// end by its glyphs) and kept for the entry while what they show and the
// width stay the same; a shaped line is also kept by its text, font and
// room, so that rows showing the same text (a day's time, the ellipsis, a
// summary) shape it once. Avatars and badges are kept drawn at the row's
// size on the painter's pixel ratio. All are bounded (the rows of a few
// screens, the lines of as many, the avatars of as many rows, the few badge
// texts).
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

    ~TqConversationRowDelegate() override;

private:
    struct Line;
    struct RowTexts;
    // A bounded map, the least recently used dropped first.
    template <class Key, class Value, class Hash = std::hash<Key>>
    class Kept {
    public:
        explicit Kept(std::size_t capacity) : capacity_(capacity) {}
        Value* find(const Key& key);
        Value& insert(const Key& key, Value value);

    private:
        using Order = std::list<std::pair<Key, Value>>;
        std::size_t capacity_;
        Order order_;
        std::unordered_map<Key, typename Order::iterator, Hash> index_;
    };

    void paintBackground(QPainter& painter, const QRectF& row, bool selected, bool pinned,
                         bool ring) const;
    void paintContent(QPainter& painter, const QRectF& row, TqConversationItemUIModel& entry) const;
    void paintAvatar(QPainter& painter, const QImage& picture) const;
    void paintBadge(QPainter& painter, const QString& text, qreal rowWidth) const;
    // The entry's texts for this width, shaped again only when they changed.
    const RowTexts& rowTexts(TqConversationItemUIModel& entry, qreal width, bool muted) const;
    // `text` on one line, cut with "…" to `room` (negative: never cut);
    // `continues`: the text goes on past its end (an ellipsis in any case).
    Line shapeLine(const QString& text, const QFont& font, qreal room,
                   bool continues = false) const;
    // The same, shaped now.
    Line makeLine(const QString& text, const QFont& font, qreal room, bool continues) const;
    // Draws a line vertically centred in the band from `top`, `height` high.
    static void drawLine(QPainter& painter, const Line& line, qreal x, qreal top, qreal height);

    TqConversationListModel& model_;
    QFont nameFont_;
    QFont timeFont_;
    QFont summaryFont_;
    QFont badgeFont_;
    QFontMetricsF nameMetrics_;
    QFontMetricsF timeMetrics_;
    QFontMetricsF summaryMetrics_;
    mutable std::uint64_t paints_ = 0;

    struct AvatarKey {
        qint64 image;
        qreal ratio;
        bool operator==(const AvatarKey&) const = default;
    };
    struct AvatarKeyHash {
        std::size_t operator()(const AvatarKey& key) const;
    };
    mutable Kept<AvatarKey, QImage, AvatarKeyHash> avatars_;
    struct Badge {
        qreal rowWidth = 0;
        qreal ratio = 0;
        QRect frame;
        QImage pixels;
    };
    mutable Kept<QString, Badge> badges_;
    mutable Kept<const TqConversationItemUIModel*, std::unique_ptr<RowTexts>> rows_;
    struct LineKey {
        QString text;
        const QFont* font;  // one of the fonts above
        qreal room;
        bool continues;
        bool operator==(const LineKey&) const = default;
    };
    struct LineKeyHash {
        std::size_t operator()(const LineKey& key) const;
    };
    mutable Kept<LineKey, Line, LineKeyHash> lines_;
};
