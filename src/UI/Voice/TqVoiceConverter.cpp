/*
 * Recognises AMR files by their opening bytes and converts between AMR, WAV and raw samples
 * through the codec's functions. Methods taking a name put the documents folder in front, then go
 * on to a full-path method or straight to the codec. No state is kept between calls. Success is 1
 * when decoding to WAV but 0 in the methods that encode AMR or save WAV data, so the results must
 * not be tested alike.
 */
#include "UI/Voice/TqVoiceConverter.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "Platform/TqPaths.h"
#include "UI/Voice/TqAmrCodec.h"

namespace {

constexpr int kVoiceFirstLineBytes = 15;

}  // namespace

std::int32_t TqVoiceConverter::findAmrFileType(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return kNeither;
    }
    char head[kVoiceFirstLineBytes] = {};
    int length = 0;
    while (length < kVoiceFirstLineBytes) {
        // Kept as an int so that a 0xFF byte is not mistaken for EOF.
        const int byte = std::getc(file);
        if (byte == EOF) {
            break;
        }
        head[length++] = static_cast<char>(byte);
        if (byte == '\n') {
            break;
        }
    }
    std::fclose(file);
    // The length test comes first, so a file shorter than the magic is never matched against the
    // zeros left in head.
    const auto begins = [&](const char* magic, std::size_t magicLength) {
        return static_cast<std::size_t>(length) >= magicLength &&
               std::memcmp(head, magic, magicLength) == 0;
    };
    if (begins(tq::amr::kNbMagic, tq::amr::kNbMagicLength)) {
        return kNarrowBand;
    }
    if (begins(tq::amr::kWbMagic, tq::amr::kWbMagicLength)) {
        return kWideBand;
    }
    return kNeither;
}

float TqVoiceConverter::armGetSecondsFullPath(const std::string& path) {
    // An unreadable file and one of another kind both arrive as kNeither and give a length of 0.
    switch (findAmrFileType(path)) {
        case kNarrowBand:
            return amrNbFileSeconds(path.c_str());
        case kWideBand:
            return amrWbFileSeconds(path.c_str());
        default:
            return 0;
    }
}

std::string TqVoiceConverter::withExtension(const std::string& path, const char* extension) {
    std::filesystem::path out(path);
    out.replace_extension(extension);
    // "a/note.amr" with "wav" gives "a/note.wav", and "note" gives "note.wav". "note.wav" would
    // give itself, so the empty result keeps callers from opening their input as the output.
    return out.string() == path ? std::string() : out.string();
}

std::string TqVoiceConverter::documentsPath(const std::string& name) {
    // A plain text join: a name that starts with "/" is still put behind the folder, whereas the
    // path operator would let it replace the folder.
    return TqPaths::documentsDir().string() + "/" + name;
}

std::int32_t TqVoiceConverter::amrToWavFullPath(const std::string& path) {
    const std::int32_t kind = findAmrFileType(path);
    const std::string wav = withExtension(path, "wav");
    if (kind == kNeither || wav.empty()) {
        return 0;
    }
    const int frames = kind == kNarrowBand ? amrDecodeFileToWav(path.c_str(), wav.c_str())
                                           : amrWbDecodeFileToWav(path.c_str(), wav.c_str());
    // The codec's frame count is reduced to a flag; zero and negative counts both mean failure.
    return frames > 0 ? 1 : 0;
}

std::int32_t TqVoiceConverter::wavToAmrFullPath(const std::string& path) {
    const std::string amr = withExtension(path, "amr");
    if (amr.empty()) {
        return 1;
    }
    return amrEncodeWavFile(path.c_str(), amr.c_str(), 1, 16) > 0 ? 0 : 1;
}

std::int32_t TqVoiceConverter::amrToWav(const std::string& name) {
    // The name is that of the input; the output's name comes from the extension change in the
    // full-path method.
    return amrToWavFullPath(documentsPath(name));
}

std::int32_t TqVoiceConverter::wavToAmr(const std::string& name) {
    return wavToAmrFullPath(documentsPath(name));
}

std::int32_t TqVoiceConverter::wavDataToAmr(const std::string& name,
                                            const std::vector<std::uint8_t>& data,
                                            std::int32_t rateKhz) {
    // Here the name is that of the output and is used as given, so the caller supplies the
    // extension.
    const std::string path = documentsPath(name);
    return amrEncodePcmBuffer(data.data(), data.size(), rateKhz, path.c_str(), 1, 16) > 0 ? 0 : 1;
}

std::int32_t TqVoiceConverter::saveWavData(const std::string& name,
                                           const std::vector<std::uint8_t>& data) {
    const std::string path = documentsPath(name);
    // No rate is passed on, so the caller must supply samples already taken at 16 kHz.
    return wavWritePcm16k(data.data(), data.size(), path.c_str()) > 0 ? 0 : 1;
}
