/*
 * Turns the JSON text cached with an article or mail message into models and works out how large
 * the card showing them must be. The text first passes a filter that keeps known fields of the
 * expected JSON type, and only then reaches the model reader. The size functions parse it anew
 * instead of caching a result, and add fixed margins to heights asked of a measurer. Not loaded,
 * loaded without elements and loaded with content stay distinct, since they give different sizes.
 */
#include "UI/Chat/Bubble/TqArticleCards.h"

#include <nlohmann/json.hpp>

#include <QtCore/QDateTime>

#include <vector>

#include "TqProtocol/Util/ObjectFastJson.h"
#include "UI/NSUIControl/TqUIUtils.h"

namespace {

class TqKitCardMeasurer final : public TqCardMeasurer {
public:
    double lineHeight(int fontSize) const override {
        return TqUIUtils::fontHeightWithFontSize(fontSize);
    }
    double textHeight(int fontSize, const QString& text, double width) const override {
        // An empty field adds no height, so the card sums below need no test for absent text.
        return text.isEmpty() ? 0 : TqUIUtils::textSizeWithFontSize(fontSize, text, width).height();
    }
};

// The fields a card reads, by their JSON type.
struct TqCardFields {
    std::vector<const char*> texts;
    std::vector<const char*> integers;
};

// A key missing from these lists never reaches the model, even when the description holds it, so a
// new model field needs an entry here too.
const TqCardFields kArticleCardFields{
    {"link", "summary", "title", "secSrcA", "resId", "textOnly", "archivesNo", "yearNo",
     "dispatchNo", "secTitle", "auth", "img"},
    {"type", "flag", "category", "sumFrom", "enableDiscuss"}};
const TqCardFields kMailCardFields{{"title", "link", "mailFrom", "mainText", "time"}, {"flag"}};

// The objects of a description, each holding only the fields of the type
// the card reads (the model's reader would turn a number into a text and
// back); nothing for a text that is not an array.
std::vector<nlohmann::ordered_json> descriptionObjects(const std::string& text,
                                                       const TqCardFields& fields) {
    // With exceptions switched off, malformed text yields a discarded value, which fails the array
    // test like any other non-array.
    const auto json = nlohmann::ordered_json::parse(text, nullptr, false);
    std::vector<nlohmann::ordered_json> objects;
    if (!json.is_array()) {
        return objects;
    }
    for (const auto& element : json) {
        if (!element.is_object()) {
            continue;
        }
        nlohmann::ordered_json kept = nlohmann::ordered_json::object();
        for (const char* key : fields.texts) {
            if (const auto found = element.find(key);
                found != element.end() && found->is_string()) {
                kept[key] = *found;
            }
        }
        // Only whole numbers pass: 5 is kept, while "5" and 5.0 are left out.
        for (const char* key : fields.integers) {
            if (const auto found = element.find(key);
                found != element.end() && found->is_number_integer()) {
                kept[key] = *found;
            }
        }
        // An object without a usable field is still added, so the article count follows the
        // description; {"title":7,"flag":1} becomes {"flag":1}.
        objects.push_back(std::move(kept));
    }
    return objects;
}

QString cardText(const std::optional<std::string>& text) {
    return QString::fromStdString(text.value_or(std::string()));
}

}  // namespace

const TqCardMeasurer& TqCardMeasurer::kit() {
    static const TqKitCardMeasurer measurer;
    return measurer;
}

double tq::cardContentWidth(int messageSource) {
    return messageSource == 1 ? kCardWidthChat : kCardWidthOther;
}

bool tq::isDescriptionLoaded(const std::optional<std::string>& extraCache) {
    return extraCache && !extraCache->empty();
}

std::optional<std::vector<TqModelRichMediaData>> tq::parseArticles(
    const std::optional<std::string>& extraCache) {
    // No cache gives nothing, while a loaded "[]" gives an empty list; callers tell the two apart.
    if (!isDescriptionLoaded(extraCache)) {
        return std::nullopt;
    }
    std::vector<TqModelRichMediaData> articles;
    for (const auto& object : descriptionObjects(*extraCache, kArticleCardFields)) {
        articles.push_back(tq::fromJson<TqModelRichMediaData>(object));
    }
    return articles;
}

std::optional<TqModelMailData> tq::parseMail(const std::optional<std::string>& extraCache) {
    if (!isDescriptionLoaded(extraCache)) {
        return std::nullopt;
    }
    const auto objects = descriptionObjects(*extraCache, kMailCardFields);
    if (objects.empty()) {
        return std::nullopt;
    }
    return tq::fromJson<TqModelMailData>(objects.front());
}

QString tq::archiveLine(const TqModelRichMediaData& article) {
    QString line = cardText(article.archivesNo);
    if (const QString year = cardText(article.yearNo); !year.isEmpty()) {
        line += QStringLiteral("(%1)").arg(year);
    }
    if (const QString dispatch = cardText(article.dispatchNo); !dispatch.isEmpty()) {
        line += QStringLiteral(" %1").arg(dispatch);
    }
    return line;
}

bool tq::isOfficeArticle(const std::vector<TqModelRichMediaData>& articles) {
    return articles.size() == 1 && articles.front().type == kArticleTypeOffice;
}

QSizeF tq::richMediaContentSize(const std::optional<std::string>& extraCache, double width,
                                const TqCardMeasurer& measure) {
    const auto articles = parseArticles(extraCache);
    if (!articles) {
        return {width, measure.lineHeight(15) + 188};
    }
    // Zero or several articles take the row layout: three give 3 × 60 + 96 = 276, and an empty
    // list gives 96.
    if (articles->size() != 1) {
        return {width, kArticleRowHeight * static_cast<double>(articles->size()) + 96};
    }
    const TqModelRichMediaData& article = articles->front();
    if (article.type == kArticleTypeOffice) {
        // The four texts are measured at their own font sizes, secTitle 4 narrower than the rest,
        // and 88 is the fixed share.
        return {width, measure.textHeight(16, cardText(article.title), width) + 88 +
                           measure.textHeight(13, archiveLine(article), width) +
                           measure.textHeight(15, cardText(article.secTitle), width - 4) +
                           measure.textHeight(13, cardText(article.summary), width)};
    }
    return {width, measure.textHeight(15, cardText(article.title), width) + 220 +
                       measure.textHeight(13, cardText(article.summary), width) +
                       measure.lineHeight(12)};
}

QSizeF tq::mailContentSize(const std::optional<std::string>& extraCache, double width,
                           const TqCardMeasurer& measure) {
    if (!isDescriptionLoaded(extraCache)) {
        return {width, measure.lineHeight(14) + 14};
    }
    const auto mail = parseMail(extraCache);
    // Loaded text without a single object gives a card of no size, width included.
    if (!mail) {
        return {0, 0};
    }
    // The fixed parts add up to 55 (3 + 6 + 10 + 36), so at a given width only mainText makes one
    // mail card taller than another.
    return {width, measure.lineHeight(15) + 3 + measure.lineHeight(14) + 6 +
                       measure.textHeight(13, cardText(mail->mainText), width) + 10 +
                       kCardStripHeight};
}

QString tq::articleDate(std::uint64_t sendTimeMs) {
    // Whole seconds are enough for a date, and the day is the one in the local time zone.
    const auto seconds = static_cast<qint64>(sendTimeMs / 1000);
    return QDateTime::fromSecsSinceEpoch(seconds).toString(QStringLiteral("yyyy年MM月dd日"));
}
