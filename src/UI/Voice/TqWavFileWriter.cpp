/*
 * Builds a PCM WAV file in two passes over its header. The constructor opens the file and writes a
 * header for zero bytes, writeData appends behind it and counts, and finish seeks back and
 * overwrites the same 44 bytes with the real sizes. The handle is the state all calls share: it is
 * null when opening failed or finish has run.
 */
#include "UI/Voice/TqWavFileWriter.h"

#include <algorithm>
#include <limits>

namespace {

// Lowest byte first on any host: 44100 (0xAC44) in four bytes gives 44 AC 00 00.
void appendWavLe(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<char>(static_cast<std::uint8_t>(value >> (8 * i))));
    }
}

}  // namespace

TqWavFileWriter::TqWavFileWriter(const std::string& path, int sampleRate, int bitsPerSample,
                                 int channels)
    : file_(std::fopen(path.c_str(), "wb")),
      sampleRate_(sampleRate),
      bitsPerSample_(bitsPerSample),
      channels_(channels) {
    writeHeader(0);
}

// The result is lost here, so a caller who must know of a failed write calls finish() itself.
TqWavFileWriter::~TqWavFileWriter() { finish(); }

std::string TqWavFileWriter::header(int sampleRate, int bitsPerSample, int channels,
                                    std::int64_t dataBytes) {
    // The sizes are 32-bit: a longer recording keeps the largest they hold.
    const auto data = static_cast<std::uint32_t>(
        std::clamp<std::int64_t>(dataBytes, 0, std::numeric_limits<std::uint32_t>::max() - 36));
    const auto rate = static_cast<std::uint32_t>(std::max(sampleRate, 0));
    // One sample across all channels: 16-bit stereo gives 2 * (16 / 8) = 4.
    const auto frameBytes = static_cast<std::uint32_t>(std::max(channels * (bitsPerSample / 8), 0));
    std::string out;
    out.reserve(44);
    out += "RIFF";
    // Counts what follows this field: the header's other 36 bytes and the data. The clamp above
    // keeps the sum within 32 bits.
    appendWavLe(out, data + 36, 4);
    out += "WAVEfmt ";
    appendWavLe(out, 16, 4);
    appendWavLe(out, 1, 2);
    appendWavLe(out, static_cast<std::uint32_t>(channels), 2);
    appendWavLe(out, rate, 4);
    appendWavLe(out, rate * frameBytes, 4);
    appendWavLe(out, frameBytes, 2);
    appendWavLe(out, static_cast<std::uint32_t>(bitsPerSample), 2);
    out += "data";
    appendWavLe(out, data, 4);
    return out;
}

void TqWavFileWriter::writeHeader(std::int64_t dataBytes) {
    if (file_ == nullptr) {
        return;
    }
    const std::string bytes = header(sampleRate_, bitsPerSample_, channels_, dataBytes);
    std::fwrite(bytes.data(), 1, bytes.size(), file_);
}

void TqWavFileWriter::writeData(const void* bytes, std::size_t length) {
    if (file_ == nullptr || length == 0) {
        return;
    }
    std::fwrite(bytes, 1, length, file_);
    dataCount_ += static_cast<std::int64_t>(length);
}

bool TqWavFileWriter::finish() {
    if (file_ == nullptr) {
        return false;
    }
    if (std::fseek(file_, 0, SEEK_SET) == 0) {
        writeHeader(dataCount_);
    }
    // The error flag is sticky, so it also covers earlier writeData calls; it must be read before
    // fclose ends the stream.
    const bool written = std::ferror(file_) == 0;
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    return written && closed;
}
