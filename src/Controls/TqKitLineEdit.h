#pragma once

#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtGui/QImage>
#include <QtWidgets/QLineEdit>

#include <cstdint>
#include <map>
#include <optional>

#include "Controls/TqKitFieldSupport.h"
#include "Controls/TqKitFieldTracker.h"

// What the kit's two single-line fields share (TqKitTextField and
// TqKitSecureTextField derive from it; nothing else should): a background
// per control state, a styled placeholder, the kit's event masks with block
// actions, and the control state (highlighted while pressed or edited,
// hovered once blocks are registered, disabled). A state change redraws at
// once. One line, centred vertically. The block actions and state come
// from TqKitFieldWidget (TqKitFieldSupport.h).
class TqKitLineEdit : public TqKitFieldWidget<QLineEdit> {
    Q_OBJECT

public:
    ~TqKitLineEdit() override;

    // --- Background: the picture of the current state, else of state 0,
    // stretched over the field; else the field's default drawing.
    virtual void setBackgroundImage(const QImage& image, std::uint32_t state);
    QImage backgroundImageForControlState(std::uint32_t state) const;
    bool drawsBackground() const { return drawsBackground_; }
    void setDrawsBackground(bool draws);

    bool isFirstResponder() const { return hasFocus(); }

    // --- Placeholder: shown while the field is empty; styled only through
    // these (a setter given the value it holds changes nothing).
    const QString& placeholderTitle() const { return placeholderTitle_; }
    void setPlaceholderTitle(const QString& title);
    const std::optional<QColor>& placeholderTextColor() const { return placeholderColor_; }
    void setPlaceholderTextColor(std::optional<QColor> color);
    const std::optional<QFont>& placeholderFont() const { return placeholderFont_; }
    void setPlaceholderFont(std::optional<QFont> font);
    const std::optional<TqKitShadow>& placeholderShadow() const { return placeholderShadow_; }
    void setPlaceholderShadow(std::optional<TqKitShadow> shadow);
    Qt::Alignment placeholderAligment() const { return placeholderAlignment_; }
    void setPlaceholderAligment(Qt::Alignment alignment);

    // The placeholder as it is drawn: the set values, else the field's.
    virtual QColor effectivePlaceholderColor() const;
    virtual QFont effectivePlaceholderFont() const;
    virtual std::optional<TqKitShadow> effectivePlaceholderShadow() const;

    // Handed on to the background only (no animation of our own).
    bool animatesContents() const { return animatesContents_; }
    void setAnimatesContents(bool animates) { animatesContents_ = animates; }

protected:
    explicit TqKitLineEdit(QWidget* parent);

    // Draws the field's look when no picture serves the state.
    virtual void drawDefaultBackground(QPainter& painter, const QRect& rect) = 0;
    // Draws what goes under the text (background, then shadows).
    virtual void drawUnderText(QPainter& painter);
    // The rectangle the text (and placeholder) is laid out in.
    QRect textBox() const;

    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    std::map<std::uint32_t, QImage> backgroundImages_;
    bool drawsBackground_ = true;
    QString placeholderTitle_;
    std::optional<QColor> placeholderColor_;
    std::optional<QFont> placeholderFont_;
    std::optional<TqKitShadow> placeholderShadow_;
    Qt::Alignment placeholderAlignment_ = Qt::AlignLeft;
    bool animatesContents_ = false;
};
