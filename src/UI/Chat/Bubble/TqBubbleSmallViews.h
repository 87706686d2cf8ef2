#pragma once

#include <QtCore/QPointer>
#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtGui/QTextOption>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>
#include <QtWidgets/QWidget>

#include <functional>

// The new-messages divider over its 46-point row area: "以下为新消息"
// centred between two short lines.
class TqBelowNewMsgView : public QWidget {
    Q_OBJECT

public:
    explicit TqBelowNewMsgView(QWidget* parent = nullptr);

    // The text's rectangle and the two lines, in the view's coordinates.
    struct Geometry {
        QRectF text;
        QRectF leftLine;
        QRectF rightLine;
    };
    static Geometry geometryFor(QSizeF viewSize, QSizeF textSize);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The sender's name over a bubble. While the pointer is over it (in the
// chat) it reads "@name" in blue with the pointing hand; leaving gives the
// name back as it was. A click goes to the click handler.
class TqBubbleNameTextField : public QLabel {
    Q_OBJECT

public:
    static QColor nameColor() { return {153, 153, 153}; }
    static QColor hoverColor() { return {6, 124, 235}; }

    explicit TqBubbleNameTextField(QWidget* parent = nullptr);

    // The name shown (plain text).
    void setName(const QString& name);
    // The name, not shown yet: the field is placed for it (nameWidth) and
    // then shows it with setName.
    void takeName(const QString& name) { name_ = name; }
    const QString& name() const { return name_; }
    // Turns the hover's "@" on (the chat) or off (the lists).
    void setHoverMention(bool on);
    void setClickHandler(std::function<void()> handler) { clickHandler_ = std::move(handler); }
    // The width of the whole name in the field's font, with the hover's "@"
    // before it or without (measured once per name and font).
    qreal nameWidth(bool withMention);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void showName(const QString& text, const QColor& color);

    QString name_;
    bool hoverMention_ = false;
    std::function<void()> clickHandler_;
    // What the field shows now: a row lays its cell out several times while
    // it is built, and cutting the same text to the same width again costs
    // a shaping of the text each time.
    QString shownText_;
    QColor shownColor_;
    int shownWidth_ = -1;
};

// A button that draws nothing: the click area over a bubble's content.
// (A flat push button would need a style sheet to draw nothing when
// pressed, and a style sheet costs every bubble built a style of its own.)
class TqBubbleClickArea : public QAbstractButton {
    Q_OBJECT

public:
    explicit TqBubbleClickArea(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A plain-text field of a bubble: never read as markup, no context menu
// inside the text, selectable with the mouse unless turned off.
class TqTextFieldMessage : public QLabel {
    Q_OBJECT

public:
    explicit TqTextFieldMessage(QWidget* parent = nullptr);

    void setSelectable(bool selectable);
    bool isSelectable() const;
};

namespace tq {

// The colour of a label's or field's text.
void setTextColor(QWidget& widget, const QColor& color);

// A click recognizer on a part of a bubble (the background, a title): a
// press there is taken (so the release comes back) and a release inside it
// runs `action`. Answers whether the event was taken.
bool filterBackgroundClick(QObject* watched, QWidget* background, QEvent* event, bool clickable,
                           const std::function<void()>& action);

// A text as shown in at most `lines` lines of `width`: each paragraph
// wrapped on its own, the last line shown taking the rest and cut with an
// ellipsis when more follows.
QString elidedLines(const QString& text, const QFont& font, qreal width, int lines,
                    QTextOption::WrapMode wrap);

// Takes a part of a row away at a rebuild: hidden, out of its parent at
// once, deleted later (it may be in the middle of its own event).
template <class View>
void dropView(QPointer<View>& view) {
    if (view) {
        view->hide();
        view->setParent(nullptr);
        view->deleteLater();
    }
    view = nullptr;
}

}  // namespace tq
