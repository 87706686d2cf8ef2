#include "UI/Chat/RichText/TqHyperString.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string_view>

#include "TqProtocol/Util/CoreUtils.h"
#include "TqProtocol/Util/QrLog.h"
#include "TqProtocol/Util/URLHelper.h"
#include "UI/Chat/Face/TqFaceSetting.h"
#include "UI/Chat/RichText/TqHyperTextMeasurer.h"

namespace {

bool isTerminator(QChar c) {
    const char16_t u = c.unicode();
    return c.category() == QChar::Separator_Space || u == u'\t' || (u >= 0x0A && u <= 0x0D) ||
           u == 0x85 || u == u',' || u == u'，' || u == u'。' || u == u'"';
}

// The link prefixes, tested in this order at every position.
const QString kHttp = QStringLiteral("http://");
const QString kHttps = QStringLiteral("https://");
const QString kWww = QStringLiteral("www.");

KwHypertextItem textItem(const QString& text) {
    return KwHypertextItem{KwHypertextItem::kText, text, {}, {}};
}

// The length of the character at `i` in UTF-16 units: a surrogate pair is
// never split over two pieces.
qsizetype charLength(const QString& text, qsizetype i) {
    return text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 1;
}

}  // namespace

TqHyperString::TqHyperString(const TqHyperTextMeasurer* measurer, const TqFaceSetting* faces,
                             qsizetype cap)
    : measurer_(measurer ? *measurer : TqMessageFontMeasurer::shared()),
      faces_(faces ? *faces : TqFaceSetting::instance()),
      cap_(cap) {}

std::optional<std::vector<KwHypertextItem>> TqHyperString::splitHypertext(const QString& text,
                                                                          int source) {
    if (text.isEmpty()) {
        return std::nullopt;
    }
    QString kept = text;
    if (kept.size() > cap_) {
        qsizetype cut = cap_;
        if (cut > 0 && kept[cut - 1].isHighSurrogate()) {
            --cut;
        }
        TQLOG_WARN("message text of %lld units cut at %lld", static_cast<long long>(kept.size()),
                   static_cast<long long>(cut));
        kept = kept.left(cut) + QStringLiteral("…");
    }
    std::vector<KwHypertextItem> items;
    if (source == kSourceHistory) {
        items.push_back(textItem(kept));
    } else {
        items = parseFace(kept);
    }
    itemArray_ = parseURLWithArray(items);
    parsed_ = true;
    return itemArray_;
}

std::vector<KwHypertextItem> TqHyperString::parseFace(const QString& text) const {
    std::vector<KwHypertextItem> items;
    qsizetype pending = 0;
    qsizetype open = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'[') {
            open = i;
        } else if (text[i] == u']' && open >= 0) {
            const QString candidate = text.mid(open, i - open + 1);
            QImage image = faces_.getImageFromText(candidate);
            if (!image.isNull()) {
                if (open > pending) {
                    items.push_back(textItem(text.mid(pending, open - pending)));
                }
                items.push_back(KwHypertextItem{KwHypertextItem::kFace, candidate, image, {}});
                pending = i + 1;
            }
            open = -1;
        }
    }
    if (pending < text.size()) {
        items.push_back(textItem(text.mid(pending)));
    }
    return items;
}

std::vector<KwHypertextItem> TqHyperString::parseURLWithArray(
    const std::vector<KwHypertextItem>& items) {
    std::vector<KwHypertextItem> result;
    for (const KwHypertextItem& item : items) {
        if (item.type != KwHypertextItem::kText) {
            result.push_back(item);
            continue;
        }
        for (KwHypertextItem& part : parseURL(item.text)) {
            result.push_back(std::move(part));
        }
    }
    return result;
}

