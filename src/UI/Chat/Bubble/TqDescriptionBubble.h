#pragma once

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtWidgets/QLabel>

#include <cstdint>
#include <optional>
#include <string>

#include "UI/Chat/Bubble/TqBubbleView.h"

// The base of the bubbles whose content is a description fetched behind
// the message (articles and mail notices): the load that keeps the answer
// in the message's extraCache, the row measured again when the answer
// changed its size and the bubble rebuilt in place when it did not, the
// failure text in the title line with the "重试" link. A row's description
// is fetched once at a time: every bubble built for the row while it loads
// hears the one answer, and after a failure the row's bubbles show it
// until "重试" is clicked.
class TqDescriptionBubble : public TqBubbleView {
    Q_OBJECT

public:
    ~TqDescriptionBubble() override;

    // Shows or hides the "重试" link beside the title line.
    void showLoadLabel(bool show);
    // "重试": loading again.
    void loadLabelClicked();

    QLabel* lblTitle() const { return lblTitle_; }
    QLabel* lblReLoad() const { return lblReLoad_; }

    static QString loadingText();
    // 346 in the chat pane, 300 in every other table.
    static int getContentWidth(const TqUserMsgUIModel& data, TqBubbleDelegate* delegate);

protected:
    explicit TqDescriptionBubble(QWidget* parent);

    // Fetches the description of the bubble's message, or waits for the
    // fetch of its row under way, or shows the failure of the row's last
    // one; the answer comes back to a bubble that still exists.
    void startLoad(const Conversation& conversation, const Org& org);
    // The title line's text after a failed load.
    virtual QString failureText() const = 0;
    // Puts the text into the title line, for every later layout too.
    virtual void setTitleText(const QString& text);
    // Measures the row again; answers whether its size changed.
    virtual bool updateContentSize(const Row& data) = 0;

    // Clears what an earlier build left of the load: the "重试" link.
    void clearLoadState();
    // Places the "重试" link on the title line's centre.
    void placeReloadLabel();
    // A plain-text label on the background view, not taking the mouse.
    QLabel* makeLabel(int fontSize, const QColor& color, Qt::Alignment alignment);
    // The content width of this bubble's table.
    double contentWidth() const;
    // Opens a link of the description through the kit's opener, after
    // the user was shown its host; only http(s).
    void openDescriptionLink(const std::optional<std::string>& link);

    bool eventFilter(QObject* watched, QEvent* event) override;

    QPointer<QLabel> lblTitle_;
    QPointer<QLabel> lblReLoad_;

private:
    friend struct TqDescriptionFetch;

    void loadAnswered(bool success, const Conversation& conversation, const Org& org);
    void showFailure();

    bool reloadClickable_ = false;
};

namespace tq {

// The colours of the article and mail cards.
inline QColor cardDarkText() { return {17, 17, 17, 222}; }
inline QColor cardDarkSolid() { return {17, 17, 17}; }
inline QColor cardGreyText() { return {136, 136, 136}; }
inline QColor cardLinkBlue() { return {6, 124, 235}; }
inline QColor cardStripLine() { return {243, 244, 248}; }

}  // namespace tq
