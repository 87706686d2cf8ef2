#include "UI/Conversation/TqConversationRowDelegate.h"

#include <QtCore/QHashFunctions>
#include <QtCore/QVarLengthArray>
#include <QtGui/QGlyphRun>
#include <QtGui/QPaintDevice>
#include <QtGui/QPaintEngine>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QTextLayout>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <utility>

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

// What is kept: the rows of a few screens, the avatars of as many rows, and
// the badge texts ("1" to "99" and "…").
constexpr std::size_t kKeptRows = 256;
constexpr std::size_t kKeptAvatars = 256;
constexpr std::size_t kKeptBadges = 128;
// Three lines a row or so, for the rows kept; and the pixels of as many
// lines as a few screens show (each a few kilobytes).
constexpr std::size_t kKeptLines = 1024;
constexpr std::size_t kKeptLinePixels = 256;
// The glyphs of the texts a list shows in its colours: a few thousand
// characters, each well under a kilobyte.
constexpr std::size_t kKeptGlyphs = 4096;
// How far past its outline a glyph is looked for when it is kept: hinting
// moves an outline by less than a pixel and softening adds one.
constexpr int kGlyphSlack = 3;

// Whether the text holds right-to-left characters, whose visual order a
// cut by logical position would not follow.
bool hasRightToLeft(const QString& text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) {
        switch (c.direction()) {
            case QChar::DirR:
            case QChar::DirAL:
            case QChar::DirRLE:
            case QChar::DirRLO:
            case QChar::DirRLI:
                return true;
            default:
                return false;
        }
    });
}

// Whether a character takes a whole em, as Chinese, Japanese and Korean
// characters and the full-width forms do.
bool isWide(char16_t c) {
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
           (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6);
}

// How many characters of `text` reach past `room` by a quarter and two ems,
// counting wide characters as an em and the others as half of one (the
// whole text when it does not); never between a surrogate pair.
qsizetype wideTextReach(const QString& text, qreal room, qreal em) {
    const qreal far = room * 1.25 + 2 * em;
    qreal width = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        width += isWide(text.at(i).unicode()) ? em : em / 2;
        if (width > far) {
            qsizetype reach = i + 1;
            if (text.at(reach - 1).isHighSurrogate()) {
                ++reach;
            }
            return std::min(reach, text.size());
        }
    }
    return text.size();
}

// The device pixel ratio a painter draws at, or 0 when it draws through a
// transform other than a move (nothing kept as pixels is used then).
qreal keptPixelRatio(const QPainter& painter) {
    if (painter.transform().type() > QTransform::TxTranslate || painter.device() == nullptr) {
        return 0;
    }
    return painter.device()->devicePixelRatio();
}