std::vector<KwHypertextItem> TqHyperString::parseURL(const QString& text) {
    std::vector<KwHypertextItem> items;
    // Asked at every "www.", from the first one on: one search of the text
    // in all, whatever the number of "www." in it.
    std::optional<CoreUtils::LinkScan> linkScan;
    qsizetype pending = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        // Every prefix starts with an "h" or a "w": the rest of the text is
        // compared only where one stands.
        const char16_t first = text[i].unicode() | 0x20;
        if (first != u'h' && first != u'w') {
            ++i;
            continue;
        }
        const QStringView rest = QStringView(text).mid(i);
        qsizetype prefix = 0;
        for (const QString* candidate : {&kHttp, &kHttps, &kWww}) {
            if (rest.startsWith(*candidate, Qt::CaseInsensitive)) {
                prefix = candidate->size();
                if (candidate == &kWww && !linkScan) {
                    linkScan.emplace(
                        std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                            static_cast<std::size_t>(text.size())));
                }
                if (candidate == &kWww && !linkScan->linkFrom(static_cast<std::size_t>(i))) {
                    // No link in the rest: the rest is plain text.
                    items.push_back(textItem(text.mid(pending)));
                    return items;
                }
                break;
            }
        }
        if (prefix == 0) {
            ++i;
            continue;
        }
        qsizetype end = i + prefix;
        while (end < text.size() && !isTerminator(text[end])) {
            ++end;
        }
        // A prefix alone names no host; what makes no link stays in the text
        // around it, one item however many such runs it holds.
        KwHypertextItem link = end - i > prefix ? createHypertextItemByString(text.mid(i, end - i))
                                                : textItem(QString());
        if (link.type == KwHypertextItem::kLink) {
            if (i > pending) {
                items.push_back(textItem(text.mid(pending, i - pending)));
            }
            items.push_back(std::move(link));
            // The terminator begins the next text.
            pending = end;
        }
        i = end + 1;
    }
    if (pending < text.size()) {
        items.push_back(textItem(text.mid(pending)));
    }
    return items;
}

KwHypertextItem TqHyperString::createHypertextItemByString(const QString& text) {
    QString urlText = QString::fromStdString(URLHelper::URLEncode(text.toStdString()));
    if (urlText.isEmpty()) {
        return textItem(text);
    }
    if (urlText.startsWith(kWww, Qt::CaseInsensitive)) {
        urlText = QStringLiteral("http://") + urlText;
    }
    const QUrl url(urlText, QUrl::StrictMode);
    if (!url.isValid() || !isLinkHost(url)) {
        return textItem(text);
    }
    return KwHypertextItem{KwHypertextItem::kLink, text, {}, url};
}

bool TqHyperString::isLinkHost(const QUrl& url) {
    // The length a name server takes, in its ASCII form.
    constexpr qsizetype kMaxHostLength = 253;
    const QString host = url.host(QUrl::FullyEncoded);
    if (host.isEmpty() || host.size() > kMaxHostLength) {
        return false;
    }
    return !host.split(QLatin1Char('.')).contains(QString());
}

// The text of neighbouring text and link items (no face between them),
// shaped once when a width is first asked of it: the pieces of every line
// and every item of it are cut from that one shaping, over item edges and
// line breaks. A single item without a line break is mostly one short piece
// that the measurer gives as cheaply on its own.
class TqHyperString::RunShaping {
public:
    RunShaping(const TqHyperTextMeasurer& measurer, const std::vector<KwHypertextItem>& items,
               std::size_t first, std::size_t last)
        : measurer_(measurer) {
        if (last - first == 1) {
            text_ = items[first].text;
        } else {
            qsizetype size = 0;
            for (std::size_t i = first; i < last; ++i) {
                size += items[i].text.size();
            }
            text_.reserve(size);
            for (std::size_t i = first; i < last; ++i) {
                text_ += items[i].text;
            }
        }
        shared_ = last - first > 1 || std::any_of(text_.cbegin(), text_.cend(), tq::isHyperNewline);
    }

