/*
 * Builds the list of drawings for the image viewer: six tool bar glyphs in four looks each and two
 * paging arrows in three strengths, thirty entries in all. Nothing is painted while the list is
 * built; an entry carries a name, a size in points and a closure that paints into the box it is
 * given later. A button's closure paints the disc first and the glyph over it, in an ink chosen by
 * the look. Glyphs place their points as fractions of the box and so follow its size, while pen
 * widths and corner radii stay fixed.
 */
#include "UI/Artwork/TqArtworkViewer.h"

#include <QtGui/QPainterPath>

#include <deque>
#include <string>

#include "UI/Artwork/TqArtworkGlyphs.h"

namespace tq::artwork {

namespace {

// The four looks of a tool bar button: white glyphs on the bar's dark
// background, a faint disc behind them under the pointer.
enum class ViewerLook { kNormal, kHover, kPress, kForbidden };

// Ties a name suffix to a look; addViewerButton makes one drawing per row of the table below, in
// the table's order.
struct ViewerState {
    const char* suffix;
    ViewerLook look;
};

constexpr ViewerState kViewerStates[] = {{"_normal", ViewerLook::kNormal},
                                         {"_hover", ViewerLook::kHover},
                                         {"_press", ViewerLook::kPress},
                                         {"_forbidden", ViewerLook::kForbidden}};

// The look changes the alpha alone: 217 of 255 is about 85 %, 153 is 60 % and 77 about 30 %, so a
// forbidden button is the faintest.
QColor viewerInk(ViewerLook look) {
    switch (look) {
        case ViewerLook::kNormal:
            return QColor(255, 255, 255, 217);
        case ViewerLook::kHover:
            return QColor(255, 255, 255);
        case ViewerLook::kPress:
            return QColor(255, 255, 255, 153);
        case ViewerLook::kForbidden:
            return QColor(255, 255, 255, 77);
    }
    // Reached just for a value outside the enum. Leaving out a default label lets the compiler
    // warn when a new look has no case.
    return Qt::white;
}

// Pressing strengthens the disc, alpha 31 to 51, while viewerInk weakens the glyph on it.
void viewerDisc(QPainter& p, const QRectF& box, ViewerLook look) {
    if (look != ViewerLook::kHover && look != ViewerLook::kPress) {
        return;
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, look == ViewerLook::kHover ? 31 : 51));
    // One point stays free on each side: a 30-point box gets a 28-point disc.
    p.drawRoundedRect(box.adjusted(1, 1, -1, -1), 5, 5);
}

// Turns fractions into a point of the box: in a 30-point box at the origin, (0.5, 0.2) is (15, 6).
QPointF viewerAt(const QRectF& box, qreal fx, qreal fy) {
    return {box.x() + box.width() * fx, box.y() + box.height() * fy};
}

// An arrow down into an open tray.
void viewerDownload(QPainter& p, const QRectF& box, const QColor& ink) {
    p.setPen(roundPen(ink, 1.8));
    p.setBrush(Qt::NoBrush);
    p.drawLine(viewerAt(box, 0.5, 0.2), viewerAt(box, 0.5, 0.62));
    p.drawPolyline(QPolygonF(
        {viewerAt(box, 0.33, 0.46), viewerAt(box, 0.5, 0.63), viewerAt(box, 0.67, 0.46)}));
    p.drawPolyline(QPolygonF({viewerAt(box, 0.22, 0.62), viewerAt(box, 0.22, 0.8),
                              viewerAt(box, 0.78, 0.8), viewerAt(box, 0.78, 0.62)}));
}

// A circle turning clockwise, its arrow at the top right.
void viewerRotate(QPainter& p, const QRectF& box, const QColor& ink) {
    p.setPen(roundPen(ink, 1.8));
    p.setBrush(Qt::NoBrush);
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from the right side. Starting
    // at 90 and sweeping 290 ends at 380, that is 20 degrees, which leaves a 70-degree gap at the
    // top right.
    const QRectF ring(viewerAt(box, 0.24, 0.26), viewerAt(box, 0.76, 0.78));
    // From the top, anticlockwise round to the right side: the gap is where
    // the turn goes on.
    p.drawArc(ring, 90 * 16, 290 * 16);
    QPainterPath head;
    // The head is centred on the height 0.26, the top of the ring, so that it sits where the arc
    // starts.
    head.moveTo(viewerAt(box, 0.5, 0.15));
    head.lineTo(viewerAt(box, 0.64, 0.26));
    head.lineTo(viewerAt(box, 0.5, 0.37));
    p.drawPath(head);
}

// A magnifier with a minus, or a plus.
void viewerMagnifier(QPainter& p, const QRectF& box, const QColor& ink, bool plus) {
    p.setPen(roundPen(ink, 1.8));
    p.setBrush(Qt::NoBrush);
    const QRectF lens(viewerAt(box, 0.2, 0.2), viewerAt(box, 0.66, 0.66));
    p.drawEllipse(lens);
    p.drawLine(viewerAt(box, 0.6, 0.6), viewerAt(box, 0.8, 0.8));
    const QPointF middle = lens.center();
    // Half the length of the sign's strokes: 3.6 points in a 30-point box, so the minus is 7.2
    // wide.
    const qreal arm = box.width() * 0.12;
    p.drawLine(middle - QPointF(arm, 0), middle + QPointF(arm, 0));
    if (plus) {
        p.drawLine(middle - QPointF(0, arm), middle + QPointF(0, arm));
    }
}

// "1:1" in strokes.
void viewerOneToOne(QPainter& p, const QRectF& box, const QColor& ink) {
    p.setPen(roundPen(ink, 1.8));
    p.setBrush(Qt::NoBrush);
    for (const qreal x : {0.3, 0.7}) {
        p.drawLine(viewerAt(box, x, 0.26), viewerAt(box, x, 0.74));
        p.drawLine(viewerAt(box, x, 0.26), viewerAt(box, x - 0.08, 0.34));
    }
    // The dots are filled without a pen, as a stroke would add to their 1.5-point radius.
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    const qreal dot = box.width() * 0.05;
    p.drawEllipse(viewerAt(box, 0.5, 0.42), dot, dot);
    p.drawEllipse(viewerAt(box, 0.5, 0.62), dot, dot);
}

// Four corners pointing outwards: the picture fills the window.
void viewerFit(QPainter& p, const QRectF& box, const QColor& ink) {
    p.setPen(roundPen(ink, 1.8));
    p.setBrush(Qt::NoBrush);
    const qreal lo = 0.22;
    const qreal hi = 0.78;
    const qreal arm = 0.18;
    for (const qreal x : {lo, hi}) {
        for (const qreal y : {lo, hi}) {
            // Both arms run inwards from the corner: at 0.22 they reach 0.40, at 0.78 they reach
            // 0.60. The exact comparison holds because x and y are copies of lo and hi.
            const qreal dx = x == lo ? arm : -arm;
            const qreal dy = y == lo ? arm : -arm;
            p.drawPolyline(QPolygonF(
                {viewerAt(box, x + dx, y), viewerAt(box, x, y), viewerAt(box, x, y + dy)}));
        }
    }
}

void addViewerButton(std::vector<ViewerDrawing>& drawings, const std::string& stem,
                     const std::function<void(QPainter&, const QRectF&, const QColor&)>& glyph) {
    // The names must outlive the drawings: kept for the process, where a
    // later name never moves an earlier one.
    static std::deque<std::string> names;
    for (const ViewerState& state : kViewerStates) {
        names.push_back(stem + state.suffix);
        const ViewerLook look = state.look;
        // The closure holds copies of the glyph and the look, since it runs after this function's
        // parameters are gone.
        drawings.push_back(
            {names.back().c_str(), {30, 30}, [glyph, look](QPainter& p, const QRectF& box) {
                 viewerDisc(p, box, look);
                 glyph(p, box, viewerInk(look));
             }});
    }
}

// A paging arrow: a dark translucent disc with a white chevron.
ViewerDrawing viewerArrow(const char* name, char direction, int discAlpha) {
    // The name is stored as a bare pointer, so callers must pass text that lives as long as the
    // drawing, as the literals below do.
    return {name, {56, 56}, [direction, discAlpha](QPainter& p, const QRectF& box) {
                p.setPen(Qt::NoPen);
                p.setBrush(QColor(0, 0, 0, discAlpha));
                p.drawEllipse(box.adjusted(2, 2, -2, -2));
                chevron(p, inset(box, 0.34), direction, Qt::white, 2.6);
            }};
}

}  // namespace

