#include "UI/Contacts/TqContactsStyle.h"

#include <QtCore/QSize>
#include <QtGui/QPainter>

namespace tq::contacts {

void drawSeparator(QPainter& painter, const QSize& size, int inset) {
    painter.fillRect(inset, size.height() - 1, size.width() - inset, 1, kSeparator);
}

}  // namespace tq::contacts
