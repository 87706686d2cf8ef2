/*
 * Passes play and stop on to the shared AMR player and brings its end-of-playback call back to the
 * one listener. Whoever starts a recording sets the file id and the listener before calling play.
 * The player and the length measurer are both replaceable, with a standard object as the fallback.
 * Lengths are counted in frames and shown as minutes and seconds.
 */
#include "UI/Chat/Bubble/TqVoicePlayer.h"

#include <QtCore/QString>

#include <array>
#include <cmath>
#include <cstring>

#include "UI/Chat/Bubble/TqInstalledService.h"
#include "UI/Voice/TqAmrCodec.h"
#include "UI/Voice/TqAmrPlayer.h"
#include "UI/Voice/TqVoiceConverter.h"

namespace {

// The program's player: the AMR player over the sound output. A file it
// refuses (not AMR-NB, nothing to play, no output) answers false.
class TqAmrVoicePlayer final : public TqVoicePlayer, public TqAmrPlayerDelegate {
public:
    bool isPlaying() const override { return TqAmrPlayer::instance().isPlaying(); }
    bool play(const std::string& path) override {
        TqAmrPlayer& player = TqAmrPlayer::instance();
        // TqAmrPlayer is one shared object, so its delegate is set again at each start; otherwise
        // the end of playback might not reach playFinish.
        player.setDelegate(this);
        player.setPlayFileId(playFileId());
        return player.play(path);
    }
    void stop() override { TqAmrPlayer::instance().stop(); }
    void playFinish(std::int32_t flag) override { finished(flag); }
};

// The length from the codec, which walks the file's frames.
class TqAmrVoiceDuration final : public TqVoiceDuration {
public:
    double seconds(const std::string& path) override {
        return TqVoiceConverter::armGetSecondsFullPath(path);
    }
};

}  // namespace

void TqVoicePlayer::finished(int reason) {
    // The listener is taken out before the call, so playFinish can set a new one for the next
    // recording without losing it on return. The pointer is not owned: a listener must outlive the
    // playback or be cleared first.
    TqVoicePlayerListener* listener = std::exchange(delegate_, nullptr);
    if (listener != nullptr) {
        listener->playFinish(reason);
    }
}

TqVoicePlayer& TqVoicePlayer::instance() {
    static TqAmrVoicePlayer standard;
    return tq::TqInstalledService<TqVoicePlayer>::current(standard);
}

std::shared_ptr<TqVoicePlayer> TqVoicePlayer::install(std::shared_ptr<TqVoicePlayer> player) {
    return tq::TqInstalledService<TqVoicePlayer>::install(std::move(player));
}

TqVoiceDuration& TqVoiceDuration::shared() {
    static TqAmrVoiceDuration standard;
    return tq::TqInstalledService<TqVoiceDuration>::current(standard);
}

std::shared_ptr<TqVoiceDuration> TqVoiceDuration::install(
    std::shared_ptr<TqVoiceDuration> duration) {
    return tq::TqInstalledService<TqVoiceDuration>::install(std::move(duration));
}

double tq::amrSeconds(const QByteArray& bytes) {
    const auto begins = [&bytes](const char* magic, std::size_t length) {
        return static_cast<std::size_t>(bytes.size()) >= length &&
               std::memcmp(bytes.constData(), magic, length) == 0;
    };
    const std::array<std::uint8_t, 16>* sizes = nullptr;
    qsizetype at = 0;
    if (begins(tq::amr::kWbMagic, tq::amr::kWbMagicLength)) {
        sizes = &tq::amr::kWbFrameBytes;
        at = tq::amr::kWbMagicLength;
    } else if (begins(tq::amr::kNbMagic, tq::amr::kNbMagicLength)) {
        sizes = &tq::amr::kNbFrameBytes;
        at = tq::amr::kNbMagicLength;
    } else {
        return 0;
    }
    qint64 frames = 0;
    while (at < bytes.size()) {
        const auto header = static_cast<std::uint8_t>(bytes[at]);
        // The table entry is the distance from one frame header to the next, so it counts the
        // header byte too. At 20 ms a frame, 250 whole frames give 5 seconds.
        const qsizetype next = at + (*sizes)[static_cast<std::size_t>(tq::amr::frameType(header))];
        if (next > bytes.size()) {
            break;
        }
        ++frames;
        at = next;
    }
    return static_cast<double>(frames) * tq::amr::kFrameSeconds;
}

QString tq::voiceDurationText(double seconds) {
    // The small subtraction keeps rounding noise from adding a second: 3.0000000001 stays 3, while
    // 3.02 becomes 4 and 59.5 becomes 60, shown as 1'0''. Negative lengths and NaN give 0''.
    const auto whole = seconds > 0 ? static_cast<long long>(std::ceil(seconds - 1e-9)) : 0LL;
    if (whole < 60) {
        return QStringLiteral("%1''").arg(whole);
    }
    return QStringLiteral("%1'%2''").arg(whole / 60).arg(whole % 60);
}
