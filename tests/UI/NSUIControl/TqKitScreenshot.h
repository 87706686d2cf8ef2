#pragma once

#include <QtCore/QDir>
#include <QtCore/QString>
#include <QtWidgets/QWidget>

// Saves a picture of `widget` under the build folder's screenshots/<area>/
// (ctest runs the tests in the build folder's tests/ directory), and
// answers the file's path.
inline QString tqSaveScreenshot(QWidget& widget, const QString& area, const QString& name) {
    QDir folder(QDir::current().absoluteFilePath(QStringLiteral("../screenshots/") + area));
    folder.mkpath(QStringLiteral("."));
    const QString path = folder.absoluteFilePath(name + QStringLiteral(".png"));
    widget.grab().save(path);
    return path;
}
