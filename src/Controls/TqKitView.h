#pragma once

#include <QtCore/QPointer>
#include <QtGui/QColor>
#include <QtGui/QPixmap>
#include <QtWidgets/QWidget>

#include <optional>

#include "Platform/TqExport.h"

class QVariantAnimation;

// The base of every kit view (buttons, image views, the activity
// indicator): a widget with an optional background colour, rounded corners
// and a one-shot cross-fade of its drawn contents. Subclasses draw in
// paintContents() and call contentsWillChange() just before what they draw
// changes, so that a fade, when asked for, starts from the old look.
//
// The view's link to a view controller and its place in the responder
// chain have no Qt counterpart: parent widgets take their place.
class TQ_PROGRAM_EXPORT TqKitView : public QWidget {
    Q_OBJECT

public:
    explicit TqKitView(QWidget* parent = nullptr);
    ~TqKitView() override;

    // y grows upwards in a flipped layout; frames are converted once where
    // a layout computes them (tq::flippedRect), so this is only reported.
    bool isFlipped() const { return btrFlipped_; }
    void setFlipped(bool flipped);
    void setBtrFlipped(bool flipped) { btrFlipped_ = flipped; }

    // Whether the next change of the drawn contents cross-fades. Setting it
    // makes every change fade; displayAnimated() fades the next one only.
    bool animatesContents() const { return animatesContents_; }
    void setAnimatesContents(bool animates);
    bool drawFlag() const { return drawFlag_; }
    void displayAnimated();
    // A cross-fade is running.
    bool isFadingContents() const;

    // White when none was set.
    QColor backgroundColor() const;
    void setBackgroundColor(const std::optional<QColor>& color);
    // Subclasses may round something else (an image view its picture).
    virtual qreal cornerRadius() const { return cornerRadius_; }
    virtual void setCornerRadius(qreal radius);
    // Children are clipped to the (rounded) bounds.
    bool masksToBounds() const { return masksToBounds_; }
    void setMasksToBounds(bool masks);
    // The view paints every pixel of its bounds itself.
    bool isOpaque() const { return testAttribute(Qt::WA_OpaquePaintEvent); }
    void setOpaque(bool opaque);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

    // Draws the view's own contents over its background.
    virtual void paintContents(QPainter& painter);

    // Call right before the drawn contents change.
    void contentsWillChange();

private:
    void updateMask();

    bool drawFlag_ = false;
    bool btrFlipped_ = false;
    bool animatesContents_ = false;
    std::optional<QColor> backgroundColor_;
    qreal cornerRadius_ = 0;
    bool masksToBounds_ = false;
    // The old look while a cross-fade runs, and the fade's progress.
    QPixmap fadeFrom_;
    QPointer<QVariantAnimation> fade_;
};
