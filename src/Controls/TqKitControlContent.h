#pragma once

#include <QtGui/QColor>
#include <QtGui/QCursor>
#include <QtGui/QFont>

#include <cstdint>
#include <optional>

#include "Controls/TqAttributedString.h"
#include "Controls/TqKitImage.h"

class TqKitControl;

// What a control shows in one control state: title, colours, font, shadow,
// images and cursor. A control keeps one per state value that was ever
// asked for; a value absent here is looked up in state 0's content.
// Every setter of drawn content tells the control to redraw when this
// state is part of its current state.
class TqKitControlContent {
public:
    TqKitControlContent(TqKitControl* control, std::uint32_t state);
    virtual ~TqKitControlContent();
    TqKitControlContent(const TqKitControlContent&) = delete;
    TqKitControlContent& operator=(const TqKitControlContent&) = delete;

    std::uint32_t state() const { return state_; }
    TqKitControl* control() const { return control_; }

    // The title as drawn, and its plain string.
    const std::optional<TqAttributedString>& attributedTitle() const { return attributedTitle_; }
    void setAttributedTitle(const std::optional<TqAttributedString>& title);
    std::optional<QString> title() const;
    // A new title in the default title attributes plus this content's
    // colour, shadow and font.
    void setTitle(const std::optional<QString>& title);

    // Each applies to the whole title (or is removed from it when absent).
    const std::optional<QColor>& titleColor() const { return titleColor_; }
    void setTitleColor(const std::optional<QColor>& color);
    const std::optional<TqTextShadow>& titleShadow() const { return titleShadow_; }
    void setTitleShadow(const std::optional<TqTextShadow>& shadow);
    const std::optional<QFont>& titleFont() const { return titleFont_; }
    void setTitleFont(const std::optional<QFont>& font);

    // A null image is none. Setting the picture already held redraws nothing.
    const TqKitImage& image() const { return image_; }
    void setImage(const TqKitImage& image);
    const TqKitImage& backgroundImage() const { return backgroundImage_; }
    void setBackgroundImage(const TqKitImage& image);

    // Only stored: the cursor changes at the next state change or entry.
    const std::optional<QCursor>& cursor() const { return cursor_; }
    void setCursor(const std::optional<QCursor>& cursor) { cursor_ = cursor; }

    // The attributes a title set as plain text starts from: centred,
    // truncated at the tail.
    virtual TqTextAttributes defaultTitleAttributes() const;

protected:
    // Tells the control to redraw when this content's state is part of its
    // current state (always for state 0).
    void controlContentChanged();

private:
    TqKitControl* control_;
    std::uint32_t state_;
    std::optional<TqAttributedString> attributedTitle_;
    std::optional<QColor> titleColor_;
    std::optional<TqTextShadow> titleShadow_;
    std::optional<QFont> titleFont_;
    TqKitImage image_;
    TqKitImage backgroundImage_;
    std::optional<QCursor> cursor_;
};