// A transparent image of `size` points at `ratio`.
QImage clearImage(QSizeF size, qreal ratio) {
    QImage image(QSize(static_cast<int>(std::ceil(size.width() * ratio)),
                       static_cast<int>(std::ceil(size.height() * ratio))),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    return image;
}

// The 32-bit raster image the painter draws into, one device pixel a point
// at a whole-pixel offset, at full opacity over what lies there; else null.
const QImage* conversationRowSurface(const QPainter& painter) {
    if (painter.opacity() != 1.0 ||
        painter.compositionMode() != QPainter::CompositionMode_SourceOver) {
        return nullptr;
    }
    QPaintEngine* engine = painter.paintEngine();
    if (engine == nullptr || engine->type() != QPaintEngine::Raster) {
        return nullptr;
    }
    QPaintDevice* device = engine->paintDevice();
    if (device == nullptr || device->devType() != QInternal::Image) {
        return nullptr;
    }
    const QTransform transform = painter.deviceTransform();
    if (transform.type() > QTransform::TxTranslate ||
        transform.dx() != std::round(transform.dx()) ||
        transform.dy() != std::round(transform.dy())) {
        return nullptr;
    }
    const auto& image = static_cast<const QImage&>(*device);
    if (image.devicePixelRatio() != 1.0 || image.depth() != 32 ||
        !painter.testRenderHint(QPainter::TextAntialiasing)) {
        return nullptr;
    }
    return &image;
}

// The pixel a row of `shade` (0 plain, 1 pinned, 2 selected) shows beneath
// its texts on a surface of `format`, filled as the row's background is.
uint conversationRowColour(QImage::Format format, int shade) {
    QImage one(1, 1, format);
    QPainter onto(&one);
    const QRectF all(0, 0, 1, 1);
    onto.fillRect(all, Qt::white);
    if (shade == 2) {
        onto.fillRect(all, kSelectedFill);
    } else if (shade == 1) {
        onto.fillRect(all, kPinnedFill);
    }
    onto.end();
    return reinterpret_cast<const uint*>(one.constScanLine(0))[0];
}

// Draws an image scaled to fill `target`, cropped to keep its proportions.
void drawFilled(QPainter& painter, const QRectF& target, const QImage& image) {
    const QSizeF size = image.size();
    const qreal scale = std::max(target.width() / size.width(), target.height() / size.height());
    const QSizeF shown(target.width() / scale, target.height() / scale);
    const QRectF source(
        QPointF((size.width() - shown.width()) / 2, (size.height() - shown.height()) / 2), shown);
    painter.drawImage(target, image, source);
}

// The avatar with its corners rounded (radius 3), filling `target`.
void drawRoundedAvatar(QPainter& painter, const QRectF& target, const QImage& picture) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(target, 3, 3);
    painter.setClipPath(clip);
    drawFilled(painter, target, picture);
    painter.restore();
}

}  // namespace

// One line of a row's text, shaped once: its glyphs with their positions
// from the line's top left, and how far it advances.
struct TqConversationRowDelegate::Line {
    LineKey key;  // what it was shaped from
    QList<QGlyphRun> glyphs;
    qreal width = 0;
    qreal height = 0;  // ascent and descent
    bool cut = false;  // ends in an ellipsis
};

struct TqConversationRowDelegate::RowTexts {
    std::weak_ptr<TqConversationItemUIModel> entry;
    // What the lines were made from.
    qreal width = 0;
    bool muted = false;
    bool outer = false;
    QString name;
    QString time;
    std::vector<TqSummaryRun> summary;

    Line shownName;
    Line shownTime;
    struct Run {
        Line line;
        qreal x = 0;
        QColor color;
    };
    std::vector<Run> runs;
};

template <class Key, class Value, class Hash>
Value* TqConversationRowDelegate::Kept<Key, Value, Hash>::find(const Key& key) {
    const auto found = index_.find(key);
    if (found == index_.end()) {
        return nullptr;
    }
    order_.splice(order_.begin(), order_, found->second);
    return &found->second->second;
}

template <class Key, class Value, class Hash>
Value& TqConversationRowDelegate::Kept<Key, Value, Hash>::insert(const Key& key, Value value) {
    if (const auto found = index_.find(key); found != index_.end()) {
        found->second->second = std::move(value);
        order_.splice(order_.begin(), order_, found->second);
        return found->second->second;
    }
    order_.emplace_front(key, std::move(value));
    index_.emplace(key, order_.begin());
    if (order_.size() > capacity_) {
        index_.erase(order_.back().first);
        order_.pop_back();
    }
    return order_.front().second;
}

std::size_t TqConversationRowDelegate::AvatarKeyHash::operator()(const AvatarKey& key) const {
    return std::hash<qint64>()(key.image) ^ (std::hash<qreal>()(key.ratio) << 1);
}

std::size_t TqConversationRowDelegate::PixelsKeyHash::operator()(const PixelsKey& key) const {
    return LineKeyHash()(key.line) ^ (std::hash<QRgb>()(key.pen) << 3) ^
           (static_cast<std::size_t>(key.shade) << 5) ^ (static_cast<std::size_t>(key.x) << 7) ^
           (static_cast<std::size_t>(key.y) << 14) ^ (static_cast<std::size_t>(key.format) << 21);
}

