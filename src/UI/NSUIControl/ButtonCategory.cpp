#include "UI/NSUIControl/ButtonCategory.h"

#include <QtGui/QPalette>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QPushButton>

namespace tq {

void setTextColor(QAbstractButton* button, const QColor& color) {
    if (!button) {
        return;
    }
    QPalette palette = button->palette();
    // Push buttons draw their title in ButtonText, flat and tool buttons
    // on some styles in WindowText.
    for (const auto role : {QPalette::ButtonText, QPalette::WindowText}) {
        palette.setColor(QPalette::Active, role, color);
        palette.setColor(QPalette::Inactive, role, color);
    }
    button->setPalette(palette);
}

void setTitle(QAbstractButton* button, const QString& title, const QFont& font, const QColor& color,
              Qt::Alignment alignment) {
    if (!button) {
        return;
    }
    button->setText(title);
    button->setFont(font);
    setTextColor(button, color);
    if (auto* push = qobject_cast<QPushButton*>(button)) {
        // Only the style sheet's text-align places a push button's title.
        const char* side = alignment & Qt::AlignLeft    ? "left"
                           : alignment & Qt::AlignRight ? "right"
                                                        : "center";
        push->setStyleSheet(QStringLiteral("text-align: %1;").arg(QLatin1String(side)));
    }
}

}  // namespace tq
