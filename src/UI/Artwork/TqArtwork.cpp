// Draws the application's flat artwork at 1x and 2x and writes the Qt
// resource collection that compiles it in.
//
// Usage: tq_artwork <output folder> <list of names>...
//
// Every picture drawn here must be named in one of the lists; a name of
// the lists without a drawing here simply has no artwork yet (its accessor
// answers an empty image).

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QSet>
#include <QtCore/QTextStream>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "UI/Artwork/TqArtworkBrowser.h"
#include "UI/Artwork/TqArtworkCapture.h"
#include "UI/Artwork/TqArtworkFiles.h"
#include "UI/Artwork/TqArtworkGlyphs.h"
#include "UI/Artwork/TqArtworkViewer.h"

using namespace tq::artwork;

namespace {

// main gathers these from several functions into one list, and render runs draw once for each
// scale. The painter is scaled beforehand, and the box handed to draw starts at (0, 0) and
// measures exactly size, so a drawing thinks in points only. Some of the drawings below count on
// that origin.
struct Drawing {
    // Kept as a bare pointer, so the text has to outlive the table; the string literals used below
    // do. It is also the file name without its ending and has to be unique across all drawings.
    const char* name;
    QSizeF size;  // points
    std::function<void(QPainter&, const QRectF&)> draw;
};

// A rounded square filled with `color`, the back of the default pictures.
void tile(QPainter& p, const QRectF& box, const QColor& color) {
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    // Both radii come from the width, so the corners keep their look at every size: 9.6 points on
    // an 80-point picture, 3.36 on a 28-point one.
    p.drawRoundedRect(box, box.width() * 0.12, box.width() * 0.12);
}

// The pale disc behind every empty-state drawing.
void emptyState(QPainter& p, const QRectF& box) {
    p.setPen(Qt::NoPen);
    p.setBrush(kPale);
    p.drawEllipse(inset(box, 0.04));
}

// A computer screen on its stand.
void monitor(QPainter& p, const QRectF& box, const QColor& color) {
    p.setPen(roundPen(color, 1.3));
    p.setBrush(Qt::NoBrush);
    // The screen stays half a point inside the box at left and right. In a box 16 high it runs
    // from 1.92 to 11.2 and the foot lies at 14.72, which leaves 3.52 points for the stand.
    const QRectF screen(box.left() + 0.5, box.top() + box.height() * 0.12, box.width() - 1,
                        box.height() * 0.58);
    p.drawRoundedRect(screen, 1.5, 1.5);
    const qreal foot = box.bottom() - box.height() * 0.08;
    p.drawLine(QPointF(box.center().x(), screen.bottom()), QPointF(box.center().x(), foot));
    // The foot spans 28% to 72% of the width, so it stays narrower than the screen.
    p.drawLine(QPointF(box.left() + box.width() * 0.28, foot),
               QPointF(box.right() - box.width() * 0.28, foot));
}

// A pencil leaning right, its point at the lower left.
void cardPencil(QPainter& p, const QRectF& box, const QColor& color) {
    // Two strokes along one diagonal make the pencil, a thick shaft and a point half as wide. In a
    // 14-point box the shaft starts at (3.36, 10.64) and the thin stroke goes on to (1.96, 12.04),
    // so the change of width is what shows the tip.
    p.setPen(roundPen(color, box.width() * 0.16));
    const QPointF point(box.left() + box.width() * 0.14, box.bottom() - box.height() * 0.14);
    const QPointF end(box.right() - box.width() * 0.14, box.top() + box.height() * 0.14);
    p.drawLine(point + QPointF(box.width() * 0.1, -box.height() * 0.1), end);
    p.setPen(roundPen(color, box.width() * 0.08));
    p.drawLine(point, point + QPointF(box.width() * 0.1, -box.height() * 0.1));
}

// The disc of a card tool button.
void cardToolDisc(QPainter& p, const QRectF& box, const QColor& color) {
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(inset(box, 0.02));
}

// A person with a plus at the lower right.
void addPerson(QPainter& p, const QRectF& box, const QColor& color) {
    // The person scales with the box, while the plus keeps 10 x 10 points, one point off the right
    // and bottom edges. In a 24-point box the person's area is 1 to 16.84 across and the plus
    // takes 13 to 23, so the two areas overlap; in a smaller box they overlap more.
    person(p, QRectF(box.left() + 1, box.top() + 2, box.width() * 0.66, box.height() * 0.66),
           color);
    plus(p, QRectF(box.right() - 11, box.bottom() - 11, 10, 10), color, 1.8);
}

void checkBox(QPainter& p, const QRectF& box, bool checked) {
    // The margin is a fixed 1.5 points, so a 16-point box gives a square of 13 and a 22-point one
    // a square of 19. The picture group_create_member_allways repeats this geometry by hand, so a
    // change here has to be made there too, or the three states no longer line up.
    const QRectF square = box.adjusted(1.5, 1.5, -1.5, -1.5);
    if (checked) {
        p.setPen(Qt::NoPen);
        p.setBrush(kBlue);
        p.drawRoundedRect(square, 3, 3);
        tick(p, inset(square, 0.12), kWhite, 1.8);
    } else {
        // The empty box needs an outline, since its white fill would not show on a white ground;
        // the ticked one is solid blue and has none.
        p.setPen(QPen(kGrey, 1.2));
        p.setBrush(kWhite);
        p.drawRoundedRect(square, 3, 3);
    }
}

// A chat bubble for nine-part stretching: a rounded body with a small tail
// 12 points below the top on the `tail` side ('l', 'r', or 0 for none).
// The tail stays inside the top cap inset (20), the corners inside the side
// ones.
void chatBubble(QPainter& p, const QRectF& box, char tail, const QColor& fill,
                const QColor& stroke) {
    const qreal tailWidth = 6;
    // Half a point inward puts the middle of the 1-point outline on half coordinates, so at 1x it
    // fills whole pixels and is not cut off at the picture's edge.
    QRectF body = box.adjusted(0.5, 0.5, -0.5, -0.5);
    if (tail == 'l') {
        // The body gives up 6 points on the tail's side only. In a 40-point box with 'l' it begins
        // at 6.5 and the tip reaches back to 0.5.
        body.setLeft(body.left() + tailWidth);
    } else if (tail == 'r') {
        body.setRight(body.right() - tailWidth);
    }
    QPainterPath path;
    path.addRoundedRect(body, 5, 5);
    if (tail != 0) {
        QPainterPath arrow;
        const qreal edge = tail == 'l' ? body.left() : body.right();
        const qreal tip = tail == 'l' ? box.left() + 0.5 : box.right() - 0.5;
        // These heights count from the top of the picture and not from box.top(), so the box has
        // to start at 0. The tail spans 9 to 17, below the rounded corner, which ends at 5.5, and
        // above the end of the top cap.
        arrow.moveTo(edge, 9);
        arrow.lineTo(tip, 13);
        arrow.lineTo(edge, 17);
        arrow.closeSubpath();
        // Uniting the outlines removes the body's edge where the tail joins; drawn separately, a
        // line in the stroke colour would cut the tail off.
        path = path.united(arrow);
    }
    // An invalid colour stands for a bubble without an outline.
    p.setPen(stroke.isValid() ? QPen(stroke, 1) : QPen(Qt::NoPen));
    p.setBrush(fill);
    p.drawPath(path);
}

// The status disc of the QR-code pane: a tick on green or an "!" on red.
void statusDisc(QPainter& p, const QRectF& box, bool success) {
    p.setPen(Qt::NoPen);
    p.setBrush(success ? kGreen : kRed);
    p.drawEllipse(inset(box, 0.04));
    if (success) {
        tick(p, inset(box, 0.26), kWhite, box.width() * 0.09);
    } else {
        // Widths follow the box, so the same "!" serves the 72-point pane picture with strokes of
        // 7.2 points and the 16-point msg_send_failed mark with strokes of 1.6.
        p.setPen(roundPen(kWhite, box.width() * 0.1));
        // The heights leave out box.top(), so the box has to start at 0. For 72 points the bar
        // runs from 18.72 to 41.76 and the dot sits at 53.28.
        p.drawLine(QPointF(box.center().x(), box.height() * 0.26),
                   QPointF(box.center().x(), box.height() * 0.58));
        // A point is drawn as wide as the pen, so the dot matches the bar without a size of its
        // own.
        p.drawPoint(QPointF(box.center().x(), box.height() * 0.74));
    }
}

// The application's mark: a white speech bubble on a blue rounded square.
void logo(QPainter& p, const QRectF& box) {
    tile(p, box, kBlue);
    bubble(p, inset(box, 0.22), kWhite);
    p.setPen(Qt::NoPen);
    p.setBrush(kBlue);
    // This is the bubble's own inset, so the dots are placed relative to the bubble; change both
    // together.
    const QRectF dots = inset(box, 0.22);
    // The dots stand at 30%, 50% and 70% of the bubble's box, but their radius is taken from the
    // whole picture.
    for (const qreal fx : {0.3, 0.5, 0.7}) {
        p.drawEllipse(QPointF(dots.left() + dots.width() * fx, dots.top() + dots.height() * 0.43),
                      box.width() * 0.035, box.width() * 0.035);
    }
}

// A module button of the blue column: the glyph centred in 70 x 30, white,
// dimmed unless checked.
Drawing moduleTab(const char* name, bool checked,
                  std::function<void(QPainter&, const QRectF&, const QColor&)> glyph) {
    // glyph and checked are captured by copy because the lambda runs after this function has
    // returned. In 70 x 30 points the glyph's box is 24 to 46 across and 4 to 26 down.
    return {name, QSizeF(70, 30), [checked, glyph](QPainter& p, const QRectF& box) {
                // The dimmed colour is white at 150 of 255, about 59%, so the column's own colour
                // shows through instead of a fixed grey.
                const QColor color = checked ? kWhite : QColor(255, 255, 255, 150);
                glyph(p, QRectF(box.center() - QPointF(11, 11), QSizeF(22, 22)), color);
            }};
}

// The scroll arrows at the ends of the organisation strip.
void stripArrow(QPainter& p, const QRectF& box, char direction) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(246, 247, 249));
    p.drawRect(box);
    p.setPen(QPen(QColor(0, 0, 0, 20), 1));
    // The line stands on the side facing the strip: at 19.5 for 'l' in a 20-point box, at 0.5 for
    // the other arrow. The half point makes it fill one pixel column at 1x instead of blurring
    // over two.
    const qreal edge = direction == 'l' ? box.right() - 0.5 : box.left() + 0.5;
    p.drawLine(QPointF(edge, box.top()), QPointF(edge, box.bottom()));
    chevron(p, QRectF(box.center() - QPointF(6, 6), QSizeF(12, 12)), direction, kGreyDark, 1.6);
}

