/*
 * Drives TqAmrPlayer against a fake sink whose queued buffers the test hands back one by one, so
 * refills, ends and stops happen at chosen moments. Recordings are encoded into the test's home
 * folder, the sink factory keeps what was opened and queued, and a recorder collects the end
 * reports. A natural end is reported once tqUiDrain has run the main thread's pending work, while
 * a stop or a failed start reports inside the call, so the tests check both before and after
 * draining. One test uses the paced sink under a virtual clock instead.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Platform/TqClock.h"
#include "UI/Voice/TqAmrCodec.h"
#include "UI/Voice/TqAmrPlayer.h"
#include "UI/Voice/TqFakeAudioSink.h"
#include "UI/Voice/TqPacedAudioSink.h"
#include "UI/Voice/TqVoiceFiles.h"
#include "support/TqTestHome.h"
#include "uisupport/TqUiTestLoop.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Hears the player's end reports and where they arrived.
struct TqAmrPlayerRecorder final : TqAmrPlayerDelegate {
    void playFinish(std::int32_t flag) override {
        flags.push_back(flag);
        // Once false it stays false, so a single report from another thread fails the check even
        // if later ones arrive correctly.
        onMainThread = onMainThread && TqMainThread::isMainThread();
    }
    std::vector<std::int32_t> flags;
    bool onMainThread = true;
};

class TqAmrPlayerTest : public TqTestHome {
protected:
    void SetUp() override {
        TqTestHome::SetUp();
        player = std::make_unique<TqAmrPlayer>(sinks);
        player->setDelegate(&recorder);
    }
    void TearDown() override {
        // The player goes first, while the sinks and the recorder it refers to are still alive.
        player.reset();
        TqTestHome::TearDown();
    }

    // An AMR-NB recording of `frames` frames of a tone.
    std::string recording(int frames, const std::string& name = "voice.amr") {
        const std::string pcm = tqPcm16(tqSine(frames));
        const fs::path path = home() / name;
        // The encoder answers the number of frames it wrote. A frame is 160 samples of two bytes,
        // so 30 frames come from 9600 bytes of PCM. EXPECT is used because ASSERT cannot return
        // from a function that has a result.
        EXPECT_EQ(amrEncodePcmBuffer(reinterpret_cast<const unsigned char*>(pcm.data()), pcm.size(),
                                     8, path.c_str(), 1, 16),
                  frames);
        return path.string();
    }
    // Needs a living sink: sinks.current is null before the first play and again once the sink is
    // destroyed. Buffers already played stay in the list.
    std::vector<std::uint32_t> framesQueued() const {
        std::vector<std::uint32_t> frames;
        for (const auto& e : sinks.current->enqueued()) {
            frames.push_back(e.frames);
        }
        return frames;
    }

    TqFakeAudioSinkFactory sinks;
    TqAmrPlayerRecorder recorder;
    std::unique_ptr<TqAmrPlayer> player;
};

TEST_F(TqAmrPlayerTest, ALittleMoreThanOneBufferPlaysOutAndEndsOnceOnTheMainThread) {
    ASSERT_TRUE(player->play(recording(30)));
    ASSERT_NE(sinks.current, nullptr);
    ASSERT_EQ(sinks.formats.size(), 1u);
    EXPECT_EQ(sinks.formats[0].sampleRate, 8000);
    EXPECT_EQ(sinks.formats[0].channels, 1);
    EXPECT_EQ(sinks.formats[0].bitsPerSample, 16);
    TqFakeAudioSink& sink = *sinks.current;
    // 30 frames fill one buffer of 25 and leave 5 for the second. The third buffer comes up empty,
    // and the sink refuses it.
    EXPECT_EQ(framesQueued(), (std::vector<std::uint32_t>{25, 5}));
    // 25 frames of 320 bytes each.
    EXPECT_EQ(sink.enqueued()[0].bytes, 8000u);
    EXPECT_EQ(sink.refused(), 1);
    EXPECT_EQ(sink.calls(), (std::vector<std::string>{"volume 1.000000", "start"}));
    EXPECT_TRUE(player->isPlaying());

    // The first buffer back finds the file at its end: the rest plays out.
    EXPECT_TRUE(sink.playOne());
    EXPECT_EQ(sink.calls().back(), "stop after");
    // The sink is draining now, so handing back its last buffer empties the queue and ends its
    // running state.
    EXPECT_TRUE(sink.playOne());
    EXPECT_FALSE(sink.isRunning());
    // Playing until the main thread has handled the end.
    EXPECT_TRUE(player->isPlaying());
    EXPECT_TRUE(recorder.flags.empty());
    tqUiDrain();
    EXPECT_EQ(recorder.flags, std::vector<std::int32_t>{1});
    EXPECT_TRUE(recorder.onMainThread);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_EQ(sinks.current, nullptr);
    // A second drain would bring out a late duplicate report.
    tqUiDrain();
    EXPECT_EQ(recorder.flags.size(), 1u);
}

TEST_F(TqAmrPlayerTest, RefillsAreDecodedOnTheSinksThread) {
    ASSERT_TRUE(player->play(recording(80)));
    TqFakeAudioSink& sink = *sinks.current;
    const auto sinkThread = sinks.threadId();
    while (sink.playOne()) {
    }
    // Copied before the drain below, because handling the end destroys the sink and leaves the
    // reference dangling.
    const auto queued = sink.enqueued();
    ASSERT_EQ(queued.size(), 4u);
    std::uint32_t frames = 0;
    for (std::size_t i = 0; i < queued.size(); ++i) {
        frames += queued[i].frames;
        // play() fills the first three buffers on the calling thread. The fourth, with the 5
        // frames left after 3 × 25, is filled on the sink's thread when a buffer comes back.
        EXPECT_EQ(queued[i].thread == sinkThread, i == 3) << i;
    }
    EXPECT_EQ(frames, 80u);
    tqUiDrain();
    EXPECT_EQ(recorder.flags, std::vector<std::int32_t>{1});
}

TEST_F(TqAmrPlayerTest, StopDuringPlaybackReportsBeforeItReturns) {
    ASSERT_TRUE(player->play(recording(80)));
    EXPECT_TRUE(sinks.current->playOne());
    player->stop();
    // Nothing is drained between stop() and this check, so the report has to come from inside
    // stop().
    EXPECT_EQ(recorder.flags, std::vector<std::int32_t>{1});
    EXPECT_FALSE(player->isPlaying());
    EXPECT_EQ(sinks.current, nullptr);
    // The sink is gone by now; its destructor left its calls with the factory.
    EXPECT_EQ(sinks.disposedCalls.back(), "stop now");
    tqUiDrain();
    EXPECT_EQ(recorder.flags.size(), 1u);
}

TEST_F(TqAmrPlayerTest, AStopAfterANaturalEndReportsNothing) {
    ASSERT_TRUE(player->play(recording(10)));
    // Ten frames fit in one buffer. Handing it back finds the end of the file, the player asks the
    // sink to drain, and the empty queue stops it within the same call.
    EXPECT_TRUE(sinks.current->playOne());
    tqUiDrain();
    EXPECT_EQ(recorder.flags, std::vector<std::int32_t>{1});
    player->stop();
    tqUiDrain();
    EXPECT_EQ(recorder.flags, std::vector<std::int32_t>{1});
}

TEST_F(TqAmrPlayerTest, FilesThatDoNotPlayAreRefusedWithoutACrash) {
    // A path that play() must turn down, with the number of end reports and of sinks it may cause.
    struct Case {
        const char* name;
        std::string path;
        std::size_t reports;
        int sinksMade;
    };
    const std::string wide = (home() / "wide.amr").string();
    tqWriteVoiceFile(wide, kTqAmrWbMagic + tqAmrFrames(8, 60, 50));
    const std::string corrupt = (home() / "corrupt.amr").string();
    // The frames have the narrow-band size; one wrong letter in the magic is enough for a refusal.
    tqWriteVoiceFile(corrupt, "#!AMX\n" + tqAmrFrames(7, 31, 50));
    const std::string magicOnly = (home() / "magic.amr").string();
    // A valid magic with no frames gets as far as making a sink, then has nothing to queue and
    // ends with a report.
    tqWriteVoiceFile(magicOnly, kTqAmrNbMagic);
    const std::vector<Case> cases = {
        {"an empty path", "", 0, 0},
        {"a wide-band recording", wide, 0, 0},
        {"a corrupt file", corrupt, 0, 0},
        {"a folder", home().string(), 1, 0},
        {"a file that is not there", (home() / "missing.amr").string(), 1, 0},
        {"nothing to play", magicOnly, 1, 1},
    };
    for (const Case& c : cases) {
        recorder.flags.clear();
        sinks.madeCount = 0;
        EXPECT_FALSE(player->play(c.path)) << c.name;
        EXPECT_FALSE(player->isPlaying()) << c.name;
        EXPECT_EQ(recorder.flags.size(), c.reports) << c.name;
        EXPECT_EQ(sinks.madeCount, c.sinksMade) << c.name;
        EXPECT_EQ(sinks.current, nullptr) << c.name;
        tqUiDrain();
        EXPECT_EQ(recorder.flags.size(), c.reports) << c.name;
    }
    // The player still plays afterwards.
    EXPECT_TRUE(player->play(recording(5)));
}

TEST_F(TqAmrPlayerTest, AnOutputThatCannotBeMadeEndsThePlaybackAtOnce) {
    struct OutputFailure {
        TqAudioStatus make;
        TqAudioStatus allocate;
        bool throws;
    };
    for (const auto& [make, allocate, throws] :
         std::vector<OutputFailure>{{kTqAudioNoDevice, kTqAudioOk, false},
                                    {kTqAudioOk, tqAudioCode("nomm"), false},
                                    {kTqAudioOk, kTqAudioOk, true}}) {
        // All three settings are written each round, so the failure of the previous round does not
        // carry over.
        sinks.failMake = make;
        sinks.failAllocate = allocate;
        sinks.throwOnAllocate = throws;
        recorder.flags.clear();
        EXPECT_FALSE(player->play(recording(30)));
        EXPECT_FALSE(player->isPlaying());
        EXPECT_EQ(recorder.flags, std::vector<std::int32_t>{1});
    }
}

TEST_F(TqAmrPlayerTest, PauseAndResumeHoldTheSink) {
    ASSERT_TRUE(player->play(recording(80)));
    player->pause();
    player->resume();
    // Resuming is a second start on the same sink, and the volume is not set again.
    EXPECT_EQ(sinks.current->calls(),
              (std::vector<std::string>{"volume 1.000000", "start", "pause", "start"}));
    EXPECT_TRUE(player->isPlaying());
    player->stop();
}

TEST_F(TqAmrPlayerTest, TheDeviceLessSinkPlaysARecordingForItsLength) {
    TqScopedVirtualClock clock;
    TqAmrPlayer paced(TqPacedAudioSink::factory());
    paced.setDelegate(&recorder);
    ASSERT_TRUE(paced.play(recording(50)));
    // 50 frames of 20 ms last 1000 ms, so at 980 ms the last frame is still playing and no end may
    // be reported.
    clock->advance(980ms);
    tqUiDrain();
    EXPECT_TRUE(paced.isPlaying());
    EXPECT_TRUE(recorder.flags.empty());
    clock->advance(20ms);
    EXPECT_TRUE(tqUiRunUntil([&] { return !recorder.flags.empty(); }));
    EXPECT_FALSE(paced.isPlaying());
    EXPECT_EQ(recorder.flags, std::vector<std::int32_t>{1});
}

TEST(TqAudioStatusText, FourCharactersNumbersOrHexadecimal) {
    // A code made of four characters is quoted. Other values print in decimal up to 199999 on
    // either side of zero and as unsigned hexadecimal beyond, so 200000 becomes 0x30d40.
    const std::vector<std::pair<TqAudioStatus, std::string>> cases = {
        {kTqAudioNoDevice, "'nodv'"}, {kTqAudioBufferEmpty, "-66686"},
        {199999, "199999"},           {-199999, "-199999"},
        {200000, "0x30d40"},          {static_cast<TqAudioStatus>(0x80000001U), "0x80000001"},
    };
    for (const auto& [status, text] : cases) {
        EXPECT_EQ(tqAudioStatusText(status), text) << status;
    }
}

}  // namespace
