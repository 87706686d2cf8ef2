#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What the client calls of the voice codec, by full path or by a file name
// in the user's documents folder (the XDG documents directory). Paths are
// UTF-8. Class functions only; each call opens, converts and closes on the
// caller's thread.
class TqVoiceConverter {
public:
    TqVoiceConverter() = delete;

    static constexpr std::int32_t kNeither = 0;
    static constexpr std::int32_t kNarrowBand = 1;
    static constexpr std::int32_t kWideBand = 2;

    // 1 AMR-NB, 2 AMR-WB, 0 neither or unreadable, from the file's first
    // line (at most 15 bytes).
    static std::int32_t findAmrFileType(const std::string& path);
    // The recording's length (frames × 20 ms); 0 for any other file.
    static float armGetSecondsFullPath(const std::string& path);
    // Decodes the AMR file to a WAV beside it (the extension changed to
    // "wav"): 1 when a frame was written, 0 otherwise (a file of neither
    // kind, or an output that would be the input, writes nothing).
    static std::int32_t amrToWavFullPath(const std::string& path);
    // Encodes a WAV of one 16-bit channel to AMR-NB beside it (the
    // extension changed to "amr"): 0 when a frame was written, 1 otherwise.
    static std::int32_t wavToAmrFullPath(const std::string& path);
    // The same for a file of that name in the documents folder.
    static std::int32_t amrToWav(const std::string& name);
    static std::int32_t wavToAmr(const std::string& name);
    // Encodes mono 16-bit PCM at `rateKhz` to an AMR-NB file of that name in
    // the documents folder: 0 when a frame was written, 1 otherwise.
    static std::int32_t wavDataToAmr(const std::string& name, const std::vector<std::uint8_t>& data,
                                     std::int32_t rateKhz);
    // Writes PCM as a 16 kHz WAV of that name in the documents folder: 0
    // when data was written, 1 for empty data or a file that cannot be made.
    static std::int32_t saveWavData(const std::string& name, const std::vector<std::uint8_t>& data);

    // The path with its extension (only) changed; empty when that names the
    // input itself.
    static std::string withExtension(const std::string& path, const char* extension);
    // "<documents folder>/<name>".
    static std::string documentsPath(const std::string& name);
};
