/*
 * Computes the texts and geometry of the business card, its field area and its résumé window
 * without touching a widget; text is measured and dates are formatted through callbacks in the
 * input. Both layouts work the same way: rows are stacked upwards from y = 0, and once the total
 * height is known each frame is mirrored into top-down coordinates. Code that adds a row earlier
 * therefore places it lower on screen. BizcardFieldBuilder holds the running height and the items
 * for one field area, while layoutResume keeps the same state in locals. The remaining functions
 * place windows or derive short texts.
 */
#include "UI/Cards/TqBizcardRules.h"

#include <QtCore/QByteArray>
#include <QtCore/QUrl>

#include <algorithm>
#include <cmath>

#include "TqProtocol/Org/TqModelBizcardDetail.h"
#include "TqProtocol/Org/TqModelOrgCard.h"
#include "TqProtocol/Org/TqModelOrgMember.h"

namespace tq::cards {

namespace {

// A measured height is compared with whole lines with this much room, so
// that a text of exactly n lines counts as n lines.
constexpr qreal kBizcardLineSlack = 0.5;

// With a line height of 17, a height of 34 is not taller than two lines (limit 34.5), but 35 is.
bool bizcardTaller(qreal height, qreal lines, qreal lineHeight) {
    return height > lines * lineHeight + kBizcardLineSlack;
}

bool bizcardFilled(const std::optional<std::string>& text) { return text && !text->empty(); }

// Folds a missing date, a zero or negative one and the unset marker into 0, the value that
// periodText reads as "no end" when it is the end date.
std::uint64_t bizcardDate(const std::optional<std::int64_t>& millis) {
    if (!millis || *millis <= 0 || *millis == kTqCardDateUnset) {
        return 0;
    }
    return static_cast<std::uint64_t>(*millis);
}

// The field area's rows, stacked upwards from y = 0.
class BizcardFieldBuilder {
public:
    // The input is kept by reference and must outlive the builder. Two lines are rounded up to a
    // whole unit: a line height of 17.3 gives 35, not 34.6.
    explicit BizcardFieldBuilder(const TqCardFieldInput& input)
        : in_(input), line_(input.lineHeight), twoLines_(std::ceil(2 * input.lineHeight)) {}

    // The mirroring needs the final y_, so it is a second pass after all rows are stacked. The
    // items are moved out, so a builder serves one build only.
    TqCardFieldArea build() {
        if (in_.detail == nullptr) {
            buildDefault();
        } else {
            buildDetail(*in_.detail);
        }
        TqCardFieldArea area;
        area.height = y_;
        for (auto& item : items_) {
            item.frame = flipped(item.frame, y_);
            area.items.push_back(std::move(item));
        }
        return area;
    }

private:
    // Mirrors a frame within the area: in a height of 100, a row at y = 0 that is 17 high moves to
    // y = 83, the bottom.
    static QRectF flipped(const QRectF& yUp, qreal height) {
        return {yUp.x(), height - yUp.y() - yUp.height(), yUp.width(), yUp.height()};
    }

