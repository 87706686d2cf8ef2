/*
 * Puts a lock around one queue player and relays its end reports to a delegate. play makes this
 * object the owner before it starts the file, so a report from a playback cut off by the new one
 * also arrives in playFinish. stop gives the ownership up again.
 */
#include "UI/Voice/TqAmrPlayer.h"

#include <atomic>

namespace {

std::atomic<TqAmrPlayer*> g_amrPlayerMade{nullptr};

}  // namespace

TqAmrPlayer::TqAmrPlayer(TqAudioSinkFactory& sinks, std::shared_ptr<TqExecutor> main)
    : player_(sinks, std::move(main)) {}

TqAmrPlayer& TqAmrPlayer::instance() {
    // Never destroyed: a playback may still hold the sound output when the
    // process's statics end.
    static TqAmrPlayer* const made = [] {
        auto* player = new TqAmrPlayer(tq::standardAudioSinkFactory());
        g_amrPlayerMade = player;
        return player;
    }();
    return *made;
}

void TqAmrPlayer::endPlayback() {
    if (TqAmrPlayer* player = g_amrPlayerMade.load()) {
        // Stopped while the delegate is still set, so that it hears the end.
        player->stop();
        player->setDelegate(nullptr);
    }
}

bool TqAmrPlayer::play(const std::string& path) {
    std::lock_guard lock(lock_);
    if (path.empty()) {
        return false;
    }
    player_.setOwner(this);
    playPath_ = path;
    return player_.Start(false, path) == kTqAudioOk;
}

void TqAmrPlayer::stop() {
    std::lock_guard lock(lock_);
    // Stop reports through the owner, so the owner is cleared only afterwards.
    player_.Stop();
    player_.setOwner(nullptr);
}

void TqAmrPlayer::pause() {
    std::lock_guard lock(lock_);
    player_.Pause();
}

void TqAmrPlayer::resume() {
    std::lock_guard lock(lock_);
    player_.Resume();
}

bool TqAmrPlayer::isPlaying() const { return player_.isRunning(); }

void TqAmrPlayer::playFinish(std::int32_t flag) {
    if (delegate_ != nullptr) {
        delegate_->playFinish(flag);
    }
}
