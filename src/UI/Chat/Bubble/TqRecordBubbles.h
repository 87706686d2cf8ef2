#pragma once

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>

#include <cstdint>
#include <optional>
#include <string>

#include "Controls/TqLinkTextField.h"
#include "UI/Chat/Bubble/TqBubbleView.h"
#include "UI/NSUIControl/TqButtonResImage.h"

class TqRecordBubbleServices;

// A business card a peer sent (content type 19): the title, a separator,
// the person's avatar, name, department with position and organisation; a
// click opens the person's card popup beside the bubble.
class TqCardBubble : public TqBubbleView {
    Q_OBJECT

public:
    static constexpr double kLeastWidth = 230;
    static constexpr int kIconSize = 56;

    // What the bubble shows of a card's JSON; a key that is missing or not
    // text counts as empty.
    struct Card {
        std::string name;
        std::string photoResId;
        std::string positionLine;
        std::string orgName;
        std::string userUniId;
    };
    static Card parseCard(const std::string& extraContent);
    // The last part of a branch path of two or more parts, with the
    // position after a space; only the position without a branch path.
    static std::string positionLine(const std::string& branchPath, const std::string& position);

    explicit TqCardBubble(QWidget* parent = nullptr);
    ~TqCardBubble() override;

    static void calcMsgCellHeight(TqUserMsgUIModel& data, TqBubbleDelegate* delegate,
                                  double maxWidth, double& width, double& height,
                                  const std::shared_ptr<LocalOrganization>& org);

    void genBubbleCellViewWithConversation(const Conversation& conversation,
                                           const Org& org) override;
    void openBizcardClicked();

    QLabel* lblTitle() const { return lblTitle_; }
    QLabel* lblCardName() const { return lblCardName_; }
    QLabel* lblCardPosition() const { return lblCardPosition_; }
    QLabel* lblCardPath() const { return lblCardPath_; }
    QFrame* horzline() const { return horzline_; }
    TqButtonResImage* btnCardIcon() const { return btnCardIcon_; }
    bool clickable() const { return clickable_; }

protected:
    void placeContent() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QLabel> lblTitle_;
    QPointer<QLabel> lblCardName_;
    QPointer<QLabel> lblCardPosition_;
    QPointer<QLabel> lblCardPath_;
    QPointer<QFrame> horzline_;
    QPointer<TqButtonResImage> btnCardIcon_;
    bool clickable_ = false;
};

// A merged chat record (content type 36): the title, a separator, whose
// record it is and up to four lines of its preview; a click opens the
// record in the chat-record window.
class TqMsgRecordBubble : public TqBubbleView {
    Q_OBJECT

public:
    static constexpr double kContentWidth = 230;
    static constexpr int kPreviewLines = 4;
    static constexpr std::int32_t kTitlePageSize = 15;

    explicit TqMsgRecordBubble(QWidget* parent = nullptr);
    ~TqMsgRecordBubble() override;

    // The record's server id from the message's extraProp; nothing when it
    // has none.
    static std::optional<std::uint64_t> combinedMessageId(const TqModelUserMessage& message);
    // "%@的消息记录" with the name, or "消息记录" without one.
    static QString subTitleFor(const std::string& name);
    static QSizeF getMsgRecordContentSize(const TqUserMsgUIModel& data, TqBubbleDelegate* delegate);
    // Measures again; when the size changed, stores it, clears the row's
    // height and tells the delegate. Answers whether it changed.
    static bool updateMsgRecordContentSize(const std::shared_ptr<TqUserMsgUIModel>& data,
                                           TqBubbleDelegate* delegate);
    static void calcMsgCellHeight(TqUserMsgUIModel& data, TqBubbleDelegate* delegate,
                                  double maxWidth, double& width, double& height,
                                  const std::shared_ptr<LocalOrganization>& org);
    // The preview as shown: wrapped at characters within the width, at most
    // `lines` lines, the last one cut with an ellipsis when more follows.
    static QString previewText(const QString& text, qreal width, int lines);

    void genBubbleCellViewWithConversation(const Conversation& conversation,
                                           const Org& org) override;
    void openChatRecordClicked();

    QLabel* lblTitle() const { return lblTitle_; }
    QLabel* lblSubTitle() const { return lblSubTitle_; }
    QLabel* lblContent() const { return lblContent_; }
    QFrame* horzline() const { return horzline_; }
    // The subtitle before it is cut to the label's width.
    const QString& subTitle() const { return subTitle_; }
    bool clickable() const { return clickable_; }

protected:
    void placeContent() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setSubTitle(const QString& text);
    void askTitle(std::uint64_t combinedId, const Org& org);

    QPointer<QLabel> lblTitle_;
    QPointer<QLabel> lblSubTitle_;
    QPointer<QLabel> lblContent_;
    QPointer<QFrame> horzline_;
    QString subTitle_;
    QString preview_;
    qreal previewHeight_ = 0;
    bool clickable_ = false;
};

// A grey notice centred in a chat (content type 20) ending with the link
// "发送验证", which sends the person of the chat a contact invitation.
class TqLinkTextBubble : public TqBubbleView, public TqLinkTextFieldDelegate {
    Q_OBJECT

public:
    static QColor noticeColor() { return {170, 170, 170}; }
    static QColor linkColor() { return {6, 124, 235}; }
    // The link's value: an anchor of our own, never opened.
    static constexpr const char* kInviteAnchor = "#tq-invite";

    explicit TqLinkTextBubble(QWidget* parent = nullptr);
    ~TqLinkTextBubble() override;

    // The message, and for content type 20 the link text after it.
    static QString displayText(const TqModelUserMessage& message);
    static void calcMsgCellHeight(TqUserMsgUIModel& data, TqBubbleDelegate* delegate,
                                  double maxWidth, double& width, double& height,
                                  const std::shared_ptr<LocalOrganization>& org);

    void genBubbleCellViewWithConversation(const Conversation& conversation,
                                           const Org& org) override;
    void reUpdateBubbleSize() override;
    void onUrlClick(const QString& url) override;
    void addContactClicked();

    TqLinkTextField* lblText() const { return lblText_; }

protected:
    void placeContent() override;

private:
    void showResult(std::int32_t stateCode, const std::optional<std::string>& stateDesc);

    QPointer<TqLinkTextField> lblText_;
};

namespace tq {

// Puts the card, chat-record and link-notice classes into a class table.
void registerRecordBubbles(TqBubbleClasses& classes);

}  // namespace tq
