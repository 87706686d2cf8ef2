#pragma once

#include <QtCore/QObject>

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>

#include "Platform/SoundPlayer.h"

class QSoundEffect;

// The new-message sounds over Qt's sound effects: each file loaded once,
// played from memory. Ids are handed out at once from any thread; the
// effects themselves live on the main thread, where loading and playing
// happen. A file that is not there (or not a readable file) gets no id.
class TqQtSoundPlayer final : public QObject, public SoundPlayer {
    Q_OBJECT
public:
    TqQtSoundPlayer();
    ~TqQtSoundPlayer() override;

    std::uint32_t createSound(const std::filesystem::path& file) override;
    void playSound(std::uint32_t soundId) override;

    // The effect of an id, once made on the main thread (tests look at its
    // state); null before or for an unknown id.
    QSoundEffect* effect(std::uint32_t soundId) const;

private:
    void make(std::uint32_t soundId, const std::filesystem::path& file);

    std::mutex mutex_;
    std::uint32_t lastId_ = 0;
    // Main thread only.
    std::map<std::uint32_t, QSoundEffect*> effects_;
};