    // The returned reference points into items_ and is void after the next add, which may
    // reallocate the vector.
    TqCardFieldItem& add(TqCardItemKind kind, const QRectF& frame, const std::string& row) {
        TqCardFieldItem item;
        item.kind = kind;
        item.frame = frame;
        item.row = row;
        items_.push_back(std::move(item));
        return items_.back();
    }
    // A label's text is fixed wording, hence isKey; setText clears that flag when a field receives
    // the card's own data.
    void label(const std::string& title, qreal height) {
        auto& item = add(TqCardItemKind::Label, QRectF(0, y_, kFieldLabelWidth, height), title);
        item.text = title;
        item.isKey = true;
    }
    // A value field showing the placeholder until it is given a text; its
    // index, as buttons added after it move the items.
    std::size_t value(const std::string& row, qreal height) {
        auto& item =
            add(TqCardItemKind::Value, QRectF(kFieldValueX, y_, kFieldValueWidth, height), row);
        item.text = "未填写";
        item.isKey = true;
        return items_.size() - 1;
    }
    static void setText(TqCardFieldItem& item, const std::string& text) {
        item.text = text;
        item.isKey = false;
    }
    static void setKey(TqCardFieldItem& item, const char* key) {
        item.text = key;
        item.isKey = true;
    }
    // A square with sides of one line height. Adding it can move the items, so references to a
    // field must not be used afterwards.
    void button(TqCardItemKind kind, qreal x, qreal y, int tag, const std::string& row) {
        auto& item = add(kind, QRectF(x, y, line_, line_), row);
        item.tag = tag;
    }
    // A row one line high; `fill` sets the value when there is one.
    template <class Fill>
    void plainRow(const std::string& title, Fill fill) {
        // The field is filled before the label is added, while the reference passed to `fill`
        // still holds; `fill` itself must not add items.
        fill(items_[value(title, line_)]);
        label(title, line_);
        y_ += line_ + kFieldRowGap;
    }
    // Takes a std::string on purpose: a string literal would select the template above and fail to
    // compile, as it cannot be called.
    void plainRow(const std::string& title, const std::string& text) {
        plainRow(title, [&](TqCardFieldItem& field) { setText(field, text); });
    }
    // Without a measuring callback every text counts as one line high.
    qreal height(const std::string& text, qreal width) const {
        return in_.measureHeight ? in_.measureHeight(text, width) : line_;
    }
    // Capped at the column's width, so that a button placed after the text does not drift further
    // right with a long text. Without a callback the width is 0.
    qreal width(const std::string& text) const {
        return std::min(kFieldValueWidth, in_.measureWidth ? in_.measureWidth(text) : 0.0);
    }

    // Stacked from below, so the screen shows signature, mobile and remark from top to bottom. The
    // last row adds no gap, as nothing lies above it.
    void buildDefault() {
        plainRow("备注", [](TqCardFieldItem& field) { setKey(field, "暂无"); });
        plainRow("手机", [](TqCardFieldItem&) {});
        items_[value("签名", line_)].tag = kTagSignatureField;
        label("签名", line_);
        y_ += line_;
    }

    // The calls run from the bottom row to the top one: birthday ends up lowest and the signature
    // highest. To move a row down on screen, call it earlier.
    void buildDetail(const TqModelBizcardDetail& detail) {
        // Only the first member entry is used; an absent or empty list gives a null member, which
        // the rows below have to check.
        const TqModelOrgMember* member = detail.orgMemberList && !detail.orgMemberList->empty()
                                             ? &detail.orgMemberList->front()
                                             : nullptr;
        const TqModelOrgCard* card = detail.userCard ? &*detail.userCard : nullptr;
        // Overrides the member's visibility settings: when it is set, the email and the numbers
        // are shown even where the member hides them.
        const bool unvisible = in_.searchUnvisibleMember;

        // A birthday of 0 counts as not given. Without a formatter the row still appears, with an
        // empty text in place of the placeholder.
        if (member != nullptr && member->birthday != 0) {
            plainRow("出生年月",
                     in_.formatBirthday ? in_.formatBirthday(member->birthday) : std::string());
        }
        if (member != nullptr && bizcardFilled(member->nation)) {
            plainRow("民族", *member->nation);
        }
        if (member != nullptr && bizcardFilled(member->politicsStatus)) {
            plainRow("政治面貌", *member->politicsStatus);
        }
        summaryRow(card);
        resumeRow(card);
        if (member != nullptr) {
            // The tags stay on a single line whatever their length, so the tooltip carries the
            // full text.
            if (const auto tags = member->tagsStr(); bizcardFilled(tags)) {
                plainRow("标签", [&](TqCardFieldItem& field) {
                    setText(field, *tags);
                    field.singleLine = true;
                    field.toolTip = *tags;
                });
            }
        }
        add(TqCardItemKind::Separator, QRectF(0, y_, kFieldSeparatorWidth, 1), "");
        // One unit for the separator itself and ten of space between it and the row above.
        y_ += 11;
        if (!in_.isMyself) {
            remarkRow(detail);
        }
        if (member != nullptr && bizcardFilled(member->serialNumber)) {
            plainRow("工号", *member->serialNumber);
        }
        if (member != nullptr && bizcardFilled(member->email)) {
            plainRow("邮箱", [&](TqCardFieldItem& field) {
                if (member->isEmailVisible() || unvisible) {
                    setText(field, *member->email);
                    field.link = true;
                    field.selectable = true;
                } else {
                    setKey(field, "隐藏");
                }
            });
        }
        // A missing number gives no row at all, whereas a number that exists but is hidden gives a
        // row that says so.
        const auto numberRow = [&](const char* title, const std::optional<std::string>& number,
                                   bool visible) {
            if (!bizcardFilled(number)) {
                return;
            }
            plainRow(title, [&](TqCardFieldItem& field) {
                if (visible || unvisible) {
                    setText(field, *number);
                    field.selectable = true;
                } else {
                    setKey(field, "隐藏");
                }
            });
        };
        if (member != nullptr) {
            numberRow("电话2", member->contactExsStr, member->isSecondPhoneVisible());
            numberRow("电话1", member->telephone, member->isFirstPhoneVisible());
        }
        // Unlike the other numbers, the mobile row is always present. It keeps the placeholder
        // when there is no member or no visible number, and says hidden when the member hides it,
        // even if no number is stored.
        plainRow("手机", [&](TqCardFieldItem& field) {
            if (member == nullptr) {
                return;
            }
            if (member->isMobileVisible() || unvisible) {
                if (bizcardFilled(member->mobile)) {
                    setText(field, *member->mobile);
                    field.selectable = true;
                }
            } else {
                setKey(field, "隐藏");
            }
        });
        signatureRow(card);
    }

