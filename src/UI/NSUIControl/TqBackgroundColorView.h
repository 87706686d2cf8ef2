#pragma once

#include <QtGui/QColor>
#include <QtWidgets/QWidget>

#include <optional>

#include "Platform/TqExport.h"

// A plain view filled with one colour (the login pane, the main window,
// dividing lines, the face picker, a progress bar). Without a colour it
// draws nothing of its own.
class TQ_PROGRAM_EXPORT TqBackgroundColorView : public QWidget {
    Q_OBJECT

public:
    explicit TqBackgroundColorView(QWidget* parent = nullptr);

    const std::optional<QColor>& backgroundColor() const { return backgroundColor_; }
    // Takes effect at the next redraw; callers call update() when they want
    // it at once.
    void setBackgroundColor(std::optional<QColor> color) { backgroundColor_ = std::move(color); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<QColor> backgroundColor_;
};
