#pragma once

#include <QtCore/QRectF>
#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtGui/QImage>

#include <optional>
#include <vector>

#include "UI/Chat/Face/TqFaceSetting.h"

class TqHyperTextMeasurer;

// One parsed item of a message text.
struct KwHypertextItem {
    enum Type { kNone = 0, kText = 1, kFace = 2, kLink = 3 };

    int type = kNone;
    // The characters the item covers: the plain text, a face's whole code
    // (brackets included) or a link as the message writes it.
    QString text;
    QImage image;  // a face's picture
    QUrl url;      // a link's target
};

// One laid-out piece: an item, or the part of it on one line, with its
// rectangle (points; x from the left edge, y growing downwards from the
// first line at 0).
struct KwHypertextFormatItem : KwHypertextItem {
    KwHypertextFormatItem() = default;
    explicit KwHypertextFormatItem(const KwHypertextItem& item) : KwHypertextItem(item) {}

    QRectF rectItem;
};

// A message text as items (text, faces, links) laid out line by line at a
// width: the predicted size of the text, and the places where the text
// view draws each piece. One object per shown message: the items are
// parsed once, each new width lays them out again, and the same width
// answers from the last layout. Positions and lengths count UTF-16 units.
//
// A text longer than the cap is cut there and ends with "…" (one log
// line), so that one hostile message cannot stall the window.
class TqHyperString {
public:
    // The faces of a message are its codes in the face tables; a face is
    // kFaceSide points square.
    static constexpr qreal kFaceSide = TqFaceData::kFaceSide;
    static constexpr qsizetype kTextCap = 20000;
    // Where faces are not recognised (the history window's tables).
    static constexpr int kSourceHistory = 6;

    // Without a measurer or face tables, the message font's and the shared
    // tables (GUI thread then).
    explicit TqHyperString(const TqHyperTextMeasurer* measurer = nullptr,
                           const TqFaceSetting* faces = nullptr, qsizetype cap = kTextCap);

    // The size of the text laid out at `width` (the width rounded up plus
    // the text field's allowance; the height as laid out). The first call
    // parses `text`; later calls lay out the same items, whatever text they
    // pass. Width 0 on a new object gives the zero size.
    QSizeF fixSizeWithWidth(qreal width, const QString& text, int source);

    QSizeF curSize() const { return curSize_; }
    // The last layout took one line (or nothing): every piece on the first.
    bool isOneLine() const;
    qreal maxWidth() const { return maxWidth_; }
    bool isParsed() const { return parsed_; }
    const std::vector<KwHypertextItem>& itemArray() const { return itemArray_; }
    const std::vector<KwHypertextFormatItem>& itemWrapArray() const { return itemWrapArray_; }

    // Parses the text into the items (and keeps them); nothing for the
    // empty text, the items kept as they were.
    std::optional<std::vector<KwHypertextItem>> splitHypertext(const QString& text, int source);
    // The text as text and face items.
    std::vector<KwHypertextItem> parseFace(const QString& text) const;
    // Every text item replaced by its text and link items; faces unchanged.
    static std::vector<KwHypertextItem> parseURLWithArray(
        const std::vector<KwHypertextItem>& items);
    // The text as text and link items: "http://", "https://" and "www." in
    // any letter case start a link ("www." only where a link is detected
    // in the rest), which ends before the first terminator; a run that
    // makes no link stays in the text item around it.
    static std::vector<KwHypertextItem> parseURL(const QString& text);
    // A link item of the text, or a text item when no URL can be made of it
    // or its host is no link host.
    static KwHypertextItem createHypertextItemByString(const QString& text);
    // A host a link may name: at most 253 characters in its ASCII form, and
    // no empty label ("www.", "a..b" are none).
    static bool isLinkHost(const QUrl& url);

private:
    struct Cursor {
        qreal x = 0;
        qreal y = 0;
    };

    // The shaping that neighbouring text and link items share.
    class RunShaping;

    // Lays out the item that starts `offset` units into the run's text.
    void wrapText(const KwHypertextItem& item, Cursor& at, RunShaping& run, qsizetype offset);
    void emitPiece(const KwHypertextItem& item, const QString& text, qreal width, Cursor& at);
    void changeLine(Cursor& at);
    qsizetype estimateCount(const Cursor& at) const;

    const TqHyperTextMeasurer& measurer_;
    const TqFaceSetting& faces_;
    qsizetype cap_;
    bool parsed_ = false;
    std::vector<KwHypertextItem> itemArray_;
    std::vector<KwHypertextFormatItem> itemWrapArray_;
    QSizeF curSize_{0, 0};
    qreal maxWidth_ = 0;
    // The layout in progress: its width and height so far.
    QSizeF laidOut_{0, 0};
};
