/*
 * Plays voice messages in the real application against a dev server and checks both the bubble on
 * screen and the shared player behind it. The fixture logs in and opens the chat, then looks
 * bubbles up by client record id on every call, since the chat may rebuild them between two turns
 * of the event loop. The single case runs its steps in order: play to the end, stop by a second
 * click, then switch to a recording posted meanwhile. Each step waits for an animation to start or
 * rest before the next click.
 */
#include <gtest/gtest.h>

#include <QtCore/QByteArray>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListView>
#include <QtWidgets/QPushButton>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "TqDB/Conversation/TqModelConversation.h"
#include "UI/Chat/Bubble/TqAudioBubble.h"
#include "UI/Chat/Bubble/TqVoicePlayer.h"
#include "UI/Conversation/TqConversationListModel.h"
#include "UI/Main/TqMainWindowController.h"
#include "UI/NSUIControl/TqImageViewAnimation.h"
#include "UI/Voice/TqAmrCodec.h"
#include "e2e/flows/TqFlowFixture.h"

using namespace std::chrono_literals;

namespace {

constexpr const char* kVoiceFlowDomain = "alpha.tuqora.test";
// 李娜, whose single chat with 13800000001 holds the demo voice message
// (the dev server's first voice clip, 1.88 s).
constexpr const char* kVoiceFlowPeer = "u20002@alpha.tuqora.test";
// A client record id, which voiceBubble() compares with the message's own; the player knows
// recordings by resource id instead.
constexpr const char* kVoiceFlowDemo = "SEED-VOICE-0";

// An AMR-NB recording of a tone, `seconds` long, as the client would
// receive it.
QByteArray voiceFlowRecording(const std::filesystem::path& folder, int seconds) {
    // 16-bit mono samples as raw bytes: 3 seconds are 24000 samples, so 48000 bytes.
    std::vector<unsigned char> pcm;
    for (int i = 0; i < seconds * 8000; ++i) {
        // The peak of 12000 stays well inside the 16-bit range, so the cast cannot overflow.
        const auto s =
            static_cast<std::int16_t>(12000 * std::sin(2 * 3.14159265 * 660 * i / 8000.0));
        pcm.push_back(static_cast<unsigned char>(s));
        // Low byte first, then the high one: a sample of -2 is 0xFFFE and goes in as FE, FF. The
        // unsigned cast keeps the shift from working on a negative number.
        pcm.push_back(static_cast<unsigned char>(static_cast<std::uint16_t>(s) >> 8));
    }
    const auto path = folder / "flow-voice.amr";
    // An AMR frame covers 20 ms, so the encoder must answer 50 for each second: 150 for a
    // recording of 3 seconds.
    EXPECT_EQ(amrEncodePcmBuffer(pcm.data(), pcm.size(), 8, path.c_str(), 1, 16), seconds * 50);
    std::ifstream in(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return QByteArray::fromStdString(bytes);
}

}  // namespace

class VoiceFlowTest : public TqFlowTest {
protected:
    // Logs 13800000001 into alpha and opens the chat with 李娜.
    bool openPeersChat() {
        // The number belongs to two organisations, so any other count of rows ends the login here,
        // before a row is clicked.
        if (waitShown("LoginWindow") == nullptr ||
            typeNumber(QStringLiteral("13800000001")).size() != 2) {
            return false;
        }
        chooseOrganisation(kAlphaName, QStringLiteral("organisations"));
        login(QStringLiteral("demo1234"));
        QListView* table = nullptr;
        int row = -1;
        // The wait's own answer is dropped: `row` is 0 or more only if the last turn found the
        // conversation, and the check after it reads that.
        waitFor([&] {
            // Cleared on each turn, so that no list found on an earlier turn is used after the
            // window has replaced it.
            table = nullptr;
            if (mainWindow() == nullptr) {
                return false;
            }
            for (auto* view : mainWindow()->window()->findChildren<QListView*>()) {
                // The model's type tells the conversation list from other list views in the
                // window.
                if (view->isVisible() && qobject_cast<TqConversationListModel*>(view->model())) {
                    table = view;
                }
            }
            row = table != nullptr ? rowOfPeer(table) : -1;
            return row >= 0;
        });
        if (row < 0) {
            return false;
        }
        // Lets the login's synchronisation finish first, as it can still move the rows about to be
        // clicked.
        waitServerQuiet();
        return clickConversation(kVoiceFlowDomain, kVoiceFlowPeer);
    }

    // Needs a table whose model is a TqConversationListModel: the cast's result is used unchecked.
    // Answers -1 when the chat is not listed.
    static int rowOfPeer(QListView* table) {
        const auto* model = qobject_cast<TqConversationListModel*>(table->model());
        for (int row = 0; row < model->rowCount(); ++row) {
            if (model->entryAt(row)->conversationModel.dialogId == kVoiceFlowPeer) {
                return row;
            }
        }
        return -1;
    }

    // The shown voice bubble of the message with that client record id.
    static TqAudioBubble* voiceBubble(const char* clientRecordId) {
        for (auto* bubble : mainWindow()->window()->findChildren<TqAudioBubble*>()) {
            const auto row = bubble->uiModelMsg();
            // A bubble may have no row or no user message, so both are checked before the id is
            // read.
            if (bubble->isVisible() && row && row->userMsg &&
                row->userMsg->clientRecordId == clientRecordId) {
                return bubble;
            }
        }
        return nullptr;
    }

