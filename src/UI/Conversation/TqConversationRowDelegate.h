#pragma once

#include <QtGui/QFont>
#include <QtGui/QFontMetricsF>
#include <QtGui/QImage>
#include <QtGui/QPen>
#include <QtGui/QRawFont>
#include <QtWidgets/QAbstractItemDelegate>

#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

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
// summary) shape it once, and a line drawn a second time at the same place
// in a pixel over the same row colour is kept as the pixels it drew there
// and copied from then on (blending its glyphs is most of a row's cost).
// A line drawn for the first time is put together from its glyphs' pixels,
// each kept by its glyph, its place in a pixel and the colours; a glyph
// that reaches a pixel an earlier one reached is drawn over it, so the line
// is what drawing every glyph makes.
// Avatars and badges are kept drawn at the row's size on the painter's
// pixel ratio. All are bounded (the rows of a few screens, the lines of as
// many, the avatars of as many rows, the few badge texts).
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
    // Lines drawn for the first time from their glyphs' kept pixels.
    std::uint64_t composedLineCount() const { return composedLines_; }
    // Off: every line is drawn glyph by glyph, nothing kept as pixels used
    // (what the kept pixels are compared with).
    void setKeepsPixels(bool keeps) { keepsPixels_ = keeps; }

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
    // The row's colour beneath its texts: 0 plain, 1 pinned, 2 selected.
    void paintContent(QPainter& painter, const QRectF& row, TqConversationItemUIModel& entry,
                      int shade) const;
    void paintAvatar(QPainter& painter, const QImage& picture) const;
    // The pixel a row of `shade` (0 plain, 1 pinned, 2 selected) shows
    // beneath its texts on a surface of `surface`'s format.
    uint rowColour(const QImage& surface, int shade) const;
    void paintBadge(QPainter& painter, const QString& text, qreal rowWidth) const;
    // The entry's texts for this width, shaped again only when they changed.
    const RowTexts& rowTexts(TqConversationItemUIModel& entry, qreal width, bool muted) const;
    // `text` on one line, cut with "…" to `room` (negative: never cut);
    // `continues`: the text goes on past its end (an ellipsis in any case).
    Line shapeLine(const QString& text, const QFont& font, qreal room,
                   bool continues = false) const;
    // The same, shaped now.
    Line makeLine(const QString& text, const QFont& font, qreal room, bool continues) const;
    // `text` laid out on one line and cut as shapeLine says; nothing when
    // `beyond` is not negative and the text does not run past `room` by
    // more than that.
    std::optional<Line> layOut(const QString& text, const QFont& font, qreal room, bool continues,
                               qreal beyond) const;
    // Draws a line vertically centred in the band from `top`, `height` high,
    // in the painter's pen; `shade`: the row's colour beneath it, when
    // nothing else was drawn where the line's glyphs reach (else -1).
    void drawLine(QPainter& painter, const Line& line, qreal x, qreal top, qreal height,
                  int shade) const;
    // Puts the line's pixels over the row colour `background`, its origin at
    // `within` in the first pixel, together from its glyphs' kept pixels
    // into the top left of `canvas` (made larger when it is too small);
    // answers where they go from the first pixel, empty when a glyph
    // reaches too far to be kept.
    QRect composeLine(const Line& line, QPointF within, const QPen& pen, uint background,
                      const QImage& surface, QImage& canvas) const;

    TqConversationListModel& model_;
    QFont nameFont_;
    QFont timeFont_;
    QFont summaryFont_;
    QFont badgeFont_;
    QFontMetricsF nameMetrics_;
    QFontMetricsF timeMetrics_;
    QFontMetricsF summaryMetrics_;
    mutable std::uint64_t paints_ = 0;
    mutable std::uint64_t composedLines_ = 0;
    bool keepsPixels_ = true;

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
        const QFont* font = nullptr;  // one of the fonts above
        qreal room = 0;
        bool continues = false;
        bool operator==(const LineKey&) const = default;
    };
    struct LineKeyHash {
        std::size_t operator()(const LineKey& key) const;
    };
    mutable Kept<LineKey, Line, LineKeyHash> lines_;
    // A line's pixels where it was drawn: by the line, its colour, the row's
    // colour, the surface's format and where its origin falls in a pixel.
    struct PixelsKey {
        LineKey line;
        QRgb pen = 0;
        int shade = 0;
        int format = 0;
        int x = 0;  // 1/64 of a pixel
        int y = 0;
        bool operator==(const PixelsKey&) const = default;
    };
    struct PixelsKeyHash {
        std::size_t operator()(const PixelsKey& key) const;
    };
    struct LinePixels {
        QImage pixels;  // null: drawn once only
        QPoint offset;  // from the pixel of the line's origin
    };
    mutable Kept<PixelsKey, LinePixels, PixelsKeyHash> linePixels_;
    // Where a line shown the first time is put together (the widest line's
    // size).
    mutable QImage canvas_;
    // One glyph's pixels over a row colour: by its font, glyph, where its
    // origin falls in a pixel (1/64), its colour and the surface.
    struct GlyphKey {
        QRawFont font;
        quint32 glyph = 0;
        int x = 0;
        int y = 0;
        QRgb pen = 0;
        uint background = 0;
        int format = 0;
        bool operator==(const GlyphKey&) const = default;
    };
    struct GlyphKeyHash {
        std::size_t operator()(const GlyphKey& key) const;
    };
    struct GlyphPixels {
        // Only the pixels the glyph reaches, from `offset` of its origin's
        // pixel; empty when it reaches none. `ink`: which it reaches.
        QImage pixels;
        std::vector<std::uint8_t> ink;
        QPoint offset;
        bool kept = true;  // false: it reaches too far to be kept
    };
    static std::shared_ptr<const GlyphPixels> makeGlyphPixels(const GlyphKey& key, const QPen& pen);
    mutable Kept<GlyphKey, std::shared_ptr<const GlyphPixels>, GlyphKeyHash> glyphPixels_;
    // The pixel a row of each shade shows beneath its texts, for the
    // surface format they were worked out for.
    mutable int rowColourFormat_ = -1;
    mutable uint rowColours_[3] = {};
};