    void summaryRow(const TqModelOrgCard* card) {
        const std::string text =
            card != nullptr && card->summary ? card->summary->summary.value_or("") : "";
        qreal rowHeight = line_;
        // The row starts one line high and is resized at the end, because its height depends on
        // the text. The index, not a reference, survives the button added in between.
        const std::size_t index = value("简介", line_);
        if (!text.empty()) {
            auto& field = items_[index];
            field.tag = kTagSummaryField;
            field.truncates = true;
            setText(field, text);
            const qreal measured = height(text, kSummaryMeasureWidth);
            // With a line height of 17, a measured 51 gives a row of 34 with a tooltip, a click
            // tag and the More button; 34 gives the same row without them; 17 stays one line.
            if (bizcardTaller(measured, 2, line_)) {
                rowHeight = twoLines_;
                field.toolTip = text;
                field.clickTag = kTagSummaryField;
                // One line above the row's base, which is the upper of the two lines once the
                // frames are mirrored.
                button(TqCardItemKind::More, kFieldMoreX, y_ + line_, kTagSummaryMore, "简介");
            } else if (bizcardTaller(measured, 1, line_)) {
                // Two lines get a row of two lines, so that the second is seen.
                rowHeight = twoLines_;
            }
        }
        items_[index].frame.setHeight(rowHeight);
        label("简介", rowHeight);
        y_ += rowHeight + kFieldRowGap;
    }

    void resumeRow(const TqModelOrgCard* card) {
        // One entry in either list is enough, even if it has no name. The field then keeps its
        // placeholder but still gets the click tag and the More button.
        const bool hasEntries =
            card != nullptr && ((card->careerList && !card->careerList->empty()) ||
                                (card->educationList && !card->educationList->empty()));
        qreal rowHeight = line_;
        const std::size_t index = value("简历", line_);
        if (hasEntries) {
            auto& field = items_[index];
            const std::string text = resumeText(*card);
            field.truncates = true;
            field.tag = kTagResumeField;
            field.clickTag = kTagResumeField;
            if (!text.empty()) {
                setText(field, text);
            }
            // Measures field.text rather than the résumé text, so that the placeholder is measured
            // when no entry has a name.
            const bool twoLineRow = bizcardTaller(height(field.text, kFieldValueWidth), 2, line_);
            rowHeight = twoLineRow ? twoLines_ : line_;
            button(TqCardItemKind::More, kFieldMoreX, twoLineRow ? y_ + line_ : y_, kTagResumeMore,
                   "简历");
        }
        items_[index].frame.setHeight(rowHeight);
        label("简历", rowHeight);
        y_ += rowHeight + kFieldRowGap;
    }

