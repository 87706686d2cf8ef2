#include "UI/Chat/Bubble/TqVoicePlayer.h"

#include <QtCore/QFile>
#include <QtCore/QString>

#include <array>
#include <cmath>

#include "TqProtocol/Util/QrLog.h"
#include "UI/Chat/Bubble/TqInstalledService.h"

namespace {

// Voice messages last a minute or two; a file far above that is no
// recording of ours and is not read.
constexpr qint64 kMaxVoiceBytes = 8 << 20;
constexpr double kAmrFrameSeconds = 0.02;

// Payload bytes after the one-byte frame header, by frame type; 0: a frame
// type that carries nothing (or is reserved).
constexpr std::array<int, 16> kNarrowFrameBytes = {12, 13, 15, 17, 19, 20, 26, 31,
                                                   5,  0,  0,  0,  0,  0,  0,  0};
constexpr std::array<int, 16> kWideFrameBytes = {17, 23, 32, 36, 40, 46, 50, 58,
                                                 60, 5,  0,  0,  0,  0,  0,  0};

// No playback of our own yet: every recording is refused, so that no
// bubble waits for an end that never comes.
class TqSilentVoicePlayer final : public TqVoicePlayer {
public:
    bool isPlaying() const override { return false; }
    bool play(const std::string& /*path*/) override {
        TQLOG_WARN("voice: no player on this system");
        return false;
    }
    void stop() override { finished(0); }
};

class TqAmrVoiceDuration final : public TqVoiceDuration {
public:
    double seconds(const std::string& path) override {
        QFile file(QString::fromStdString(path));
        if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxVoiceBytes) {
            return 0;
        }
        return tq::amrSeconds(file.readAll());
    }
};

}  // namespace

void TqVoicePlayer::finished(int reason) {
    TqVoicePlayerListener* listener = std::exchange(delegate_, nullptr);
    if (listener != nullptr) {
        listener->playFinish(reason);
    }
}

TqVoicePlayer& TqVoicePlayer::instance() {
    static TqSilentVoicePlayer standard;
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
    static const QByteArray narrow("#!AMR\n");
    static const QByteArray wide("#!AMR-WB\n");
    const std::array<int, 16>* sizes = nullptr;
    qsizetype at = 0;
    if (bytes.startsWith(wide)) {
        sizes = &kWideFrameBytes;
        at = wide.size();
    } else if (bytes.startsWith(narrow)) {
        sizes = &kNarrowFrameBytes;
        at = narrow.size();
    } else {
        return 0;
    }
    qint64 frames = 0;
    while (at < bytes.size()) {
        const auto header = static_cast<unsigned char>(bytes[at]);
        const qsizetype next = at + 1 + (*sizes)[(header >> 3) & 0x0F];
        if (next > bytes.size()) {
            break;
        }
        ++frames;
        at = next;
    }
    return static_cast<double>(frames) * kAmrFrameSeconds;
}

QString tq::voiceDurationText(double seconds) {
    const auto whole = seconds > 0 ? static_cast<long long>(std::ceil(seconds - 1e-9)) : 0LL;
    if (whole < 60) {
        return QStringLiteral("%1''").arg(whole);
    }
    return QStringLiteral("%1'%2''").arg(whole / 60).arg(whole % 60);
}
