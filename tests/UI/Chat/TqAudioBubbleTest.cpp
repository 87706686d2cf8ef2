/*
 * Checks a voice message bubble from showing the length of its recording to playing and stopping
 * it, with a fake player, a fake length reader and fake downloads. A test makes a row, measures it
 * and builds the bubble; building asks for the recording, and VoiceRig then answers the waiting
 * downloads, waits for the worker and drains the UI loop. A click to play asks for the recording
 * too, so the tests answer again after it. The bubbles of one test share one player, and its
 * delegate is the bubble that hears the end of playback.
 */
#include <gtest/gtest.h>

#include <QtCore/QThreadPool>

#include <memory>
#include <string>
#include <vector>

#include "UI/Chat/Bubble/TqAudioBubble.h"
#include "UI/Chat/TqBubbleFakes.h"
#include "UI/Chat/TqFileBubbleFakes.h"
#include "UI/NSUIControl/TqImageCatalogue.h"
#include "UI/NSUIControl/TqImageViewAnimation.h"
#include "uisupport/TqUiTestLoop.h"

namespace {

constexpr int kAudioTableWidth = 640;

// Direction 2 is a received message and 1 a sent one. The resource id names the download, and
// answerBuilds() derives the path from it: "v1" becomes "/voice/v1.amr", the key under which a
// test sets a length.
std::shared_ptr<TqUserMsgUIModel> voiceRow(const std::string& resId, std::int32_t direction = 2) {
    auto row = tqMessageRow(TqModelUserMessage::kContentFile, direction, "u2", "voice");
    row->userMsg->attachmentResId = resId;
    return tqKeptRow(row);
}

// Measures before it builds, since the resize takes its height from row->msgHeight. The caller
// owns the bubble. The delegate is handed over by address, so keep it declared before the bubble,
// which is then destroyed first.
std::unique_ptr<TqAudioBubble> buildAudio(const std::shared_ptr<TqUserMsgUIModel>& row,
                                          TqFakeBubbleDelegate& delegate) {
    TqBubbleView::calcHeightWithTableView(kAudioTableWidth, *row, nullptr, &delegate);
    std::unique_ptr<TqBubbleView> bubble(
        TqBubbleView::bubbleViewWithTableView(row, delegate.conversation(), nullptr, &delegate));
    bubble->resize(kAudioTableWidth, static_cast<int>(row->msgHeight));
    auto* audio = dynamic_cast<TqAudioBubble*>(bubble.release());
    EXPECT_NE(audio, nullptr);
    return std::unique_ptr<TqAudioBubble>(audio);
}

bool animating(const TqAudioBubble& bubble) { return bubble.audioImageView()->isAnimating(); }

// AMR bytes: the header, then `frames` frames of one frame type.
QByteArray amr(bool wide, int frames, int frameType, int payload, int cut = 0) {
    QByteArray bytes(wide ? "#!AMR-WB\n" : "#!AMR\n");
    for (int i = 0; i < frames; ++i) {
        // The frame type sits in bits 3 to 6 and 0x04 is the quality bit: type 7 gives 7 << 3 | 4
        // = 0x3C. The payload does not count this byte, so a narrow type 7 frame takes 1 + 31 = 32
        // bytes.
        bytes.append(static_cast<char>(frameType << 3 | 0x04));
        bytes.append(payload, '\x55');
    }
    // With cut = 5 the last of 50 frames keeps 27 of its 32 bytes, and a reader must not count it.
    bytes.chop(cut);
    return bytes;
}

// The rig with the build's own length downloads answered.
struct VoiceRig : TqFileBubbleRig {
    // Answers whatever is waiting, whether a build or a click asked for it. A code other than 0
    // carries no resource info, as for a failed download.
    void answerBuilds(std::int32_t code = 0) {
        // The list is emptied before the callbacks run, so a download started by one of them waits
        // for the next call and does not change the vector under the loop.
        auto waiting = std::exchange(services->downloads, {});
        for (auto& download : waiting) {
            TqModelResourceInfo info;
            info.resourceId = download.resId;
            info.localPath = "/voice/" + download.resId + ".amr";
            download.done(code, std::nullopt, code == 0 ? std::optional(info) : std::nullopt);
        }
        // The lengths are measured on a worker, then shown.
        QThreadPool::globalInstance()->waitForDone();
        // Has to follow the wait: drained earlier, the result of a worker still running would miss
        // this call.
        tqUiDrain();
    }
};

}  // namespace