    // The shaping, made on first use; none where the measurer offers none
    // (it then measures every candidate).
    const TqHyperTextMeasurer::Prefixes* shaping() {
        if (!made_) {
            made_ = true;
            prefixes_ = measurer_.prefixes(text_);
        }
        return prefixes_.get();
    }
    // The shaping to read a width from: made for it only where more than
    // one piece will read it.
    const TqHyperTextMeasurer::Prefixes* shapingForWidth() {
        return shared_ ? shaping() : prefixes_.get();
    }

private:
    const TqHyperTextMeasurer& measurer_;
    QString text_;
    bool shared_ = false;
    bool made_ = false;
    std::unique_ptr<TqHyperTextMeasurer::Prefixes> prefixes_;
};

QSizeF TqHyperString::fixSizeWithWidth(qreal width, const QString& text, int source) {
    if (width == maxWidth_) {
        return curSize_;
    }
    QString plain = text;
    plain.replace(QLatin1Char('\t'), QLatin1Char(' '));
    maxWidth_ = width;
    curSize_ = QSizeF(0, 0);
    if (!parsed_ && !splitHypertext(plain, source)) {
        return curSize_;
    }
    itemWrapArray_.clear();
    laidOut_ = QSizeF(0, 0);
    Cursor at;
    std::size_t i = 0;
    while (i < itemArray_.size()) {
        const KwHypertextItem& item = itemArray_[i];
        if (item.type != KwHypertextItem::kFace) {
            std::size_t last = i + 1;
            while (last < itemArray_.size() && itemArray_[last].type != KwHypertextItem::kFace) {
                ++last;
            }
            RunShaping run(measurer_, itemArray_, i, last);
            for (qsizetype offset = 0; i < last; ++i) {
                wrapText(itemArray_[i], at, run, offset);
                offset += itemArray_[i].text.size();
            }
            continue;
        }
        if (at.x + kFaceSide > maxWidth_) {
            changeLine(at);
        }
        KwHypertextFormatItem piece(item);
        piece.rectItem = QRectF(at.x, at.y, kFaceSide, kFaceSide);
        itemWrapArray_.push_back(std::move(piece));
        laidOut_.setHeight(std::max(laidOut_.height(), at.y + kFaceSide));
        at.x += kFaceSide;
        ++i;
    }
    laidOut_.setWidth(std::max(laidOut_.width(), at.x));
    curSize_ = QSizeF(std::ceil(laidOut_.width()) + measurer_.fieldAllowance(), laidOut_.height());
    return curSize_;
}

qsizetype TqHyperString::estimateCount(const Cursor& at) const {
    const qreal unit = measurer_.unitSize().width();
    if (unit <= 0) {
        return 0;
    }
    return std::max<qsizetype>(0, static_cast<qsizetype>((maxWidth_ - at.x) / unit));
}

void TqHyperString::emitPiece(const KwHypertextItem& item, const QString& text, qreal width,
                              Cursor& at) {
    KwHypertextFormatItem piece(item);
    piece.text = text;
    const qreal height = measurer_.unitSize().height();
    piece.rectItem = QRectF(at.x, at.y, width, height);
    itemWrapArray_.push_back(std::move(piece));
    laidOut_.setHeight(std::max(laidOut_.height(), at.y + height));
    at.x += width;
}

bool TqHyperString::isOneLine() const {
    return std::all_of(
        itemWrapArray_.begin(), itemWrapArray_.end(),
        [](const KwHypertextFormatItem& piece) { return piece.rectItem.top() <= 0; });
}

void TqHyperString::changeLine(Cursor& at) {
    laidOut_.setWidth(std::max(laidOut_.width(), at.x));
    at.x = 0;
    at.y = laidOut_.height();
}

namespace {

// How far inside the room an estimated width must stay to be taken without
// a measurement of its own.
constexpr qreal kPrefixSlack = 2;

}  // namespace

