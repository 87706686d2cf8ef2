#pragma once

#include "UI/Voice/TqAudioSink.h"

// The entry point of Qt's audio sink in the sound module
// (libtq_sound_effects.so), which the voice player resolves by this name
// when it first plays: Qt Multimedia and the audio stack are loaded only
// then.
extern "C" {
// The module's factory of sinks over QAudioSink, made once; it answers
// kTqAudioNoDevice while the machine has no sound output.
__attribute__((visibility("default"))) TqAudioSinkFactory* tqAudioSinkFactory();
}
