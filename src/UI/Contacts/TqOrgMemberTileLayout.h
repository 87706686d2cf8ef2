#pragma once

#include <QtCore/QPoint>
#include <QtCore/QRect>

// Where the organisation page's member tiles go: one table row holds them
// all in a grid inset from the row's left and top edges, filled row by row
// with tiles of a fixed size; inside a tile, the picture over the name and
// the position. Plain geometry in points, y downwards.
struct TqOrgMemberTileLayout {
    static constexpr int kTileWidth = 84;
    static constexpr int kTileHeight = 118;
    // The grid's inset in its row.
    static constexpr int kGridLeft = 10;
    static constexpr int kGridTop = 20;
    // The height of every row but the tiles'.
    static constexpr int kDepartmentRowHeight = 60;

    // Tiles side by side in a table that wide: at least one, also where the
    // table is narrower than one tile.
    static int tilesPerRow(int tableWidth);
    // The grid's rows for `count` members.
    static int gridRows(int tableWidth, int count);
    // The height of the row holding `count` members.
    static int tileRowHeight(int tableWidth, int count);
    // The tile of `index` in grid coordinates.
    static QRect tileFrame(int index, int perRow);
    // The tile under a point of the grid, or -1.
    static int tileAt(QPoint gridPoint, int perRow, int count);

    // Inside a tile (tile coordinates): the clickable content, the picture
    // at its top, the "not registered" strip across the picture's foot, the
    // name and the position lines.
    static QRect contentFrame();
    static QRect pictureFrame();
    static QRect registeredFrame();
    static QRect nameFrame();
    static QRect positionFrame();
};
