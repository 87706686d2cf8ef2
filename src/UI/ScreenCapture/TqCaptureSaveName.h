#pragma once

#include <QtCore/QDateTime>
#include <QtCore/QString>

namespace tq::capture {

// The file name the save panel proposes: "sc_" and the local time as
// yyyyMMddHHmmss, ".png".
inline QString saveFileName(const QDateTime& when) {
    return QStringLiteral("sc_%1.png")
        .arg(when.toLocalTime().toString(QStringLiteral("yyyyMMddHHmmss")));
}

}  // namespace tq::capture
