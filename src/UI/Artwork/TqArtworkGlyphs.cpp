/*
 * Paints the shared icons by building QPainterPath geometry and handing it to one of two endings:
 * fill for solid silhouettes, stroke for outlines. The helpers at and part turn fractions of the
 * box into coordinates, so an icon scales with its box, while the line width passed by the caller
 * stays in painter units. Many round parts take their radius from the width alone, so the
 * proportions are meant for square boxes. The functions leave their last pen and brush on the
 * painter, and a caller must set its own before drawing on. shadowPanel is the exception in
 * measure: it works in absolute units.
 */
#include "UI/Artwork/TqArtworkGlyphs.h"

#include <QtGui/QTransform>

#include <cmath>
#include <numbers>

namespace tq::artwork {

namespace {

// A point of the box given in fractions of its size.
QPointF at(const QRectF& box, qreal fx, qreal fy) {
    return {box.x() + box.width() * fx, box.y() + box.height() * fy};
}

// The last two fractions are a width and a height, not a far corner. Nothing is clamped, and
// person relies on that for a rectangle that reaches below the box.
QRectF part(const QRectF& box, qreal fx, qreal fy, qreal fw, qreal fh) {
    return {box.x() + box.width() * fx, box.y() + box.height() * fy, box.width() * fw,
            box.height() * fh};
}

void fill(QPainter& p, const QPainterPath& path, const QColor& color) {
    // Without a pen the shape keeps its exact size; an outline would widen it by half a line.
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPath(path);
}

void stroke(QPainter& p, const QPainterPath& path, const QColor& color, qreal width) {
    p.setPen(roundPen(color, width));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

// The path stays open, so callers that fill it close it first, while callers that stroke it may
// append it as a separate line. An empty list gives an empty path.
QPainterPath polyline(std::initializer_list<QPointF> points) {
    QPainterPath path;
    bool first = true;
    for (const QPointF& point : points) {
        // The first point must be a move, or the path would begin with a line from the origin.
        if (first) {
            path.moveTo(point);
            first = false;
        } else {
            path.lineTo(point);
        }
    }
    return path;
}

}  // namespace

// Round caps also matter for shape: keyboard depends on them to turn very short lines into dots.
QPen roundPen(const QColor& color, qreal width) {
    QPen pen(color, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// The fraction is taken off each side, so 0.2 of a 24 unit box leaves 4.8 to 19.2, and 0.5 would
// leave nothing.
QRectF inset(const QRectF& box, qreal fraction) {
    const qreal dx = box.width() * fraction;
    const qreal dy = box.height() * fraction;
    return box.adjusted(dx, dy, -dx, -dy);
}

void person(QPainter& p, const QRectF& box, const QColor& color) {
    QPainterPath path;
    const qreal head = box.width() * 0.19;
    path.addEllipse(at(box, 0.5, 0.31), head, head);
    QPainterPath body;
    // The rectangle spans 0.56 to 1.26 of the height because only its upper half is used: the
    // arc's ends lie at its middle, 0.91, just above the flat base at 0.92.
    const QRectF shoulders = part(box, 0.2, 0.56, 0.6, 0.7);
    body.moveTo(shoulders.left(), box.bottom() - box.height() * 0.08);
    // Starting at 180 degrees with a negative sweep goes from the left end over the top to the
    // right end; a positive sweep would run underneath.
    body.arcTo(shoulders, 180, -180);
    body.lineTo(shoulders.right(), box.bottom() - box.height() * 0.08);
    body.closeSubpath();
    fill(p, path.united(body), color);
}

// The back figure is painted first so that the front one covers it where they overlap.
void group(QPainter& p, const QRectF& box, const QColor& front, const QColor& back) {
    person(p, part(box, 0.28, 0.02, 0.72, 0.8), back);
    person(p, part(box, 0.0, 0.2, 0.78, 0.8), front);
}

void bubble(QPainter& p, const QRectF& box, const QColor& color) {
    QPainterPath path;
    const QRectF body = part(box, 0.0, 0.08, 1.0, 0.7);
    path.addRoundedRect(body, body.height() * 0.3, body.height() * 0.3);
    // The tail's two upper points, at 0.7 and 0.74, lie inside the body, which ends at 0.78. The
    // overlap lets the union join them without a seam; merely adding the tail would leave a hole
    // there under the path's default odd-even fill.
    QPainterPath tail = polyline({at(box, 0.2, 0.7), at(box, 0.18, 0.95), at(box, 0.45, 0.74)});
    tail.closeSubpath();
    fill(p, path.united(tail), color);
}

void gear(QPainter& p, const QRectF& box, const QColor& color) {
    const QPointF centre = box.center();
    const qreal radius = box.width() * 0.34;
    QPainterPath path;
    path.addEllipse(centre, radius, radius);
    for (int tooth = 0; tooth < 8; ++tooth) {
        QPainterPath toothPath;
        const qreal w = box.width() * 0.16;
        // A tooth is built pointing up from the origin, from 0.5 to 0.2 of the width away. Its
        // inner end lies well inside the disc of radius 0.34, so the union has no gap.
        toothPath.addRoundedRect(QRectF(-w / 2, -box.width() * 0.5, w, box.width() * 0.3), w * 0.25,
                                 w * 0.25);
        QTransform turn;
        // Qt applies the later call first to the points: the tooth turns about the origin and is
        // then moved to the centre. In the other order the teeth would scatter around the
        // painter's origin.
        turn.translate(centre.x(), centre.y());
        turn.rotate(tooth * 45.0);
        path = path.united(turn.map(toothPath));
    }
    QPainterPath hole;
    hole.addEllipse(centre, radius * 0.42, radius * 0.42);
    // The hole is cut after all the teeth are joined. Its radius is 0.34 * 0.42, about 0.143 of
    // the width, so it stays clear of the teeth's inner ends at 0.2.
    fill(p, path.subtracted(hole), color);
}

void bell(QPainter& p, const QRectF& box, const QColor& color) {
    QPainterPath path;
    // The points are mirrored about x = 0.5, such as 0.12 with 0.88 and 0.22 with 0.78, so a
    // change on one side needs its partner on the other.
    path.moveTo(at(box, 0.12, 0.76));
    path.cubicTo(at(box, 0.24, 0.62), at(box, 0.2, 0.46), at(box, 0.22, 0.38));
    path.cubicTo(at(box, 0.26, 0.16), at(box, 0.74, 0.16), at(box, 0.78, 0.38));
    path.cubicTo(at(box, 0.8, 0.46), at(box, 0.76, 0.62), at(box, 0.88, 0.76));
    path.closeSubpath();
    QPainterPath knob;
    knob.addEllipse(at(box, 0.5, 0.14), box.width() * 0.07, box.width() * 0.07);
    QPainterPath clapper;
    // In a square box the clapper's top is at 0.84 - 0.11 = 0.73, slightly above the rim at 0.76,
    // so it hangs from the bell instead of floating below.
    clapper.addEllipse(at(box, 0.5, 0.84), box.width() * 0.11, box.width() * 0.11);
    fill(p, path.united(knob).united(clapper), color);
}

void star(QPainter& p, const QRectF& box, const QColor& color) {
    QPainterPath path;
    // The centre sits below the middle because a five-pointed star reaches 0.5 up but only about
    // 0.405 down. With 0.54 it spans roughly 0.04 to 0.945 in a square box.
    const QPointF centre = at(box, 0.5, 0.54);
    for (int i = 0; i < 10; ++i) {
        const qreal radius = box.width() * (i % 2 == 0 ? 0.5 : 0.21);
        const qreal angle = -std::numbers::pi / 2 + i * std::numbers::pi / 5;
        const QPointF point(centre.x() + radius * std::cos(angle),
                            centre.y() + radius * std::sin(angle));
        if (i == 0) {
            path.moveTo(point);
        } else {
            path.lineTo(point);
        }
    }
    path.closeSubpath();
    fill(p, path, color);
}

void cloud(QPainter& p, const QRectF& box, const QColor& color) {
    QPainterPath path;
    // The corner radius is half the bar's height of 0.32, which makes both ends full half circles.
    path.addRoundedRect(part(box, 0.05, 0.5, 0.9, 0.32), box.height() * 0.16, box.height() * 0.16);
    QPainterPath puff;
    puff.addEllipse(at(box, 0.34, 0.52), box.width() * 0.2, box.width() * 0.2);
    puff.addEllipse(at(box, 0.6, 0.44), box.width() * 0.26, box.width() * 0.26);
    fill(p, path.united(puff), color);
}

void grid(QPainter& p, const QRectF& box, const QColor& color) {
    QPainterPath path;
    // Tiles of 0.38 starting at 0.08 and 0.54 leave the margins and the gap equal, each 0.08. They
    // never overlap, so they can share one path without a union.
    for (const qreal fx : {0.08, 0.54}) {
        for (const qreal fy : {0.08, 0.54}) {
            path.addRoundedRect(part(box, fx, fy, 0.38, 0.38), box.width() * 0.08,
                                box.width() * 0.08);
        }
    }
    fill(p, path, color);
}

void megaphone(QPainter& p, const QRectF& box, const QColor& color) {
    QPainterPath path = polyline({at(box, 0.12, 0.38), at(box, 0.34, 0.38), at(box, 0.8, 0.14),
                                  at(box, 0.8, 0.86), at(box, 0.34, 0.62), at(box, 0.12, 0.62)});
    path.closeSubpath();
    QPainterPath handle =
        polyline({at(box, 0.24, 0.6), at(box, 0.4, 0.6), at(box, 0.44, 0.88), at(box, 0.3, 0.88)});
    handle.closeSubpath();
    fill(p, path.united(handle), color);
}

void flag(QPainter& p, const QRectF& box, const QColor& color) {
    QPainterPath pole;
    pole.addRoundedRect(part(box, 0.18, 0.1, 0.08, 0.82), box.width() * 0.04, box.width() * 0.04);
    QPainterPath cloth;
    cloth.moveTo(at(box, 0.26, 0.12));
    cloth.cubicTo(at(box, 0.46, 0.04), at(box, 0.6, 0.22), at(box, 0.84, 0.12));
    cloth.lineTo(at(box, 0.84, 0.54));
    // The lower edge is the upper one moved down by 0.42 and traced backwards: 0.04 becomes 0.46
    // and 0.22 becomes 0.64. The cloth keeps an even height only while both curves agree.
    cloth.cubicTo(at(box, 0.6, 0.64), at(box, 0.46, 0.46), at(box, 0.26, 0.54));
    cloth.closeSubpath();
    fill(p, pole.united(cloth), color);
}

void qrCode(QPainter& p, const QRectF& box, const QColor& color) {
    // The picture is a grid of seven by seven units with a three unit finder in three corners.
    const qreal unit = box.width() / 7.0;
    QPainterPath path;
    for (const QPointF corner : {box.topLeft(), QPointF(box.right() - 3 * unit, box.top()),
                                 QPointF(box.left(), box.bottom() - 3 * unit)}) {
        QPainterPath finder;
        finder.addRect(QRectF(corner, QSizeF(3 * unit, 3 * unit)));
        QPainterPath hole;
        hole.addRect(
            QRectF(corner + QPointF(unit * 0.55, unit * 0.55), QSizeF(unit * 1.9, unit * 1.9)));
        path.addPath(finder.subtracted(hole));
        path.addRect(QRectF(corner + QPointF(unit, unit), QSizeF(unit, unit)));
    }
    // These are column and row numbers from 0 to 6, chosen outside the finders. The pattern is
    // fixed and carries no data.
    for (const QPointF cell : {QPointF(4, 4), QPointF(5, 5), QPointF(6, 4), QPointF(4, 6),
                               QPointF(6, 6), QPointF(3, 5)}) {
        path.addRect(QRectF(box.left() + cell.x() * unit, box.top() + cell.y() * unit, unit, unit));
    }
    fill(p, path, color);
}

void document(QPainter& p, const QRectF& box, const QColor& color, qreal width) {
    const QRectF page = part(box, 0.18, 0.06, 0.64, 0.88);
    // One length serves both directions, so the cut corner is at 45 degrees: in a 100 unit box the
    // page is 64 wide and the fold 20.48.
    const qreal fold = page.width() * 0.32;
    QPainterPath outline =
        polyline({page.topLeft(), QPointF(page.right() - fold, page.top()),
                  QPointF(page.right(), page.top() + fold), page.bottomRight(), page.bottomLeft()});
    outline.closeSubpath();
    // The flap is a separate open line through the two ends of the cut. Its own third side is
    // already drawn by the outline.
    outline.addPath(polyline({QPointF(page.right() - fold, page.top()),
                              QPointF(page.right() - fold, page.top() + fold),
                              QPointF(page.right(), page.top() + fold)}));
    for (const qreal fy : {0.5, 0.65, 0.8}) {
        outline.addPath(polyline(
            {QPointF(page.left() + page.width() * 0.22, page.top() + page.height() * fy),
             QPointF(page.right() - page.width() * 0.22, page.top() + page.height() * fy)}));
    }
    stroke(p, outline, color, width);
}

void picture(QPainter& p, const QRectF& box, const QColor& color, qreal width) {
    const QRectF frame = part(box, 0.08, 0.16, 0.84, 0.68);
    QPainterPath outline;
    outline.addRoundedRect(frame, frame.width() * 0.08, frame.width() * 0.08);
    // These fractions are of the frame, not the box. The ridge starts at 0.0 and ends at 1.0 so
    // that it meets both sides of the frame.
    outline.addPath(polyline({at(frame, 0.0, 0.86), at(frame, 0.34, 0.48), at(frame, 0.58, 0.74),
                              at(frame, 0.74, 0.58), at(frame, 1.0, 0.84)}));
    stroke(p, outline, color, width);
    QPainterPath sun;
    sun.addEllipse(at(frame, 0.72, 0.28), frame.width() * 0.08, frame.width() * 0.08);
    // The sun needs its own call because stroke never fills. Its path is kept apart so that the
    // frame stays hollow.
    fill(p, sun, color);
}

void magnifier(QPainter& p, const QRectF& box, const QColor& color, qreal width) {
    QPainterPath path;
    path.addEllipse(at(box, 0.42, 0.42), box.width() * 0.28, box.width() * 0.28);
    // The lens reaches 0.42 + 0.28 * cos 45, about 0.618, along the diagonal. The handle starts
    // just beyond, and the thickness and round cap of the strokes close the gap.
    path.addPath(polyline({at(box, 0.63, 0.63), at(box, 0.88, 0.88)}));
    stroke(p, path, color, width);
}

void phone(QPainter& p, const QRectF& box, const QColor& color, qreal width) {
    QPainterPath path;
    const QRectF body = part(box, 0.26, 0.06, 0.48, 0.88);
    path.addRoundedRect(body, body.width() * 0.2, body.width() * 0.2);
    // The mark is placed in fractions of the body, so it moves along if the body's rectangle is
    // changed.
    path.addPath(polyline({at(body, 0.38, 0.84), at(body, 0.62, 0.84)}));
    stroke(p, path, color, width);
}

void padlock(QPainter& p, const QRectF& box, const QColor& color, qreal width) {
    QPainterPath path;
    const QRectF body = part(box, 0.16, 0.44, 0.68, 0.5);
    path.addRoundedRect(body, body.width() * 0.12, body.width() * 0.12);
    QPainterPath shackle;
    shackle.moveTo(at(box, 0.3, 0.44));
    shackle.lineTo(at(box, 0.3, 0.3));
    // The arc's rectangle has its middle at 0.08 + 0.22 = 0.3, exactly where the left leg ends, so
    // the half circle joins both legs without a kink. The legs then stop at 0.44, the top of the
    // body.
    shackle.arcTo(part(box, 0.3, 0.08, 0.4, 0.44), 180, -180);
    shackle.lineTo(at(box, 0.7, 0.44));
    path.addPath(shackle);
    path.addPath(polyline({at(box, 0.5, 0.62), at(box, 0.5, 0.74)}));
    stroke(p, path, color, width);
}

void building(QPainter& p, const QRectF& box, const QColor& color, qreal width) {
    QPainterPath path;
    path.addRect(part(box, 0.2, 0.1, 0.6, 0.84));
    for (const qreal fy : {0.28, 0.46, 0.64}) {
        path.addPath(polyline({at(box, 0.36, fy), at(box, 0.42, fy)}));
        path.addPath(polyline({at(box, 0.58, fy), at(box, 0.64, fy)}));
    }
    // The door is left open at the bottom; its ends at 0.94 lie on the wall's lower edge, 0.1 +
    // 0.84.
    path.addPath(polyline(
        {at(box, 0.44, 0.94), at(box, 0.44, 0.8), at(box, 0.56, 0.8), at(box, 0.56, 0.94)}));
    stroke(p, path, color, width);
}

void keyboard(QPainter& p, const QRectF& box, const QColor& color, qreal width) {
    QPainterPath path;
    const QRectF body = part(box, 0.06, 0.2, 0.88, 0.6);
    path.addRoundedRect(body, body.height() * 0.16, body.height() * 0.16);
    for (int row = 0; row < 2; ++row) {
        for (int key = 0; key < 4; ++key) {
            const QPointF point = at(body, 0.2 + key * 0.2, 0.32 + row * 0.22);
            // The 0.01 is in painter units, not a fraction: the line exists only to give the pen
            // something to cap, and appears as a dot about as wide as the pen.
            path.addPath(polyline({point, point + QPointF(0.01, 0)}));
        }
    }
    path.addPath(polyline({at(body, 0.3, 0.76), at(body, 0.7, 0.76)}));
    stroke(p, path, color, width);
}

void addressBook(QPainter& p, const QRectF& box, const QColor& color, qreal width) {
    QPainterPath path;
    const QRectF cover = part(box, 0.18, 0.08, 0.66, 0.84);
    path.addRoundedRect(cover, cover.width() * 0.1, cover.width() * 0.1);
    for (const qreal fy : {0.28, 0.5, 0.72}) {
        // The short lines run from 0.12 to 0.24 and so straddle the cover's left edge at 0.18
        // evenly.
        path.addPath(polyline({at(box, 0.12, fy), at(box, 0.24, fy)}));
    }
    stroke(p, path, color, width);
    person(p, part(cover, 0.22, 0.18, 0.56, 0.6), color);
}

void orgTree(QPainter& p, const QRectF& box, const QColor& color, qreal width) {
    QPainterPath path;
    const qreal side = box.width() * 0.24;
    path.addRoundedRect(
        QRectF(at(box, 0.5, 0.18) - QPointF(side / 2, side / 2), QSizeF(side, side)), side * 0.2,
        side * 0.2);
    for (const qreal fx : {0.2, 0.5, 0.8}) {
        path.addRoundedRect(
            QRectF(at(box, fx, 0.8) - QPointF(side / 2, side / 2), QSizeF(side, side)), side * 0.2,
            side * 0.2);
        // Half a node is 0.12, so this line stops at the top of the lower node, 0.68. The trunk
        // below likewise starts at 0.18 + 0.12 = 0.3. The node size comes from the width, so the
        // ends meet exactly in a square box.
        path.addPath(polyline({at(box, fx, 0.5), at(box, fx, 0.8 - 0.12)}));
    }
    path.addPath(polyline({at(box, 0.5, 0.3), at(box, 0.5, 0.5)}));
    path.addPath(polyline({at(box, 0.2, 0.5), at(box, 0.8, 0.5)}));
    stroke(p, path, color, width);
}

void tick(QPainter& p, const QRectF& box, const QColor& color, qreal width) {
    // One open line through three points gives the corner a rounded join, which two separate
    // strokes would not have.
    stroke(p, polyline({at(box, 0.14, 0.52), at(box, 0.4, 0.78), at(box, 0.88, 0.22)}), color,
           width);
}

void cross(QPainter& p, const QRectF& box, const QColor& color, qreal width) {
    QPainterPath path = polyline({at(box, 0.22, 0.22), at(box, 0.78, 0.78)});
    path.addPath(polyline({at(box, 0.78, 0.22), at(box, 0.22, 0.78)}));
    stroke(p, path, color, width);
}

void plus(QPainter& p, const QRectF& box, const QColor& color, qreal width) {
    QPainterPath path = polyline({at(box, 0.5, 0.18), at(box, 0.5, 0.82)});
    path.addPath(polyline({at(box, 0.18, 0.5), at(box, 0.82, 0.5)}));
    stroke(p, path, color, width);
}

// The directions are 'u', 'd' and 'l'; any other character gives a chevron pointing right. Each
// arm covers 0.3 both ways, so the angle is the same in every direction.
void chevron(QPainter& p, const QRectF& box, char direction, const QColor& color, qreal width) {
    QPainterPath path;
    switch (direction) {
        case 'u':
            path = polyline({at(box, 0.2, 0.66), at(box, 0.5, 0.36), at(box, 0.8, 0.66)});
            break;
        case 'd':
            path = polyline({at(box, 0.2, 0.36), at(box, 0.5, 0.66), at(box, 0.8, 0.36)});
            break;
        case 'l':
            path = polyline({at(box, 0.64, 0.2), at(box, 0.34, 0.5), at(box, 0.64, 0.8)});
            break;
        default:
            path = polyline({at(box, 0.36, 0.2), at(box, 0.66, 0.5), at(box, 0.36, 0.8)});
            break;
    }
    stroke(p, path, color, width);
}

void swapArrows(QPainter& p, const QRectF& box, const QColor& color, qreal width) {
    QPainterPath path = polyline({at(box, 0.12, 0.32), at(box, 0.86, 0.32)});
    path.addPath(polyline({at(box, 0.68, 0.14), at(box, 0.86, 0.32), at(box, 0.68, 0.5)}));
    // The lower arrow is the upper one turned by half a circle about the centre: each point x, y
    // becomes 1 - x, 1 - y, as 0.12, 0.32 becomes 0.88, 0.68.
    path.addPath(polyline({at(box, 0.88, 0.68), at(box, 0.14, 0.68)}));
    path.addPath(polyline({at(box, 0.32, 0.5), at(box, 0.14, 0.68), at(box, 0.32, 0.86)}));
    stroke(p, path, color, width);
}

// arrowX is a horizontal painter coordinate, not an offset from the panel, and a negative value
// means no arrow. The arrow rises 8 units above the panel, so the caller must leave room for it
// and for the shadow.
void shadowPanel(QPainter& p, const QRectF& panel, qreal radius, qreal arrowX) {
    QPainterPath shape;
    shape.addRoundedRect(panel, radius, radius);
    if (arrowX >= 0) {
        QPainterPath arrow =
            polyline({QPointF(arrowX - 8, panel.top() + 1), QPointF(arrowX, panel.top() - 8),
                      QPointF(arrowX + 8, panel.top() + 1)});
        arrow.closeSubpath();
        shape = shape.united(arrow);
    }
    // A soft shadow: the shape grown step by step, each step fainter.
    p.setBrush(Qt::NoBrush);
    // The strokes are 9.6 down to 1.6 wide and centred on the outline. All have the same faint
    // alpha, and the shadow darkens towards the edge because more of them overlap there. The
    // widest reaches 4.8 units out, or 6.3 below with the shift of 1.5.
    for (int step = 6; step >= 1; --step) {
        p.setPen(QPen(QColor(0, 0, 0, 7), step * 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(shape.translated(0, 1.5));
    }
    // The panel comes last so that its fill covers the inner halves of the shadow strokes.
    p.setPen(QPen(QColor(0, 0, 0, 30), 1.0));
    p.setBrush(kWhite);
    p.drawPath(shape);
}

}  // namespace tq::artwork
