/*
 * Holds what one control state shows, and passes changes on to the owning control. The attributed
 * title is the only stored form of the title: plain text is converted into it on the way in and
 * read back out of it. Colour, shadow and font are also kept apart from the title, so that they
 * outlive a title that is replaced. The drawing setters end in controlContentChanged(), which
 * decides whether the control hears of the change.
 */
#include "Controls/TqKitControlContent.h"

#include "Controls/TqKitControl.h"

TqKitControlContent::TqKitControlContent(TqKitControl* control, std::uint32_t state)
    : control_(control), state_(state) {}

TqKitControlContent::~TqKitControlContent() = default;

std::optional<QString> TqKitControlContent::title() const {
    if (!attributedTitle_) {
        return std::nullopt;
    }
    return attributedTitle_->string();
}

void TqKitControlContent::setAttributedTitle(const std::optional<TqAttributedString>& title) {
    attributedTitle_ = title;
    controlContentChanged();
}

void TqKitControlContent::setTitle(const std::optional<QString>& title) {
    if (!title) {
        setAttributedTitle(std::nullopt);
        return;
    }
    // Values stored here override the defaults, so a colour set before the title, or left over
    // from an earlier one, applies to the new text too.
    TqTextAttributes attributes = defaultTitleAttributes();
    if (titleColor_) {
        attributes.color = titleColor_;
    }
    if (titleShadow_) {
        attributes.shadow = titleShadow_;
    }
    if (titleFont_) {
        attributes.font = titleFont_;
    }
    setAttributedTitle(TqAttributedString(*title, attributes));
}

void TqKitControlContent::setTitleColor(const std::optional<QColor>& color) {
    // Restyles the whole existing title in place; without a title the colour is just stored, and
    // the next setTitle() picks it up.
    if (attributedTitle_) {
        attributedTitle_->setColor(color, 0, attributedTitle_->length());
    }
    titleColor_ = color;
    controlContentChanged();
}

void TqKitControlContent::setTitleShadow(const std::optional<TqTextShadow>& shadow) {
    if (attributedTitle_) {
        attributedTitle_->setShadow(shadow, 0, attributedTitle_->length());
    }
    titleShadow_ = shadow;
    controlContentChanged();
}

void TqKitControlContent::setTitleFont(const std::optional<QFont>& font) {
    if (attributedTitle_) {
        attributedTitle_->setFont(font, 0, attributedTitle_->length());
    }
    titleFont_ = font;
    controlContentChanged();
}

void TqKitControlContent::setImage(const TqKitImage& image) {
    if (image.isSameAs(image_)) {
        return;
    }
    image_ = image;
    controlContentChanged();
}

void TqKitControlContent::setBackgroundImage(const TqKitImage& image) {
    if (image.isSameAs(backgroundImage_)) {
        return;
    }
    backgroundImage_ = image;
    controlContentChanged();
}

TqTextAttributes TqKitControlContent::defaultTitleAttributes() const {
    TqTextAttributes attributes;
    attributes.paragraph =
        TqParagraphStyle{TqTextAlignment::Center, TqLineBreakMode::TruncatingTail};
    return attributes;
}

void TqKitControlContent::controlContentChanged() {
    // All bits of this state must be set in the control's state. With the control at 12, content
    // for 4 passes (12 & 4 == 4); with the control at 4, content for 12 does not (4 & 12 == 4).
    if (control_ != nullptr && (control_->state() & state_) == state_) {
        control_->handleStateChange();
    }
}
