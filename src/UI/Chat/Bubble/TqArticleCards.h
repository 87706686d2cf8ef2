#pragma once

#include <QtCore/QSizeF>
#include <QtCore/QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "TqProtocol/UserMessage/TqMessageContentModels.h"

// The descriptions behind article and mail messages (the JSON text kept in
// a message's extraCache) as the bubbles read them, and the content sizes
// of their cards. Pure: text heights come from a measurer, so that tests
// give fixed ones.
//
// Descriptions come from a peer's server: a text that is not a JSON array
// holds no element, elements that are not objects are skipped, and a field
// of the wrong type reads as empty.

// Line and text heights of the kit's fonts (a font of size n).
class TqCardMeasurer {
public:
    virtual ~TqCardMeasurer() = default;
    // The line height of the font.
    virtual double lineHeight(int fontSize) const = 0;
    // The height of `text` wrapped at `width`; an empty text measures 0.
    virtual double textHeight(int fontSize, const QString& text, double width) const = 0;

    // The kit's text measure.
    static const TqCardMeasurer& kit();
};

namespace tq {

inline constexpr double kCardWidthChat = 346;
inline constexpr double kCardWidthOther = 300;
inline constexpr double kArticlePictureHeight = 156;
inline constexpr double kArticleRowHeight = 60;
inline constexpr double kCardStripHeight = 36;
inline constexpr double kArticleThumbSize = 40;
inline constexpr double kArticleRowTitleWidth = 292;
inline constexpr std::int32_t kArticleTypeOffice = 5;

// 346 in the chat pane (message source 1), 300 in every other table.
double cardContentWidth(int messageSource);

// Not loaded: nothing (an absent or empty cache).
std::optional<std::vector<TqModelRichMediaData>> parseArticles(
    const std::optional<std::string>& extraCache);
// The mail of a loaded description (its first element); nothing when not
// loaded or when the description holds no element.
std::optional<TqModelMailData> parseMail(const std::optional<std::string>& extraCache);
// Whether the cache holds a description at all.
bool isDescriptionLoaded(const std::optional<std::string>& extraCache);

// An office document's archive line: "A(2017) 12", "A", "" …
QString archiveLine(const TqModelRichMediaData& article);

// An office document: exactly one article, of type 5.
bool isOfficeArticle(const std::vector<TqModelRichMediaData>& articles);

// The content sizes of the two cards at content width `width`.
QSizeF richMediaContentSize(const std::optional<std::string>& extraCache, double width,
                            const TqCardMeasurer& measure = TqCardMeasurer::kit());
QSizeF mailContentSize(const std::optional<std::string>& extraCache, double width,
                       const TqCardMeasurer& measure = TqCardMeasurer::kit());

// The send time of a message (milliseconds) as "yyyy年MM月dd日".
QString articleDate(std::uint64_t sendTimeMs);

}  // namespace tq
