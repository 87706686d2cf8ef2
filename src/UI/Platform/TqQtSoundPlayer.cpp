#include "UI/Platform/TqQtSoundPlayer.h"

#include <QtCore/QMetaObject>
#include <QtCore/QUrl>
#include <QtMultimedia/QSoundEffect>

#include <fstream>

TqQtSoundPlayer::TqQtSoundPlayer() = default;

TqQtSoundPlayer::~TqQtSoundPlayer() = default;

std::uint32_t TqQtSoundPlayer::createSound(const std::filesystem::path& file) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error) || !std::ifstream(file).good()) {
        return 0;
    }
    std::uint32_t id = 0;
    {
        std::lock_guard lock(mutex_);
        id = ++lastId_;
    }
    QMetaObject::invokeMethod(
        this, [this, id, file] { make(id, file); }, Qt::QueuedConnection);
    return id;
}

void TqQtSoundPlayer::make(std::uint32_t soundId, const std::filesystem::path& file) {
    auto* effect = new QSoundEffect(this);
    effect->setSource(QUrl::fromLocalFile(QString::fromStdString(file.string())));
    effects_[soundId] = effect;
}

void TqQtSoundPlayer::playSound(std::uint32_t soundId) {
    // Queued behind the making of the effect, which the id's creation
    // posted first.
    QMetaObject::invokeMethod(
        this,
        [this, soundId] {
            if (QSoundEffect* effect = this->effect(soundId)) {
                effect->play();
            }
        },
        Qt::QueuedConnection);
}

QSoundEffect* TqQtSoundPlayer::effect(std::uint32_t soundId) const {
    const auto found = effects_.find(soundId);
    return found == effects_.end() ? nullptr : found->second;
}
