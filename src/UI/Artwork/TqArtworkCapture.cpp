/*
 * Builds the list of tool bar drawings for the screen capture by pairing glyph functions with
 * state colours. addCaptureStates turns one glyph into three entries, and captureDrawings adds one
 * more for the undo button that cannot be used. The glyphs run only when an entry's draw function
 * is called, and each sets the pen and brush it depends on, so the entries can be drawn in any
 * order. Shapes follow the box, while line widths are fixed painter units.
 */
#include "UI/Artwork/TqArtworkCapture.h"

#include <QtGui/QPainterPath>

#include <deque>
#include <string>

#include "UI/Artwork/TqArtworkGlyphs.h"

namespace tq::artwork {
namespace {

// The buttons sit on the bar's near-black strip: light glyphs, blue while
// hovered or chosen, a deeper blue while pressed, dim when unusable.
const QColor kCaptureNormal(225, 228, 232);
const QColor kCaptureHover(17, 145, 254);
const QColor kCapturePress(10, 110, 205);
const QColor kCaptureUnable(110, 114, 120);

using CaptureGlyph = std::function<void(QPainter&, const QRectF&, const QColor&)>;

void rectangleGlyph(QPainter& p, const QRectF& box, const QColor& color) {
    p.setPen(roundPen(color, 1.6));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(inset(box, 0.22), 1, 1);
}

void ellipseGlyph(QPainter& p, const QRectF& box, const QColor& color) {
    p.setPen(roundPen(color, 1.6));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(inset(box, 0.2));
}

void arrowGlyph(QPainter& p, const QRectF& box, const QColor& color) {
    const QRectF b = inset(box, 0.22);
    p.setPen(roundPen(color, 1.6));
    p.drawLine(b.bottomLeft(), b.topRight());
    QPainterPath head;
    // The head's tip is the shaft's own end, so the two stay joined at any box size.
    head.moveTo(b.topRight());
    head.lineTo(b.right() - b.width() * 0.5, b.top() + b.height() * 0.08);
    head.lineTo(b.right() - b.width() * 0.08, b.top() + b.height() * 0.5);
    head.closeSubpath();
    // The pen from the shaft is still set, so the head is outlined as well as filled; this rounds
    // its corners and widens it by half the pen, 0.8 units.
    p.setBrush(color);
    p.drawPath(head);
}

void mosaicGlyph(QPainter& p, const QRectF& box, const QColor& color) {
    const QRectF b = inset(box, 0.2);
    p.setPen(roundPen(color, 1.2));
    p.setBrush(Qt::NoBrush);
    p.drawRect(b);
    // The frame needs the pen, but the cells must not have one, or each would grow by half a line
    // and spill into its neighbours.
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    // A 24 unit box is inset to 14.4, giving cells of 4.8. The width sets the cell height too, so
    // the pattern fills the frame only when the box is square.
    const qreal cell = b.width() / 3;
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            // An even sum picks the four corners and the middle, five cells of nine.
            if ((row + column) % 2 == 0) {
                p.drawRect(QRectF(b.left() + column * cell, b.top() + row * cell, cell, cell));
            }
        }
    }
}

void textGlyph(QPainter& p, const QRectF& box, const QColor& color) {
    const QRectF b = inset(box, 0.24);
    p.setPen(roundPen(color, 1.8));
    p.drawLine(b.topLeft(), b.topRight());
    p.drawLine(QPointF(b.center().x(), b.top()), QPointF(b.center().x(), b.bottom()));
}

