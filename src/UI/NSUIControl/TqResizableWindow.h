#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <optional>

#include "Platform/TqExport.h"

class TqKitButton;

// The frameless top-level window of the windows that draw their own title
// area (the main window, and later the browser, history, picture and card
// windows). The content covers the whole window; the top `titleBarHeight`
// points of it are the title area, where the window's own close, minimise
// and zoom buttons sit (centred vertically in it, or at a fixed depth, with
// a left margin) above the content.
//
// - A press that no child takes inside the title area moves the window,
//   and a press on an edge (kResizeMargin points wide) resizes it, both
//   through the window system's move and resize requests.
// - In full screen the title area has the standard height whatever was set.
// - The close button closes the window (a window that only hides on close
//   stays alive); zoom switches between maximised and normal.
//
// GUI thread only.
class TQ_PROGRAM_EXPORT TqResizableWindow : public QWidget {
    Q_OBJECT

public:
    static constexpr int kDefaultLeftMargin = 7;
    // The buttons' size and the space between them.
    static constexpr int kButtonSize = 12;
    static constexpr int kButtonSpacing = 6;
    // Without centring, the buttons' lower edge lies this far below the top.
    static constexpr int kUncenteredDepth = 19;
    static constexpr int kResizeMargin = 4;

    explicit TqResizableWindow(QWidget* parent = nullptr);
    ~TqResizableWindow() override;

    // The standard title bar's height: worked out once per process from the
    // style.
    static int defaultTitleBarHeight();

    int titleBarHeight() const { return titleBarHeight_; }
    // Lays the buttons out anew; the window keeps its frame.
    void setTitleBarHeight(int height);
    bool centerTrafficLightButtons() const { return centerButtons_; }
    void setCenterTrafficLightButtons(bool center);
    int trafficLightButtonsLeftMargin() const { return leftMargin_; }
    void setTrafficLightButtonsLeftMargin(int margin);
    bool fullScreenMode() const { return fullScreenMode_; }

    // The title area's height as laid out now: the standard one in full
    // screen, else titleBarHeight.
    int effectiveTitleBarHeight() const;

    TqKitButton* closeButton() const { return closeButton_; }
    TqKitButton* miniaturizeButton() const { return miniaturizeButton_; }
    TqKitButton* zoomButton() const { return zoomButton_; }

    // The window system edges a point of the window lies on (none inside).
    Qt::Edges edgesAt(const QPoint& point) const;
    bool isInTitleArea(const QPoint& point) const;

protected:
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Entering or leaving full screen.
    void setFullScreenMode(bool fullScreen);

private:
    void layoutButtons();
    void watchWindowHandle();
    void setEdgeCursor(Qt::Edges edges);

    int titleBarHeight_;
    bool centerButtons_ = true;
    int leftMargin_ = kDefaultLeftMargin;
    bool fullScreenMode_ = false;
    TqKitButton* closeButton_ = nullptr;
    TqKitButton* miniaturizeButton_ = nullptr;
    TqKitButton* zoomButton_ = nullptr;
    QPointer<QObject> watchedHandle_;
    std::optional<Qt::CursorShape> edgeCursor_;
};
