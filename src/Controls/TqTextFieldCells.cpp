/*
 * Draws a line of text and places a line edit over the same spot, so that the text does not shift
 * when editing starts. Both paths go through the virtual textFrame: the base takes the frame as
 * given, the centring cell insets it, and the search cell replaces it with its field's rectangle.
 * The search cell also draws a placeholder, chosen from the field's state at each call.
 */
#include "Controls/TqTextFieldCells.h"

#include <QtGui/QFontMetrics>
#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QLineEdit>

#include <algorithm>
#include <cmath>

#include "Controls/TqKit.h"

namespace {

// What a line edit keeps free left and right of its text.
constexpr int kEditorHorizontalMargin = 2;

}  // namespace

QFont TqTextFieldCell::effectiveFont() const { return font_.value_or(tq::kitFont(13)); }

void TqTextFieldCell::drawInteriorWithFrame(QPainter& painter, const QRectF& frame,
                                            const QString& text) const {
    const QRect box = textFrame(frame).toAlignedRect();
    if (box.isEmpty() || text.isEmpty()) {
        return;
    }
    // The line a frameless line edit of this box lays its text on: two
    // points in from the left, centred by the taller of the font's height
    // and the text's own (glyphs of a fallback font may reach further).
    const QFont font = effectiveFont();
    const QFontMetrics metrics(font);
    const int lineHeight = std::max(metrics.boundingRect(text).height(), metrics.height());
    const int left = box.x() + kEditorHorizontalMargin;
    // The added 1 rounds an odd remainder up: a box 20 high and a line of 15 give (20 - 15 + 1) /
    // 2 = 3.
    const int top = box.y() + (box.height() - lineHeight + 1) / 2;
    const int width = box.width() - 2 * kEditorHorizontalMargin;
    painter.save();
    painter.setClipRect(box, Qt::IntersectClip);
    painter.setFont(font);
    painter.setPen(textColor_);
    // drawText takes the baseline here, hence the ascent.
    painter.drawText(QPointF(left, top + metrics.ascent()),
                     metrics.elidedText(text, Qt::ElideRight, std::max(0, width)));
    painter.restore();
}

void TqTextFieldCell::editWithFrame(const QRectF& frame, QLineEdit& editor) const {
    editor.setFrame(false);
    editor.setTextMargins(0, 0, 0, 0);
    editor.setContentsMargins(0, 0, 0, 0);
    editor.setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    editor.setFont(effectiveFont());
    QPalette colours = editor.palette();
    colours.setColor(QPalette::Text, textColor_);
    editor.setPalette(colours);
    editor.setGeometry(textFrame(frame).toAlignedRect());
    // OtherFocusReason leaves the selection alone, where focus by Tab would select the whole text.
    editor.show();
    editor.raise();
    editor.setFocus(Qt::OtherFocusReason);
}

void TqTextFieldCell::selectWithFrame(const QRectF& frame, QLineEdit& editor, int start,
                                      int length) const {
    editWithFrame(frame, editor);
    const int size = static_cast<int>(editor.text().size());
    // The editor must already hold its text. In a text of 5 units, start 3 and length 9 select the
    // last 2.
    const int from = std::clamp(start, 0, size);
    editor.setSelection(from, std::clamp(length, 0, size - from));
}

int TqVertCenterTextFieldCell::verticalInset(qreal frameHeight, qreal fontHeight) {
    // Narrowing to float drops a tiny excess, so 16.000000001 counts as 16, not 17. A frame of 30
    // and a font height of 16.4 give floor(6.5) - 2 = 4.
    const qreal height = std::ceil(static_cast<float>(fontHeight));
    return static_cast<int>(std::floor((frameHeight - height) * 0.5) - 2);
}

QRectF TqVertCenterTextFieldCell::adjustedFrameToVerticallyCenterText(const QRectF& frame) const {
    const qreal fontHeight = font() ? QFontMetricsF(*font()).height() : 0.0;
    const int inset = verticalInset(frame.height(), fontHeight);
    // A negative inset grows the frame: -2 turns a height of 18 into 22.
    return frame.adjusted(0, inset, 0, -inset);
}

TqSearchInnerTextFieldCell::Placeholder TqSearchInnerTextFieldCell::placeholderFor(bool focused,
                                                                                   bool textEmpty,
                                                                                   bool editing) {
    if (!textEmpty) {
        return Placeholder::None;
    }
    // The editing flag matters only in a focused, empty field, where it hides the placeholder.
    if (!focused) {
        return Placeholder::Centred;
    }
    return editing ? Placeholder::None : Placeholder::LeftAligned;
}

TqSearchInnerTextFieldCell::Placeholder TqSearchInnerTextFieldCell::placeholder(
    const QString& text) const {
    const bool focused = field_ != nullptr && field_->focus();
    const bool editing = field_ != nullptr && field_->isEdit();
    return placeholderFor(focused, text.isEmpty(), editing);
}

QRectF TqSearchInnerTextFieldCell::searchTextRectForBounds(const QRectF& /*bounds*/) const {
    // Without a field the empty rectangle reaches drawInteriorWithFrame through textFrame, and no
    // text is drawn.
    return field_ != nullptr ? field_->searchTextRect() : QRectF();
}

QRectF TqSearchInnerTextFieldCell::searchButtonRectForBounds(const QRectF& /*bounds*/) const {
    return field_ != nullptr ? field_->searchButtonRect() : QRectF();
}

QRectF TqSearchInnerTextFieldCell::cancelButtonRectForBounds(const QRectF& /*bounds*/) const {
    return field_ != nullptr ? field_->cancelButtonRect() : QRectF();
}

void TqSearchInnerTextFieldCell::drawWithFrame(QPainter& painter, const QRectF& frame,
                                               const QString& text) const {
    const Placeholder due = placeholder(text);
    if (due != Placeholder::None && field_ != nullptr) {
        painter.save();
        painter.setPen(placeholderColor());
        painter.setFont(tq::kitFont(13));
        const Qt::Alignment alignment =
            (due == Placeholder::Centred ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop;
        painter.drawText(field_->placeholderRect(), int(alignment), tq::uiText("搜索"));
        painter.restore();
    }
    // A placeholder is due only for an empty text, for which this call returns at once, so the two
    // never overlap.
    drawInteriorWithFrame(painter, frame, text);
}

void TqSearchInnerTextFieldCell::drawBackgroundInRect(QPainter& painter, const QRectF& rect) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The inset of 1 leaves room for the pen, which reaches half a point to each side of the path:
    // at width 100 the path runs from 1 to 99, the stroke from 0.5 to 99.5.
    path.addRoundedRect(QRectF(1, 1, rect.width() - 2, rect.height() - 2), 3, 3);
    painter.fillPath(path, backgroundColor());
    painter.setPen(QPen(borderColor(), 1));
    painter.drawPath(path);
    painter.restore();
}
