/*
 * Turns a size into the text "{w, h}" and back, the form in which a row keeps its measured content
 * size. The reader works on a view of the text: each helper cuts what it accepted off the front,
 * so the steps must follow the order of the format. Both directions use the charconv functions, so
 * the program's locale cannot change the decimal point.
 */
#include "UI/Chat/Bubble/TqUserMsgUIModel.h"

#include <array>
#include <charconv>
#include <cmath>

namespace {

void appendNumber(std::string& out, double value) {
    std::array<char, 32> buffer{};
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    out.append(buffer.data(), error == std::errc() ? end : buffer.data());
}

void skipBlanks(std::string_view& text) {
    while (!text.empty() && text.front() == ' ') {
        text.remove_prefix(1);
    }
}

// from_chars skips no blanks itself, so they are dropped before the number and, for the caller's
// next takeChar, after it.
std::optional<double> takeNumber(std::string_view& text) {
    skipBlanks(text);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars also reads "inf" and "nan", which are no usable sizes.
    if (error != std::errc() || !std::isfinite(value)) {
        return std::nullopt;
    }
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    skipBlanks(text);
    return value;
}

bool takeChar(std::string_view& text, char expected) {
    if (text.empty() || text.front() != expected) {
        return false;
    }
    text.remove_prefix(1);
    return true;
}

}  // namespace

std::string tq::stringFromSize(QSizeF size) {
    std::string text = "{";
    appendNumber(text, size.width());
    text += ", ";
    appendNumber(text, size.height());
    text += "}";
    return text;
}

std::optional<QSizeF> tq::sizeFromString(std::string_view text) {
    skipBlanks(text);
    if (!takeChar(text, '{')) {
        return std::nullopt;
    }
    const auto width = takeNumber(text);
    if (!width || !takeChar(text, ',')) {
        return std::nullopt;
    }
    const auto height = takeNumber(text);
    if (!height || !takeChar(text, '}')) {
        return std::nullopt;
    }
    skipBlanks(text);
    // Anything left after the brace refuses the whole text: "{1, 2}x" gives nothing.
    if (!text.empty()) {
        return std::nullopt;
    }
    return QSizeF(*width, *height);
}

std::optional<QSizeF> TqUserMsgUIModel::displaySizeValue() const {
    if (!displaySize) {
        return std::nullopt;
    }
    return tq::sizeFromString(*displaySize);
}

void TqUserMsgUIModel::setDisplaySize(QSizeF size) { displaySize = tq::stringFromSize(size); }
