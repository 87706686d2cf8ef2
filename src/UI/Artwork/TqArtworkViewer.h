#pragma once

#include <QtCore/QRectF>
#include <QtCore/QSizeF>
#include <QtGui/QPainter>

#include <functional>
#include <vector>

// The image viewer's pictures: the tool bar's buttons in their four states
// and the paging arrows in three.
namespace tq::artwork {

struct ViewerDrawing {
    const char* name;
    QSizeF size;  // points
    std::function<void(QPainter&, const QRectF&)> draw;
};

std::vector<ViewerDrawing> viewerDrawings();

}  // namespace tq::artwork
