#pragma once

#include <cstdint>
#include <filesystem>

// Plays the application's short sounds (the new-message sounds). The
// application implements it over its audio library; tests use a recording
// fake. Safe from any thread.
class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;

    // A sound id for the file, above 0; 0 when the file cannot be loaded.
    virtual std::uint32_t createSound(const std::filesystem::path& file) = 0;
    // Plays the sound of an id that createSound answered.
    virtual void playSound(std::uint32_t soundId) = 0;
};