void undoGlyph(QPainter& p, const QRectF& box, const QColor& color) {
    const QRectF b = inset(box, 0.2);
    p.setPen(roundPen(color, 1.6));
    p.setBrush(Qt::NoBrush);
    QPainterPath turn;
    turn.moveTo(b.left() + b.width() * 0.1, b.top() + b.height() * 0.4);
    turn.lineTo(b.left() + b.width() * 0.65, b.top() + b.height() * 0.4);
    // The arc starts at the top of its rectangle (90 degrees) and the negative sweep takes it
    // clockwise down the right side to the bottom. That is 0.4 + 0.55 = 0.95 of the height, where
    // the next line continues to the left. arcTo itself joins the short gap from 0.65 to the arc's
    // start at 0.675.
    turn.arcTo(QRectF(b.left() + b.width() * 0.4, b.top() + b.height() * 0.4, b.width() * 0.55,
                      b.height() * 0.55),
               90, -180);
    turn.lineTo(b.left() + b.width() * 0.3, b.top() + b.height() * 0.95);
    p.drawPath(turn);
    // Both head strokes start at the path's first point, so moving that point means changing all
    // three places.
    p.drawLine(QPointF(b.left() + b.width() * 0.1, b.top() + b.height() * 0.4),
               QPointF(b.left() + b.width() * 0.32, b.top() + b.height() * 0.18));
    p.drawLine(QPointF(b.left() + b.width() * 0.1, b.top() + b.height() * 0.4),
               QPointF(b.left() + b.width() * 0.32, b.top() + b.height() * 0.62));
}

void saveGlyph(QPainter& p, const QRectF& box, const QColor& color) {
    const QRectF b = inset(box, 0.2);
    p.setPen(roundPen(color, 1.6));
    p.setBrush(Qt::NoBrush);
    const qreal x = b.center().x();
    p.drawLine(QPointF(x, b.top()), QPointF(x, b.top() + b.height() * 0.62));
    p.drawPolyline(QPolygonF({QPointF(x - b.width() * 0.25, b.top() + b.height() * 0.38),
                              QPointF(x, b.top() + b.height() * 0.62),
                              QPointF(x + b.width() * 0.25, b.top() + b.height() * 0.38)}));
    // The tray is an open polyline, so it has no lid. Its walls start at 0.7, just below the
    // arrow's tip at 0.62.
    p.drawPolyline(QPolygonF({QPointF(b.left(), b.top() + b.height() * 0.7), b.bottomLeft(),
                              b.bottomRight(), QPointF(b.right(), b.top() + b.height() * 0.7)}));
}

void cancelGlyph(QPainter& p, const QRectF& box, const QColor& color) {
    cross(p, inset(box, 0.26), color, 1.8);
}

void okGlyph(QPainter& p, const QRectF& box, const QColor& color) {
    tick(p, inset(box, 0.2), color, 2.0);
}

// Adds the three states in the order of the table, for example "screencapture_rect_normal", then
// "_hover" and "_press".
void addCaptureStates(std::vector<NamedDrawing>& out, const char* stem, CaptureGlyph glyph) {
    const std::string base = std::string("screencapture_") + stem;
    const std::pair<const char*, QColor> states[] = {
        {"_normal", kCaptureNormal}, {"_hover", kCaptureHover}, {"_press", kCapturePress}};
    for (const auto& [suffix, color] : states) {
        // The names live as long as the program (a deque never moves them).
        static std::deque<std::string> names;
        // The static deque is created once and shared by all calls, although it is declared inside
        // the loop. The entry stores just the pointer, so the string must never be removed or
        // changed.
        names.push_back(base + suffix);
        out.push_back(
            {names.back().c_str(), QSizeF(24, 24),
             [glyph, color = color](QPainter& p, const QRectF& box) { glyph(p, box, color); }});
    }
}

}  // namespace

// Returns 28 drawings: nine glyphs in three states, then the undo glyph in its dim colour. That
// last name is a literal, so it needs no place in the deque.
std::vector<NamedDrawing> captureDrawings() {
    std::vector<NamedDrawing> drawings;
    addCaptureStates(drawings, "rect", rectangleGlyph);
    addCaptureStates(drawings, "ellipse", ellipseGlyph);
    addCaptureStates(drawings, "arrow", arrowGlyph);
    addCaptureStates(drawings, "mosaic", mosaicGlyph);
    addCaptureStates(drawings, "text", textGlyph);
    addCaptureStates(drawings, "undo", undoGlyph);
    addCaptureStates(drawings, "save", saveGlyph);
    addCaptureStates(drawings, "cancel", cancelGlyph);
    addCaptureStates(drawings, "ok", okGlyph);
    drawings.push_back({"screencapture_undo_unable", QSizeF(24, 24),
                        [](QPainter& p, const QRectF& box) { undoGlyph(p, box, kCaptureUnable); }});
    return drawings;
}

}  // namespace tq::artwork
