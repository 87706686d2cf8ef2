#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtGui/QImage>

// The file helpers of the build's picture programs (the artwork and the
// face pictures).
namespace tq {

// Writes only what changed, so that the resources are compiled again only
// when a picture did.
bool writeIfChanged(const QString& path, const QByteArray& bytes);

// The image as PNG bytes.
QByteArray pngBytes(const QImage& image);

}  // namespace tq
