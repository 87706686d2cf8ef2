/*
 * Turns a table width and a member count into row counts, heights and tile rectangles by integer
 * arithmetic, and a grid point back into an index, so tileFrame and tileAt agree as long as both
 * get the same perRow.
 */
#include "UI/Contacts/TqOrgMemberTileLayout.h"

#include <algorithm>

namespace {

// The content's place in its tile and its parts' places in the content.
constexpr int kContentLeft = 10;
constexpr int kContentWidth = 54;
constexpr int kContentHeight = 98;
constexpr int kPictureSize = 54;
constexpr int kRegisteredHeight = 18;
constexpr int kNameTop = 62;
constexpr int kPositionTop = 81;
constexpr int kLineHeight = 17;

}  // namespace

int TqOrgMemberTileLayout::tilesPerRow(int tableWidth) {
    // Rounds down, so only whole tiles count: a width of 600 gives 590 / 84 = 7 tiles.
    return std::max(1, (tableWidth - kGridLeft) / kTileWidth);
}

int TqOrgMemberTileLayout::gridRows(int tableWidth, int count) {
    if (count <= 0) {
        return 0;
    }
    const int perRow = tilesPerRow(tableWidth);
    // Rounds up, so a partly filled last row counts: 15 members at 7 per row give 21 / 7 = 3.
    return (count + perRow - 1) / perRow;
}

int TqOrgMemberTileLayout::tileRowHeight(int tableWidth, int count) {
    return gridRows(tableWidth, count) * kTileHeight + kGridTop;
}

QRect TqOrgMemberTileLayout::tileFrame(int index, int perRow) {
    perRow = std::max(1, perRow);
    return {(index % perRow) * kTileWidth, (index / perRow) * kTileHeight, kTileWidth, kTileHeight};
}

int TqOrgMemberTileLayout::tileAt(QPoint gridPoint, int perRow, int count) {
    perRow = std::max(1, perRow);
    // Must come before the divisions: -5 / 84 is 0 in C++, so a point just left of the grid would
    // hit the first column.
    if (gridPoint.x() < 0 || gridPoint.y() < 0) {
        return -1;
    }
    const int column = gridPoint.x() / kTileWidth;
    // Without this a point right of the last column would yield the index of a tile in the next
    // row.
    if (column >= perRow) {
        return -1;
    }
    const int index = gridPoint.y() / kTileHeight * perRow + column;
    return index < count ? index : -1;
}

QRect TqOrgMemberTileLayout::contentFrame() {
    return {kContentLeft, 0, kContentWidth, kContentHeight};
}

QRect TqOrgMemberTileLayout::pictureFrame() {
    return {kContentLeft, 0, kPictureSize, kPictureSize};
}

QRect TqOrgMemberTileLayout::registeredFrame() {
    return {kContentLeft, kPictureSize - kRegisteredHeight, kPictureSize, kRegisteredHeight};
}

QRect TqOrgMemberTileLayout::nameFrame() {
    return {kContentLeft, kNameTop, kContentWidth, kLineHeight};
}

QRect TqOrgMemberTileLayout::positionFrame() {
    return {kContentLeft, kPositionTop, kContentWidth, kLineHeight};
}