    void remarkRow(const TqModelBizcardDetail& detail) {
        auto& field = items_[value("备注", line_)];
        field.tag = kTagRemarkField;
        if (bizcardFilled(detail.remarkDescr)) {
            setText(field, *detail.remarkDescr);
            field.truncates = true;
        } else {
            setKey(field, "暂无");
        }
        // The button's place follows the text actually shown, so the placeholder is measured as
        // well when there is no remark.
        const std::string text = field.text;
        const qreal w = width(text);
        qreal h = height(text, kFieldValueWidth);
        if (bizcardTaller(h, 2, line_)) {
            h = twoLines_;
            field.toolTip = text;
        }
        // The frame has to be set before button() is called, since that call can invalidate
        // `field`.
        field.frame.setHeight(h);
        // Keeps the edit button on the upper line: with a line height of 17, a field 34 high gives
        // an offset of 17, and one 17 high gives 0. Horizontally it starts 5 units after the
        // measured text width.
        const qreal k = bizcardTaller(h, 1, line_) ? line_ : 0;
        button(TqCardItemKind::Edit, kFieldValueX + w + 5, y_ + k - 1, kTagRemarkEdit, "备注");
        label("备注", h);
        y_ += h + kFieldRowGap;
    }

    void signatureRow(const TqModelOrgCard* card) {
        const std::size_t index = value("签名", line_);
        items_[index].tag = kTagSignatureField;
        qreal h = line_;
        // Without a user card the row is only the placeholder on one line, with no button, even on
        // one's own card.
        if (card != nullptr) {
            auto& field = items_[index];
            field.truncates = true;
            if (bizcardFilled(card->sign)) {
                setText(field, *card->sign);
            }
            const std::string text = field.text;
            const qreal w = width(text);
            h = height(text, kFieldValueWidth);
            const bool tall = bizcardTaller(h, 2, line_);
            if (tall) {
                h = twoLines_;
                field.toolTip = text;
            }
            field.frame.setHeight(h);
            // One's own signature gets the edit button at any length; someone else's gets the More
            // button and the click tag only when it exceeds two lines.
            if (in_.isMyself) {
                const qreal k = bizcardTaller(h, 1, line_) ? line_ : 0;
                button(TqCardItemKind::Edit, kFieldValueX + w + 5, y_ + k - 1, kTagOwnSignatureEdit,
                       "签名");
            } else if (tall) {
                field.clickTag = kTagSignatureField;
                button(TqCardItemKind::More, kFieldMoreX, y_ + line_, kTagSignatureMore, "签名");
            }
        }
        label("签名", h);
        // This is the top row, so no row gap follows; one's own card adds two units above it.
        y_ += h;
        if (in_.isMyself) {
            y_ += 2;
        }
    }

