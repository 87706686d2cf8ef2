#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "UI/Voice/TqAmrQueuePlayer.h"

// The program's one voice player: plays an AMR-NB recording through the
// sound output and tells its delegate when the playback ends or is
// stopped. play, stop, pause and resume hold a recursive lock; the end of
// a playback is reported on the main thread, once.
class TqAmrPlayer final : public TqAmrPlayerDelegate {
public:
    // A player over these sinks (tests hand in a fake).
    explicit TqAmrPlayer(TqAudioSinkFactory& sinks, std::shared_ptr<TqExecutor> main = {});

    // The single player over the program's sound output, made at the first
    // call and never destroyed while the process runs.
    static TqAmrPlayer& instance();
    // Stops the single player, if it was made: before the application
    // object ends.
    static void endPlayback();

    // Plays the file from its start: false when nothing plays (an empty
    // path, a file that is not AMR-NB, nothing to play or no output).
    bool play(const std::string& path);
    // Synchronous: the delegate hears the end before it returns, when a
    // playback was started since the last end.
    void stop();
    void pause();
    void resume();
    bool isPlaying() const;

    // Passes the report on to the delegate.
    void playFinish(std::int32_t flag) override;

    const std::string& playFileId() const { return playFileId_; }
    void setPlayFileId(std::string id) { playFileId_ = std::move(id); }
    const std::string& playPath() const { return playPath_; }
    void setPlayPath(std::string path) { playPath_ = std::move(path); }
    TqAmrPlayerDelegate* delegate() const { return delegate_; }
    void setDelegate(TqAmrPlayerDelegate* delegate) { delegate_ = delegate; }

private:
    std::recursive_mutex lock_;
    TqAmrQueuePlayer player_;
    std::string playFileId_;
    std::string playPath_;
    TqAmrPlayerDelegate* delegate_ = nullptr;
};
