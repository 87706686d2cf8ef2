#include "Controls/TqKit.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QFontInfo>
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
    // The texts are mostly Chinese: the simplified Chinese face follows the
    // system's own, so that a character the system face lacks is found at
    // once rather than by asking every fallback font in turn, and in the
    // shapes of simplified Chinese rather than another CJK locale's.
    static const QStringList families{QFontInfo(font).family(), QStringLiteral("Noto Sans CJK SC")};
    font.setFamilies(families);
    font.setPixelSize(static_cast<int>(pixelSize + 0.5));
    font.setWeight(weight);
    return font;
}

}  // namespace tq