    const TqCardFieldInput& in_;
    qreal line_;
    qreal twoLines_;
    qreal y_ = 0;
    std::vector<TqCardFieldItem> items_;
};

}  // namespace

int cardWindowHeight(int fieldHeight) {
    // The upper limit is applied last, so it wins over the lower one.
    return std::min(kCardMaxHeight, std::max(kCardMinHeight, fieldHeight + kCardChromeHeight));
}

QRect placeCardWindow(const QRect& parentFrame, const QRect& mouseRect, const QRect& screen,
                      int fieldHeight) {
    const int height = cardWindowHeight(fieldHeight);
    // mouseRect is relative to the parent's top left corner; with a null parent frame it is taken
    // as screen coordinates.
    const QPoint origin = parentFrame.isNull() ? QPoint(0, 0) : parentFrame.topLeft();
    const int x0 = origin.x() + mouseRect.x();
    const int y0 = origin.y() + mouseRect.y();
    const int screenRight = screen.x() + screen.width();
    // The card goes to the right of the rect if kCardLeftOffset still fits between the rect's
    // right edge and the screen's, otherwise to the left by that same offset.
    const int x = screenRight < x0 + mouseRect.width() + kCardLeftOffset
                      ? x0 - kCardLeftOffset
                      : x0 + mouseRect.width() + kCardGap;
    // Centres the card vertically on the middle of the rect. With a parent, the top is then kept
    // at least kCardGap below the parent's top edge.
    int y = static_cast<int>(std::lround(y0 + mouseRect.height() / 2.0 - height / 2.0));
    if (!parentFrame.isNull() && y < parentFrame.y() + kCardGap) {
        y = parentFrame.y() + kCardGap;
    }
    return {x, y, kCardWidth, height};
}

std::optional<TqOnlineIcon> onlineIcon(const std::vector<std::int64_t>& clientTypes) {
    // Client type 1 counts as a phone and 3 as a computer; other types are ignored, and a list
    // with neither gives no icon.
    const bool phone = std::find(clientTypes.begin(), clientTypes.end(), 1) != clientTypes.end();
    const bool pc = std::find(clientTypes.begin(), clientTypes.end(), 3) != clientTypes.end();
    if (phone && pc) {
        return TqOnlineIcon{"personal_online_all", "手机电脑在线"};
    }
    if (phone) {
        return TqOnlineIcon{"personal_online_phone", "手机在线"};
    }
    if (pc) {
        return TqOnlineIcon{"personal_online_pc", "电脑在线"};
    }
    return std::nullopt;
}

std::string positionText(const TqModelOrgMember& member) {
    std::string text = member.position.value_or("");
    if (bizcardFilled(member.secondPosition)) {
        text += " " + *member.secondPosition;
    }
    return text;
}

// Puts one name on each line, careers before education, in list order. Nameless entries are
// skipped without a blank line, so the result can be empty although the lists are not; resumeRow
// relies on being able to tell.
std::string resumeText(const TqModelOrgCard& card) {
    std::string text;
    const auto append = [&](const std::optional<std::string>& name) {
        if (!bizcardFilled(name)) {
            return;
        }
        if (!text.empty()) {
            text += "\n";
        }
        text += *name;
    };
    for (const auto& career : card.careerList.value_or(std::vector<TqModelCardCareer>{})) {
        append(career.orgName);
    }
    for (const auto& education : card.educationList.value_or(std::vector<TqModelCardEducation>{})) {
        append(education.eduName);
    }
    return text;
}

std::optional<std::string> mailtoUrl(const std::string& address) {
    // In a mailto URL "?" starts the header fields and "&" separates them, so an address holding
    // either, or a line break, gives no URL.
    if (address.empty() || address.find_first_of("?&\r\n") != std::string::npos) {
        return std::nullopt;
    }
    const QByteArray escaped =
        QUrl::toPercentEncoding(QString::fromStdString(address), QByteArrayLiteral("@"));
    return "mailto:" + escaped.toStdString();
}

std::vector<std::string> TqCardFieldArea::rowsFromTop() const {
    std::vector<std::pair<qreal, std::string>> labels;
    for (const auto& item : items) {
        if (item.kind == TqCardItemKind::Label) {
            labels.emplace_back(item.frame.y(), item.text);
        } else if (item.kind == TqCardItemKind::Separator) {
            labels.emplace_back(item.frame.y(), "—");
        }
    }
    // Items are stored from the bottom row upwards, so they are sorted by their mirrored y to read
    // from the top.
    std::stable_sort(labels.begin(), labels.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> rows;
    for (auto& label : labels) {
        rows.push_back(std::move(label.second));
    }
    return rows;
}

// Returns the first match. The pointer refers into `items` and holds only while that vector is
// unchanged.
const TqCardFieldItem* TqCardFieldArea::byTag(int tag) const {
    for (const auto& item : items) {
        if (item.tag == tag) {
            return &item;
        }
    }
    return nullptr;
}

const TqCardFieldItem* TqCardFieldArea::value(const std::string& row) const {
    for (const auto& item : items) {
        // The kind is checked too, because the label and the buttons of a row carry the same row
        // name.
        if (item.kind == TqCardItemKind::Value && item.row == row) {
            return &item;
        }
    }
    return nullptr;
}

TqCardFieldArea layoutFieldArea(const TqCardFieldInput& input) {
    return BizcardFieldBuilder(input).build();
}

std::string periodText(std::uint64_t start, std::uint64_t end, const TqDetailInput& input) {
    const auto month = [&](std::uint64_t millis) {
        return input.formatMonth ? input.formatMonth(millis) : std::string();
    };
    // An end of 0 means that the entry is still running: "2019.03-" is then followed by
    // input.ongoing. A start of 0 gets no such treatment and goes to the formatter.
    return month(start) + "-" + (end == 0 ? input.ongoing : month(end));
}

namespace {

// One shape for careers and education, so that a single routine lays out both. The pointers refer
// into the card's entries, which must outlive it.
struct BizcardResumeEntry {
    const std::optional<std::string>* name;
    const std::optional<std::string>* position;
    std::uint64_t start;
    std::uint64_t end;
};

}  // namespace

std::optional<TqDetailLayout> layoutResume(const TqModelOrgCard& card, const TqDetailInput& input) {
    std::vector<BizcardResumeEntry> careers;
    std::vector<BizcardResumeEntry> schools;
    if (card.careerList) {
        for (const auto& entry : *card.careerList) {
            careers.push_back({&entry.orgName, &entry.position, bizcardDate(entry.entriedDate),
                               bizcardDate(entry.leavedDate)});
        }
    }
    if (card.educationList) {
        for (const auto& entry : *card.educationList) {
            schools.push_back({&entry.eduName, &entry.position, bizcardDate(entry.entriedDate),
                               bizcardDate(entry.leavedDate)});
        }
    }
    if (careers.empty() && schools.empty()) {
        return std::nullopt;
    }
    const qreal line = input.lineHeight;
    std::vector<TqDetailItem> items;
    qreal y = 0;
    const auto add = [&](TqDetailItemKind kind, const QRectF& frame, const std::string& text,
                         bool isKey) {
        items.push_back({kind, frame, text, isKey});
    };
    // Adds a label and its value at the current y without advancing it, because the space that
    // follows differs between rows.
    const auto row = [&](const char* title, const std::string& text, bool isKey, qreal height) {
        add(TqDetailItemKind::Label, QRectF(0, y, kDetailLabelWidth, height), title, true);
        add(TqDetailItemKind::Value, QRectF(kDetailValueX, y, kDetailValueWidth, height), text,
            isKey);
    };
    const auto measured = [&](const std::string& text) {
        // Never less than one line, so a small measured height cannot make a row shrink below its
        // label.
        return input.measureHeight ? std::max(line, input.measureHeight(text, kDetailMeasureWidth))
                                   : line;
    };
    // For one entry without position or name, a line height of 17 and a heading of 20: the period
    // row is at 0, the name row at 27 and the heading at 64, giving a total of 84. Mirrored, the
    // heading is at 0, the name at 40 and the period at 67.
    const auto section = [&](const std::vector<BizcardResumeEntry>& entries, bool education) {
        // Runs backwards because the stack grows upwards: the first entry of the list ends up
        // directly below the heading.
        for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
            if (it != entries.rbegin()) {
                y += 10;
                add(TqDetailItemKind::Separator, QRectF(0, y, kDetailContentWidth, 1), "", false);
                y += 11;
            } else if (y > 0) {
                y += 10;
            }
            row("时间", periodText(it->start, it->end, input), false, line);
            y += line + 10;
            if (bizcardFilled(*it->position)) {
                const qreal h = measured(**it->position);
                row(education ? "班级" : "职位", **it->position, false, h);
                y += h + 10;
            }
            // The name row always appears, with the placeholder if need be, while a missing
            // position leaves neither a row nor a gap.
            if (bizcardFilled(*it->name)) {
                const qreal h = measured(**it->name);
                row(education ? "院校" : "单位", **it->name, false, h);
                y += h;
            } else {
                row(education ? "院校" : "单位", "未填写", true, line);
                y += line;
            }
        }
        y += 20;
        add(TqDetailItemKind::Heading, QRectF(0, y, kDetailContentWidth, input.headingHeight),
            education ? "教育背景" : "工作经历", true);
        y += input.headingHeight;
    };
    // Education is stacked first and so lies below the work history. The dividing separator is
    // added only when both sections exist.
    if (!schools.empty()) {
        section(schools, true);
    }
    if (!careers.empty()) {
        if (!schools.empty()) {
            y += 20;
            add(TqDetailItemKind::Separator, QRectF(0, y, kDetailContentWidth, 1), "", false);
            y += 1;
        }
        section(careers, false);
    }
    TqDetailLayout layout;
    layout.height = y;
    // Mirroring has to wait until here, as y is the full height only after both sections are
    // stacked.
    for (auto& item : items) {
        item.frame = QRectF(item.frame.x(), y - item.frame.y() - item.frame.height(),
                            item.frame.width(), item.frame.height());
        layout.items.push_back(std::move(item));
    }
    return layout;
}

QRect detailWindowFrame(const QPoint& point) {
    // Half the size is taken off the point: for 300 × 340, the point (500, 400) gives a top left
    // corner of (350, 230).
    return {point.x() - kDetailWidth / 2, point.y() - kDetailHeight / 2, kDetailWidth,
            kDetailHeight};
}

}  // namespace tq::cards
