/*
 * Plays sound files through effects made by a library that is resolved at run time. createSound()
 * checks the file and hands out an id on the calling thread, then queues make() to the thread this
 * object lives on, where the library is loaded on first need and the effect stored under the id.
 * playSound() is queued the same way and looks the id up there. The mutex guards only the id
 * counter; the effect map and the library state rely on staying on that one thread.
 */
#include "UI/Platform/TqQtSoundPlayer.h"

#include <QtCore/QLibrary>
#include <QtCore/QMetaObject>

#include <fstream>

#include "TqProtocol/Util/QrLog.h"
#include "UI/Platform/TqModulePath.h"
#include "UI/Platform/TqSoundEffectModule.h"

namespace {

constexpr const char* kSoundModuleName = "libtq_sound_effects.so";

}  // namespace

struct TqQtSoundPlayer::Module {
    decltype(&tqSoundEffectMake) make = nullptr;
    decltype(&tqSoundEffectPlay) play = nullptr;
    decltype(&tqSoundEffectStatus) status = nullptr;
};

TqQtSoundPlayer::TqQtSoundPlayer(std::filesystem::path module) : modulePath_(std::move(module)) {}

TqQtSoundPlayer::~TqQtSoundPlayer() = default;

const TqQtSoundPlayer::Module* TqQtSoundPlayer::module() {
    if (moduleTried_) {
        return module_.get();
    }
    // Set before the attempt, so a failure is remembered: later calls return the null module_
    // without loading or logging again.
    moduleTried_ = true;
    const std::filesystem::path path =
        modulePath_.empty() ? tq::modulePath(kSoundModuleName, TQ_SOUND_MODULE_BUILD_PATH)
                            : modulePath_;
    // Kept loaded for the life of the process: effects outlive any player.
    QLibrary library(QString::fromStdString(path.string()));
    auto loaded = std::make_unique<Module>();
    loaded->make = reinterpret_cast<decltype(loaded->make)>(library.resolve("tqSoundEffectMake"));
    loaded->play = reinterpret_cast<decltype(loaded->play)>(library.resolve("tqSoundEffectPlay"));
    loaded->status =
        reinterpret_cast<decltype(loaded->status)>(library.resolve("tqSoundEffectStatus"));
    // module_ is set only when all three names resolve, so code that finds it non-null may call
    // each pointer unchecked.
    if (!loaded->make || !loaded->play || !loaded->status) {
        TQLOG_ERROR("sounds stay silent: %s", library.errorString().toUtf8().constData());
        return nullptr;
    }
    module_ = std::move(loaded);
    return module_.get();
}

std::uint32_t TqQtSoundPlayer::createSound(const std::filesystem::path& file) {
    std::error_code error;
    // Opening the file tests that it can be read, which the file type alone does not tell.
    if (!std::filesystem::is_regular_file(file, error) || !std::ifstream(file).good()) {
        return 0;
    }
    std::uint32_t id = 0;
    {
        std::lock_guard lock(mutex_);
        id = ++lastId_;
    }
    // With this object as the context, Qt discards the call if the player is destroyed first.
    QMetaObject::invokeMethod(
        this, [this, id, file] { make(id, file); }, Qt::QueuedConnection);
    return id;
}

void TqQtSoundPlayer::make(std::uint32_t soundId, const std::filesystem::path& file) {
    if (const Module* effects = module()) {
        effects_[soundId] = effects->make(this, file.string().c_str());
    }
}

void TqQtSoundPlayer::playSound(std::uint32_t soundId) {
    // Queued behind the making of the effect, which the id's creation
    // posted first.
    QMetaObject::invokeMethod(
        this,
        [this, soundId] {
            const auto found = effects_.find(soundId);
            if (found != effects_.end() && module_) {
                module_->play(found->second);
            }
        },
        Qt::QueuedConnection);
}

std::optional<int> TqQtSoundPlayer::effectStatus(std::uint32_t soundId) const {
    // Reads the map without a lock, so call it on the main thread.
    const auto found = effects_.find(soundId);
    if (found == effects_.end() || !module_) {
        return std::nullopt;
    }
    return module_->status(found->second);
}

#include "moc_TqQtSoundPlayer.cpp"
