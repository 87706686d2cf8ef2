#pragma once

#include <QtCore/QMargins>
#include <QtGui/QColor>
#include <QtGui/QImage>

class QWidget;
class TqBubbleBackgroudImageView;
class TqTableView;

// The parts of a drop-down list's window: a frameless tool window (over
// `parent`'s window when there is one) that takes activation when shown, a
// nine-part bubble behind everything, and a see-through table without frame
// or horizontal bar that takes the keyboard. Where the desktop does not
// blend see-through windows (tq::desktopBlendsWindows, asked when the window
// is made) the window is opaque and the bubble gives way to a square frame
// in the bubble's colour. The caller places the parts and gives the table
// its data.
struct TqDropDownWindow {
    QWidget* window = nullptr;
    TqBubbleBackgroudImageView* background = nullptr;
    TqTableView* table = nullptr;
    bool seeThrough = true;
};

// The frame's edge where the bubble gives way to a square frame.
inline constexpr QColor kDropDownBorderColour{200, 200, 206};

TqDropDownWindow tqMakeDropDownWindow(QWidget* parent, const QImage& bubble,
                                      const QMargins& capInsets);