// Part seconds round up before minutes are split off: 59.2 becomes 60 and so 1'0''. Minutes are
// not turned into hours, so 3600 gives 60'0''. The products are frame counts times 20 ms; 0.02 *
// 3000 must stay one minute and not be pushed to 1'1'' by a rounding error.
TEST(TqAudioBubble, DurationText) {
    const std::vector<std::pair<double, const char*>> cases = {
        {0, "0''"},         {0.3, "1''"},           {1, "1''"},
        {59, "59''"},       {59.2, "1'0''"},        {60, "1'0''"},
        {65, "1'5''"},      {125, "2'5''"},         {3600, "60'0''"},
        {0.02 * 15, "1''"}, {0.02 * 3000, "1'0''"},
    };
    for (const auto& [seconds, text] : cases) {
        EXPECT_EQ(tq::voiceDurationText(seconds).toStdString(), text) << seconds;
    }
}

// A frame lasts 20 ms whatever its type or size, so the length is the number of whole frames times
// 0.02: 50 frames give 1.0, and the cut recording counts 49, which is 0.98. A header without
// frames, other data and no data give 0.
TEST(TqAudioBubble, AmrLengthFromFrames) {
    struct Case {
        const char* name;
        QByteArray bytes;
        double seconds;
    };
    const std::vector<Case> cases = {
        {"narrow 12.2 kbit/s", amr(false, 50, 7, 31), 1.0},
        {"narrow 4.75 kbit/s", amr(false, 15, 0, 12), 0.3},
        {"narrow, no-data frames", amr(false, 10, 15, 0), 0.2},
        {"wide 23.85 kbit/s", amr(true, 100, 8, 60), 2.0},
        {"cut last frame", amr(false, 50, 7, 31, 5), 0.98},
        {"header only", amr(false, 0, 7, 31), 0},
        {"not AMR", QByteArray("RIFF....WAVEfmt "), 0},
        {"empty", QByteArray(), 0},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(tq::amrSeconds(c.bytes), c.seconds, 1e-9) << c.name;
    }
}

// The 40 x 20 passed in is overwritten with the fixed size of the content. For direction 2 the
// last animation frame is also the idle picture.
TEST(TqAudioBubble, ContentSizeAndSides) {
    double width = 40;
    double height = 20;
    TqUserMsgUIModel row;
    TqAudioBubble::calcMsgCellHeight(row, nullptr, 400, width, height, nullptr);
    EXPECT_EQ(width, 125);
    EXPECT_EQ(height, 36);
    EXPECT_STREQ(TqAudioBubble::idleImageName(1), "audio_static_right");
    EXPECT_STREQ(TqAudioBubble::idleImageName(2), "audio_static_left");
    EXPECT_EQ(TqAudioBubble::frameNames(1).size(), 3u);
    EXPECT_STREQ(TqAudioBubble::frameNames(2).back(), "audio_static_left");
}

TEST(TqAudioBubble, BuildShowsTheLengthOfTheDownloadedRecording) {
    VoiceRig rig;
    rig.duration->lengths["/voice/v1.amr"] = 59.2;
    TqFakeBubbleDelegate delegate;
    const auto bubble = buildAudio(voiceRow("v1"), delegate);
    EXPECT_EQ(rig.services->calls, std::vector<std::string>{"download v1 1"});
    rig.answerBuilds();
    EXPECT_EQ(bubble->lblAudioSeconds()->text().toStdString(), "1'0''");
}

// The length is kept in the row and not in the bubble. The second bubble therefore shows it
// without answerBuilds(), with no download waiting and the reader still at one call.
TEST(TqAudioBubble, ABubbleBuiltAgainShowsTheKeptLengthWithoutReadingTheFile) {
    VoiceRig rig;
    rig.duration->lengths["/voice/v1.amr"] = 125;
    TqFakeBubbleDelegate delegate;
    const auto row = voiceRow("v1");
    const auto first = buildAudio(row, delegate);
    rig.answerBuilds();
    EXPECT_EQ(first->lblAudioSeconds()->text().toStdString(), "2'5''");
    EXPECT_EQ(rig.duration->calls.load(), 1);
    EXPECT_EQ(row->voiceSeconds, 125);

    const auto again = buildAudio(row, delegate);
    EXPECT_EQ(again->lblAudioSeconds()->text().toStdString(), "2'5''");
    EXPECT_TRUE(rig.services->downloads.empty());
    EXPECT_EQ(rig.duration->calls.load(), 1);
}

