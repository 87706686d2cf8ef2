#pragma once

#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtWidgets/QWidget>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TqProtocol/UserMessage/TqModelUserMessage.h"
#include "UI/NSUIControl/TqTableCellView.h"

class LocalOrganization;
class TqButtonResImage;
class TqFTSResultModel;
class TqKitLabelView;
class TqPickerImageView;
class TqResImageSource;

// A text with coloured runs (UTF-16 ranges of it): what a hit's name and
// second line become. Always plain text; the runs only colour it.
struct TqFTSColouredText {
    QString text;
    std::vector<TqTextRange> runs;
    bool operator==(const TqFTSColouredText&) const = default;
};

// One line of coloured plain text, cut at its tail with "…" when it does
// not fit (the runs keep their colour as far as they are shown).
class TqFTSRunsLabel final : public QWidget {
    Q_OBJECT

public:
    explicit TqFTSRunsLabel(QWidget* parent = nullptr);

    void setColouredText(std::optional<TqFTSColouredText> text);
    const std::optional<TqFTSColouredText>& colouredText() const { return text_; }
    QString text() const { return text_ ? text_->text : QString(); }
    void setTextColour(const QColor& colour) { colour_ = colour; }
    // The text as shown at the present width (cut at its tail).
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<TqFTSColouredText> text_;
    QColor colour_;
};

// One hit of the search popup: avatar, name and second line with the
// keyword's runs coloured, a "未注册" badge on the avatar of a person
// without an account and a flag after the name of a person of another
// organisation. Everything is set again for each hit, since the table
// reuses the view.
class TqFTSResultCellView final : public TqTableCellView {
    Q_OBJECT

public:
    static constexpr const char* kIdentifier = "TqFTSResultCellView";
    static constexpr int kAvatarSize = 36;
    static constexpr int kAvatarLeft = 13;
    static constexpr int kTextGap = 6;
    static constexpr int kNameTop = 8;
    static constexpr int kRightInset = 13;
    static constexpr int kNameHeight = 20;
    static constexpr int kExtraHeight = 18;
    static constexpr int kFlagSize = 13;
    static constexpr int kFlagGap = 6;
    static inline const QColor kRunColour{74, 115, 173};
    static inline const QColor kHighlight{46, 46, 48, 26};

    // `images` none: the resource bus.
    explicit TqFTSResultCellView(TqResImageSource* images = nullptr, QWidget* parent = nullptr);
    ~TqFTSResultCellView() override;

    void loadViewData(const TqFTSResultModel& hit, const std::shared_ptr<LocalOrganization>& org,
                      const QString& keyword);
    void highLight();
    void normal();
    bool isHighlighted() const { return highlighted_; }

    // The text with the ranges coloured, or else the keyword's first
    // occurrence; none for an absent text or keyword.
    static std::optional<TqFTSColouredText> getStringAttribute(
        const std::optional<std::string>& text, const QString& keyword,
        const std::optional<std::vector<TqTextRange>>& ranges);

    // The text without its control characters (a snippet's markers), the
    // runs moved with it.
    static TqFTSColouredText withoutControls(TqFTSColouredText coloured);

    TqFTSRunsLabel* nameLabel() const { return nameLabel_; }
    TqFTSRunsLabel* extraInfo() const { return extraInfo_; }
    TqButtonResImage* avatar() const { return avatar_; }
    TqKitLabelView* lblRegistered() const { return lblRegistered_; }
    TqPickerImageView* outerFlagView() const { return outerFlagView_; }

    void setBackgroundStyle(int style) override;

protected:
    void setUp() override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutRow();

    TqResImageSource* images_;
    TqButtonResImage* avatar_ = nullptr;
    TqKitLabelView* lblRegistered_ = nullptr;
    TqFTSRunsLabel* nameLabel_ = nullptr;
    TqFTSRunsLabel* extraInfo_ = nullptr;
    TqPickerImageView* outerFlagView_ = nullptr;
    bool highlighted_ = false;
    bool outer_ = false;
};