std::size_t TqConversationRowDelegate::GlyphKeyHash::operator()(const GlyphKey& key) const {
    return qHash(key.font) ^ (std::hash<quint32>()(key.glyph) << 1) ^
           (static_cast<std::size_t>(key.x) << 7) ^ (static_cast<std::size_t>(key.y) << 14) ^
           (std::hash<QRgb>()(key.pen) << 3) ^ (std::hash<uint>()(key.background) << 5) ^
           (static_cast<std::size_t>(key.format) << 21);
}

std::size_t TqConversationRowDelegate::LineKeyHash::operator()(const LineKey& key) const {
    return qHash(key.text) ^ (std::hash<const QFont*>()(key.font) << 1) ^
           (std::hash<qreal>()(key.room) << 2) ^ static_cast<std::size_t>(key.continues);
}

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
      summaryMetrics_(summaryFont_),
      avatars_(kKeptAvatars),
      badges_(kKeptBadges),
      rows_(kKeptRows),
      lines_(kKeptLines),
      linePixels_(kKeptLinePixels),
      glyphPixels_(kKeptGlyphs) {}

TqConversationRowDelegate::~TqConversationRowDelegate() = default;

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
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    paintContent(*painter, row, *entry,
                 selected ? 2 : (entry->conversationModel.topFlag != 0 ? 1 : 0));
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
                                             TqConversationItemUIModel& entry, int shade) const {
    const TqModelConversation& model = entry.conversationModel;
    const qreal width = row.width();
    const bool muted = model.group && model.group->isForbidSMS != 0;

    QImage picture = model_.avatar(model.photoResId);
    if (picture.isNull()) {
        picture = TqUIUtils::defaultImageByDialogType(model.dialogType);
    }
    if (!picture.isNull()) {
        paintAvatar(painter, picture);
    }

    const RowTexts& texts = rowTexts(entry, width, muted);
    // Time, right-aligned on the name's line; the name with the flag of
    // another organisation's person.
    if (!texts.time.isEmpty()) {
        painter.setPen(kTimeColor);
        drawLine(painter, texts.shownTime, width - kRight - texts.shownTime.width, kNameTop,
                 kNameHeight, shade);
    }
    painter.setPen(kNameColor);
    drawLine(painter, texts.shownName, kTextLeft, kNameTop, kNameHeight, shade);
    if (texts.outer) {
        const QRectF flag(kTextLeft + texts.shownName.width + 6,
                          kNameTop + kNameHeight / 2 + 1 - kFlagSize / 2, kFlagSize, kFlagSize);
        painter.drawImage(flag, tq::images::imgOrgOuterContactFlag());
    }

    // Summary runs, cut at the tail of the field.
    const QRectF summary = summaryRect(width, muted);
    for (const RowTexts::Run& run : texts.runs) {
        painter.setPen(run.color);
        // Runs side by side may reach into each other's pixels.
        drawLine(painter, run.line, run.x, summary.top(), summary.height(),
                 texts.runs.size() == 1 ? shade : -1);
    }
    if (muted) {
        painter.drawImage(muteIconRect(width), tq::images::imgGroupForbidSms());
    }

    // Unread: a muted group's red dot, else the badge.
    if (model.unReadCount >= 1) {
        if (muted) {
            painter.save();
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(kRedDot);
            painter.drawEllipse(redDotRect());
            painter.restore();
        } else {
            paintBadge(painter, TqBadgeView::textForCount(model.unReadCount), width);
        }
    }
}

void TqConversationRowDelegate::paintAvatar(QPainter& painter, const QImage& picture) const {
    const QRectF target = avatarRect();
    const qreal ratio = keptPixelRatio(painter);
    if (ratio <= 0) {
        drawRoundedAvatar(painter, target, picture);
        return;
    }
    // Scaled and rounded once per picture: the smooth scaling and the
    // clipped, antialiased fill are most of what a row costs otherwise.
    const AvatarKey key{picture.cacheKey(), ratio};
    const QImage* kept = avatars_.find(key);
    if (kept == nullptr) {
        QImage drawn = clearImage(target.size(), ratio);
        QPainter onto(&drawn);
        drawRoundedAvatar(onto, QRectF(QPointF(), target.size()), picture);
        onto.end();
        kept = &avatars_.insert(key, std::move(drawn));
    }
    painter.drawImage(target.topLeft(), *kept);
}

