/*
 * Shows a voice message as a speaker icon and a length label, and plays the recording on a click.
 * Building the bubble creates its parts once, resets the icon, takes over a running playback of
 * the same recording, and then gets the length from the row or by download and measurement. A
 * click asks for the resource again and starts or stops the shared player, whose single delegate
 * is the bubble told of the end. Answers can arrive after the bubble has gone or changed row, so
 * the callbacks check for that before touching the view.
 */
#include "UI/Chat/Bubble/TqAudioBubble.h"

#include <algorithm>
#include <cmath>

#include "Controls/TqKit.h"
#include "TqProtocol/UserMessage/TqModelUserMessage.h"
#include "UI/Chat/Bubble/TqBubbleDelegate.h"
#include "UI/Chat/Bubble/TqFileBubbleServices.h"
#include "UI/Chat/Bubble/TqUserMsgUIModel.h"
#include "UI/NSUIControl/TqImageCatalogue.h"
#include "UI/NSUIControl/TqImageViewAnimation.h"
#include "UI/NSUIControl/TqUIUtils.h"
#include "UI/Platform/TqWorkerTask.h"

namespace {

constexpr int kVoiceFontSize = 12;
constexpr qreal kVoiceIconTop = 10;

std::vector<QImage> voiceImagesNamed(const std::vector<const char*>& names) {
    std::vector<QImage> images;
    images.reserve(names.size());
    for (const char* name : names) {
        images.push_back(tq::images::loadNamed(name));
    }
    return images;
}

}  // namespace

bool tq::answersFor(const TqModelResourceInfo& info, const std::string& resId) {
    // An empty id matches nothing, not even a record that names no resource.
    return !resId.empty() && (!info.resourceId || *info.resourceId == resId);
}

TqAudioBubble::TqAudioBubble(QWidget* parent) : TqBubbleView(parent) {}

TqAudioBubble::~TqAudioBubble() {
    // The player must not call a bubble that is gone.
    TqVoicePlayer& player = TqVoicePlayer::instance();
    if (player.delegate() == this) {
        player.setDelegate(nullptr);
    }
}

void TqAudioBubble::calcMsgCellHeight(TqUserMsgUIModel& /*data*/, TqBubbleDelegate* /*delegate*/,
                                      double /*maxWidth*/, double& width, double& height,
                                      const std::shared_ptr<LocalOrganization>& /*org*/) {
    // Width gets a floor of 125, while height grows by 16 on top of what the caller passed, so
    // both must come in initialised.
    width = std::max(width, kLeastWidth);
    height += kExtraHeight;
}

const char* TqAudioBubble::idleImageName(int direction) {
    return direction == 1 ? "audio_static_right" : "audio_static_left";
}

std::vector<const char*> TqAudioBubble::frameNames(int direction) {
    if (direction == 1) {
        // The last frame is the idle picture, so a pass ends on the look the speaker has at rest.
        return {"audio_static_right_one", "audio_static_right_two", "audio_static_right"};
    }
    return {"audio_static_left_one", "audio_static_left_two", "audio_static_left"};
}

std::string TqAudioBubble::resId() const {
    const auto data = uiModelMsg();
    return data && data->userMsg ? data->userMsg->attachmentResId.value_or("") : std::string();
}

void TqAudioBubble::genBubbleCellViewWithConversation(const Conversation& conversation,
                                                      const Org& org) {
    TqBubbleView::genBubbleCellViewWithConversation(conversation, org);
    QWidget* background = bkImageView();
    if (!uiModelMsg() || background == nullptr) {
        return;
    }
    // A rebuild reuses the parts; if they were destroyed meanwhile, the guarded pointers read null
    // and they are made again.
    if (!audioImageView_) {
        audioImageView_ = new TqImageViewAnimation(background);
        audioImageView_->setObjectName(QStringLiteral("audioImageView"));
        lblAudioSeconds_ = new QLabel(background);
        lblAudioSeconds_->setObjectName(QStringLiteral("lblAudioSeconds"));
        lblAudioSeconds_->setFont(tq::kitFont(kVoiceFontSize));
        lblAudioSeconds_->setTextFormat(Qt::PlainText);
        tq::setTextColor(*lblAudioSeconds_, textColor());
        clickArea_ = new TqBubbleClickArea(background);
        clickArea_->setObjectName(QStringLiteral("audioClickArea"));
        // In multi-select mode the click area stays unconnected, so a click on it plays nothing.
        if (!isMultiSelectMode()) {
            connect(clickArea_, &QAbstractButton::clicked, this, [this] { onClicked(); });
        }
        for (QWidget* part :
             std::initializer_list<QWidget*>{audioImageView_, lblAudioSeconds_, clickArea_}) {
            part->show();
        }
    }

    // A rebuild starts idle, but a bubble whose recording still plays takes
    // the player's end over from the bubble that started it.
    TqVoicePlayer& player = TqVoicePlayer::instance();
    // playFinish also gives up the delegate role, which the check below takes back when this
    // recording is still playing.
    if (player.delegate() == this) {
        playFinish(0);
    } else {
        audioImageView_->stopAnimating();
        audioImageView_->setAnimationImages({});
        audioImageView_->setImage(tq::images::loadNamed(idleImageName(bubbleDirection())));
    }
    const std::string id = resId();
    if (!id.empty() && player.isPlaying() && player.playFileId() == id) {
        player.setDelegate(this);
        startAnimating();
    }

    if (const auto data = uiModelMsg(); data && data->voiceSeconds) {
        // Measured before: the recording was downloaded then.
        lblAudioSeconds_->setText(tq::voiceDurationText(*data->voiceSeconds));
        placeContent();
        return;
    }
    // The id is captured with the request and compared with resId() again on arrival, because the
    // bubble may show another row by then.
    TqFileBubbleServices::shared().downloadResource(
        id, TqFileBubbleServices::kResVoice, std::nullopt, org,
        [bubble = QPointer<TqAudioBubble>(this), id](std::int32_t code, std::optional<std::string>,
                                                     std::optional<TqModelResourceInfo> info) {
            if (!bubble || code != 0 || !info || !tq::answersFor(*info, id) ||
                bubble->resId() != id) {
                return;
            }
            bubble->measureRecording(info->localPath.value_or(""));
        },
        {});
    // Lays out now with whatever the label holds; measureRecording lays out again once the length
    // is known.
    placeContent();
}