    // A bubble that is not found counts as resting.
    static bool animating(const char* clientRecordId) {
        TqAudioBubble* bubble = voiceBubble(clientRecordId);
        return bubble != nullptr && bubble->audioImageView()->isAnimating();
    }

    // Clicks the voice bubble once it is found (it may be built anew).
    static void clickVoice(const char* clientRecordId) {
        // Once settled, the bubble is clicked before the application runs again, so the pointer is
        // still good.
        auto* bubble = settledAs<TqAudioBubble>([&] { return voiceBubble(clientRecordId); });
        // Ends only this helper, as an ASSERT in a void function does; the calling case goes on
        // with the failure recorded.
        ASSERT_NE(bubble, nullptr) << clientRecordId;
        click(bubble->clickArea());
    }

    static bool showsLength(const char* clientRecordId, const char* text) {
        TqAudioBubble* bubble = voiceBubble(clientRecordId);
        return bubble != nullptr && bubble->lblAudioSeconds()->text() == QString::fromUtf8(text);
    }
};

// The demo voice message shows its length; a click plays it (the bubble
// animates for the recording's length, then rests); a second click during
// playback stops it; a click on another voice message switches to that one.
TEST_F(VoiceFlowTest, VoiceMessagesPlayStopAndSwitch) {
    startServer("voice");
    launch();
    ASSERT_TRUE(openPeersChat()) << "the demo user's conversations never listed 李娜";
    QWidget* window = mainWindow()->window();
    // The clip's 1.88 s are shown rounded, as 2''.
    ASSERT_TRUE(waitFor([] { return showsLength(kVoiceFlowDemo, "2''"); }))
        << "the demo voice message never showed its length";
    shoot(window, QStringLiteral("voice-length"));

    // Taken before the click, so the span measured below covers the whole playback; its bound of
    // 1800 ms leaves 80 ms below the clip's 1.88 s.
    const auto started = std::chrono::steady_clock::now();
    clickVoice(kVoiceFlowDemo);
    ASSERT_TRUE(waitFor([] { return animating(kVoiceFlowDemo); })) << "no playback";
    EXPECT_TRUE(TqVoicePlayer::instance().isPlaying());
    shoot(window, QStringLiteral("voice-playing"));
    ASSERT_TRUE(waitFor([] { return !animating(kVoiceFlowDemo); }));
    // The device-less sink takes as long as the sound would.
    EXPECT_GE(std::chrono::steady_clock::now() - started, 1800ms);
    EXPECT_FALSE(TqVoicePlayer::instance().isPlaying());
    shoot(window, QStringLiteral("voice-ended"));

    clickVoice(kVoiceFlowDemo);
    ASSERT_TRUE(waitFor([] { return animating(kVoiceFlowDemo); }));
    // Sent only after the animation was seen, so that it meets a running playback and stops it
    // instead of starting one.
    clickVoice(kVoiceFlowDemo);
    EXPECT_TRUE(waitFor([] { return !animating(kVoiceFlowDemo); }));
    EXPECT_FALSE(TqVoicePlayer::instance().isPlaying());

    // 李娜 sends a second recording; a click on it while the first plays
    // switches.
    api("POST", "/resources",
        {{"domain", kVoiceFlowDomain},
         {"resourceId", "flowvoice2"},
         {"fileName", "第二条.amr"},
         {"mimeType", "voice"},
         {"cipher", "plain"},
         {"content", voiceFlowRecording(folder_, 3).toBase64().toStdString()}});
    // Posted after its resource, which attachmentResId names. The dialog is the receiver's id,
    // 20001, and the sender is 20002, so the message lands in the open chat.
    api("POST", "/messages",
        {{"domain", kVoiceFlowDomain},
         {"from", 20002},
         {"userMessage",
          {{"dialogId", "u20001@alpha.tuqora.test"},
           {"messageType", 1},
           {"contentType", 1},
           {"message", ""},
           {"mimeType", "voice"},
           {"attachmentResId", "flowvoice2"},
           {"attachmentName", "第二条.amr, 4.7KB"},
           {"clientRecordId", "flow-voice-2"}}}});
    ASSERT_TRUE(waitFor([] { return showsLength("flow-voice-2", "3''"); }))
        << "the second voice message never showed its length";
    clickVoice(kVoiceFlowDemo);
    ASSERT_TRUE(waitFor([] { return animating(kVoiceFlowDemo); }));
    clickVoice("flow-voice-2");
    // Both conditions stand in one wait: the switch is complete only when the new bubble moves and
    // the old one rests.
    ASSERT_TRUE(waitFor([] { return animating("flow-voice-2") && !animating(kVoiceFlowDemo); }));
    // The player reports the resource id, not the client record id used to find the bubble.
    EXPECT_EQ(TqVoicePlayer::instance().playFileId(), "flowvoice2");
    shoot(window, QStringLiteral("voice-switched"));
    EXPECT_TRUE(waitFor([] { return !animating("flow-voice-2"); }));
    EXPECT_FALSE(TqVoicePlayer::instance().isPlaying());
}