uint TqConversationRowDelegate::rowColour(const QImage& surface, int shade) const {
    if (rowColourFormat_ != static_cast<int>(surface.format())) {
        for (int each = 0; each < 3; ++each) {
            rowColours_[each] = conversationRowColour(surface.format(), each);
        }
        rowColourFormat_ = static_cast<int>(surface.format());
    }
    return rowColours_[std::clamp(shade, 0, 2)];
}

void TqConversationRowDelegate::paintBadge(QPainter& painter, const QString& text,
                                           qreal rowWidth) const {
    const qreal ratio = keptPixelRatio(painter);
    if (ratio <= 0) {
        TqBadgeView::paintBadge(painter, badgeRect(text, rowWidth), text, badgeFont_);
        return;
    }
    const Badge* kept = badges_.find(text);
    if (kept == nullptr || kept->rowWidth != rowWidth || kept->ratio != ratio) {
        Badge made;
        made.rowWidth = rowWidth;
        made.ratio = ratio;
        made.frame = badgeRect(text, rowWidth).toAlignedRect();
        made.pixels = clearImage(made.frame.size(), ratio);
        QPainter onto(&made.pixels);
        TqBadgeView::paintBadge(onto, QRectF(QPointF(), made.frame.size()), text, badgeFont_);
        onto.end();
        kept = &badges_.insert(text, std::move(made));
    }
    painter.drawImage(kept->frame.topLeft(), kept->pixels);
}

const TqConversationRowDelegate::RowTexts& TqConversationRowDelegate::rowTexts(
    TqConversationItemUIModel& entry, qreal width, bool muted) const {
    const TqModelConversation& model = entry.conversationModel;
    QString name = model.name ? QString::fromStdString(*model.name) : QStringLiteral("...");
    QString time = model_.timeText(entry);
    const bool outer = tq::isOuterConversation(model, model_.list().domain());
    const std::vector<TqSummaryRun>& summary = model_.summary(entry);
    if (const auto* kept = rows_.find(&entry)) {
        const RowTexts& texts = **kept;
        if (texts.entry.lock().get() == &entry && texts.width == width && texts.muted == muted &&
            texts.outer == outer && texts.name == name && texts.time == time &&
            texts.summary == summary) {
            return texts;
        }
    }
    auto made = std::make_unique<RowTexts>();
    made->entry = entry.weak_from_this();
    made->width = width;
    made->muted = muted;
    made->outer = outer;
    made->summary = summary;

    made->shownTime = shapeLine(time, timeFont_, -1);
    const qreal nameRight =
        time.isEmpty() ? width - kRight : width - kRight - made->shownTime.width - 6;
    const qreal nameRoom = nameRight - kTextLeft - (outer ? kFlagSize + 12 : 0);
    made->shownName = shapeLine(name, nameFont_, nameRoom);

    const QRectF field = summaryRect(width, muted);
    qreal x = field.left();
    for (const TqSummaryRun& run : summary) {
        const qreal room = field.right() - x;
        if (room <= 0) {
            break;
        }
        QString text = run.text;
        text.replace(QLatin1Char('\n'), QLatin1Char(' '));
        RowTexts::Run shown{shapeLine(text, summaryFont_, room), x, QColor::fromRgb(run.rgb)};
        const bool cut = shown.line.cut;
        x += shown.line.width;
        made->runs.push_back(std::move(shown));
        if (cut) {
            break;
        }
    }
    made->name = std::move(name);
    made->time = std::move(time);
    return *rows_.insert(&entry, std::move(made));
}

TqConversationRowDelegate::Line TqConversationRowDelegate::shapeLine(const QString& text,
                                                                     const QFont& font, qreal room,
                                                                     bool continues) const {
    if (text.isEmpty()) {
        return {};
    }
    LineKey key{text, &font, room, continues};
    if (const Line* kept = lines_.find(key)) {
        return *kept;
    }
    Line made = makeLine(text, font, room, continues);
    made.key = key;
    return lines_.insert(key, std::move(made));
}

