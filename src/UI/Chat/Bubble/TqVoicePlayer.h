#pragma once

#include <QtCore/QByteArray>

#include <memory>
#include <string>

// Hears that the recording it started has ended or was stopped.
class TqVoicePlayerListener {
public:
    virtual ~TqVoicePlayerListener() = default;
    virtual void playFinish(int reason) = 0;
};

// The program's one voice player: one recording at a time (the standard
// one plays AMR-NB through TqAmrPlayer; tests install fakes). The caller sets
// the id of the recording it starts and makes itself the listener; the
// player tells the listener once when playback ends or is stopped. Main
// thread only.
class TqVoicePlayer {
public:
    virtual ~TqVoicePlayer() = default;

    virtual bool isPlaying() const = 0;
    // Starts the recording at `path`; false when it cannot be played (the
    // listener hears nothing then).
    virtual bool play(const std::string& path) = 0;
    // Stops playback and tells the listener.
    virtual void stop() = 0;

    const std::string& playFileId() const { return playFileId_; }
    void setPlayFileId(std::string id) { playFileId_ = std::move(id); }
    TqVoicePlayerListener* delegate() const { return delegate_; }
    void setDelegate(TqVoicePlayerListener* listener) { delegate_ = listener; }

    static TqVoicePlayer& instance();
    // Replaces the shared player (null: the standard one again); answers the
    // one replaced.
    static std::shared_ptr<TqVoicePlayer> install(std::shared_ptr<TqVoicePlayer> player);

protected:
    // Tells the listener once and forgets it.
    void finished(int reason);

private:
    std::string playFileId_;
    TqVoicePlayerListener* delegate_ = nullptr;
};

// The length of a voice recording. shared() walks the AMR file's frames
// (TqVoiceConverter) unless a test installed another; it reads the file, so
// it is asked off the GUI thread.
class TqVoiceDuration {
public:
    virtual ~TqVoiceDuration() = default;
    // Seconds; 0 for a file that is not AMR or cannot be read.
    virtual double seconds(const std::string& path) = 0;

    static TqVoiceDuration& shared();
    static std::shared_ptr<TqVoiceDuration> install(std::shared_ptr<TqVoiceDuration> duration);
};

namespace tq {

// The length of AMR-NB or AMR-WB bytes (20 ms a frame), counted from the
// header and the codec's frame sizes without decoding; 0 for anything
// else. A cut last frame is not counted.
double amrSeconds(const QByteArray& bytes);
// "%d''" below a minute, else "%d'%d''", of the seconds rounded up.
QString voiceDurationText(double seconds);

}  // namespace tq
