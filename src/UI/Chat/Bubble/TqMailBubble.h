#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QLabel>

#include <memory>

#include "UI/Chat/Bubble/TqDescriptionBubble.h"

// A mail notice (content type 5): the description loaded once, then the
// mail's title and sender on a line each, its main text, and a strip with
// the mail's time and an arrow. A click opens the mail's link.
class TqMailBubble : public TqDescriptionBubble {
    Q_OBJECT

public:
    explicit TqMailBubble(QWidget* parent = nullptr);
    ~TqMailBubble() override;

    static QSizeF calcMailSizeByMsg(const TqUserMsgUIModel& data, TqBubbleDelegate* delegate);
    static bool updateMailSize(const Row& data, TqBubbleDelegate* delegate);
    static void calcMsgCellHeight(TqUserMsgUIModel& data, TqBubbleDelegate* delegate,
                                  double maxWidth, double& width, double& height,
                                  const std::shared_ptr<LocalOrganization>& org);

    void genBubbleCellViewWithConversation(const Conversation& conversation,
                                           const Org& org) override;
    void urlClicked();

    QLabel* lblSender() const { return lblSender_; }
    QLabel* lblText() const { return lblText_; }
    QWidget* detailView() const { return detailView_; }
    // The time label of the bottom strip.
    QLabel* lblTime() const { return lblTime_; }
    // The title and sender before they were cut to their lines.
    const QString& fullTitle() const { return fullTitle_; }
    const QString& fullSender() const { return fullSender_; }

protected:
    QString failureText() const override;
    // Kept as the full title, which every layout cuts to its line.
    void setTitleText(const QString& text) override;
    bool updateContentSize(const Row& data) override;
    void placeContent() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLabel* ensureTitle();

    QPointer<QLabel> lblSender_;
    QPointer<QLabel> lblText_;
    QPointer<QWidget> detailView_;
    QPointer<QLabel> lblTime_;
    QPointer<QLabel> arrow_;
    QString fullTitle_;
    QString fullSender_;
    bool loaded_ = false;
    bool clickable_ = false;
};
