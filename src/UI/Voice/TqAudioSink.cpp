/*
 * Picks the source of audio sinks and formats status codes for the log. The factory here loads the
 * sound module on the first makeSink() and forwards requests to the factory the module returns;
 * when there is none, it answers kTqAudioNoDevice. The environment can select the paced sink
 * instead, and then the module is not touched.
 */
#include "UI/Voice/TqAudioSink.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QLibrary>
#include <QtCore/QString>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "TqProtocol/Util/QrLog.h"
#include "UI/Voice/TqAudioSinkModule.h"
#include "UI/Voice/TqPacedAudioSink.h"

namespace {

constexpr const char* kAudioSinkModuleName = "libtq_sound_effects.so";

// The module's sinks, the module loaded at the first sink asked for; no
// device is said once in the log.
class TqModuleAudioSinkFactory final : public TqAudioSinkFactory {
public:
    TqAudioStatus makeSink(const TqAudioFormat& format, Output output,
                           std::unique_ptr<TqAudioSink>* sink) override {
        TqAudioSinkFactory* module = loaded();
        const TqAudioStatus status = module != nullptr
                                         ? module->makeSink(format, std::move(output), sink)
                                         : kTqAudioNoDevice;
        // The status is tested first, so the flag is set only by a real refusal; the atomic
        // exchange lets one thread log even when several fail together.
        if (status == kTqAudioNoDevice && !toldNoDevice_.exchange(true)) {
            TQLOG_WARN("voice: no sound output on this machine; voice messages do not play");
        }
        return status;
    }

private:
    TqAudioSinkFactory* loaded() {
        // Threads that arrive during the load wait for it. A failed load returns normally and so
        // counts as done: module_ stays null and later calls do not try again.
        std::call_once(loadOnce_, [this] {
            std::filesystem::path path =
                std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()) /
                kAudioSinkModuleName;
            // With an error_code, exists() answers false on a failed lookup instead of throwing,
            // and the build path is used.
            std::error_code error;
            if (!std::filesystem::exists(path, error)) {
                path = TQ_SOUND_MODULE_BUILD_PATH;
            }
            // Kept loaded for the life of the process.
            QLibrary library(QString::fromStdString(path.string()));
            // Taking the pointer type from the declaration keeps the cast in step with the header,
            // without linking to the function.
            auto entry = reinterpret_cast<decltype(&tqAudioSinkFactory)>(
                library.resolve("tqAudioSinkFactory"));
            if (entry == nullptr) {
                TQLOG_ERROR("voice: no sound module: %s",
                            library.errorString().toUtf8().constData());
                return;
            }
            module_ = entry();
        });
        return module_;
    }

    std::once_flag loadOnce_;
    TqAudioSinkFactory* module_ = nullptr;
    std::atomic<bool> toldNoDevice_{false};
};

}  // namespace

std::string tqAudioStatusText(TqAudioStatus status) {
    const auto bits = static_cast<std::uint32_t>(status);
    char code[4];
    bool printable = true;
    // Unpacks the most significant byte first, the reverse of tqAudioCode(), so the code made from
    // "nodv" reads 'nodv' again. The cast to unsigned char matters because isprint() is undefined
    // for negative values other than EOF.
    for (int i = 0; i < 4; ++i) {
        code[i] = static_cast<char>(bits >> (8 * (3 - i)));
        printable = printable && std::isprint(static_cast<unsigned char>(code[i])) != 0;
    }
    if (printable) {
        return "'" + std::string(code, 4) + "'";
    }
    // kTqAudioOk comes out as "0" and kTqAudioBufferEmpty as "-66686", while 200000 is just
    // outside the range and becomes "0x30d40".
    if (status > -200000 && status < 200000) {
        return std::to_string(status);
    }
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%x", bits);
    return hex;
}

TqAudioSinkFactory& tq::standardAudioSinkFactory() {
    static TqModuleAudioSinkFactory module;
    const char* paced = std::getenv("TQ_PACED_AUDIO");
    // An empty variable counts as unset, but any other value selects the paced sink, even "0".
    if (paced != nullptr && *paced != '\0') {
        return TqPacedAudioSink::factory();
    }
    return module;
}
