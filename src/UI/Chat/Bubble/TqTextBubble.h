#pragma once

#include <QtCore/QPointer>
#include <QtCore/QString>

#include <utility>
#include <vector>

#include "UI/Chat/Bubble/TqBubbleSmallViews.h"
#include "UI/Chat/Bubble/TqBubbleView.h"
#include "UI/Chat/RichText/TqHyperTextView.h"

// A text message: the row's laid-out text (faces and links) in the
// background bubble, with the found words of a history search and, in a
// received group message, the user's own mention on a light yellow.
class TqTextBubble : public TqBubbleView {
    Q_OBJECT

public:
    static QColor textColor() { return {17, 17, 17}; }

    explicit TqTextBubble(QWidget* parent = nullptr);
    ~TqTextBubble() override;

    // The class's size function: the text laid out once into the row's
    // dispHyperString at the maximum width.
    static void calcMsgCellHeight(TqUserMsgUIModel& data, TqBubbleDelegate* delegate,
                                  double maxWidth, double& width, double& height,
                                  const std::shared_ptr<LocalOrganization>& org);
    // The ranges of the text (UTF-16 start, length) drawn highlighted: the
    // first search range (the whole text when it reaches past the end),
    // and in the chat, for a received group message, the user's mention
    // "@name".
    static std::vector<std::pair<qsizetype, qsizetype>> highlightRanges(
        const TqModelUserMessage& message, int source, const std::string& myName);

    void genBubbleCellViewWithConversation(const Conversation& conversation,
                                           const Org& org) override;
    void reUpdateBubbleSize() override;

    TqHyperTextView* lblText() const { return lblText_; }
    QString selectedText() const override;

protected:
    void placeContent() override;

private:
    void updateTextFrame();
    void reCreateString();

    QPointer<TqHyperTextView> lblText_;
};

// A kind of message this client does not show: a short label and the hint
// to look at it on the phone.
class TqUnsupportedBubble : public TqBubbleView {
    Q_OBJECT

public:
    explicit TqUnsupportedBubble(QWidget* parent = nullptr);
    ~TqUnsupportedBubble() override;

    // The text shown for the row's message.
    static QString unsupprotedString(const TqUserMsgUIModel& data);
    static void calcMsgCellHeight(TqUserMsgUIModel& data, TqBubbleDelegate* delegate,
                                  double maxWidth, double& width, double& height,
                                  const std::shared_ptr<LocalOrganization>& org);

    void genBubbleCellViewWithConversation(const Conversation& conversation,
                                           const Org& org) override;

    TqTextFieldMessage* lblText() const { return lblText_; }

protected:
    void placeContent() override;

private:
    QPointer<TqTextFieldMessage> lblText_;
};

// A notice the server wrote into the conversation: grey text centred in the
// row, without avatar, name or background.
class TqGroupSystemBubble : public TqBubbleView {
    Q_OBJECT

public:
    static QColor noticeColor() { return {170, 170, 170}; }

    explicit TqGroupSystemBubble(QWidget* parent = nullptr);
    ~TqGroupSystemBubble() override;

    static void calcMsgCellHeight(TqUserMsgUIModel& data, TqBubbleDelegate* delegate,
                                  double maxWidth, double& width, double& height,
                                  const std::shared_ptr<LocalOrganization>& org);

    void genBubbleCellViewWithConversation(const Conversation& conversation,
                                           const Org& org) override;

    TqTextFieldMessage* lblText() const { return lblText_; }

protected:
    void placeContent() override;

private:
    QPointer<TqTextFieldMessage> lblText_;
};

namespace tq {

// A grey notice centred in its row (group system, link notice): the row
// grows by the text at 12 points plus 10 and is at least its width plus 4;
// the label takes the row's width, centred, from the header offset down.
void addNoticeSize(const QString& text, double maxWidth, double& width, double& height);
void placeNotice(QWidget* label, const TqBubbleView& bubble);

// Puts the text, unsupported and group-system classes into a class table.
void registerTextBubbles(TqBubbleClasses& classes);

}  // namespace tq
