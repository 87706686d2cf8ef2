#pragma once

#include <QtCore/QSizeF>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

class TqHyperString;
class TqModelUserMessage;
struct TqDescriptionFetch;

// One row of a message table: the message it shows, the row's display
// flags, and what the bubbles measured once and reuse (the row's height
// above all, which a table asks for on every layout pass). Made by the
// table model for each row and kept as long as the row; the bubbles hold
// it weakly. Main thread only.
class TqUserMsgUIModel {
public:
    // The row carries a time header above its bubble.
    bool showTime = false;
    // The row carries the new-messages divider above its bubble.
    bool showBelowView = false;
    // The row is ticked in multi-select mode.
    bool bIfSelect = false;

    std::shared_ptr<TqModelUserMessage> userMsg;
    // Points, rounded up to whole points when the bubble base stores them;
    // msgHeight 0 means "not computed", so the next height request
    // measures the row.
    double msgWidth = 0;
    double msgHeight = 0;
    // The text laid out once for a text row and laid out again, on the same
    // object, for another width.
    std::shared_ptr<TqHyperString> dispHyperString;
    // The measured content size of a picture, article, chat-record or mail
    // bubble as the text "{w, h}"; absent or empty: not measured yet.
    std::optional<std::string> displaySize;
    // The fetch of the description behind an article or mail row while it
    // runs: a bubble built meanwhile waits for its answer instead of asking
    // again. After a failed one the row's bubbles offer "重试" instead.
    std::shared_ptr<TqDescriptionFetch> descriptionFetch;
    bool descriptionFailed = false;
    // A voice message's length in seconds, measured once from its file.
    std::optional<double> voiceSeconds;

    // displaySize read back; nothing when absent, empty or not of the form.
    std::optional<QSizeF> displaySizeValue() const;
    void setDisplaySize(QSizeF size);
};

namespace tq {

// "{w, h}" with the shortest decimal form of each number ("{120, 80.5}").
std::string stringFromSize(QSizeF size);
// The reverse; nothing for any other text.
std::optional<QSizeF> sizeFromString(std::string_view text);

}  // namespace tq
