#pragma once

// The voice file codec: AMR-NB and AMR-WB storage files (a magic, then
// frames of one header byte and the speech bits, 20 ms each) walked frame
// by frame, timed, decoded to WAV, and WAV or PCM audio encoded to AMR-NB
// at 12.2 kbit/s. Plain functions over stdio streams, no state between
// calls; the speech coding is the opencore-amr libraries', one frame per
// call. Paths are UTF-8 byte strings. Voice files above
// tq::amr::kMaxVoiceFileBytes are not read.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace tq::amr {

inline constexpr char kNbMagic[] = "#!AMR\n";
inline constexpr std::size_t kNbMagicLength = 6;
inline constexpr char kWbMagic[] = "#!AMR-WB\n";
inline constexpr std::size_t kWbMagicLength = 9;

inline constexpr int kNbMaxFrameBytes = 32;
inline constexpr int kWbMaxFrameBytes = 61;
inline constexpr int kNbFrameSamples = 160;
inline constexpr int kWbFrameSamples = 320;
inline constexpr double kFrameSeconds = 0.02;

// A frame's whole length (its header byte included) by frame type: the
// speech standard's bits of the type rounded up to whole bytes. Silence
// descriptors are 6 bytes (7 for the narrow band's type 9); reserved types
// and NO_DATA (15) are the header byte alone.
inline constexpr std::array<std::uint8_t, 16> kNbFrameBytes = {13, 14, 16, 18, 20, 21, 27, 32,
                                                               6,  7,  6,  6,  1,  1,  1,  1};
inline constexpr std::array<std::uint8_t, 16> kWbFrameBytes = {18, 24, 33, 37, 41, 47, 51, 59,
                                                               61, 6,  1,  1,  1,  1,  1,  1};

constexpr int frameType(std::uint8_t toc) { return (toc >> 3) & 15; }

// Recordings last a minute or two; a file far above that is no voice
// message of ours.
inline constexpr std::int64_t kMaxVoiceFileBytes = std::int64_t{8} << 20;

// The 48-byte header the codec writes (its format chunk is 20 bytes long):
// mono, 16 bits, at 8000 or 16000 Hz.
std::array<std::uint8_t, 48> codecWavHeader(std::uint32_t sampleRate, std::uint32_t dataBytes);

// Opens a voice file for reading: null when it cannot be opened, is not a
// regular file or is larger than kMaxVoiceFileBytes.
std::FILE* openVoiceInput(const char* path);

}  // namespace tq::amr

// Frame sizes in bytes (header byte included) of a frame header byte.
int amrNbFrameSizeFromToc(unsigned char toc);
int amrWbFrameSizeFromToc(unsigned char toc);

// Reads one frame at the file's position into `frame` (kNbMaxFrameBytes or
// kWbMaxFrameBytes long, zeroed first) by its own header byte, and hands
// back its size and header byte. 1 when a whole frame was read; 0 at the
// end of the file or for a frame cut short there.
int amrNbReadFirstFrame(std::FILE* file, unsigned char* frame, int* frameSize, unsigned char* toc);
int amrReadNextFrame(std::FILE* file, unsigned char* frame, int* frameSize, unsigned char* toc);
int amrWbReadFirstFrame(std::FILE* file, unsigned char* frame, int* frameSize, unsigned char* toc);
int amrWbReadNextFrame(std::FILE* file, unsigned char* frame, int* frameSize, unsigned char* toc);

// Decodes an AMR-NB file to a WAV with the codec's 8 kHz header: the frames
// written (0 when the input is unreadable or not AMR-NB, or the output
// cannot be written or is the input).
int amrDecodeFileToWav(const char* amrPath, const char* wavPath);
// Decodes an AMR-WB file to a standard 16 kHz WAV: the frames written, 0 on
// the same failures.
int amrWbDecodeFileToWav(const char* amrPath, const char* wavPath);

// The length of a file of that kind (frames × 20 ms); 0 for any other file.
float amrNbFileSeconds(const char* path);
float amrWbFileSeconds(const char* path);

// Write the codec's 48-byte header at the file's position, sized by frames
// of 160 samples (8 kHz) or by data bytes (16 kHz).
void wavWriteHeader8k(std::FILE* file, int frames);
void wavWriteHeader16k(std::FILE* file, std::uint32_t dataBytes);

// Walks a WAV from its start to the first sample of its "data" chunk: the
// RIFF header, the first chunk (taken as the format chunk), then chunks
// passed by their sizes. Answers the data bytes the file holds (the chunk's
// length, or what is left of the file when that is less), or -1 when the
// file ends before a "data" chunk.
std::int64_t wavSkipToDataChunk(std::FILE* wav);

// One frame of 160 mono samples from a WAV of 1 or 2 channels of 8 or 16
// bits: the items read (channels × 160), or 0 when no whole frame is left
// (in the file, or in `remaining` bytes when given, which it lessens).
int wavReadMonoFrame(short* samples, std::FILE* wav, int channels, int bits,
                     std::int64_t* remaining = nullptr);

// Encodes the data of a WAV (taken as 8000 Hz) to AMR-NB: the frames
// written.
int amrEncodeWavFile(const char* wavPath, const char* amrPath, int channels, int bits);

// One frame of 160 mono samples from interleaved PCM at `rateKhz`: the
// first sample frame of every rateKhz / 8, without filtering. Answers the
// bytes the frame takes, or 0 when fewer are left (or the format is none
// that is read).
std::size_t pcmReadMonoFrame(short* samples, const unsigned char* position, std::size_t left,
                             int rateKhz, int channels, int bits);
// Encodes PCM to an AMR-NB file: the frames written.
int amrEncodePcmBuffer(const unsigned char* buffer, std::size_t length, int rateKhz,
                       const char* amrPath, int channels, int bits);

// Writes PCM as a WAV with the codec's 16 kHz header: the length, or 0 when
// the file could not be written.
std::size_t wavWritePcm16k(const unsigned char* buffer, std::size_t length, const char* wavPath);
