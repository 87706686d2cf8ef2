#pragma once

#include <QtCore/QPointF>
#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QFont>

#include <optional>
#include <vector>

// A styled text of the kit: a string with runs of text attributes (font,
// colour, shadow, paragraph style). Titles of controls and the kit's labels
// keep their text in this form; tq::sizeWithFont and tq::drawAttributedString
// (TqTextSize.h) measure and draw it.

// Horizontal alignment of a paragraph (the values stored settings and
// callers pass around: 0 left, 1 right, 2 centre, 3 justified, 4 natural).
enum class TqTextAlignment : int {
    Left = 0,
    Right = 1,
    Center = 2,
    Justified = 3,
    Natural = 4,
};

// What happens to a line that is longer than its box.
enum class TqLineBreakMode : int {
    WordWrapping = 0,      // wrap at word boundaries (a word longer than a line breaks anywhere)
    CharWrapping = 1,      // wrap at any character
    Clipping = 2,          // one line per paragraph, cut at the box's edge
    TruncatingHead = 3,    // one line per paragraph, "…" replaces its start
    TruncatingTail = 4,    // … its end
    TruncatingMiddle = 5,  // … its middle
};

struct TqParagraphStyle {
    TqTextAlignment alignment = TqTextAlignment::Natural;
    TqLineBreakMode lineBreakMode = TqLineBreakMode::WordWrapping;

    bool operator==(const TqParagraphStyle&) const = default;
};

// A text shadow. The offset is in Qt's y-down coordinates (a positive y
// moves the shadow down).
struct TqTextShadow {
    QPointF offset;
    qreal blurRadius = 0;
    QColor color = QColor(0, 0, 0, 85);

    bool operator==(const TqTextShadow&) const = default;
};

// The attributes of one run; an attribute that is absent takes the drawing
// default (tq::defaultTextFont(), black, no shadow, natural alignment with
// word wrapping).
struct TqTextAttributes {
    std::optional<QFont> font;
    std::optional<QColor> color;
    std::optional<TqTextShadow> shadow;
    std::optional<TqParagraphStyle> paragraph;

    bool operator==(const TqTextAttributes&) const = default;
};

class TqAttributedString {
public:
    // One stretch of text with the same attributes. Runs cover the string
    // from 0 to its length without gaps; neighbours differ.
    struct Run {
        int start = 0;
        int length = 0;
        TqTextAttributes attributes;

        bool operator==(const Run&) const = default;
    };

    TqAttributedString() = default;
    explicit TqAttributedString(QString text, const TqTextAttributes& attributes = {});

    const QString& string() const { return text_; }
    int length() const { return static_cast<int>(text_.size()); }
    bool isEmpty() const { return text_.isEmpty(); }
    const std::vector<Run>& runs() const { return runs_; }
    // The attributes at a position (the last run's past the end); empty
    // attributes for an empty string.
    const TqTextAttributes& attributesAt(int index) const;

    // Set an attribute over [start, start + length), or remove it there
    // when the value is absent. The range is clipped to the string.
    void setFont(const std::optional<QFont>& font, int start, int length);
    void setColor(const std::optional<QColor>& color, int start, int length);
    void setShadow(const std::optional<TqTextShadow>& shadow, int start, int length);
    void setParagraphStyle(const std::optional<TqParagraphStyle>& paragraph, int start, int length);

    bool operator==(const TqAttributedString&) const = default;

private:
    template <class Apply>
    void apply(int start, int length, Apply change);
    void splitAt(int position);
    void mergeRuns();

    QString text_;
    std::vector<Run> runs_;
};