void settingsToolbarTile(QPainter& p, const QRectF& box) {
    p.setPen(Qt::NoPen);
    p.setBrush(kBlueLight);
    // The radius is a fixed 7 points and does not grow with the box as tile's does; the callers
    // all pass 32-point boxes. They draw their sign afterwards, since this fill would cover it.
    p.drawRoundedRect(inset(box, 0.04), 7, 7);
}

// --- The chat input's tool row and the multi-select bar -------------------------

void smiley(QPainter& p, const QRectF& box, const QColor& color) {
    p.setPen(roundPen(color, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(inset(box, 0.1));
    // With the pen left on, its 1.5-point stroke would run around the eyes and make them larger.
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    const qreal eye = box.width() * 0.07;
    // In a 24-point box the eyes sit at 8.88 and 15.12, mirrored about the centre at 12, with a
    // radius of 1.68.
    p.drawEllipse(QPointF(box.left() + box.width() * 0.37, box.top() + box.height() * 0.4), eye,
                  eye);
    p.drawEllipse(QPointF(box.left() + box.width() * 0.63, box.top() + box.height() * 0.4), eye,
                  eye);
    p.setPen(roundPen(color, 1.5));
    p.setBrush(Qt::NoBrush);
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock. From
    // 200 to 340 degrees is the bottom of the circle, spread evenly about 270, which gives the
    // smile.
    p.drawArc(inset(box, 0.3).translated(0, box.height() * 0.04), 200 * 16, 140 * 16);
}

// Two corner marks of a crop.
void cropMarks(QPainter& p, const QRectF& box, const QColor& color) {
    p.setPen(roundPen(color, 1.6));
    const QRectF b = inset(box, 0.14);
    // This mark goes down at 22% of the width and turns right at 78% of the height; the next goes
    // right at 22% of the height and turns down at 78% of the width. They cross at (22%, 22%) and
    // (78%, 78%) and so frame a square. A polyline is not filled, so the brush needs no reset.
    p.drawPolyline(QPolygonF({QPointF(b.left() + b.width() * 0.22, b.top()),
                              QPointF(b.left() + b.width() * 0.22, b.bottom() - b.height() * 0.22),
                              QPointF(b.right(), b.bottom() - b.height() * 0.22)}));
    p.drawPolyline(QPolygonF({QPointF(b.left(), b.top() + b.height() * 0.22),
                              QPointF(b.right() - b.width() * 0.22, b.top() + b.height() * 0.22),
                              QPointF(b.right() - b.width() * 0.22, b.bottom())}));
}

// All of a conversation's messages: a speech bubble outline with lines of
// text in it.
void messageLines(QPainter& p, const QRectF& box, const QColor& color) {
    const QRectF body(box.left() + box.width() * 0.1, box.top() + box.height() * 0.16,
                      box.width() * 0.8, box.height() * 0.56);
    QPainterPath path;
    path.addRoundedRect(body, box.width() * 0.1, box.width() * 0.1);
    QPainterPath tail;
    // The tail starts half a point inside the body, so that the two areas overlap and united can
    // merge them into one outline without a seam. The path needs no closing line, because united
    // treats it as a closed area.
    tail.moveTo(body.left() + body.width() * 0.22, body.bottom() - 0.5);
    tail.lineTo(body.left() + body.width() * 0.16, box.top() + box.height() * 0.88);
    tail.lineTo(body.left() + body.width() * 0.44, body.bottom() - 0.5);
    p.setPen(roundPen(color, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path.united(tail));
    for (int line = 0; line < 3; ++line) {
        // The lines lie at 28%, 50% and 72% of the body's height; in a 24-point box that is about
        // 7.6, 10.56 and 13.52.
        const qreal y = body.top() + body.height() * (0.28 + 0.22 * line);
        // The last line ends at 58% of the body's width and the others at 80%, as at the end of a
        // paragraph.
        const qreal right = body.right() - body.width() * (line == 2 ? 0.42 : 0.2);
        p.drawLine(QPointF(body.left() + body.width() * 0.2, y), QPointF(right, y));
    }
}

void clock(QPainter& p, const QRectF& box, const QColor& color) {
    p.setPen(roundPen(color, 1.5));
    p.setBrush(Qt::NoBrush);
    const QRectF face = inset(box, 0.12);
    p.drawEllipse(face);
    const QPointF centre = face.center();
    // The hands show three o'clock. This one goes straight up and is 28% of the face's height
    // long; the other goes right and is 25% of its width long.
    p.drawLine(centre, QPointF(centre.x(), face.top() + face.height() * 0.22));
    p.drawLine(centre, QPointF(face.right() - face.width() * 0.25, centre.y()));
}

// A card with a person on its left and two lines of text.
void idCard(QPainter& p, const QRectF& box, const QColor& color) {
    const QRectF card(box.left() + box.width() * 0.08, box.top() + box.height() * 0.2,
                      box.width() * 0.84, box.height() * 0.6);
    p.setPen(roundPen(color, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(card, 2, 2);
    // The person's area is a square of 62% of the card's height. In a 24-point box it ends at
    // about 12.85 and the text starts at about 13, so a wider person or text moved to the left
    // would make them run together.
    person(p, QRectF(card.left() + 2, card.top() + 2.5, card.height() * 0.62, card.height() * 0.62),
           color);
    const qreal x = card.left() + card.width() * 0.55;
    p.drawLine(QPointF(x, card.top() + card.height() * 0.38),
               QPointF(card.right() - 2.5, card.top() + card.height() * 0.38));
    p.drawLine(QPointF(x, card.top() + card.height() * 0.66),
               QPointF(card.right() - 4.5, card.top() + card.height() * 0.66));
}

// The white disc of a multi-select tool.
void toolDisc(QPainter& p, const QRectF& box) {
    p.setPen(QPen(kPaleStroke, 1));
    p.setBrush(kWhite);
    // Half a point inward keeps the 1-point outline inside the picture. Callers draw the disc
    // first, as its white fill would cover their glyph.
    p.drawEllipse(box.adjusted(0.5, 0.5, -0.5, -0.5));
}

void rightArrow(QPainter& p, const QRectF& box, const QColor& color) {
    p.setPen(roundPen(color, 2.2));
    // The shaft stops one point short of the right edge, and the chevron fills the right half of
    // the box. Both use the same colour and a width of 2.2, so that they read as one arrow; change
    // the widths together.
    p.drawLine(QPointF(box.left(), box.center().y()), QPointF(box.right() - 1, box.center().y()));
    chevron(p, QRectF(box.center().x(), box.top(), box.width() / 2, box.height()), 'r', color, 2.2);
}

void trashCan(QPainter& p, const QRectF& box, const QColor& color) {
    p.setPen(roundPen(color, 2.0));
    p.setBrush(Qt::NoBrush);
    // The body fills 28% to 94% of the height, with the lid's line above it at 18% and the
    // handle's at 6%. They are separate strokes, so the ground shows between them.
    const QRectF body(box.left() + box.width() * 0.2, box.top() + box.height() * 0.28,
                      box.width() * 0.6, box.height() * 0.66);
    p.drawRoundedRect(body, 2, 2);
    p.drawLine(QPointF(box.left() + box.width() * 0.08, box.top() + box.height() * 0.18),
               QPointF(box.right() - box.width() * 0.08, box.top() + box.height() * 0.18));
    p.drawLine(QPointF(box.left() + box.width() * 0.38, box.top() + box.height() * 0.06),
               QPointF(box.right() - box.width() * 0.38, box.top() + box.height() * 0.06));
    for (const qreal f : {0.4, 0.6}) {
        const qreal x = box.left() + box.width() * f;
        // The ribs keep a fixed 5 points from both ends of the body and do not scale: in a box 20
        // high the body is 13.2 points high and the ribs are 3.2 long.
        p.drawLine(QPointF(x, body.top() + 5), QPointF(x, body.bottom() - 5));
    }
}

// The group pane's header tools: the glyph centred in 24 x 24, grey, blue
// while hovered.
Drawing headerTool(const char* name, bool hover,
                   std::function<void(QPainter&, const QRectF&, const QColor&)> glyph) {
    // The glyph gets its colour as an argument, so the normal and the hover picture share one
    // shape and the icon does not shift when the pointer enters.
    return {name, QSizeF(24, 24), [hover, glyph](QPainter& p, const QRectF& box) {
                glyph(p, inset(box, 0.14), hover ? kBlue : kGrey);
            }};
}

// The do-not-disturb switch in the input's tool row: a bell, struck
// through while the group's notifications are off.
Drawing silentSwitch(const char* name, bool on, bool hover) {
    return {
        name, QSizeF(22, 24), [on, hover](QPainter& p, const QRectF& box) {
            const QColor color = hover ? kBlue : kGrey;
            // In 22 x 24 points this centres a 16-point square, 3 to 19 across and 4 to 20 down.
            const QRectF glyph(box.center() - QPointF(8, 8), QSizeF(16, 16));
            bell(p, glyph, color);
            if (on) {
                // The wide white stroke goes first and cuts a gap into the bell; the thin coloured
                // one then lies in its middle with 0.8 points of white on either side, (3.0 - 1.4)
                // / 2. In the other order the white would hide the line.
                p.setPen(roundPen(kWhite, 3.0));
                p.drawLine(glyph.topLeft() + QPointF(1, 1), glyph.bottomRight() - QPointF(1, 1));
                p.setPen(roundPen(color, 1.4));
                p.drawLine(glyph.topLeft() + QPointF(1, 1), glyph.bottomRight() - QPointF(1, 1));
            }
        }};
}

// An "@" drawn with strokes: a ring, and an open arc around it whose end
// runs back into the ring.
void atSign(QPainter& p, const QRectF& box, const QColor& color, qreal width) {
    p.setPen(roundPen(color, width));
    p.setBrush(Qt::NoBrush);
    const QPointF centre = box.center();
    const qreal inner = box.width() * 0.17;
    p.drawEllipse(centre, inner, inner);
    const qreal outer = box.width() * 0.42;
    QPainterPath arc;
    // With a box 100 wide, inner is 17 and outer 42. Counted from the centre, the path starts at
    // (17, -17), runs down the ring's right side to (17, 10.2), swings out through (30.24, 25.5)
    // and rises to (42, 0), where the large arc begins.
    arc.moveTo(centre + QPointF(inner, -inner));
    arc.lineTo(centre + QPointF(inner, inner * 0.6));
    arc.quadTo(centre + QPointF(inner, inner * 1.6), centre + QPointF(outer * 0.72, inner * 1.5));
    arc.quadTo(centre + QPointF(outer, inner * 1.2), centre + QPointF(outer, 0));
    // The arc starts at 0 degrees, exactly where the path stands, so arcTo adds no joining line.
    // It sweeps 300 degrees counter-clockwise, over the top and round to the lower right, and
    // leaves 60 degrees open.
    arc.arcTo(QRectF(centre - QPointF(outer, outer), QSizeF(2 * outer, 2 * outer)), 0, 300);
    p.drawPath(arc);
}

// A sheet with a folded corner in `color`, and a white mark on it.
void fileSheet(QPainter& p, const QRectF& box, const QColor& color,
               const std::function<void(QPainter&, const QRectF&)>& mark) {
    const QRectF sheet(box.left() + box.width() * 0.14, box.top() + box.height() * 0.04,
                       box.width() * 0.72, box.height() * 0.92);
    // The fold is measured from the width but used along both edges, so the cut runs at 45
    // degrees. In a 46-point box the sheet is 33.12 x 42.32 points and the fold 9.94.
    const qreal fold = sheet.width() * 0.3;
    QPainterPath outline;
    outline.moveTo(sheet.topLeft());
    outline.lineTo(sheet.right() - fold, sheet.top());
    outline.lineTo(sheet.right(), sheet.top() + fold);
    outline.lineTo(sheet.bottomRight());
    outline.lineTo(sheet.bottomLeft());
    outline.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPath(outline);
    // The flap lies inside the sheet's outline, just below the cut corner, so it has to be drawn
    // after the sheet or the sheet's fill would hide it.
    QPainterPath corner;
    corner.moveTo(sheet.right() - fold, sheet.top());
    corner.lineTo(sheet.right() - fold, sheet.top() + fold);
    corner.lineTo(sheet.right(), sheet.top() + fold);
    corner.closeSubpath();
    p.setBrush(color.lighter(150));
    p.drawPath(corner);
    // doc_icon_other passes {} and gets a blank sheet; calling an empty std::function would throw
    // std::bad_function_call.
    if (mark) {
        // The area starts 38% down the sheet, clear of the fold, which ends at about 23%. For a
        // 46-point box it is about 19.9 wide and 19.5 high. The mark functions below place
        // themselves by fractions of it, so they follow when it changes.
        const QRectF area(sheet.left() + sheet.width() * 0.2, sheet.top() + sheet.height() * 0.38,
                          sheet.width() * 0.6, sheet.height() * 0.46);
        mark(p, area);
    }
}

// Text lines.
void textLines(QPainter& p, const QRectF& box) {
    p.setPen(roundPen(kWhite, box.height() * 0.1));
    for (int i = 0; i < 4; ++i) {
        // The four lines lie at 10%, 36%, 62% and 88% of the height; the last is only 60% as long
        // as the others.
        const qreal y = box.top() + box.height() * (0.1 + 0.26 * i);
        p.drawLine(QPointF(box.left(), y),
                   QPointF(box.right() - (i == 3 ? box.width() * 0.4 : 0), y));
    }
}

// A two-by-three table.
void tableMark(QPainter& p, const QRectF& box) {
    p.setPen(roundPen(kWhite, box.height() * 0.08));
    p.setBrush(Qt::NoBrush);
    p.drawRect(box);
    p.drawLine(QPointF(box.center().x(), box.top()), QPointF(box.center().x(), box.bottom()));
    // Writing 1.0 and 2.0 keeps the division in floating point; 1 / 3 and 2 / 3 would both be 0
    // and put the two lines on the top edge.
    for (const qreal f : {1.0 / 3, 2.0 / 3}) {
        const qreal y = box.top() + box.height() * f;
        p.drawLine(QPointF(box.left(), y), QPointF(box.right(), y));
    }
}

// A slide with a pie.
void slideMark(QPainter& p, const QRectF& box) {
    p.setPen(Qt::NoPen);
    p.setBrush(kWhite);
    // The smaller side is taken so that the pie stays round when the area is not square.
    const qreal side = std::min(box.width(), box.height()) * 0.9;
    const QRectF pie(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
    // Starting at twelve o'clock and turning 270 degrees counter-clockwise leaves the upper right
    // quarter open.
    p.drawPie(pie, 90 * 16, 270 * 16);
}

// A play triangle.
void playMark(QPainter& p, const QRectF& box) {
    p.setPen(Qt::NoPen);
    p.setBrush(kWhite);
    QPainterPath path;
    // The triangle takes 20% to 90% of the width. That puts its centre of mass at about 43%,
    // nearer the middle than if it began at the left edge.
    path.moveTo(box.left() + box.width() * 0.2, box.top());
    path.lineTo(box.right() - box.width() * 0.1, box.center().y());
    path.lineTo(box.left() + box.width() * 0.2, box.bottom());
    path.closeSubpath();
    p.drawPath(path);
}

// A music note.
void noteMark(QPainter& p, const QRectF& box) {
    p.setPen(roundPen(kWhite, box.width() * 0.1));
    const QPointF stemTop(box.left() + box.width() * 0.7, box.top());
    const QPointF stemFoot(stemTop.x(), box.bottom() - box.height() * 0.18);
    p.drawLine(stemTop, stemFoot);
    p.drawLine(stemTop, QPointF(box.right(), box.top() + box.height() * 0.2));
    p.setPen(Qt::NoPen);
    p.setBrush(kWhite);
    // The head is placed by the foot of the stem, at 82% of the height, and covers 68% to 100%. It
    // ends 2% of the width to the right of the stem, so the two overlap and no gap appears.
    p.drawEllipse(QRectF(stemFoot.x() - box.width() * 0.42, stemFoot.y() - box.height() * 0.14,
                         box.width() * 0.44, box.height() * 0.32));
}

// Angle brackets around a slash.
void codeMark(QPainter& p, const QRectF& box) {
    p.setPen(roundPen(kWhite, box.width() * 0.1));
    const qreal midY = box.center().y();
    // Each bracket takes the outer 28% of the width. The slash leans from 60% at the top to 40% at
    // the bottom and so stays clear of both.
    p.drawPolyline(
        QPolygonF({QPointF(box.left() + box.width() * 0.28, box.top()), QPointF(box.left(), midY),
                   QPointF(box.left() + box.width() * 0.28, box.bottom())}));
    p.drawPolyline(
        QPolygonF({QPointF(box.right() - box.width() * 0.28, box.top()), QPointF(box.right(), midY),
                   QPointF(box.right() - box.width() * 0.28, box.bottom())}));
    p.drawLine(QPointF(box.center().x() + box.width() * 0.1, box.top()),
               QPointF(box.center().x() - box.width() * 0.1, box.bottom()));
}

// A zipper down the middle.
void zipMark(QPainter& p, const QRectF& box) {
    p.setPen(Qt::NoPen);
    p.setBrush(kWhite);
    // The height is cut into six steps: five for the teeth and the last for the slider.
    const qreal step = box.height() / 6;
    for (int i = 0; i < 5; ++i) {
        // Even teeth lie left of the centre line and odd ones right of it, which gives three and
        // two. Each is 0.8 of a step high, so a gap of 0.2 separates the rows.
        const qreal x = box.center().x() + (i % 2 == 0 ? -step : 0);
        p.drawRect(QRectF(x, box.top() + step * i, step, step * 0.8));
    }
    p.drawRoundedRect(QRectF(box.center().x() - step, box.bottom() - step, step * 2, step), 1, 1);
}

// A globe.
void globeMark(QPainter& p, const QRectF& box) {
    const qreal side = std::min(box.width(), box.height());
    const QRectF disc(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
    p.setPen(roundPen(kWhite, side * 0.08));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(disc);
    // The top and bottom move out by 0.2 of the side each while the width stays, so the ellipse
    // becomes taller than wide and reads as a meridian.
    p.drawEllipse(inset(disc, 0.3).adjusted(0, -side * 0.2, 0, side * 0.2));
    p.drawLine(QPointF(disc.left(), disc.center().y()), QPointF(disc.right(), disc.center().y()));
}

// A small mountain under a sun.
void pictureMark(QPainter& p, const QRectF& box) {
    p.setPen(Qt::NoPen);
    p.setBrush(kWhite);
    QPainterPath hill;
    hill.moveTo(box.bottomLeft());
    // The main peak stands at 40% of the width and 35% from the top, the second at 82% and 55%,
    // with the dip between them at 70% both ways.
    hill.lineTo(box.left() + box.width() * 0.4, box.top() + box.height() * 0.35);
    hill.lineTo(box.left() + box.width() * 0.7, box.top() + box.height() * 0.7);
    hill.lineTo(box.left() + box.width() * 0.82, box.top() + box.height() * 0.55);
    hill.lineTo(box.bottomRight());
    hill.closeSubpath();
    p.drawPath(hill);
    // The sun takes both its sides from the width, so it stays a circle in an area that is not
    // square. It covers 70% to 96% across.
    p.drawEllipse(
        QRectF(box.right() - box.width() * 0.3, box.top(), box.width() * 0.26, box.width() * 0.26));
}

Drawing fileIcon(const char* name, const QColor& color,
                 std::function<void(QPainter&, const QRectF&)> mark) {
    // mark is moved into the lambda, which then owns it; fileSheet only borrows it for the length
    // of the call.
    return {name, {46, 46}, [color, mark = std::move(mark)](QPainter& p, const QRectF& box) {
                fileSheet(p, box, color, mark);
            }};
}

// A speaker's dot and `arcs` of its three sound arcs, opening to the right
// (`toRight`) or to the left.
Drawing voiceFrame(const char* name, bool toRight, int arcs) {
    return {
        name, {16, 16}, [toRight, arcs](QPainter& p, const QRectF& box) {
            const QColor color(96, 104, 116);
            const qreal sign = toRight ? 1 : -1;
            // The dot sits 34% of the width off the centre, on the side away from the opening. In
            // 16 points that is x = 2.56 when the arcs open to the right and 13.44 when they open
            // to the left.
            const QPointF origin(box.center().x() - sign * box.width() * 0.34, box.center().y());
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            p.drawEllipse(origin, box.width() * 0.09, box.width() * 0.09);
            p.setPen(roundPen(color, box.width() * 0.09));
            p.setBrush(Qt::NoBrush);
            // The count includes the dot, because the loop starts at 1: 4 draws three arcs, 3
            // draws two and 2 draws one. In 16 points the radii are 3.84, 7.68 and 11.52, so the
            // widest arc reaches x = 14.08 when it opens to the right.
            for (int i = 1; i < arcs; ++i) {
                const qreal radius = box.width() * 0.24 * i;
                const QRectF ring(origin.x() - radius, origin.y() - radius, radius * 2, radius * 2);
                // The arc spans 90 degrees about its direction: -45 to 45 when it opens to the
                // right, 135 to 225 when it opens to the left.
                p.drawArc(ring, (toRight ? -45 : 135) * 16, 90 * 16);
            }
        }};
}

// The action button of a document row: a ring holding `mark`, grey at
// rest and blue under the pointer.
Drawing docRowAction(const char* name, bool hover,
                     std::function<void(QPainter&, const QRectF&, const QColor&)> mark) {
    return {name, {26, 26}, [hover, mark = std::move(mark)](QPainter& p, const QRectF& box) {
                const QColor color = hover ? kBlue : kGrey;
                p.setPen(QPen(color, 1.2));
                // The transparent colour is spelled as a QColor so that both arms of the choice
                // have one type. At rest the row's own ground shows inside the ring.
                p.setBrush(hover ? kBlueLight : QColor(Qt::transparent));
                p.drawEllipse(inset(box, 0.04));
                mark(p, inset(box, 0.3), color);
            }};
}

// An arrow along the middle of `box`, pointing down or up.
void verticalArrow(QPainter& p, const QRectF& box, bool down, const QColor& color) {
    p.setPen(roundPen(color, 1.4));
    p.setBrush(Qt::NoBrush);
    const qreal x = box.center().x();
    // Heights grow downwards, so pointing down puts the tip at box.bottom(). The wings lead back
    // from the tip, hence the sign of wing: in a 10-point box a down arrow has its tip at (5, 10)
    // and its wings end at (1, 6) and (9, 6).
    const qreal tip = down ? box.bottom() : box.top();
    const qreal tail = down ? box.top() : box.bottom();
    const qreal wing = down ? -box.height() * 0.4 : box.height() * 0.4;
    p.drawLine(QPointF(x, tail), QPointF(x, tip));
    p.drawLine(QPointF(x, tip), QPointF(x - box.width() * 0.4, tip + wing));
    p.drawLine(QPointF(x, tip), QPointF(x + box.width() * 0.4, tip + wing));
}

// A folder's outline.
void folderMark(QPainter& p, const QRectF& box, const QColor& color) {
    p.setPen(roundPen(color, 1.3));
    p.setBrush(Qt::NoBrush);
    QPainterPath path;
    // The tab rises 22% of the height above the folder's body. It is flat over the left 40% of the
    // width and slopes down to the body's top edge at 50%; closing the path draws the left side of
    // the tab.
    const qreal tab = box.height() * 0.22;
    path.moveTo(box.left(), box.top() + tab);
    path.lineTo(box.left(), box.bottom());
    path.lineTo(box.right(), box.bottom());
    path.lineTo(box.right(), box.top() + tab);
    path.lineTo(box.center().x(), box.top() + tab);
    path.lineTo(box.center().x() - box.width() * 0.1, box.top());
    path.lineTo(box.left(), box.top());
    path.closeSubpath();
    p.drawPath(path);
}

// Builds the table of pictures anew on each call; main calls it once. A new entry needs a unique
// name that also stands in one of the lists, otherwise main stops with an error. The order here is
// the order in which main writes the files and names them in images.qrc.
std::vector<Drawing> drawings() {
    // Turns a glyph function that also wants a colour and a width into the plain form Drawing
    // needs. All three are captured by copy, since the result is used after this function has
    // ended.
    const auto outline = [](auto glyph, const QColor& color, qreal width) {
        return
            [glyph, color, width](QPainter& p, const QRectF& box) { glyph(p, box, color, width); };
    };
    std::vector<Drawing> all = {
        // Login panes.
        {"login_qrcode",
         {20, 20},
         [](QPainter& p, const QRectF& box) { qrCode(p, inset(box, 0.08), kBlue); }},
        {"login_logo", {90, 90}, [](QPainter& p, const QRectF& box) { logo(p, inset(box, 0.04)); }},
        {"login_logo_anim_bg",
         {92, 92},
         [](QPainter& p, const QRectF& box) {
             // Only a ring is drawn, with the inside left clear. At 92 points the picture is two
             // points larger than login_logo, one on each side when both are centred on the same
             // spot.
             p.setPen(QPen(QColor(52, 115, 214, 90), 2.0));
             p.setBrush(Qt::NoBrush);
             p.drawRoundedRect(inset(box, 0.015), 14, 14);
         }},
        {"login_mobile_logo", {16, 16}, outline(phone, kGrey, 1.3)},
        {"login_password_logo", {16, 16}, outline(padlock, kGrey, 1.3)},
        {"login_org_logo", {16, 16}, outline(building, kGrey, 1.3)},
        {"login_bottom_arrow_up",
         {16, 16},
         [](QPainter& p, const QRectF& box) { chevron(p, box, 'u', kGrey, 1.6); }},
        {"login_bottom_arrow_down",
         {16, 16},
         [](QPainter& p, const QRectF& box) { chevron(p, box, 'd', kGrey, 1.6); }},
        {"login_check", {16, 16}, [](QPainter& p, const QRectF& box) { checkBox(p, box, true); }},
        {"login_uncheck",
         {16, 16},
         [](QPainter& p, const QRectF& box) { checkBox(p, box, false); }},
        {"login_qrcode_to_pwd",
         {34, 20},
         [](QPainter& p, const QRectF& box) {
             // This centres a 20-point square in 34 x 20 points, so it spans 7 to 27 across and
             // the full height.
             keyboard(p, QRectF(box.center() - QPointF(10, 10), QSizeF(20, 20)), kBlue, 1.4);
         }},
        {"login_qrcode_getting",
         {160, 160},
         [](QPainter& p, const QRectF& box) {
             p.setPen(QPen(kPaleStroke, 1));
             p.setBrush(kPale);
             p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
             // At 140 of 255 the pattern stays faint and takes on some of the pale panel drawn
             // before it.
             qrCode(p, inset(box, 0.2), QColor(184, 196, 212, 140));
         }},
        {"login_qrcode_error",
         {72, 72},
         [](QPainter& p, const QRectF& box) { statusDisc(p, box, false); }},
        {"login_qrcode_success",
         {72, 72},
         [](QPainter& p, const QRectF& box) { statusDisc(p, box, true); }},
        {"login_org_arrow",
         {20, 20},
         [](QPainter& p, const QRectF& box) { chevron(p, inset(box, 0.18), 'd', kGreyDark, 1.5); }},

        // Status item.
        {"statusbar_online",
         {22, 22},
         [](QPainter& p, const QRectF& box) { logo(p, inset(box, 0.05)); }},

        // Default conversation pictures.
        {"chat_persional",
         {80, 80},
         [](QPainter& p, const QRectF& box) {
             // The default conversation pictures share this pattern: the tile first, then a white
             // sign over it. Only the tile's colour and the sign tell them apart, while size and
             // corners stay alike.
             tile(p, box, kBlue);
             person(p, inset(box, 0.2), kWhite);
         }},
        {"chat_group",
         {80, 80},
         [](QPainter& p, const QRectF& box) {
             tile(p, box, kTeal);
             // The second colour is white at 150 of 255, so the teal shows through wherever group
             // uses it.
             group(p, inset(box, 0.18), kWhite, QColor(255, 255, 255, 150));
         }},
        {"chat_qunfa",
         {80, 80},
         [](QPainter& p, const QRectF& box) {
             tile(p, box, kOrange);
             megaphone(p, inset(box, 0.2), kWhite);
         }},
        {"chat_gonghao",
         {80, 80},
         [](QPainter& p, const QRectF& box) {
             tile(p, box, kPurple);
             flag(p, inset(box, 0.2), kWhite);
         }},
        {"chat_notice",
         {80, 80},
         [](QPainter& p, const QRectF& box) {
             tile(p, box, kAmber);
             bell(p, inset(box, 0.2), kWhite);
         }},

        // Conversation list marks: a muted group, a person of another
        // organisation.
        {"group_forbidSms",
         {16, 16},
         [](QPainter& p, const QRectF& box) {
             bell(p, inset(box, 0.12), kGrey);
             p.setPen(roundPen(kGrey, 1.4));
             // The strike runs from 12% to 88% of both sides, 1.92 to 14.08 points. It has the
             // bell's own grey and no white gap beneath it, unlike the one in silentSwitch.
             p.drawLine(
                 QPointF(box.left() + box.width() * 0.12, box.top() + box.height() * 0.12),
                 QPointF(box.right() - box.width() * 0.12, box.bottom() - box.height() * 0.12));
         }},
        {"org_outer_contact_flag",
         {13, 13},
         [](QPainter& p, const QRectF& box) {
             tile(p, box, kOrange);
             building(p, inset(box, 0.2), kWhite, 1.0);
         }},

        // Message bubbles: the picture placeholder, the voice speaker's
        // idle picture and frames, the file icons.
        {"pictureview_default",
         {80, 80},
         [](QPainter& p, const QRectF& box) {
             tile(p, box, kPale);
             picture(p, inset(box, 0.3), kPaleStroke, 2.0);
         }},
        // Article and mail cards: the picture shown until an article's
        // own arrives, and the arrow of the "read on" strip.
        {"richmedia_default_picture",
         {346, 156},
         [](QPainter& p, const QRectF& box) {
             p.fillRect(box, kPale);
             // The sign is a square sized by the shorter side so that the wide format does not
             // stretch it: 156 * 0.4 = 62.4 points, placed at 141.8 to 204.2 across and 46.8 to
             // 109.2 down.
             const qreal side = qMin(box.width(), box.height()) * 0.4;
             picture(p,
                     QRectF(box.center().x() - side / 2, box.center().y() - side / 2, side, side),
                     kPaleStroke, 2.0);
         }},
        {"org_struct_arrow",
         {12, 12},
         [](QPainter& p, const QRectF& box) { chevron(p, inset(box, 0.2), 'r', kGrey, 1.3); }},
        voiceFrame("audio_static_left", true, 4),
        voiceFrame("audio_static_left_one", true, 2),
        voiceFrame("audio_static_left_two", true, 3),
        voiceFrame("audio_static_right", false, 4),
        voiceFrame("audio_static_right_one", false, 2),
        voiceFrame("audio_static_right_two", false, 3),
        fileIcon("doc_icon_other", kGrey, {}),
        fileIcon("doc_icon_audio", kPurple, noteMark),
        fileIcon("doc_icon_htm", kTeal, globeMark),
        fileIcon("doc_icon_js", kAmber, codeMark),
        fileIcon("doc_icon_pdf", kRed, textLines),
        fileIcon("doc_icon_ppt", kOrange, slideMark),
        fileIcon("doc_icon_txt", kGreyDark, textLines),
        fileIcon("doc_icon_video", kBlueDark, playMark),
        fileIcon("doc_icon_word", kBlue, textLines),
        fileIcon("doc_icon_xls", kGreen, tableMark),
        fileIcon("doc_icon_zip", kAmber.darker(120), zipMark),
        fileIcon("doc_icon_img", kTeal, pictureMark),

        // A folder or library among the work documents.
        {"fav_folder_icon",
         {46, 46},
         [](QPainter& p, const QRectF& box) {
             const QRectF back(box.left() + box.width() * 0.06, box.top() + box.height() * 0.16,
                               box.width() * 0.88, box.height() * 0.7);
             QPainterPath tab;
             // The tab begins 2.76 points above the folder's back and reaches 4.6 points down into
             // it, in a 46-point box. The overlap hides the tab's lower rounded corners, as both
             // have the same darker colour.
             tab.addRoundedRect(QRectF(back.left(), back.top() - box.height() * 0.06,
                                       back.width() * 0.42, box.height() * 0.16),
                                2, 2);
             p.setPen(Qt::NoPen);
             p.setBrush(kAmber.darker(110));
             p.drawPath(tab);
             p.drawRoundedRect(back, 3, 3);
             p.setBrush(kAmber);
             // The front is the back moved down at the top by 10% of the height, 4.6 points here.
             // Drawn last, it covers all but a dark strip at the top, which makes the folder look
             // open.
             p.drawRoundedRect(back.adjusted(0, box.height() * 0.1, 0, 0), 3, 3);
         }},

        // The action button of the document rows, by the file's state.
        docRowAction("chathistory_doc_download_normal", false,
                     [](QPainter& p, const QRectF& box, const QColor& c) {
                         // verticalArrow takes one argument more than docRowAction passes on, so a
                         // lambda fixes the direction: true points down for a download, false up
                         // for an upload. folderMark already has the right form and is given
                         // directly.
                         verticalArrow(p, box, true, c);
                     }),
        docRowAction("chathistory_doc_download_hover", true,
                     [](QPainter& p, const QRectF& box, const QColor& c) {
                         verticalArrow(p, box, true, c);
                     }),
        docRowAction("chathistory_doc_upload_normal", false,
                     [](QPainter& p, const QRectF& box, const QColor& c) {
                         verticalArrow(p, box, false, c);
                     }),
        docRowAction("chathistory_doc_upload_hover", true,
                     [](QPainter& p, const QRectF& box, const QColor& c) {
                         verticalArrow(p, box, false, c);
                     }),
        docRowAction("chathistory_doc_open_normal", false, folderMark),
        docRowAction("chathistory_doc_open_hover", true, folderMark),
        docRowAction("chathistory_doc_cancel_normal", false,
                     [](QPainter& p, const QRectF& box, const QColor& c) {
                         cross(p, inset(box, 0.1), c, 1.4);
                     }),
        docRowAction("chathistory_doc_cancel_hover", true,
                     [](QPainter& p, const QRectF& box, const QColor& c) {
                         cross(p, inset(box, 0.1), c, 1.4);
                     }),

        // Chat pane header: the online state and the add-person button.
        {"personal_online_phone",
         {16, 16},
         [](QPainter& p, const QRectF& box) { phone(p, inset(box, 0.08), kGreen, 1.3); }},
        {"personal_online_pc",
         {16, 16},
         [](QPainter& p, const QRectF& box) { monitor(p, inset(box, 0.06), kGreen); }},
        {"personal_online_all",
         {30, 16},
         [](QPainter& p, const QRectF& box) {
             // The 30 points are split into 14 for the phone and 16 for the monitor. Both keep the
             // insets and colour of their own 16-point pictures, so the three states look related.
             phone(p, inset(QRectF(box.left(), box.top(), 14, 16), 0.08), kGreen, 1.3);
             monitor(p, inset(QRectF(box.left() + 14, box.top(), 16, 16), 0.06), kGreen);
         }},
        // Business card: the sex marks beside the name, and the more button
        // of a long field (a chevron in a ring).
        {"org_card_sex_male",
         {14, 14},
         [](QPainter& p, const QRectF& box) {
             // This sign is laid out in fixed points for a 14-point box. The circle has its centre
             // at (5.5, 8.5) and a radius of 4.
             p.setPen(roundPen(kBlue, 1.4));
             p.setBrush(Qt::NoBrush);
             p.drawEllipse(QRectF(box.left() + 1.5, box.top() + 4.5, 8, 8));
             // The shaft starts about 4.24 points from the circle's centre, just past the radius
             // of 4; the 1.4-point strokes are wide enough to join there. It ends at the tip
             // (12.5, 1.5), where the two strokes of the arrowhead meet.
             p.drawLine(QPointF(box.left() + 8.5, box.top() + 5.5),
                        QPointF(box.left() + 12.5, box.top() + 1.5));
             p.drawLine(QPointF(box.left() + 9, box.top() + 1.5),
                        QPointF(box.left() + 12.5, box.top() + 1.5));
             p.drawLine(QPointF(box.left() + 12.5, box.top() + 1.5),
                        QPointF(box.left() + 12.5, box.top() + 5));
         }},
        {"org_card_sex_female",
         {14, 14},
         [](QPainter& p, const QRectF& box) {
             const QColor pink(236, 88, 140);
             p.setPen(roundPen(pink, 1.4));
             p.setBrush(Qt::NoBrush);
             // The circle ends at 9 points down, exactly where the stem begins, and its centre is
             // at 7, the middle of a 14-point box, so the stem hangs straight below it.
             p.drawEllipse(QRectF(box.left() + 3, box.top() + 1, 8, 8));
             p.drawLine(QPointF(box.center().x(), box.top() + 9),
                        QPointF(box.center().x(), box.top() + 13.5));
             p.drawLine(QPointF(box.center().x() - 2.5, box.top() + 11.5),
                        QPointF(box.center().x() + 2.5, box.top() + 11.5));
         }},
        {"group_manager_detail",
         {16, 16},
         [](QPainter& p, const QRectF& box) {
             p.setPen(roundPen(kGrey, 1.1));
             p.setBrush(Qt::NoBrush);
             p.drawEllipse(inset(box, 0.08));
             chevron(p, inset(box, 0.22), 'r', kGrey, 1.3);
         }},
        // Business card: the pencils of the editable fields and of the own
        // avatar, and the four round tool buttons of its bottom bar.
        {"group_manager_nameedit_normal",
         {14, 14},
         [](QPainter& p, const QRectF& box) { cardPencil(p, box, kGrey); }},
        {"group_manager_nameedit_hover",
         {14, 14},
         [](QPainter& p, const QRectF& box) { cardPencil(p, box, kBlue); }},
        {"org_card_header_edit_normal",
         {16, 16},
         [](QPainter& p, const QRectF& box) { cardPencil(p, inset(box, 0.04), kWhite); }},
        {"org_card_delete_contact_normal",
         {36, 36},
         [](QPainter& p, const QRectF& box) {
             // The disc has to come first or it would cover the glyph. Its red is written out
             // here, so a change of kRed does not reach it.
             cardToolDisc(p, box, QColor(226, 88, 84));
             trashCan(p, inset(box, 0.3), kWhite);
         }},
        {"org_card_add_contact_normal",
         {36, 36},
         [](QPainter& p, const QRectF& box) {
             cardToolDisc(p, box, kBlue);
             addPerson(p, inset(box, 0.22), kWhite);
         }},
        {"org_card_forward_normal",
         {36, 36},
         [](QPainter& p, const QRectF& box) {
             cardToolDisc(p, box, kBlue);
             rightArrow(p, inset(box, 0.3), kWhite);
         }},
        {"org_card_send_msg_normal",
         {36, 36},
         [](QPainter& p, const QRectF& box) {
             cardToolDisc(p, box, kGreen);
             bubble(p, inset(box, 0.27), kWhite);
         }},
        {"single_add_normal",
         {24, 24},
         [](QPainter& p, const QRectF& box) { addPerson(p, box, kGrey); }},
        {"single_add_hover",
         {24, 24},
         [](QPainter& p, const QRectF& box) { addPerson(p, box, kBlue); }},

        // Group pane: the four header tools, the do-not-disturb switch and
        // the all-members row of the mention list.
        headerTool("group_member_normal", false,
                   [](QPainter& p, const QRectF& box, const QColor& c) { group(p, box, c, c); }),
        headerTool("group_member_hover", true,
                   [](QPainter& p, const QRectF& box, const QColor& c) { group(p, box, c, c); }),
        headerTool("group_notice_normal", false, megaphone),
        headerTool("group_notice_hover", true, megaphone),
        headerTool(
            "group_document_normal", false,
            [](QPainter& p, const QRectF& box, const QColor& c) { document(p, box, c, 1.5); }),
        headerTool(
            "group_document_hover", true,
            [](QPainter& p, const QRectF& box, const QColor& c) { document(p, box, c, 1.5); }),
        headerTool("group_setting_normal", false, gear),
        headerTool("group_setting_hover", true, gear),
        silentSwitch("group_slient_off_normal", false, false),
        silentSwitch("group_slient_off_hover", false, true),
        silentSwitch("group_slient_on_normal", true, false),
        silentSwitch("group_slient_on_hover", true, true),
        {"group_at_member_at",
         {40, 40},
         [](QPainter& p, const QRectF& box) {
             tile(p, box, kBlue);
             atSign(p, inset(box, 0.16), kWhite, 2.6);
         }},
        {"group_member_creator",
         {16, 16},
         [](QPainter& p, const QRectF& box) {
             // The creator's and the admin's marks share the star and its inset; the tile's colour
             // alone tells them apart, so the two colours have to stay clearly different.
             tile(p, box, QColor(245, 166, 35));
             star(p, inset(box, 0.18), kWhite);
         }},
        {"group_member_admin",
         {16, 16},
         [](QPainter& p, const QRectF& box) {
             tile(p, box, kBlue);
             star(p, inset(box, 0.18), kWhite);
         }},
        {"group_member_add",
         {40, 40},
         [](QPainter& p, const QRectF& box) {
             // Qt measures dashes in pen widths, so a thicker pen also gives longer dashes and
             // gaps.
             p.setPen(QPen(kGrey, 1.2, Qt::DashLine));
             p.setBrush(kWhite);
             p.drawRoundedRect(inset(box, 0.04), 3, 3);
             plus(p, inset(box, 0.3), kGrey, 2);
         }},
        {"chat_img_welcome",
         {160, 120},
         [](QPainter& p, const QRectF& box) {
             // emptyState fills whatever box it gets with an ellipse, so it is given a square
             // here. Centred in 160 x 120 points the square spans 20 to 140 across; the whole box
             // would give a flattened disc.
             const QRectF disc(box.center().x() - 60, box.top(), 120, 120);
             emptyState(p, disc);
             bubble(p, inset(disc, 0.24).translated(-7, -5), kBlueLight);
             // This bubble is drawn last and so lies in front where the two overlap.
             bubble(p, inset(disc, 0.32).translated(12, 12), kPaleStroke);
         }},

        // Empty states.
        {"chathistory_msg_blank",
         {120, 120},
         [](QPainter& p, const QRectF& box) {
             // The empty states below follow this form: the pale disc first, then the sign over
             // it. Where a sign is shifted, translated takes points and not fractions, so the
             // offsets belong to the 120-point size and would have to be scaled along with it.
             emptyState(p, box);
             bubble(p, inset(box, 0.27), kPaleStroke);
         }},
        {"msg_unread_nobody",
         {120, 120},
         [](QPainter& p, const QRectF& box) {
             emptyState(p, box);
             person(p, inset(box, 0.3), kPaleStroke);
         }},
        {"chathistory_file_blank",
         {120, 120},
         [](QPainter& p, const QRectF& box) {
             emptyState(p, box);
             document(p, inset(box, 0.25), kPaleStroke, 3.5);
         }},
        {"chathistory_image_blank",
         {120, 120},
         [](QPainter& p, const QRectF& box) {
             emptyState(p, box);
             picture(p, inset(box, 0.25), kPaleStroke, 3.5);
         }},
        {"chathistory_search_blank",
         {120, 120},
         [](QPainter& p, const QRectF& box) {
             emptyState(p, box);
             bubble(p, inset(box, 0.24).translated(-6, -4), QColor(214, 222, 233));
             // The bubble was moved up and left; the magnifier goes down and right and is drawn
             // last, so that it lies over the bubble.
             magnifier(p, inset(box, 0.3).translated(8, 8), kPaleStroke, 4.0);
         }},
        {"search_noResult",
         {120, 120},
         [](QPainter& p, const QRectF& box) {
             emptyState(p, box);
             magnifier(p, inset(box, 0.26), kPaleStroke, 4.0);
         }},
        {"org_org_none",
         {120, 120},
         [](QPainter& p, const QRectF& box) {
             emptyState(p, box);
             orgTree(p, inset(box, 0.27), kPaleStroke, 3.5);
         }},
        {"org_newcontact_none",
         {120, 120},
         [](QPainter& p, const QRectF& box) {
             emptyState(p, box);
             person(p, inset(box, 0.27).translated(-6, 0), kPaleStroke);
             // The place comes from the box's width and height without its origin, so the box has
             // to start at 0: (74.4, 36) for 120 points. The person before it was moved 6 points
             // to the left, away from the plus.
             plus(p, QRectF(box.width() * 0.62, box.height() * 0.3, 22, 22), kPaleStroke, 3.5);
         }},
        {"org_mygroups_none",
         {120, 120},
         [](QPainter& p, const QRectF& box) {
             emptyState(p, box);
             group(p, inset(box, 0.25), kPaleStroke, QColor(214, 222, 233));
         }},
        {"org_contact_none",
         {120, 120},
         [](QPainter& p, const QRectF& box) {
             emptyState(p, box);
             addressBook(p, inset(box, 0.26), kPaleStroke, 3.5);
         }},
        {"fav_no_favorite",
         {120, 120},
         [](QPainter& p, const QRectF& box) {
             emptyState(p, box);
             star(p, inset(box, 0.27), kPaleStroke);
         }},

        // Module column.
        {"tab_setting",
         {20, 20},
         [](QPainter& p, const QRectF& box) { gear(p, inset(box, 0.06), kWhite); }},
        moduleTab("tab_chat_normal", false, bubble),
        moduleTab("tab_chat_checked", true, bubble),
        moduleTab("tab_org_normal", false,
                  [](QPainter& p, const QRectF& box, const QColor& color) {
                      // addressBook also wants a stroke width, which moduleTab does not pass on,
                      // so the lambda adds it. bubble, cloud and grid already have the right form
                      // and are given directly.
                      addressBook(p, box, color, 1.6);
                  }),
        moduleTab("tab_org_checked", true,
                  [](QPainter& p, const QRectF& box, const QColor& color) {
                      addressBook(p, box, color, 1.6);
                  }),
        moduleTab("tab_fav_normal", false, cloud),
        moduleTab("tab_fav_checked", true, cloud),
        moduleTab("tab_worktool_normal", false, grid),
        moduleTab("tab_worktool_checked", true, grid),

        // Organisation lists and strip.
        {"org_change_tick",
         {12, 11},
         [](QPainter& p, const QRectF& box) { tick(p, box, kBlue, 1.6); }},
        {"org_change_tick_hover",
         {12, 11},
         [](QPainter& p, const QRectF& box) { tick(p, box, kWhite, 1.6); }},
        {"platform_switch_normal",
         {26, 24},
         [](QPainter& p, const QRectF& box) {
             // In 26 x 24 points the arrows get the square from 5 to 21 across and 4 to 20 down.
             // The hover picture uses the same square, so only colour and ground change.
             swapArrows(p, QRectF(box.center() - QPointF(8, 8), QSizeF(16, 16)), kGreyDark, 1.5);
         }},
        {"platform_switch_hover",
         {26, 24},
         [](QPainter& p, const QRectF& box) {
             p.setPen(Qt::NoPen);
             // At 30 of 255, about 12%, the tint takes on whatever lies behind the button. It is
             // painted before the arrows so as not to dull them.
             p.setBrush(QColor(52, 115, 214, 30));
             p.drawRoundedRect(box, 4, 4);
             swapArrows(p, QRectF(box.center() - QPointF(8, 8), QSizeF(16, 16)), kBlue, 1.5);
         }},
        // The invitations page's add button: a person with a plus.
        {"org_add_contact_normal",
         {28, 28},
         [](QPainter& p, const QRectF&) {
             // The places are fixed for 28 x 28 points, which is why the box is left unnamed. The
             // person's area ends at 19 across and the plus begins at 17, higher up, beside the
             // head.
             person(p, QRectF(3, 5, 16, 18), kGreyDark);
             plus(p, QRectF(17, 4, 9, 9), kGreyDark, 1.8);
         }},
        {"org_add_contact_hover",
         {28, 28},
         [](QPainter& p, const QRectF& box) {
             p.setPen(Qt::NoPen);
             p.setBrush(QColor(52, 115, 214, 30));
             p.drawRoundedRect(box, 4, 4);
             // These are the same places as in the normal picture; if one set moves the other has
             // to follow, or the icon jumps when the pointer enters.
             person(p, QRectF(3, 5, 16, 18), kBlue);
             plus(p, QRectF(17, 4, 9, 9), kBlue, 1.8);
         }},
        // The contacts tab's entries: a white sign on a coloured tile.
        {"org_org",
         {28, 28},
         [](QPainter& p, const QRectF& box) {
             tile(p, box, kBlue);
             orgTree(p, inset(box, 0.2), kWhite, 1.8);
         }},
        {"org_contact",
         {28, 28},
         [](QPainter& p, const QRectF& box) {
             tile(p, box, kGreen);
             addressBook(p, inset(box, 0.2), kWhite, 1.8);
         }},
        {"org_newcontact",
         {28, 28},
         [](QPainter& p, const QRectF& box) {
             tile(p, box, kOrange);
             addPerson(p, inset(box, 0.16), kWhite);
         }},
        {"org_mygroups",
         {28, 28},
         [](QPainter& p, const QRectF& box) {
             tile(p, box, kTeal);
             group(p, inset(box, 0.18), kWhite, QColor(255, 255, 255, 170));
         }},
        // The organisation page's path bar: the arrows that scroll it.
        {"org_path_leftarrow_normal",
         {16, 20},
         [](QPainter& p, const QRectF& box) {
             // In 16 x 20 points the centred square is 2 to 14 across and 4 to 16 down. The four
             // arrows of this bar share it and differ in direction and colour.
             chevron(p, QRectF(box.center() - QPointF(6, 6), QSizeF(12, 12)), 'l', kGrey, 1.6);
         }},
        {"org_path_leftarrow_hover",
         {16, 20},
         [](QPainter& p, const QRectF& box) {
             chevron(p, QRectF(box.center() - QPointF(6, 6), QSizeF(12, 12)), 'l', kBlue, 1.6);
         }},
        {"org_path_rightarrow_normal",
         {16, 20},
         [](QPainter& p, const QRectF& box) {
             chevron(p, QRectF(box.center() - QPointF(6, 6), QSizeF(12, 12)), 'r', kGrey, 1.6);
         }},
        {"org_path_rightarrow_hover",
         {16, 20},
         [](QPainter& p, const QRectF& box) {
             chevron(p, QRectF(box.center() - QPointF(6, 6), QSizeF(12, 12)), 'r', kBlue, 1.6);
         }},
        // The documents browser: its folder path's arrows, the button that
        // opens (a magnifier) and closes (a cross) the search, new files.
        {"search_path_left_arrow_normal",
         {16, 20},
         [](QPainter& p, const QRectF& box) {
             // These arrows are two points smaller than those of the organisation page in a
             // picture of the same size: 3 to 13 across and 5 to 15 down.
             chevron(p, QRectF(box.center() - QPointF(5, 5), QSizeF(10, 10)), 'l', kGrey, 1.6);
         }},
        {"search_path_left_arrow_hover",
         {16, 20},
         [](QPainter& p, const QRectF& box) {
             chevron(p, QRectF(box.center() - QPointF(5, 5), QSizeF(10, 10)), 'l', kBlue, 1.6);
         }},
        {"search_path_right_arrow_normal",
         {16, 20},
         [](QPainter& p, const QRectF& box) {
             chevron(p, QRectF(box.center() - QPointF(5, 5), QSizeF(10, 10)), 'r', kGrey, 1.6);
         }},
        {"search_path_right_arrow_hover",
         {16, 20},
         [](QPainter& p, const QRectF& box) {
             chevron(p, QRectF(box.center() - QPointF(5, 5), QSizeF(10, 10)), 'r', kBlue, 1.6);
         }},
        {"fav_search_close",
         {24, 24},
         [](QPainter& p, const QRectF& box) { magnifier(p, inset(box, 0.22), kGreyDark, 1.6); }},
        {"fav_search_open",
         {24, 24},
         [](QPainter& p, const QRectF& box) { cross(p, inset(box, 0.3), kBlue, 1.6); }},
        {"fav_doc_new_file",
         {24, 24},
         [](QPainter& p, const QRectF& box) {
             // A filled disc without an outline keeps the button the same for any ground; the plus
             // follows, since the disc would cover it.
             p.setPen(Qt::NoPen);
             p.setBrush(kBlue);
             p.drawEllipse(inset(box, 0.04));
             plus(p, inset(box, 0.28), kWhite, 2.0);
         }},
        // The favourites tab's sections: a white sign on a coloured tile.
        {"fav_all_favorite",
         {28, 28},
         [](QPainter& p, const QRectF& box) {
             tile(p, box, kOrange);
             star(p, inset(box, 0.2), kWhite);
         }},
        {"fav_my_document",
         {28, 28},
         [](QPainter& p, const QRectF& box) {
             tile(p, box, kBlue);
             document(p, inset(box, 0.22), kWhite, 1.8);
         }},
        {"fav_work_document",
         {28, 28},
         [](QPainter& p, const QRectF& box) {
             tile(p, box, kTeal);
             building(p, inset(box, 0.22), kWhite, 1.8);
         }},
        {"platform_tabarrow_left",
         {20, 28},
         [](QPainter& p, const QRectF& box) { stripArrow(p, box, 'l'); }},
        {"platform_tabarrow_right",
         {20, 28},
         [](QPainter& p, const QRectF& box) { stripArrow(p, box, 'r'); }},

        // The back button of the chat-record window.
        {"browser_back_normal",
         {24, 24},
         [](QPainter& p, const QRectF& box) { chevron(p, inset(box, 0.3), 'l', kGreyDark, 1.8); }},
        {"browser_back_hover",
         {24, 24},
         [](QPainter& p, const QRectF& box) { chevron(p, inset(box, 0.3), 'l', kBlue, 1.8); }},
        {"browser_back_disable",
         {24, 24},
         [](QPainter& p, const QRectF& box) { chevron(p, inset(box, 0.3), 'l', kGrey, 1.8); }},

        // Message rows: the bubbles (stretched in nine parts with their
        // cap insets), the failure mark, the multi-select check box and
        // the locate icon of history search results.
        {"chat_bubble_me",
         {40, 40},
         [](QPainter& p, const QRectF& box) {
             // The 40-point size goes with chatBubble's fixed tail and corners. The tail ends at
             // 17, so the lower half holds only straight sides and the bottom corners; a new size
             // would need the cap insets checked as well.
             chatBubble(p, box, 'r', QColor(178, 216, 255), QColor(156, 198, 242));
         }},
        {"chat_bubble_card_me",
         {40, 40},
         [](QPainter& p, const QRectF& box) {
             chatBubble(p, box, 'r', kWhite, QColor(214, 220, 228));
         }},
        {"chat_bubble_other",
         {40, 40},
         [](QPainter& p, const QRectF& box) {
             chatBubble(p, box, 'l', kWhite, QColor(214, 220, 228));
         }},
        {"chat_bubble_center",
         {40, 40},
         [](QPainter& p, const QRectF& box) {
             // This is the number 0 and not the character '0', which chatBubble would take for a
             // side.
             chatBubble(p, box, 0, kWhite, QColor(214, 220, 228));
         }},
        {"chathistory_bubble",
         {40, 40},
         [](QPainter& p, const QRectF& box) {
             chatBubble(p, box, 'l', QColor(248, 249, 251), QColor(222, 226, 232));
         }},
        {"msg_send_failed",
         {16, 16},
         [](QPainter& p, const QRectF& box) { statusDisc(p, box, false); }},
        {"group_create_member_normal",
         {22, 22},
         [](QPainter& p, const QRectF& box) { checkBox(p, box, false); }},
        {"group_create_member_selected",
         {22, 22},
         [](QPainter& p, const QRectF& box) { checkBox(p, box, true); }},
        // The member picker: a fixed row's check box (ticked, greyed), the
        // remove button of a chosen row, a chosen department's picture.
        {"group_create_member_allways",
         {22, 22},
         [](QPainter& p, const QRectF& box) {
             // This repeats the ticked branch of checkBox with a paler fill: a 19-point square in
             // 22 points, with the same corners and tick. The geometry has to stay equal, or fixed
             // and free rows show boxes of different size.
             const QRectF square = box.adjusted(1.5, 1.5, -1.5, -1.5);
             p.setPen(Qt::NoPen);
             p.setBrush(QColor(190, 204, 226));
             p.drawRoundedRect(square, 3, 3);
             tick(p, inset(square, 0.12), kWhite, 1.8);
         }},
        {"group_create_member_delete",
         {16, 16},
         [](QPainter& p, const QRectF& box) {
             p.setPen(Qt::NoPen);
             p.setBrush(QColor(200, 206, 214));
             p.drawEllipse(inset(box, 0.04));
             cross(p, inset(box, 0.3), kWhite, 1.5);
         }},
        {"group_create_selected_orgstruct",
         {30, 30},
         [](QPainter& p, const QRectF& box) {
             tile(p, box, kTeal);
             orgTree(p, inset(box, 0.22), kWhite, 1.4);
         }},
        // The search box: the magnifier, the clear button and its pressed
        // state.
        {"search_icon",
         {14, 14},
         [](QPainter& p, const QRectF& box) { magnifier(p, inset(box, 0.1), kGrey, 1.4); }},
        {"search_clear",
         {14, 14},
         [](QPainter& p, const QRectF& box) {
             p.setPen(Qt::NoPen);
             p.setBrush(QColor(190, 196, 204));
             p.drawEllipse(inset(box, 0.04));
             cross(p, inset(box, 0.3), kWhite, 1.4);
         }},
        {"search_clearActive",
         {14, 14},
         [](QPainter& p, const QRectF& box) {
             p.setPen(Qt::NoPen);
             // The disc's colour is all that differs from search_clear, so the cross stays in
             // place while the button is pressed.
             p.setBrush(kGreyDark);
             p.drawEllipse(inset(box, 0.04));
             cross(p, inset(box, 0.3), kWhite, 1.4);
         }},
        {"chathistory_search_locate",
         {16, 16},
         [](QPainter& p, const QRectF& box) {
             p.setPen(roundPen(kBlue, 1.4));
             p.setBrush(Qt::NoBrush);
             p.drawEllipse(inset(box, 0.22));
             const QPointF c = box.center();
             // The four ticks are 3 points long and begin 1 point from the edge: in 16 points they
             // cover 1 to 4 and 12 to 15 on each axis.
             p.drawLine(QPointF(c.x(), box.top() + 1), QPointF(c.x(), box.top() + 4));
             p.drawLine(QPointF(c.x(), box.bottom() - 4), QPointF(c.x(), box.bottom() - 1));
             p.drawLine(QPointF(box.left() + 1, c.y()), QPointF(box.left() + 4, c.y()));
             p.drawLine(QPointF(box.right() - 4, c.y()), QPointF(box.right() - 1, c.y()));
             // With the pen off the dot has a radius of exactly 1.6; half of the 1.4-point stroke
             // would otherwise be added to it.
             p.setPen(Qt::NoPen);
             p.setBrush(kBlue);
             p.drawEllipse(c, 1.6, 1.6);
         }},

        // Nine-part bubbles. Their corners, shadows and arrows stay inside
        // the cap insets the windows stretch them with.
        {"login_org_list_window_bg",
         {60, 60},
         [](QPainter& p, const QRectF& box) { shadowPanel(p, box.adjusted(10, 8, -10, -14), 5); }},
        {"org_change_bg",
         {140, 60},
         [](QPainter& p, const QRectF& box) {
             // The arrow points at the switch button, 81 points inside the
             // window's right edge.
             shadowPanel(p, box.adjusted(10, 12, -10, -14), 5, box.width() - 81);
         }},
        {"toast_normal",
         {40, 40},
         [](QPainter& p, const QRectF& box) {
             p.setPen(Qt::NoPen);
             // At 215 of 255 about 16% of what lies behind the toast shows through; the critical
             // one, at 235, lets through about 8%.
             p.setBrush(QColor(30, 34, 40, 215));
             // The box is used without a half-point margin, since there is no outline that the
             // picture's edge could cut off.
             p.drawRoundedRect(box, 4.5, 4.5);
         }},
        {"toast_critical",
         {40, 40},
         [](QPainter& p, const QRectF& box) {
             p.setPen(Qt::NoPen);
             p.setBrush(QColor(220, 52, 54, 235));
             p.drawRoundedRect(box, 4.5, 4.5);
         }},

        // Settings and diagnostic toolbars, hot-key page.
        {"settings_clear_hotkey",
         {20, 20},
         [](QPainter& p, const QRectF& box) {
             p.setPen(Qt::NoPen);
             p.setBrush(QColor(190, 196, 204));
             p.drawEllipse(inset(box, 0.1));
             cross(p, inset(box, 0.25), kWhite, 1.6);
         }},
        // The chat input's tool row: grey, blue while hovered.
        {"input_toolbar_express_normal",
         {24, 24},
         [](QPainter& p, const QRectF& box) { smiley(p, box, kGrey); }},
        {"input_toolbar_express_hover",
         {24, 24},
         [](QPainter& p, const QRectF& box) { smiley(p, box, kBlue); }},
        {"input_toolbar_snapshot_normal",
         {24, 24},
         [](QPainter& p, const QRectF& box) { cropMarks(p, box, kGrey); }},
        {"input_toolbar_snapshot_hover",
         {24, 24},
         [](QPainter& p, const QRectF& box) { cropMarks(p, box, kBlue); }},
        {"input_toolbar_image_normal",
         {24, 24},
         [](QPainter& p, const QRectF& box) { picture(p, inset(box, 0.12), kGrey, 1.5); }},
        {"input_toolbar_image_hover",
         {24, 24},
         [](QPainter& p, const QRectF& box) { picture(p, inset(box, 0.12), kBlue, 1.5); }},
        {"input_toolbar_file_normal",
         {24, 24},
         [](QPainter& p, const QRectF& box) { document(p, inset(box, 0.14), kGrey, 1.5); }},
        {"input_toolbar_file_hover",
         {24, 24},
         [](QPainter& p, const QRectF& box) { document(p, inset(box, 0.14), kBlue, 1.5); }},
        {"input_toolbar_historymsg_normal",
         {24, 24},
         [](QPainter& p, const QRectF& box) { clock(p, box, kGrey); }},
        {"input_toolbar_historymsg_hover",
         {24, 24},
         [](QPainter& p, const QRectF& box) { clock(p, box, kBlue); }},
        {"chathistory_all_normal",
         {24, 24},
         [](QPainter& p, const QRectF& box) { messageLines(p, box, kGrey); }},
        {"chathistory_all_hover",
         {24, 24},
         [](QPainter& p, const QRectF& box) { messageLines(p, box, kBlue); }},
        {"input_toolbar_card_normal",
         {24, 24},
         [](QPainter& p, const QRectF& box) { idCard(p, box, kGrey); }},
        {"input_toolbar_card_hover",
         {24, 24},
         [](QPainter& p, const QRectF& box) { idCard(p, box, kBlue); }},

        // The multi-select bar: a glyph on a white disc.
        {"multi_select_tool_forward_normal",
         {50, 50},
         [](QPainter& p, const QRectF& box) {
             // The tools of this bar all begin with the same disc, so they line up as a row, and
             // each then adds its glyph on top.
             toolDisc(p, box);
             rightArrow(p, inset(box, 0.3), kGreyDark);
         }},
        {"multi_select_tool_merge_normal",
         {50, 50},
         [](QPainter& p, const QRectF& box) {
             toolDisc(p, box);
             // The pale bubble goes 3 points up and left, the dark one 4 points down and right and
             // over it, so two messages seem to slide into one.
             bubble(p, inset(box, 0.3).translated(-3, -3), kPaleStroke);
             bubble(p, inset(box, 0.34).translated(4, 4), kGreyDark);
         }},
        {"multi_select_tool_favorite_normal",
         {50, 50},
         [](QPainter& p, const QRectF& box) {
             toolDisc(p, box);
             star(p, inset(box, 0.28), kGreyDark);
         }},
        {"multi_select_tool_delete_normal",
         {50, 50},
         [](QPainter& p, const QRectF& box) {
             toolDisc(p, box);
             trashCan(p, inset(box, 0.28), kGreyDark);
         }},
        {"multi_select_tool_quite_normal",
         {50, 50},
         [](QPainter& p, const QRectF& box) {
             toolDisc(p, box);
             cross(p, inset(box, 0.34), kGreyDark, 2.2);
         }},
        {"settings_toolbar_account",
         {32, 32},
         [](QPainter& p, const QRectF& box) {
             settingsToolbarTile(p, box);
             person(p, inset(box, 0.2), kBlue);
         }},
        {"settings_toolbar_general",
         {32, 32},
         [](QPainter& p, const QRectF& box) {
             settingsToolbarTile(p, box);
             gear(p, inset(box, 0.2), kBlue);
         }},
        {"settings_toolbar_hotkey",
         {32, 32},
         [](QPainter& p, const QRectF& box) {
             settingsToolbarTile(p, box);
             keyboard(p, inset(box, 0.16), kBlue, 2.0);
         }},
        {"settings_toolbar_notice",
         {32, 32},
         [](QPainter& p, const QRectF& box) {
             settingsToolbarTile(p, box);
             bell(p, inset(box, 0.2), kBlue);
         }},
    };
    // The viewer's pictures are kept elsewhere in a type of their own and are converted here. draw
    // is moved out instead of copied, so a piece must not be drawn afterwards; name is taken over
    // as a pointer, so its text has to live on.
    for (ViewerDrawing& piece : viewerDrawings()) {
        all.push_back({piece.name, piece.size, std::move(piece.draw)});
    }
    return all;
}

// Returns the names of one list file as a set, so a name written twice counts once. It does not
// return when the file cannot be opened.
QSet<QString> readNames(const QString& path) {
    QSet<QString> names;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "tq_artwork: cannot read %s\n", qPrintable(path));
        // Ending the program here keeps the message about the cause; an empty set would instead
        // make main complain that the pictures are in no list.
        std::exit(1);
    }
    QTextStream in(&file);
    while (!in.atEnd()) {
        // section takes what stands before the first "#", so "login_logo  # pane" gives
        // "login_logo". A line that is blank or holds only a remark becomes empty and is skipped.
        const QString line = in.readLine().section(QLatin1Char('#'), 0, 0).trimmed();
        if (!line.isEmpty()) {
            names.insert(line);
        }
    }
    return names;
}

// Draws one picture at a whole-number scale and returns it; main calls it with 1 and 2.
QImage render(const Drawing& drawing, int scale) {
    // A 70 x 30 drawing gives 70 x 30 pixels at scale 1 and 140 x 60 at scale 2. The format has an
    // alpha channel, which the half-transparent colours and the empty ground need.
    QImage image((drawing.size * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so without this the parts a drawing leaves free would
    // show garbage.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Scaling the painter and not the drawings lets strokes and curves be drawn afresh at 2x,
    // sharper than an enlarged 1x picture would be.
    painter.scale(scale, scale);
    // The box starts at 0 in every case, which chatBubble, statusDisc and a few table entries rely
    // on.
    drawing.draw(painter, QRectF(QPointF(0, 0), drawing.size));
    // The result is made before the local painter is destroyed, so painting is ended by hand;
    // otherwise the image would be handed back while a painter is still at work on it.
    painter.end();
    return image;
}

}  // namespace

// Reads the lists, makes the folder, gathers the drawings, then checks, renders and writes them
// one by one, and writes images.qrc last. It returns 2 for a wrong call and 1 for a failure. No
// QGuiApplication is created, so drawings have to keep to shapes: text and QPixmap would need one.
int main(int argc, char** argv) {
    // The smallest call has three arguments: the program itself, the folder and one list.
    if (argc < 3) {
        std::fprintf(stderr, "usage: tq_artwork <output folder> <list of names>...\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QSet<QString> listed;
    for (int i = 2; i < argc; ++i) {
        // The lists are merged, so a name may stand in several of them and it does not matter
        // which one holds it.
        listed.unite(readNames(QString::fromLocal8Bit(argv[i])));
    }
    // mkpath also makes missing parent folders and succeeds when the folder is already there, so
    // repeated runs work.
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "tq_artwork: cannot make %s\n", qPrintable(folder));
        return 1;
    }

    // The prefix becomes part of each resource path: login_logo.png is reached as
    // ":/images/login_logo.png". Changing it changes the path by which every picture is found.
    QByteArray collection =
        "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n<qresource prefix=\"/images\">\n";
    QSet<QString> drawn;
    // The three sources go into one list before anything is checked, so a name used by two of them
    // is noticed as well.
    std::vector<Drawing> all = drawings();
    for (auto& capture : tq::artwork::captureDrawings()) {
        all.push_back({capture.name, capture.size, std::move(capture.draw)});
    }
    for (auto& browser : tq::artwork::browserDrawings()) {
        all.push_back({browser.name, browser.size, std::move(browser.draw)});
    }
    for (const Drawing& drawing : all) {
        const QString name = QString::fromLatin1(drawing.name);
        // The check runs as the loop goes, so a bad name stops the program after the earlier
        // pictures have been written, but before images.qrc is. A name enters drawn only after it
        // was found in a list, so the two causes in the message exclude each other.
        if (!listed.contains(name) || drawn.contains(name)) {
            std::fprintf(stderr, "tq_artwork: %s is %s\n", drawing.name,
                         drawn.contains(name) ? "drawn twice" : "in no list of names");
            return 1;
        }
        drawn.insert(name);
        for (const int scale : {1, 2}) {
            const QString file =
                name + (scale == 2 ? QStringLiteral("@2x.png") : QStringLiteral(".png"));
            // The first file that cannot be written ends the run, so the collection never names a
            // picture whose writing failed.
            if (!tq::writeIfChanged(folder + QLatin1Char('/') + file,
                                    tq::pngBytes(render(drawing, scale)))) {
                std::fprintf(stderr, "tq_artwork: cannot write %s\n", qPrintable(file));
                return 1;
            }
            // Paths in a .qrc file are relative to it, and it lies in the same folder as the
            // pictures, so the bare file name is enough.
            collection += "  <file>" + file.toLatin1() + "</file>\n";
        }
    }
    collection += "</qresource>\n</RCC>\n";
    // Writing the collection last means that it is only touched once every picture it names has
    // been written.
    if (!tq::writeIfChanged(folder + QStringLiteral("/images.qrc"), collection)) {
        std::fprintf(stderr, "tq_artwork: cannot write images.qrc\n");
        return 1;
    }
    return 0;
}
