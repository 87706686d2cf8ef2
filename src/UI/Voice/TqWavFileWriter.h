#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// Writes a standard WAV file (the 44-byte header with a 16-byte format
// chunk) whose length is known only at its end: the header is written at
// once with no data and again by finish() with the bytes appended. A file
// that could not be made makes every later call do nothing.
class TqWavFileWriter {
public:
    TqWavFileWriter(const std::string& path, int sampleRate, int bitsPerSample, int channels);
    // Finishes the file.
    ~TqWavFileWriter();
    TqWavFileWriter(const TqWavFileWriter&) = delete;
    TqWavFileWriter& operator=(const TqWavFileWriter&) = delete;

    bool isOpen() const { return file_ != nullptr; }
    // Writes the header at the file's position, sized by `dataBytes`.
    void writeHeader(std::int64_t dataBytes);
    // Appends samples and counts them.
    void writeData(const void* bytes, std::size_t length);
    // Writes the header again with the count and closes the file; false
    // when there was no file or a write failed. Later calls do nothing.
    bool finish();

    // The header's 44 bytes for that many data bytes.
    static std::string header(int sampleRate, int bitsPerSample, int channels,
                              std::int64_t dataBytes);

private:
    std::FILE* file_ = nullptr;
    std::int64_t dataCount_ = 0;
    int sampleRate_ = 0;
    int bitsPerSample_ = 0;
    int channels_ = 0;
};
