#include "Controls/TqKit.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QGuiApplication>
#include <QtGui/QTextDocument>

namespace tq {

QString uiText(const char* key) {
    // No translation ships: translate() answers the key when nothing is
    // installed, and keeps the door open for one later.
    return QCoreApplication::translate("Tuqora", key);
}

QString plainToolTip(const QString& text) {
    if (!Qt::mightBeRichText(text)) {
        return text;
    }
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + text.toHtmlEscaped() +
           QStringLiteral("</p>");
}

QFont kitFont(qreal pixelSize, QFont::Weight weight) {
    QFont font = QGuiApplication::font();
    font.setPixelSize(static_cast<int>(pixelSize + 0.5));
    font.setWeight(weight);
    return font;
}

}  // namespace tq