TqConversationRowDelegate::Line TqConversationRowDelegate::makeLine(const QString& text,
                                                                    const QFont& font, qreal room,
                                                                    bool continues) const {
    if (text.isEmpty()) {
        return {};
    }
    if (room >= 0 && !continues) {
        // A text far longer than its field (a pasted page) is shaped only as
        // far as it could reach: no character is narrower than a quarter of
        // the font's size, zero-width marks aside.
        const qreal em = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * 4 / 3;
        qsizetype reach = static_cast<qsizetype>(room * 4 / std::max<qreal>(em, 1)) + 8;
        // Chinese, Japanese and Korean text fills the field in about a
        // quarter of that: a beginning that would fill it and a quarter more
        // is shaped first, and taken when it runs past the field by more than
        // a character, so that its end is not where the line is cut.
        const qsizetype guess = wideTextReach(text, room, em);
        if (guess < std::min(text.size(), reach)) {
            const QString beginning = text.left(guess);
            if (!hasRightToLeft(beginning)) {
                if (std::optional<Line> line = layOut(beginning, font, room, true, em)) {
                    return *std::move(line);
                }
            }
        }
        if (text.size() > reach) {
            if (text.at(reach - 1).isHighSurrogate()) {
                --reach;
            }
            return shapeLine(text.left(reach), font, room, true);
        }
    }
    return layOut(text, font, room, continues, -1).value_or(Line{});
}

std::optional<TqConversationRowDelegate::Line> TqConversationRowDelegate::layOut(
    const QString& text, const QFont& font, qreal room, bool continues, qreal beyond) const {
    Line line;
    QTextLayout layout(text, font);
    // Keeps the glyphs shaped for the line: the measuring, the cut and the
    // glyph runs below would shape the text again otherwise.
    layout.setCacheEnabled(true);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine shaped = layout.createLine();
    layout.endLayout();
    if (!shaped.isValid()) {
        return line;
    }
    line.height = shaped.ascent() + shaped.descent();
    const qreal advance = shaped.horizontalAdvance();
    if (beyond >= 0 && advance <= room + beyond) {
        return std::nullopt;
    }
    if (room < 0 || (advance <= room && !continues)) {
        line.glyphs = shaped.glyphRuns();
        line.width = advance;
        return line;
    }
    line.cut = true;
    if (hasRightToLeft(text)) {
        // Cut in visual order by the metrics' own elision.
        const QFontMetricsF metrics(font);
        QString shown = metrics.elidedText(text, Qt::ElideRight, room);
        if (continues && shown == text) {
            shown = metrics.elidedText(text + QChar(0x2026), Qt::ElideRight, room);
        }
        const Line elided = shapeLine(shown, font, -1);
        line.glyphs = elided.glyphs;
        line.width = elided.width;
        return line;
    }
    // Cut at the last character that leaves room for the ellipsis, from the
    // glyphs already shaped.
    const Line ellipsis = shapeLine(QString(QChar(0x2026)), font, -1);
    const qreal keep = room - ellipsis.width;
    int cut = keep > 0 ? shaped.xToCursor(keep, QTextLine::CursorOnCharacter) : 0;
    while (cut > 0 && shaped.cursorToX(cut) > keep) {
        cut = layout.previousCursorPosition(cut);
    }
    const qreal cutX = cut > 0 ? shaped.cursorToX(cut) : 0;
    if (cut > 0) {
        line.glyphs = shaped.glyphRuns(0, cut);
    }
    for (QGlyphRun run : ellipsis.glyphs) {
        QList<QPointF> positions = run.positions();
        for (QPointF& position : positions) {
            position.rx() += cutX;
        }
        run.setPositions(positions);
        line.glyphs.push_back(std::move(run));
    }
    line.width = cutX + ellipsis.width;
    return line;
}