std::vector<ViewerDrawing> viewerDrawings() {
    std::vector<ViewerDrawing> drawings;
    addViewerButton(drawings, "download", viewerDownload);
    addViewerButton(drawings, "round", viewerRotate);
    // The magnifier takes a fourth argument, so a lambda fixes it to fit the glyph signature.
    addViewerButton(drawings, "smaller", [](QPainter& p, const QRectF& box, const QColor& ink) {
        viewerMagnifier(p, box, ink, false);
    });
    addViewerButton(drawings, "bigger", [](QPainter& p, const QRectF& box, const QColor& ink) {
        viewerMagnifier(p, box, ink, true);
    });
    addViewerButton(drawings, "oneToOne", viewerOneToOne);
    addViewerButton(drawings, "fitWindow", viewerFit);
    drawings.push_back(viewerArrow("select_left_normal", 'l', 90));
    drawings.push_back(viewerArrow("select_left_hover", 'l', 140));
    drawings.push_back(viewerArrow("select_left_press", 'l', 180));
    drawings.push_back(viewerArrow("select_right_normal", 'r', 90));
    drawings.push_back(viewerArrow("select_right_hover", 'r', 140));
    drawings.push_back(viewerArrow("select_right_press", 'r', 180));
    return drawings;
}

}  // namespace tq::artwork