void TqHyperString::wrapText(const KwHypertextItem& item, Cursor& at, RunShaping& run,
                             qsizetype offset) {
    const QString& text = item.text;
    qsizetype start = 0;
    qsizetype estimate = estimateCount(at);
    // The width of text.mid(start, fittingEnd - start), when measured.
    qreal fitting = 0;
    qsizetype fittingEnd = -1;
    // Where the line that `start` is on ends: the next line break, or the
    // item's end.
    qsizetype stop = -1;
    // The width of text.mid(start, end - start) as stringWidth gives it,
    // read from the shaping where it holds it.
    const auto measured = [&](qsizetype end) {
        if (const TqHyperTextMeasurer::Prefixes* shaping = run.shapingForWidth()) {
            if (const auto exact = shaping->exactWidth(offset + start, offset + end)) {
                return *exact;
            }
        }
        return measurer_.stringWidth(text.mid(start, end - start));
    };
    const auto widthOf = [&](qsizetype end) { return end == fittingEnd ? fitting : measured(end); };
    const auto newLine = [&] {
        changeLine(at);
        estimate = estimateCount(at);
        fittingEnd = -1;
    };
    qsizetype i = 0;
    while (i < text.size()) {
        if (tq::isHyperNewline(text[i])) {
            // A carriage return and line feed end one line, not two.
            if (text[i] == u'\n' && i == start + 1 && text[start] == u'\r') {
                ++i;
                continue;
            }
            emitPiece(item, text.mid(start, i - start), widthOf(i), at);
            newLine();
            start = i++;
            continue;
        }
        const qsizetype end = i + charLength(text, i);
        if (end - start < estimate) {
            i = end;
            continue;
        }
        const qreal room = maxWidth_ - at.x;
        // Measured only where the estimate cannot tell.
        std::optional<qreal> width;
        bool fits = false;
        if (const TqHyperTextMeasurer::Prefixes* prefixes = run.shaping()) {
            if (start >= stop) {
                stop = start + 1;
                // The line feed of a carriage return and line feed that ended
                // the line before belongs to that break.
                if (text[start] == u'\r' && stop < text.size() && text[stop] == u'\n') {
                    ++stop;
                }
                while (stop < text.size() && !tq::isHyperNewline(text[stop])) {
                    ++stop;
                }
            }
            const qsizetype from = offset + start;
            // The estimate runs on into the next line and the next item: the
            // line ends where it does.
            qsizetype reach =
                std::min(stop, prefixes->lengthWithin(from, room - kPrefixSlack) - offset);
            if (reach >= end) {
                // Everything up to `reach` fits by its estimate.
                if (reach < text.size() && text[reach].isLowSurrogate() &&
                    text[reach - 1].isHighSurrogate()) {
                    --reach;
                }
                i = std::max(end, reach);
                continue;
            }
            const qreal estimated = prefixes->width(from, offset + end);
            if (estimated < room - kPrefixSlack) {
                i = end;
                continue;
            }
            if (estimated > room + kPrefixSlack && (i > start || at.x > 0)) {
                fits = false;
            } else {
                width = measured(end);
                fits = *width <= room;
            }
        } else {
            width = measurer_.stringWidth(text.mid(start, end - start));
            fits = *width <= room;
        }
        if (fits) {
            fitting = *width;
            fittingEnd = end;
            i = end;
            continue;
        }
        if (i > start) {
            // The piece up to here fills the line; this character starts
            // the next one.
            emitPiece(item, text.mid(start, i - start), widthOf(i), at);
            start = i;
            newLine();
        } else if (at.x > 0) {
            // Not even this character fits after what the line holds.
            newLine();
        } else {
            // Alone on a line and still too wide: placed all the same.
            emitPiece(item, text.mid(start, end - start), *width, at);
            start = i = end;
            newLine();
        }
    }
    if (start < text.size()) {
        emitPiece(item, text.mid(start), widthOf(text.size()), at);
    }
}
