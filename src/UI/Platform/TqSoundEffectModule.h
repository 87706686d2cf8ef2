#pragma once

class QObject;

// The entry points of the sound-effect module (libtq_sound_effects.so),
// which the sound player resolves by these names when it loads it.
inline constexpr int kTqSoundEffectLoading = 0;
inline constexpr int kTqSoundEffectReady = 1;
inline constexpr int kTqSoundEffectError = 2;

// Exported from the module whatever the build's default visibility.
#define TQ_SOUND_MODULE_API __attribute__((visibility("default")))

extern "C" {
// A new effect of `parent` reading `file` (a local path, UTF-8).
TQ_SOUND_MODULE_API QObject* tqSoundEffectMake(QObject* parent, const char* file);
TQ_SOUND_MODULE_API void tqSoundEffectPlay(QObject* effect);
// One of the kTqSoundEffect… values.
TQ_SOUND_MODULE_API int tqSoundEffectStatus(QObject* effect);
}
