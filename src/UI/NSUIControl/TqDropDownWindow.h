#pragma once

#include <QtCore/QMargins>
#include <QtGui/QImage>

class QWidget;
class TqBubbleBackgroudImageView;
class TqTableView;

// The parts of a drop-down list's window: a frameless tool window (over
// `parent`'s window when there is one) that takes activation when shown, a
// nine-part bubble behind everything, and a see-through table without frame
// or horizontal bar that takes the keyboard. The caller places the parts and
// gives the table its data.
struct TqDropDownWindow {
    QWidget* window = nullptr;
    TqBubbleBackgroudImageView* background = nullptr;
    TqTableView* table = nullptr;
};

TqDropDownWindow tqMakeDropDownWindow(QWidget* parent, const QImage& bubble,
                                      const QMargins& capInsets);
