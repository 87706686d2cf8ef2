#pragma once

#include <QtCore/QObject>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "Platform/SoundPlayer.h"

// The new-message sounds over Qt's sound effects: each file loaded once,
// played from memory. Ids are handed out at once from any thread; the
// effects themselves live on the main thread, where loading and playing
// happen. A file that is not there (or not a readable file) gets no id.
// The effects come from a module loaded at the first sound made (see
// TqSoundEffectModule.h); without it sounds stay silent and it is logged.
class TqQtSoundPlayer final : public QObject, public SoundPlayer {
    Q_OBJECT
public:
    // `module`: the module's file; by default the one beside the program,
    // else the one of the build.
    explicit TqQtSoundPlayer(std::filesystem::path module = {});
    ~TqQtSoundPlayer() override;

    std::uint32_t createSound(const std::filesystem::path& file) override;
    void playSound(std::uint32_t soundId) override;

    // The state of an id's effect (one of the kTqSoundEffect… values), once
    // made on the main thread; nothing before, for an unknown id or without
    // the module.
    std::optional<int> effectStatus(std::uint32_t soundId) const;

private:
    struct Module;
    // Loads the module at the first call; null when it cannot be.
    const Module* module();
    void make(std::uint32_t soundId, const std::filesystem::path& file);

    std::filesystem::path modulePath_;
    std::mutex mutex_;
    std::uint32_t lastId_ = 0;
    // Main thread only.
    std::unique_ptr<Module> module_;
    bool moduleTried_ = false;
    std::map<std::uint32_t, QObject*> effects_;
};
