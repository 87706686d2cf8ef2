/*
 * Turns a word list into ordered, distinct face names, and builds the codes and resource paths
 * derived from names and numbers.
 */
#include "UI/Chat/Face/TqFaceWords.h"

#include <QtCore/QSet>

namespace tq {

QStringList faceNamesFromText(const QByteArray& utf8) {
    QStringList names;
    // Only for the duplicate test; the list keeps the order. "a\nb\na" gives a, b: the repeat uses
    // up no index.
    QSet<QString> seen;
    const QString text = QString::fromUtf8(utf8);
    for (const QString& name : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (!seen.contains(name)) {
            seen.insert(name);
            names.push_back(name);
        }
    }
    return names;
}

QString faceCode(const QString& name) { return QLatin1Char('[') + name + QLatin1Char(']'); }

QString faceWordListResource(int group) {
    return QStringLiteral(":/faces/emotion%1.json").arg(group);
}

QString faceImageResource(int index) { return QStringLiteral(":/faces/em_%1.png").arg(index); }

}  // namespace tq