void TqAudioBubble::measureRecording(const std::string& path) {
    // The file is read on a worker, once: the length stays with the row.
    std::weak_ptr<TqUserMsgUIModel> row = uiModelMsg();
    tq::runOnWorker(
        this, [path] { return TqVoiceDuration::shared().seconds(path); },
        [this, row](double seconds) {
            const auto data = row.lock();
            if (!data) {
                return;
            }
            // Stored before the bubble is checked, so the length is kept even if this bubble now
            // shows another row, and that row's next build skips the download.
            data->voiceSeconds = seconds;
            if (uiModelMsg() == data && lblAudioSeconds_) {
                lblAudioSeconds_->setText(tq::voiceDurationText(seconds));
                placeContent();
            }
        });
}

void TqAudioBubble::onClicked() {
    const std::string id = resId();
    // The user asks to hear it: a "no such resource" of earlier is asked
    // again (a build only fetches what the server is known to have).
    TqFileBubbleServices::shared().forgetMissingResource(id, svrOrg());
    TqFileBubbleServices::shared().downloadResource(
        id, TqFileBubbleServices::kResVoice, std::nullopt, svrOrg(),
        [bubble = QPointer<TqAudioBubble>(this), id](std::int32_t code, std::optional<std::string>,
                                                     std::optional<TqModelResourceInfo> info) {
            if (!bubble || code != 0 || !info || !tq::answersFor(*info, id)) {
                return;
            }
            TqVoicePlayer& player = TqVoicePlayer::instance();
            // Whatever is playing stops first: a click on the playing recording ends there, while
            // a click on another one goes on to start it.
            if (player.isPlaying()) {
                const bool same = player.playFileId() == id;
                player.stop();
                if (same) {
                    player.setDelegate(nullptr);
                    return;
                }
            }
            // stop() may notify a listener, so the bubble is tested again before it is used.
            if (!bubble) {
                return;
            }
            // Delegate and file id are set before play(), so an early end reaches this bubble and
            // a rebuilt bubble can recognise the recording.
            player.setDelegate(bubble);
            player.setPlayFileId(id);
            if (!player.play(info->localPath.value_or(""))) {
                // Nothing plays, so no end would come.
                bubble->playFinish(0);
                return;
            }
            bubble->startAnimating();
        },
        {});
}

void TqAudioBubble::startAnimating() {
    if (!audioImageView_) {
        return;
    }
    audioImageView_->setAnimationImages(voiceImagesNamed(frameNames(bubbleDirection())));
    audioImageView_->setAnimationDuration(kAnimationSeconds);
    audioImageView_->setAnimationRepeatCount(0);
    audioImageView_->startAnimating();
}

void TqAudioBubble::playFinish(int /*reason*/) {
    TqVoicePlayer& player = TqVoicePlayer::instance();
    // The role is given up only by its holder, so a late call cannot detach another bubble that
    // has since taken over.
    if (player.delegate() == this) {
        player.setDelegate(nullptr);
    }
    if (audioImageView_) {
        audioImageView_->stopAnimating();
        audioImageView_->setAnimationImages({});
        audioImageView_->setImage(tq::images::loadNamed(idleImageName(bubbleDirection())));
    }
}

void TqAudioBubble::placeContent() {
    QWidget* background = bkImageView();
    if (!audioImageView_ || background == nullptr) {
        return;
    }
    const qreal width = background->width();
    // The width follows the text, rounded up with 2 to spare, so a changed text needs another call
    // of this method.
    const QSizeF text(
        std::ceil(
            QFontMetrics(lblAudioSeconds_->font()).horizontalAdvance(lblAudioSeconds_->text())) +
            2,
        std::ceil(TqUIUtils::fontHeightWithFontSize(kVoiceFontSize)));
    QRectF icon;
    QRectF label;
    // The user's own messages have the icon at the right and the label at the left, others the
    // reverse. Both are centred on 10 + 16 / 2 = 18, so a label 17 high starts at 9.5.
    if (bubbleDirection() == 1) {
        icon =
            QRectF(width - contentRightOffset() - kIconSide, kVoiceIconTop, kIconSide, kIconSide);
        label = QRectF(QPointF(contentLeftOffset(), icon.center().y() - text.height() / 2), text);
    } else {
        icon = QRectF(contentLeftOffset(), kVoiceIconTop, kIconSide, kIconSide);
        label = QRectF(QPointF(width - contentRightOffset() - text.width(),
                               icon.center().y() - text.height() / 2),
                       text);
    }
    audioImageView_->setGeometry(icon.toAlignedRect());
    lblAudioSeconds_->setGeometry(label.toAlignedRect());
    clickArea_->setGeometry(QRect(QPoint(0, 0), background->size()));
    // Raised above icon and label, so that clicks anywhere on the background reach it.
    clickArea_->raise();
}

#include "moc_TqAudioBubble.cpp"
