#pragma once

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Voice files for the tests, made here from the formats' layouts (not by
// the code under test): AMR frames, WAV files with chosen chunks, PCM.

// `count` frames of one frame type: the header byte, then `payload` bytes
// of `fill`.
inline std::string tqAmrFrames(int frameType, int payload, int count = 1, char fill = '\x55') {
    std::string out;
    for (int i = 0; i < count; ++i) {
        out.push_back(static_cast<char>(frameType << 3 | 0x04));
        out.append(static_cast<std::size_t>(payload), fill);
    }
    return out;
}

inline const std::string kTqAmrNbMagic = "#!AMR\n";
inline const std::string kTqAmrWbMagic = "#!AMR-WB\n";

inline void tqWriteVoiceFile(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string tqReadVoiceFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::string tqLe(std::uint32_t value, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<char>(value >> (8 * i)));
    }
    return out;
}

inline std::string tqChunk(const char* name, const std::string& body, bool pad = true) {
    std::string out =
        std::string(name, 4) + tqLe(static_cast<std::uint32_t>(body.size()), 4) + body;
    if (pad && body.size() % 2 == 1) {
        out.push_back('\0');
    }
    return out;
}

// 16-bit samples as little-endian bytes.
inline std::string tqPcm16(const std::vector<int>& samples) {
    std::string out;
    for (int s : samples) {
        out += tqLe(static_cast<std::uint16_t>(static_cast<std::int16_t>(s)), 2);
    }
    return out;
}

// A 440 Hz sine of `frames` × 160 sample frames, interleaved, at half scale.
inline std::vector<int> tqSine(int frames, int channels = 1) {
    std::vector<int> out;
    for (int i = 0; i < frames * 160; ++i) {
        const int s = static_cast<int>(16000 * std::sin(2 * 3.14159265358979 * 440 * i / 8000.0));
        for (int c = 0; c < channels; ++c) {
            out.push_back(s);
        }
    }
    return out;
}

// A WAV: the RIFF header, a format chunk of `formatBytes` (16, 18 or 20),
// the chunks in `between`, then the data chunk (none when `data` is null).
inline std::string tqWav(const std::string* data, int channels = 1, int bits = 16,
                         std::size_t formatBytes = 16, const std::string& between = {}) {
    std::string format = tqLe(1, 2) + tqLe(static_cast<std::uint32_t>(channels), 2) +
                         tqLe(8000, 4) +
                         tqLe(static_cast<std::uint32_t>(8000 * channels * bits / 8), 4) +
                         tqLe(static_cast<std::uint32_t>(channels * bits / 8), 2) +
                         tqLe(static_cast<std::uint32_t>(bits), 2);
    format.resize(formatBytes, '\0');
    std::string body = "WAVE" + tqChunk("fmt ", format) + between;
    if (data != nullptr) {
        body += tqChunk("data", *data);
    }
    return "RIFF" + tqLe(static_cast<std::uint32_t>(body.size()), 4) + body;
}
