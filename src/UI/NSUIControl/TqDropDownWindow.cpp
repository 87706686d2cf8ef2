#include "UI/NSUIControl/TqDropDownWindow.h"

#include <QtWidgets/QWidget>

#include "UI/NSUIControl/TqBubbleBackgroudImageView.h"
#include "UI/NSUIControl/TqTableView.h"

TqDropDownWindow tqMakeDropDownWindow(QWidget* parent, const QImage& bubble,
                                      const QMargins& capInsets) {
    TqDropDownWindow parts;
    parts.window = new QWidget(parent, Qt::Tool | Qt::FramelessWindowHint);
    parts.window->setAttribute(Qt::WA_TranslucentBackground);
    parts.window->setAttribute(Qt::WA_ShowWithoutActivating, false);

    parts.background = new TqBubbleBackgroudImageView(parts.window);
    parts.background->setBubbleImage(bubble, capInsets);
    parts.background->lower();

    parts.table = new TqTableView(parts.window);
    parts.table->setFrameShape(QFrame::NoFrame);
    parts.table->setAutoFillBackground(false);
    parts.table->viewport()->setAutoFillBackground(false);
    parts.table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    parts.table->setFocusPolicy(Qt::StrongFocus);
    return parts;
}
