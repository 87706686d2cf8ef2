// The voice codec: whatever bytes a downloaded voice file or a WAV holds,
// its length, its decoding to WAV and its encoding from WAV and PCM read
// inside their buffers, end, and agree with each other (the length of an
// AMR-NB file is its frames decoded × 20 ms).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "FuzzSupport.h"
#include "UI/Voice/TqAmrCodec.h"
#include "UI/Voice/TqVoiceConverter.h"

namespace {

void writeVoiceInput(const std::filesystem::path& path, const std::uint8_t* data,
                     std::size_t size) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tq_fuzz::quietLogs();
    tq_fuzz::temporaryHome();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto& home = tq_fuzz::temporaryHome();
    const auto voice = home / "voice.amr";
    writeVoiceInput(voice, data, size);
    const float seconds = TqVoiceConverter::armGetSecondsFullPath(voice.string());
    const auto wav = home / "voice.wav";
    const int kind = TqVoiceConverter::findAmrFileType(voice.string());
    if (kind == TqVoiceConverter::kNarrowBand) {
        const int frames = amrDecodeFileToWav(voice.c_str(), wav.c_str());
        if (static_cast<float>(frames) * 20.0F / 1000.0F != seconds) {
            std::abort();
        }
    } else if (kind == TqVoiceConverter::kWideBand) {
        (void)amrWbDecodeFileToWav(voice.c_str(), wav.c_str());
    } else if (seconds != 0) {
        std::abort();
    }
    // The same bytes as a WAV of each layout, and as PCM.
    writeVoiceInput(wav, data, size);
    const auto amr = home / "encoded.amr";
    const int channels = size > 0 ? 1 + (data[0] & 1) : 1;
    const int bits = size > 0 && (data[0] & 2) != 0 ? 8 : 16;
    (void)amrEncodeWavFile(wav.c_str(), amr.c_str(), channels, bits);
    const int rateKhz = size > 1 ? data[1] : 8;
    (void)amrEncodePcmBuffer(data, size, rateKhz, amr.c_str(), channels, bits);
    return 0;
}
