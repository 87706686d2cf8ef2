#pragma once

#include <QtGui/QColor>

#include <cstdint>
#include <optional>

#include "Controls/TqKitLineEdit.h"

// The kit's single-line text field. Beyond what every kit field does
// (TqKitLineEdit.h): without a picture for its state it draws a rounded
// frame in its frame colour around a white interior (blue while edited,
// grey otherwise, over a translucent white base while not edited); its text
// may carry a shadow; the placeholder takes the field's text colour, font
// and shadow until it is given its own; and it can cap what the user types
// or pastes.
class TqKitTextField : public TqKitLineEdit {
    Q_OBJECT

public:
    explicit TqKitTextField(QWidget* parent = nullptr);
    ~TqKitTextField() override;

    QColor textColor() const;
    void setTextColor(const QColor& color);

    const std::optional<TqKitShadow>& textShadow() const { return textShadow_; }
    void setTextShadow(std::optional<TqKitShadow> shadow);

    // At most this many UTF-16 units of typed or pasted text; 0 or less
    // caps nothing. A text set by code is never cut.
    std::int32_t maxInputLength() const { return maxInputLength_; }
    void setMaxInputLength(std::int32_t length) { maxInputLength_ = length; }

    QColor activeFieldColor() const { return activeFieldColor_; }
    void setActiveFieldColor(const QColor& color);
    QColor inactiveFieldColor() const { return inactiveFieldColor_; }
    void setInactiveFieldColor(const QColor& color);

    // Room between the field's sides and its text, on each side.
    float fieldXInset() const { return fieldXInset_; }
    void setFieldXInset(float inset);

    // The focus ring: a field draws none either way; kept for callers
    // that turn it off.
    bool drawsFocusRing() const { return drawsFocusRing_; }
    void setDrawsFocusRing(bool draws) { drawsFocusRing_ = draws; }

    QColor effectivePlaceholderColor() const override;
    std::optional<TqKitShadow> effectivePlaceholderShadow() const override;

protected:
    void drawDefaultBackground(QPainter& painter, const QRect& rect) override;
    void drawUnderText(QPainter& painter) override;

private:
    void capEdit();

    std::optional<TqKitShadow> textShadow_;
    std::int32_t maxInputLength_ = 0;
    QColor activeFieldColor_{36, 129, 204};
    QColor inactiveFieldColor_ = QColor::fromRgbF(0.6f, 0.6f, 0.6f);
    float fieldXInset_ = 0;
    bool drawsFocusRing_ = true;
    bool textColorSet_ = false;
};
