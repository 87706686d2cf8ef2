#pragma once

#include "Controls/TqKitLineEdit.h"

// The kit's password entry: the kit field's placeholder, states, event
// masks and block actions (TqKitLineEdit.h), with the password echo, a
// light grey rounded interior as its own look, text 5 pixels in from each
// side, a corner radius that rounds its background, and no input cap.
class TqKitSecureTextField : public TqKitLineEdit {
    Q_OBJECT

public:
    explicit TqKitSecureTextField(QWidget* parent = nullptr);
    ~TqKitSecureTextField() override;

    // A picture is required: a null one is ignored.
    void setBackgroundImage(const QImage& image, std::uint32_t state) override;

    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius);

protected:
    void drawDefaultBackground(QPainter& painter, const QRect& rect) override;
    void drawUnderText(QPainter& painter) override;

private:
    double cornerRadius_ = 0;
};