TEST(TqAudioBubble, PlayStopAndSwitchBetweenTwoBubbles) {
    VoiceRig rig;
    TqFakeBubbleDelegate delegate;
    const auto first = buildAudio(voiceRow("v1"), delegate);
    const auto second = buildAudio(voiceRow("v2", 1), delegate);
    rig.answerBuilds();

    first->clickArea()->click();
    rig.answerBuilds();
    EXPECT_EQ(rig.player->played, std::vector<std::string>{"/voice/v1.amr"});
    EXPECT_EQ(rig.player->playFileId(), "v1");
    EXPECT_EQ(rig.player->delegate(), first.get());
    EXPECT_TRUE(animating(*first));

    // Another message stops the first and plays.
    second->clickArea()->click();
    rig.answerBuilds();
    EXPECT_FALSE(animating(*first));
    EXPECT_TRUE(animating(*second));
    EXPECT_EQ(rig.player->playFileId(), "v2");
    EXPECT_EQ(rig.player->played.back(), "/voice/v2.amr");

    // The playing message again: it stops, nothing new plays.
    second->clickArea()->click();
    rig.answerBuilds();
    EXPECT_FALSE(rig.player->isPlaying());
    EXPECT_FALSE(animating(*second));
    EXPECT_EQ(rig.player->delegate(), nullptr);
    // Still the two starts from before: the click that stopped the playback must not count as a
    // third.
    EXPECT_EQ(rig.player->played.size(), 2u);

    // The end of playback brings the speaker to rest.
    first->clickArea()->click();
    rig.answerBuilds();
    rig.player->end();
    EXPECT_FALSE(animating(*first));
    EXPECT_TRUE(first->audioImageView()->image() == tq::images::loadNamed("audio_static_left"));
}

// A build for the recording being played joins the running playback: it animates at once and
// becomes the player's delegate, even while the older bubble still exists. The end then reaches
// the newer bubble and clears the delegate.
TEST(TqAudioBubble, ARebuildDuringPlaybackKeepsAnimatingAndHearsTheEnd) {
    VoiceRig rig;
    TqFakeBubbleDelegate delegate;
    const auto row = voiceRow("v1");
    const auto bubble = buildAudio(row, delegate);
    rig.answerBuilds();
    bubble->clickArea()->click();
    rig.answerBuilds();

    bubble->genBubbleCellViewWithConversation(delegate.conversation(), nullptr);
    rig.answerBuilds();
    EXPECT_TRUE(animating(*bubble));
    EXPECT_EQ(rig.player->delegate(), bubble.get());

    // The table may also make a new bubble for the row: it takes the end.
    const auto fresh = buildAudio(row, delegate);
    rig.answerBuilds();
    EXPECT_TRUE(animating(*fresh));
    EXPECT_EQ(rig.player->delegate(), fresh.get());
    rig.player->end();
    EXPECT_FALSE(animating(*fresh));
    EXPECT_EQ(rig.player->delegate(), nullptr);
}

// A build takes the delegate only if its own recording is playing. If v2 took it here, v1 would
// not hear the end and would go on animating.
TEST(TqAudioBubble, AnotherBubblesRebuildLeavesThePlayersListenerAlone) {
    VoiceRig rig;
    TqFakeBubbleDelegate delegate;
    const auto playing = buildAudio(voiceRow("v1"), delegate);
    const auto other = buildAudio(voiceRow("v2"), delegate);
    rig.answerBuilds();
    playing->clickArea()->click();
    rig.answerBuilds();
    other->genBubbleCellViewWithConversation(delegate.conversation(), nullptr);
    EXPECT_EQ(rig.player->delegate(), playing.get());
    EXPECT_TRUE(animating(*playing));
    EXPECT_FALSE(animating(*other));
}

// A length is set for the path on purpose, so the empty label can come only from the failed
// download and not from an unknown length.
TEST(TqAudioBubble, AFailedDownloadNeitherPlaysNorShowsALength) {
    VoiceRig rig;
    rig.duration->lengths["/voice/v1.amr"] = 3;
    TqFakeBubbleDelegate delegate;
    const auto bubble = buildAudio(voiceRow("v1"), delegate);
    rig.answerBuilds(-13);
    EXPECT_TRUE(bubble->lblAudioSeconds()->text().isEmpty());
    bubble->clickArea()->click();
    rig.answerBuilds(-13);
    EXPECT_TRUE(rig.player->played.empty());
    EXPECT_FALSE(animating(*bubble));
}

TEST(TqAudioBubble, ARecordingThePlayerRefusesLeavesTheSpeakerAtRest) {
    VoiceRig rig;
    rig.player->playable = false;
    TqFakeBubbleDelegate delegate;
    const auto bubble = buildAudio(voiceRow("v1"), delegate);
    rig.answerBuilds();
    bubble->clickArea()->click();
    rig.answerBuilds();
    // The fake lists the request although it refuses it, which shows that the bubble did try to
    // play.
    EXPECT_EQ(rig.player->played.size(), 1u);
    EXPECT_FALSE(animating(*bubble));
    EXPECT_EQ(rig.player->delegate(), nullptr);
}

TEST(TqAudioBubble, InMultiSelectModeAClickDoesNothing) {
    VoiceRig rig;
    TqFakeBubbleDelegate delegate;
    delegate.multiSelect = true;
    const auto bubble = buildAudio(voiceRow("v1"), delegate);
    rig.answerBuilds();
    bubble->clickArea()->click();
    // The build's download was answered before the click, so one found here could come only from
    // the click. Calling answerBuilds() first would empty the list under test.
    EXPECT_TRUE(rig.services->downloads.empty());
}
