#pragma once

#include <QtCore/QRectF>
#include <QtCore/QSizeF>
#include <QtGui/QPainter>

#include <functional>
#include <vector>

// The screen capture's pictures: the tool bar's buttons in their states.
namespace tq::artwork {

struct NamedDrawing {
    const char* name;
    QSizeF size;  // points
    std::function<void(QPainter&, const QRectF&)> draw;
};

std::vector<NamedDrawing> captureDrawings();

}  // namespace tq::artwork
