#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include <vector>

#include "UI/Chat/Bubble/TqBubbleSmallViews.h"
#include "UI/Chat/Bubble/TqBubbleView.h"
#include "UI/Chat/Bubble/TqVoicePlayer.h"

#include "UI/NSUIControl/TqImageViewAnimation.h"
struct TqModelResourceInfo;

// A voice message: a small speaker and the recording's length (measured
// once off the GUI thread and kept in the row); a click
// plays the recording, or stops it when it is the one playing. Whether a
// recording plays is the shared player's to know: a bubble built again
// while its recording plays listens for the end again and keeps animating.
class TqAudioBubble : public TqBubbleView, public TqVoicePlayerListener {
    Q_OBJECT

public:
    static constexpr qreal kLeastWidth = 125;
    static constexpr qreal kExtraHeight = 16;
    static constexpr qreal kIconSide = 16;
    // One pass of the three frames.
    static constexpr double kAnimationSeconds = 0.75;
    static QColor textColor() { return {55, 58, 61}; }

    explicit TqAudioBubble(QWidget* parent = nullptr);
    ~TqAudioBubble() override;

    static void calcMsgCellHeight(TqUserMsgUIModel& data, TqBubbleDelegate* delegate,
                                  double maxWidth, double& width, double& height,
                                  const std::shared_ptr<LocalOrganization>& org);
    // The catalogue names of the idle picture and of the animation frames
    // of a side (1: the user's own).
    static const char* idleImageName(int direction);
    static std::vector<const char*> frameNames(int direction);

    void genBubbleCellViewWithConversation(const Conversation& conversation,
                                           const Org& org) override;

    // The action of the click area.
    void onClicked();
    // Playback ended or stopped: the speaker rests.
    void playFinish(int reason) override;

    TqImageViewAnimation* audioImageView() const { return audioImageView_; }
    QLabel* lblAudioSeconds() const { return lblAudioSeconds_; }
    QAbstractButton* clickArea() const { return clickArea_; }

protected:
    void placeContent() override;

private:
    void startAnimating();
    // The length of the downloaded recording, kept in the row.
    void measureRecording(const std::string& path);
    std::string resId() const;

    QPointer<TqImageViewAnimation> audioImageView_;
    QPointer<QLabel> lblAudioSeconds_;
    QPointer<TqBubbleClickArea> clickArea_;
};

namespace tq {

// A download answer belongs to the recording asked for (a record that
// names no resource is the one asked for).
bool answersFor(const TqModelResourceInfo& info, const std::string& resId);

}  // namespace tq
