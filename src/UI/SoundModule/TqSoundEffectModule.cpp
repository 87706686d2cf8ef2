// Qt's sound effects, in a module of their own that the sound player loads
// at the first sound: Qt Multimedia and the audio stack below it (the sound
// server's client, the codecs) cost a start-up that plays nothing.

#include <QtCore/QUrl>
#include <QtMultimedia/QSoundEffect>

#include "UI/Platform/TqSoundEffectModule.h"

extern "C" {

QObject* tqSoundEffectMake(QObject* parent, const char* file) {
    auto* effect = new QSoundEffect(parent);
    effect->setSource(QUrl::fromLocalFile(QString::fromUtf8(file)));
    return effect;
}

void tqSoundEffectPlay(QObject* effect) {
    if (auto* sound = qobject_cast<QSoundEffect*>(effect)) {
        sound->play();
    }
}

int tqSoundEffectStatus(QObject* effect) {
    const auto* sound = qobject_cast<QSoundEffect*>(effect);
    if (sound == nullptr) {
        return kTqSoundEffectError;
    }
    switch (sound->status()) {
        case QSoundEffect::Ready:
            return kTqSoundEffectReady;
        case QSoundEffect::Error:
            return kTqSoundEffectError;
        default:
            return kTqSoundEffectLoading;
    }
}

}  // extern "C"
