/*
 * Builds a list of drawings, each a name, a size and a function that paints one glyph in one
 * colour. Nothing is painted while the list is built: addBrowserStates binds a glyph function to a
 * state colour, and the painting runs later with the painter and box its caller supplies. Glyph
 * shapes are fractions of that box, while pen widths are fixed painter units, so a larger box
 * gives relatively thinner lines unless the painter itself is scaled. The names are bare pointers
 * into storage kept here for the life of the program.
 */
#include "UI/Artwork/TqArtworkBrowser.h"

#include <QtGui/QPainterPath>

#include <cmath>
#include <deque>
#include <functional>
#include <string>

#include "UI/Artwork/TqArtworkGlyphs.h"

namespace tq::artwork {
namespace {

// Grey glyphs on the light tool bar, blue while hovered, pale when unusable.
const QColor kBrowserNormal(96, 102, 112);
const QColor kBrowserHover(17, 145, 254);
const QColor kBrowserUnable(190, 194, 200);

using BrowserGlyph = std::function<void(QPainter&, const QRectF&, const QColor&)>;

// Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock, so the arc
// starts at 60 degrees, sweeps 300 and leaves its gap at the upper right.
void refreshGlyph(QPainter& p, const QRectF& box, const QColor& color) {
    const QRectF b = inset(box, 0.25);
    p.setPen(roundPen(color, 1.7));
    p.setBrush(Qt::NoBrush);
    p.drawArc(b, 60 * 16, 300 * 16);
    // This is the arc's start at 60 degrees: half the width times cos 60 is 0.25 right of centre,
    // and 0.5 - 0.5 * sin 60 is 0.067 below the top. If the start angle changes, these two factors
    // must follow.
    const QPointF tip(b.center().x() + b.width() * 0.25, b.top() + b.height() * 0.067);
    QPainterPath head;
    head.moveTo(tip + QPointF(box.width() * 0.14, -box.height() * 0.06));
    head.lineTo(tip + QPointF(-box.width() * 0.02, box.height() * 0.14));
    head.lineTo(tip + QPointF(-box.width() * 0.1, -box.height() * 0.1));
    head.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPath(head);
}

// Two letters A, a large and a small one, drawn as strokes (the artwork
// program has no fonts).
void letterA(QPainter& p, const QRectF& b) {
    const QPointF top(b.center().x(), b.top());
    p.drawLine(b.bottomLeft(), top);
    p.drawLine(top, b.bottomRight());
    const double y = b.top() + b.height() * 0.62;
    // The legs spread evenly from the top, so at 62% of the height each is 62% of the half width
    // from the centre. Using the same 0.62 twice makes the bar end exactly on the legs.
    const double dx = b.width() * 0.5 * 0.62;
    p.drawLine(QPointF(top.x() - dx, y), QPointF(top.x() + dx, y));
}

// Both letters stand on one baseline: 0.22 + 0.56 and 0.44 + 0.34 both give 0.78 of the height.
void fontGlyph(QPainter& p, const QRectF& box, const QColor& color) {
    p.setPen(roundPen(color, 1.6));
    p.setBrush(Qt::NoBrush);
    const double w = box.width();
    const double h = box.height();
    letterA(p, QRectF(box.left() + w * 0.14, box.top() + h * 0.22, w * 0.42, h * 0.56));
    letterA(p, QRectF(box.left() + w * 0.6, box.top() + h * 0.44, w * 0.26, h * 0.34));
}

void linkGlyph(QPainter& p, const QRectF& box, const QColor& color) {
    p.setPen(roundPen(color, 1.7));
    p.setBrush(Qt::NoBrush);
    const double w = box.width();
    const QPointF c = box.center();
    // The move and turn would stay on the painter for later drawings without this save and its
    // restore. Translating before rotating makes the turn pivot on the box's centre.
    p.save();
    p.translate(c);
    p.rotate(-45);
    p.drawRoundedRect(QRectF(-w * 0.36, -w * 0.11, w * 0.38, w * 0.22), w * 0.11, w * 0.11);
    // The links run from -0.36 to 0.02 and from -0.02 to 0.36 of the width, so they overlap by
    // 0.04 in the middle.
    p.drawRoundedRect(QRectF(-w * 0.02, -w * 0.11, w * 0.38, w * 0.22), w * 0.11, w * 0.11);
    p.restore();
}

void systemBrowserGlyph(QPainter& p, const QRectF& box, const QColor& color) {
    const QRectF b = inset(box, 0.22);
    p.setPen(roundPen(color, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(b);
    p.drawLine(QPointF(b.left(), b.center().y()), QPointF(b.right(), b.center().y()));
    p.drawEllipse(QRectF(b.center().x() - b.width() * 0.22, b.top(), b.width() * 0.44, b.height()));
}

void forwardGlyph(QPainter& p, const QRectF& box, const QColor& color) {
    const QRectF b = inset(box, 0.24);
    p.setPen(roundPen(color, 1.7));
    p.setBrush(Qt::NoBrush);
    QPainterPath path;
    path.moveTo(b.left(), b.bottom());
    path.cubicTo(QPointF(b.left(), b.center().y()), QPointF(b.center().x(), b.center().y()),
                 QPointF(b.right() - b.width() * 0.1, b.center().y()));
    p.drawPath(path);
    // Both strokes of the arrow head start where the curve ends, 10% in from the right edge at mid
    // height.
    p.drawLine(QPointF(b.right() - b.width() * 0.1, b.center().y()),
               QPointF(b.right() - b.width() * 0.42, b.top()));
    p.drawLine(QPointF(b.right() - b.width() * 0.1, b.center().y()),
               QPointF(b.right() - b.width() * 0.42, b.bottom() - b.height() * 0.1));
}

void favoriteGlyph(QPainter& p, const QRectF& box, const QColor& color) {
    const QRectF b = inset(box, 0.22);
    QPainterPath star;
    // Ten points, 36 degrees apart, alternate between the outer and inner radius. The start at -90
    // degrees points up because y grows downwards. In a 24 unit box the inset leaves 13.44, so the
    // radii are 6.72 and about 2.96.
    for (int i = 0; i < 10; ++i) {
        const double radius = (i % 2 == 0 ? 0.5 : 0.22) * b.width();
        const double angle = -M_PI / 2 + i * M_PI / 5;
        const QPointF point(b.center().x() + radius * std::cos(angle),
                            b.center().y() + radius * std::sin(angle));
        i == 0 ? star.moveTo(point) : star.lineTo(point);
    }
    star.closeSubpath();
    p.setPen(roundPen(color, 1.4));
    p.setBrush(Qt::NoBrush);
    p.drawPath(star);
}

// Appends the normal and hover drawings, and a third one when disabled is set. The normal suffix
// is a parameter because the callers do not share one spelling.
void addBrowserStates(std::vector<NamedDrawing>& all, const char* stem, const BrowserGlyph& glyph,
                      const char* normalName, bool disabled) {
    const std::string base = std::string("browser_") + stem;
    // The names live as long as the program (the list is made once).
    static std::deque<std::string> names;
    // The entry keeps only the character pointer, and push_back on a deque leaves existing strings
    // where they are. A vector could relocate them and leave earlier names dangling.
    names.push_back(base + "_" + normalName);
    // The glyph is captured by value because the drawing is called after this function has
    // returned.
    all.push_back({names.back().c_str(), {24, 24}, [glyph](QPainter& p, const QRectF& box) {
                       glyph(p, box, kBrowserNormal);
                   }});
    names.push_back(base + "_hover");
    all.push_back({names.back().c_str(), {24, 24}, [glyph](QPainter& p, const QRectF& box) {
                       glyph(p, box, kBrowserHover);
                   }});
    if (disabled) {
        names.push_back(base + "_disable");
        all.push_back({names.back().c_str(), {24, 24}, [glyph](QPainter& p, const QRectF& box) {
                           glyph(p, box, kBrowserUnable);
                       }});
    }
}

}  // namespace

// Returns 14 drawings: two for each of five buttons, three for "foward", and the knob. The stem
// and suffix are joined as given, so the first entry is named "browser_refresh_nomal".
std::vector<NamedDrawing> browserDrawings() {
    std::vector<NamedDrawing> all;
    addBrowserStates(all, "refresh", refreshGlyph, "nomal", false);
    addBrowserStates(all, "font", fontGlyph, "normal", false);
    addBrowserStates(all, "link", linkGlyph, "normal", false);
    addBrowserStates(all, "browser", systemBrowserGlyph, "normal", false);
    addBrowserStates(all, "foward", forwardGlyph, "normal", true);
    addBrowserStates(all, "favorite", favoriteGlyph, "normal", false);
    // The slider's knob: a white disc with a grey rim.
    all.push_back({"browser_font_point", {14, 14}, [](QPainter& p, const QRectF& box) {
                       p.setPen(QPen(QColor(170, 174, 180), 1));
                       p.setBrush(Qt::white);
                       // Pulling the disc in by one unit leaves room for the rim, half of which
                       // lies outside the ellipse: in a 14 unit box it reaches 6.5 from the
                       // centre.
                       p.drawEllipse(box.adjusted(1, 1, -1, -1));
                   }});
    return all;
}

}  // namespace tq::artwork
