#pragma once

#include <QtGui/QColor>
#include <QtWidgets/QLabel>

#include <cstdint>
#include <optional>

#include "Controls/TqKitFieldSupport.h"

// The kit's static text: not editable, not selectable, no background and
// no focus. Plain text: what it is given is shown as it is (rich text only
// where a caller sets that format). Panes make clickable texts of it with block actions
// (TqKitFieldWidget), which get exactly the masks of the kit's text fields
// (TqKitFieldTracker.h); 0x4000 is a left click released inside.
class TqKitLabel : public TqKitFieldWidget<QLabel> {
    Q_OBJECT

public:
    explicit TqKitLabel(QWidget* parent = nullptr);
    explicit TqKitLabel(const QString& text, QWidget* parent = nullptr);
    ~TqKitLabel() override;

    QColor textColor() const;
    void setTextColor(const QColor& color);
    const std::optional<TqKitShadow>& textShadow() const { return textShadow_; }
    void setTextShadow(std::optional<TqKitShadow> shadow);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<TqKitShadow> textShadow_;
};
