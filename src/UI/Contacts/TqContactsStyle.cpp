#include "UI/Contacts/TqContactsStyle.h"

#include <QtCore/QSize>
#include <QtGui/QPainter>
#include <QtWidgets/QLabel>

#include "Controls/TqKit.h"
#include "UI/NSUIControl/TqButtonResImage.h"

namespace tq::contacts {

void drawSeparator(QPainter& painter, const QSize& size, int inset) {
    painter.fillRect(inset, size.height() - 1, size.width() - inset, 1, kSeparator);
}

TqButtonResImage* rowAvatar(QWidget* row, TqResImageSource* source) {
    auto* avatar = new TqButtonResImage(row);
    if (source != nullptr) {
        avatar->setImageSource(source);
    }
    avatar->enableCornerRadius(3);
    avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    return avatar;
}

QLabel* plainLabel(QWidget* parent, qreal fontSize, const QColor& colour) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(tq::kitFont(fontSize));
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Inside a table's viewport the inherited role would be the base's text.
    label->setForegroundRole(QPalette::WindowText);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

}  // namespace tq::contacts
