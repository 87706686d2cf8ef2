#include "UI/NSUIControl/TqTableCellView.h"

#include <QtCore/QEvent>

TqTableCellView::TqTableCellView(QWidget* parent) : QWidget(parent) {}

TqTableCellView::~TqTableCellView() = default;

void TqTableCellView::ensureSetUp() {
    if (setUp_) {
        return;
    }
    // Marked first: a set-up that shows the cell (and so polishes it)
    // must not run itself a second time.
    setUp_ = true;
    setUp();
}

void TqTableCellView::setBackgroundStyle(int /*style*/) { backgroundStyle_ = kBackgroundLight; }

bool TqTableCellView::event(QEvent* event) {
    // A cell shown outside a table still gets its set-up before it first draws.
    if (event->type() == QEvent::Polish) {
        ensureSetUp();
    }
    return QWidget::event(event);
}