void TqConversationRowDelegate::drawLine(QPainter& painter, const Line& line, qreal x, qreal top,
                                         qreal height, int shade) const {
    // Where a vertically centred text's line starts, as Qt's text drawing
    // places it.
    const QPointF origin(x, top + (height - line.height) / 2);
    const auto drawGlyphs = [&line](QPainter& onto, QPointF at) {
        for (const QGlyphRun& run : line.glyphs) {
            onto.drawGlyphRun(at, run);
        }
    };
    const QImage* surface =
        keepsPixels_ && shade >= 0 && !line.glyphs.isEmpty() && !line.key.text.isEmpty()
            ? conversationRowSurface(painter)
            : nullptr;
    if (surface == nullptr) {
        drawGlyphs(painter, origin);
        return;
    }
    // The same glyphs at the same place in a pixel over the same colour
    // make the same pixels.
    // The painter moves by whole pixels only (the surface's condition).
    const QTransform toDevice = painter.deviceTransform();
    const QPointF device = toDevice.map(origin);
    const QPoint pixel(static_cast<int>(std::floor(device.x())),
                       static_cast<int>(std::floor(device.y())));
    const QPointF within(device.x() - pixel.x(), device.y() - pixel.y());
    const PixelsKey key{line.key,
                        painter.pen().color().rgba(),
                        shade,
                        static_cast<int>(surface->format()),
                        static_cast<int>(std::lround(within.x() * 64)),
                        static_cast<int>(std::lround(within.y() * 64))};
    const uint background = rowColour(*surface, shade);
    // Back from the device's pixel to the painter's point.
    const QPoint moved(static_cast<int>(toDevice.dx()), static_cast<int>(toDevice.dy()));
    LinePixels* kept = linePixels_.find(key);
    if (kept == nullptr) {
        // Drawn once: kept only when it shows again.
        linePixels_.insert(key, LinePixels{});
        const QRect area = composeLine(line, within, painter.pen(), background, *surface, canvas_);
        if (area.isEmpty()) {
            drawGlyphs(painter, origin);
            return;
        }
        ++composedLines_;
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(pixel + area.topLeft() - moved, canvas_, QRect(QPoint(), area.size()));
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        return;
    }
    if (kept->pixels.isNull()) {
        const QRect area = composeLine(line, within, painter.pen(), background, *surface, canvas_);
        if (!area.isEmpty()) {
            kept->pixels = canvas_.copy(QRect(QPoint(), area.size()));
            kept->offset = area.topLeft();
        } else {
            QRectF reach;
            for (const QGlyphRun& run : line.glyphs) {
                reach |= run.boundingRect();
            }
            // A pixel more on every side for the glyphs' softened edges.
            const QRect around = reach.translated(within).toAlignedRect().adjusted(-1, -1, 1, 1);
            QImage pixels(around.size(), surface->format());
            pixels.fill(background);
            QPainter onto(&pixels);
            onto.setPen(painter.pen());
            drawGlyphs(onto, within - QPointF(around.topLeft()));
            onto.end();
            kept->pixels = std::move(pixels);
            kept->offset = around.topLeft();
        }
    }
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(pixel + kept->offset - moved, kept->pixels);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

QRect TqConversationRowDelegate::composeLine(const Line& line, QPointF within, const QPen& pen,
                                             uint background, const QImage& surface,
                                             QImage& canvas) const {
    struct Placed {
        std::shared_ptr<const GlyphPixels> glyph;
        QRect area;  // where its kept pixels go
        const QRawFont* font = nullptr;
        quint32 index = 0;
        QPointF origin;  // where it is drawn
        bool alone = true;
    };
    // A line's few runs and some dozens of glyphs fit without a heap.
    QVarLengthArray<QRawFont, 4> fonts;
    fonts.reserve(line.glyphs.size());
    QVarLengthArray<Placed, 64> placed;
    QRect reach;
    const int format = static_cast<int>(surface.format());
    const QRgb penColour = pen.color().rgba();
    for (const QGlyphRun& run : line.glyphs) {
        fonts.push_back(run.rawFont());
        const QRawFont& font = fonts.back();
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        for (qsizetype i = 0; i < glyphs.size() && i < positions.size(); ++i) {
            // Where the glyph's origin falls: its pixel, and its place in it
            // in 64ths, the unit the painter places glyphs by. The sums are
            // of such fractions, so nothing is rounded on the way.
            const QPointF origin = within + positions[i];
            const double left = std::floor(origin.x());
            const double top = std::floor(origin.y());
            QPoint pixel(static_cast<int>(left), static_cast<int>(top));
            int x = static_cast<int>(std::floor((origin.x() - left) * 64 + 0.5));
            int y = static_cast<int>(std::floor((origin.y() - top) * 64 + 0.5));
            if (x == 64) {
                pixel.rx() += 1;
                x = 0;
            }
            if (y == 64) {
                pixel.ry() += 1;
                y = 0;
            }
            const GlyphKey key{font, glyphs[i], x, y, penColour, background, format};
            const std::shared_ptr<const GlyphPixels>* kept = glyphPixels_.find(key);
            if (kept == nullptr) {
                kept = &glyphPixels_.insert(key, makeGlyphPixels(key, pen));
            }
            const std::shared_ptr<const GlyphPixels>& glyph = *kept;
            if (!glyph->kept) {
                return {};
            }
            if (glyph->pixels.isNull()) {
                continue;
            }
            const QRect area(pixel + glyph->offset, glyph->pixels.size());
            reach |= area;
            placed.push_back(
                {glyph, area, &font, glyphs[i], QPointF(pixel) + QPointF(x / 64.0, y / 64.0)});
        }
    }
    if (placed.empty()) {
        return {};
    }
    // Which glyphs' pixels meet another's: by their left edges, each is
    // checked against those that start before it ends.
    QVarLengthArray<qsizetype, 64> byLeft(placed.size());
    for (qsizetype i = 0; i < byLeft.size(); ++i) {
        byLeft[i] = i;
    }
    std::sort(byLeft.begin(), byLeft.end(), [&placed](qsizetype a, qsizetype b) {
        return placed[a].area.left() < placed[b].area.left();
    });
    for (qsizetype i = 0; i < byLeft.size(); ++i) {
        Placed& one = placed[byLeft[i]];
        for (qsizetype j = i + 1; j < byLeft.size(); ++j) {
            Placed& other = placed[byLeft[j]];
            if (other.area.left() > one.area.right()) {
                break;
            }
            if (other.area.top() <= one.area.bottom() && one.area.top() <= other.area.bottom()) {
                one.alone = false;
                other.alone = false;
            }
        }
    }
    if (canvas.format() != surface.format() || canvas.width() < reach.width() ||
        canvas.height() < reach.height()) {
        canvas = QImage(std::max(reach.width(), canvas.width()),
                        std::max(reach.height(), canvas.height()), surface.format());
    }
    uchar* const bits = canvas.bits();
    const qsizetype stride = canvas.bytesPerLine();
    for (int row = 0; row < reach.height(); ++row) {
        std::fill_n(reinterpret_cast<uint*>(bits + row * stride), reach.width(), background);
    }
    // In the order the glyphs would be drawn: a glyph whose pixels meet no
    // other glyph's is copied whole (around its ink it holds the row
    // colour, which is what lies there); one that meets others is copied
    // where it reaches while what it reaches is still the row colour, and
    // else drawn over what the glyphs before it left there, as drawing
    // them all would.
    std::vector<std::uint8_t> taken;
    std::optional<QPainter> onto;
    for (const Placed& each : placed) {
        const GlyphPixels& glyph = *each.glyph;
        const QPoint to = each.area.topLeft() - reach.topLeft();
        const int width = each.area.width();
        const int height = each.area.height();
        const uchar* source = glyph.pixels.constBits();
        const qsizetype sourceStride = glyph.pixels.bytesPerLine();
        if (each.alone) {
            for (int row = 0; row < height; ++row) {
                std::memcpy(bits + (to.y() + row) * stride + to.x() * 4,
                            source + row * sourceStride, static_cast<std::size_t>(width) * 4);
            }
            continue;
        }
        if (taken.empty()) {
            taken.resize(static_cast<std::size_t>(reach.width()) *
                         static_cast<std::size_t>(reach.height()));
        }
        const auto usedRow = [&](int row) {
            return taken.data() + static_cast<std::size_t>(to.y() + row) * reach.width() + to.x();
        };
        bool meets = false;
        for (int row = 0; row < height && !meets; ++row) {
            const std::uint8_t* ink = glyph.ink.data() + static_cast<std::size_t>(row) * width;
            const std::uint8_t* used = usedRow(row);
            for (int column = 0; column < width && !meets; ++column) {
                meets = ink[column] != 0 && used[column] != 0;
            }
        }
        if (meets) {
            if (!onto) {
                onto.emplace(&canvas);
                onto->setPen(pen);
            }
            QGlyphRun one;
            one.setRawFont(*each.font);
            one.setGlyphIndexes({each.index});
            one.setPositions({QPointF()});
            onto->drawGlyphRun(each.origin - QPointF(reach.topLeft()), one);
        }
        for (int row = 0; row < height; ++row) {
            const auto* from = reinterpret_cast<const uint*>(source + row * sourceStride);
            auto* into = reinterpret_cast<uint*>(bits + (to.y() + row) * stride) + to.x();
            const std::uint8_t* ink = glyph.ink.data() + static_cast<std::size_t>(row) * width;
            std::uint8_t* used = usedRow(row);
            for (int column = 0; column < width; ++column) {
                if (ink[column] != 0) {
                    if (!meets) {
                        into[column] = from[column];
                    }
                    used[column] = 1;
                }
            }
        }
    }
    if (onto) {
        onto->end();
    }
    return reach;
}

std::shared_ptr<const TqConversationRowDelegate::GlyphPixels>
TqConversationRowDelegate::makeGlyphPixels(const GlyphKey& key, const QPen& pen) {
    auto made = std::make_shared<GlyphPixels>();
    const QPointF place(key.x / 64.0, key.y / 64.0);
    const QRect area = key.font.boundingRect(key.glyph).translated(place).toAlignedRect().adjusted(
        -kGlyphSlack, -kGlyphSlack, kGlyphSlack, kGlyphSlack);
    QGlyphRun one;
    one.setRawFont(key.font);
    one.setGlyphIndexes({key.glyph});
    one.setPositions({QPointF()});
    // The glyph drawn over the row's colour, and over nothing to learn
    // every pixel it reaches, however faintly.
    const QPointF at = place - QPointF(area.topLeft());
    QImage colours(area.size(), static_cast<QImage::Format>(key.format));
    colours.fill(key.background);
    QImage reached(area.size(), QImage::Format_ARGB32_Premultiplied);
    reached.fill(Qt::transparent);
    for (QImage* image : {&colours, &reached}) {
        QPainter onto(image);
        onto.setPen(pen);
        onto.drawGlyphRun(at, one);
    }
    // Every pixel the glyph changes or reaches at all.
    const auto inked = [&](int row, int column) {
        return reinterpret_cast<const uint*>(colours.constScanLine(row))[column] !=
                   key.background ||
               qAlpha(reinterpret_cast<const QRgb*>(reached.constScanLine(row))[column]) != 0;
    };
    QRect ink;
    for (int row = 0; row < area.height(); ++row) {
        for (int column = 0; column < area.width(); ++column) {
            if (inked(row, column)) {
                ink |= QRect(column, row, 1, 1);
            }
        }
    }
    if (ink.isEmpty()) {
        return made;
    }
    if (ink.left() == 0 || ink.top() == 0 || ink.right() == area.width() - 1 ||
        ink.bottom() == area.height() - 1) {
        // It may reach further than was looked: not kept.
        made->kept = false;
        return made;
    }
    made->pixels = colours.copy(ink);
    made->offset = area.topLeft() + ink.topLeft();
    made->ink.reserve(static_cast<std::size_t>(ink.width()) *
                      static_cast<std::size_t>(ink.height()));
    for (int row = ink.top(); row <= ink.bottom(); ++row) {
        for (int column = ink.left(); column <= ink.right(); ++column) {
            made->ink.push_back(inked(row, column) ? 1 : 0);
        }
    }
    return made;
}

#include "moc_TqConversationRowDelegate.cpp"
