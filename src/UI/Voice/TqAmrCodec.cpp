/*
 * Converts voice recordings between AMR files and PCM or WAV, and measures how long an AMR file
 * plays. An AMR file is taken as a magic text followed by frames whose first byte tells their
 * length, so reading, decoding and timing share one walk from header to header. Decoding turns
 * each frame into 16-bit mono samples behind a WAV header; encoding cuts its input into blocks of
 * one narrowband frame, mixes or picks them down to mono and appends the encoded frames. The
 * conversions return a count, with 0 for failure as well as for input that held nothing. Files
 * written through stdio end in one closing step, which removes them if a write was lost.
 */
#include "UI/Voice/TqAmrCodec.h"

#include <opencore-amrnb/interf_dec.h>
#include <opencore-amrnb/interf_enc.h>
#include <opencore-amrwb/dec_if.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include <sys/stat.h>

#include "UI/Voice/TqWavFileWriter.h"

namespace {

using namespace tq::amr;

// The result of fclose is dropped here, which suits inputs and early exits; a written file goes
// through finishAmrCodecOutput, where that result counts.
struct AmrCodecFileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using AmrCodecFile = std::unique_ptr<std::FILE, AmrCodecFileCloser>;

// Encoded frames are at most 32 bytes at 12.2 kbit/s; room to spare.
constexpr int kAmrEncodedCapacity = 64;
// Bounds the step in pcmReadMonoFrame to 384 / 8 = 48, and with it the bytes asked for per frame.
constexpr int kAmrMaxRateKhz = 384;

// Low byte first whatever the byte order of the machine: 0x1234 is stored as 34 12.
void putLe16(std::uint8_t* at, std::uint16_t value) {
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

void putLe32(std::uint8_t* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

std::uint32_t readLe32(const unsigned char* at) {
    // Each byte is widened to 32 unsigned bits before the shift; a plain int would overflow for a
    // top byte of 0x80 or more.
    return std::uint32_t{at[0]} | std::uint32_t{at[1]} << 8 | std::uint32_t{at[2]} << 16 |
           std::uint32_t{at[3]} << 24;
}

short readLe16(const unsigned char* at) {
    // The bytes are joined as unsigned and then read as signed, so FF FF becomes -1.
    return static_cast<short>(static_cast<std::uint16_t>(at[0] | at[1] << 8));
}

// Samples as little-endian bytes, as WAV files hold them.
void samplesToLe(const short* samples, int count, std::uint8_t* out) {
    for (int i = 0; i < count; ++i) {
        putLe16(out + 2 * i, static_cast<std::uint16_t>(samples[i]));
    }
}

// The length must not exceed the 16 bytes of head. On success the file stands just behind the
// magic, which is where the frame readers expect it.
bool readMagic(std::FILE* file, const char* magic, std::size_t length) {
    char head[16] = {};
    return std::fread(head, 1, length, file) == length && std::memcmp(head, magic, length) == 0;
}

// The output's file for writing; null when it cannot be made or is the
// input itself (opening it would empty what is being read).
std::FILE* openAmrCodecOutput(const char* path, std::FILE* input) {
    struct stat out {};
    struct stat in {};
    // Compares device and inode instead of path texts, so another spelling of the path or a link
    // to the input is recognised too. When stat fails there is no file yet to clash with.
    if (input != nullptr && ::stat(path, &out) == 0 && ::fstat(fileno(input), &in) == 0 &&
        out.st_dev == in.st_dev && out.st_ino == in.st_ino) {
        return nullptr;
    }
    return std::fopen(path, "wb");
}

// Closes a written file; false (and the file removed) when any write or
// the close failed, so that no cut file passes for a whole one.
bool finishAmrCodecOutput(AmrCodecFile file, const char* path) {
    // The error flag stays set once a write has failed, which is why the writing loops do not
    // check each fwrite. It has to be read before the close ends the stream.
    const bool written = std::ferror(file.get()) == 0;
    // release() keeps the deleter from closing the file a second time. Closing flushes the buffer,
    // so a full disk may show up no earlier than here.
    const bool closed = std::fclose(file.release()) == 0;
    if (written && closed) {
        return true;
    }
    std::remove(path);
    return false;
}

// Returns 1 for a whole frame and 0 at the end of the file or for a cut frame. The sizes count the
// header byte, so each entry must be at least 1 and at most the capacity, and the caller's buffer
// must hold that capacity.
int readAmrFrame(std::FILE* file, unsigned char* frame, int capacity,
                 const std::array<std::uint8_t, 16>& sizes, int* frameSize, unsigned char* toc) {
    // Clears what an earlier, longer frame left in the buffer, so the bytes behind a short frame
    // are zero.
    std::memset(frame, 0, static_cast<std::size_t>(capacity));
    const int first = std::getc(file);
    if (first == EOF) {
        return 0;
    }
    const auto header = static_cast<unsigned char>(first);
    const int size = sizes[static_cast<std::size_t>(frameType(header))];
    // The header byte stays in front of the payload, because the decoders take the frame together
    // with it.
    frame[0] = header;
    if (frameSize != nullptr) {
        *frameSize = size;
    }
    if (toc != nullptr) {
        *toc = header;
    }
    const auto rest = static_cast<std::size_t>(size - 1);
    // A frame of the header alone is whole without another read. The size and header outputs are
    // already set when a cut frame makes this 0, so they count only with a result of 1.
    return rest == 0 || std::fread(frame + 1, 1, rest, file) == rest ? 1 : 0;
}

// The mono sample of one sample frame of interleaved PCM: an 8-bit sample
// made signed and scaled to 16 bits, the first channel of 8-bit stereo,
// the mean of a 16-bit pair rounded down.
short monoSampleAt(const unsigned char* at, int channels, int bits) {
    // 8-bit WAV samples are unsigned with silence at 128: 0 becomes -32768, 128 becomes 0 and 255
    // becomes 32512. Only the first byte is read, whatever the channel count.
    if (bits == 8) {
        return static_cast<short>((at[0] - 128) * 256);
    }
    if (channels == 1) {
        return readLe16(at);
    }
    // The sum is made in int, as two loud samples would overflow a short. 5 and -8 give -3, which
    // the shift rounds down to -2.
    return static_cast<short>((int{readLe16(at)} + int{readLe16(at + 2)}) >> 1);
}

// The raw buffer in wavReadMonoFrame is sized for the largest format let through here, two
// channels of two bytes; widening this check means enlarging that buffer.
bool isReadableFormat(int channels, int bits) {
    return (channels == 1 || channels == 2) && (bits == 8 || bits == 16);
}

// The frames of a file of that kind, counted in memory: the file is read
// in one go (it is at most kMaxVoiceFileBytes) and walked by its headers.
float amrFileSeconds(const char* path, const char* magic, std::size_t magicLength,
                     const std::array<std::uint8_t, 16>& sizes) {
    AmrCodecFile file(openVoiceInput(path));
    if (!file || !readMagic(file.get(), magic, magicLength)) {
        return 0;
    }
    struct stat status {};
    if (::fstat(fileno(file.get()), &status) != 0) {
        return 0;
    }
    std::vector<unsigned char> bytes(
        static_cast<std::size_t>(std::max<std::int64_t>(status.st_size, 0)));
    // The magic has been read already, so fewer bytes arrive than the file's size. Cutting the
    // vector to the number read keeps the unused zero bytes at its end from being counted as
    // frames.
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file.get()));
    std::size_t at = 0;
    int frames = 0;
    while (at < bytes.size()) {
        const std::size_t next = at + sizes[static_cast<std::size_t>(frameType(bytes[at]))];
        // A last frame cut short is not counted, just as the decoding loops stop at it.
        if (next > bytes.size()) {
            break;
        }
        ++frames;
        at = next;
    }
    // An AMR frame lasts 20 ms, so 150 frames make 3 seconds.
    return static_cast<float>(frames) * 20.0F / 1000.0F;
}

}  // namespace

// The format chunk is 20 bytes long instead of the usual 16, so the samples start at byte 48. The
// data length must leave room for the 40 added to it in 32 bits.
std::array<std::uint8_t, 48> tq::amr::codecWavHeader(std::uint32_t sampleRate,
                                                     std::uint32_t dataBytes) {
    std::array<std::uint8_t, 48> header{};
    std::uint8_t* at = header.data();
    std::memcpy(at, "RIFF", 4);
    // The RIFF length leaves out its own first 8 bytes: 48 + data - 8. For 320 bytes of samples it
    // is 360.
    putLe32(at + 4, dataBytes + 40);
    std::memcpy(at + 8, "WAVEfmt ", 8);
    putLe32(at + 16, 20);
    // Format 1 is plain PCM, followed by the channel count of 1.
    putLe16(at + 20, 1);
    putLe16(at + 22, 1);
    putLe32(at + 24, sampleRate);
    // Bytes per second for 16-bit mono: 8000 samples make 16000 bytes. The 2 after it is the size
    // of one sample frame.
    putLe32(at + 28, sampleRate * 2);
    putLe16(at + 32, 2);
    putLe16(at + 34, 16);
    // The four extra bytes that bring the format chunk to its 20.
    putLe32(at + 36, 0);
    std::memcpy(at + 40, "data", 4);
    putLe32(at + 44, dataBytes);
    return header;
}

// The checks are made on the opened file, not on the path, so they hold for the very file that is
// then read. The caller owns the result and has to close it.
std::FILE* tq::amr::openVoiceInput(const char* path) {
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        return nullptr;
    }
    struct stat status {};
    // Directories and pipes are turned away because their size says nothing about what can be
    // read. The limit also bounds the memory that amrFileSeconds takes.
    if (::fstat(fileno(file), &status) != 0 || !S_ISREG(status.st_mode) ||
        status.st_size > kMaxVoiceFileBytes) {
        std::fclose(file);
        return nullptr;
    }
    return file;
}

// The size of the whole frame with its header byte, as the frame readers count it.
int amrNbFrameSizeFromToc(unsigned char toc) {
    return kNbFrameBytes[static_cast<std::size_t>(frameType(toc))];
}

int amrWbFrameSizeFromToc(unsigned char toc) {
    return kWbFrameBytes[static_cast<std::size_t>(frameType(toc))];
}

// The first frame is read like any later one; the magic must have been passed before.
int amrNbReadFirstFrame(std::FILE* file, unsigned char* frame, int* frameSize, unsigned char* toc) {
    return readAmrFrame(file, frame, kNbMaxFrameBytes, kNbFrameBytes, frameSize, toc);
}

int amrReadNextFrame(std::FILE* file, unsigned char* frame, int* frameSize, unsigned char* toc) {
    return readAmrFrame(file, frame, kNbMaxFrameBytes, kNbFrameBytes, frameSize, toc);
}

// The buffer must hold kWbMaxFrameBytes, not the narrowband size, since that many bytes are
// cleared on each call.
int amrWbReadFirstFrame(std::FILE* file, unsigned char* frame, int* frameSize, unsigned char* toc) {
    return readAmrFrame(file, frame, kWbMaxFrameBytes, kWbFrameBytes, frameSize, toc);
}

int amrWbReadNextFrame(std::FILE* file, unsigned char* frame, int* frameSize, unsigned char* toc) {
    return readAmrFrame(file, frame, kWbMaxFrameBytes, kWbFrameBytes, frameSize, toc);
}

// Returns the number of frames decoded. The length of the sound is not known until the loop ends,
// so the header is written twice.
int amrDecodeFileToWav(const char* amrPath, const char* wavPath) {
    AmrCodecFile in(openVoiceInput(amrPath));
    if (!in || !readMagic(in.get(), kNbMagic, kNbMagicLength)) {
        return 0;
    }
    // Opened after the input's magic was checked, so an input of another kind leaves an existing
    // output untouched.
    AmrCodecFile out(openAmrCodecOutput(wavPath, in.get()));
    if (!out) {
        return 0;
    }
    // Holds the place of the header with a length of 0, so that the samples land behind it.
    wavWriteHeader8k(out.get(), 0);
    void* decoder = Decoder_Interface_init();
    if (decoder == nullptr) {
        finishAmrCodecOutput(std::move(out), wavPath);
        return 0;
    }
    unsigned char frame[kNbMaxFrameBytes];
    short samples[kNbFrameSamples];
    std::uint8_t bytes[2 * kNbFrameSamples];
    int frames = 0;
    while (amrReadNextFrame(in.get(), frame, nullptr, nullptr) != 0) {
        // Leaves silence, not the previous frame's samples, should the decoder fill in less than a
        // whole frame.
        std::memset(samples, 0, sizeof samples);
        // The final 0 tells the decoder that the frame arrived undamaged.
        Decoder_Interface_Decode(decoder, frame, samples, 0);
        samplesToLe(samples, kNbFrameSamples, bytes);
        std::fwrite(bytes, 1, sizeof bytes, out.get());
        ++frames;
    }
    Decoder_Interface_exit(decoder);
    if (std::fseek(out.get(), 0, SEEK_SET) == 0) {
        // Overwrites the placeholder, which has the same 48 bytes, with the real length: 50 frames
        // of 160 samples make 16000 bytes.
        wavWriteHeader8k(out.get(), frames);
    }
    return finishAmrCodecOutput(std::move(out), wavPath) ? frames : 0;
}

int amrWbDecodeFileToWav(const char* amrPath, const char* wavPath) {
    AmrCodecFile in(openVoiceInput(amrPath));
    if (!in || !readMagic(in.get(), kWbMagic, kWbMagicLength)) {
        return 0;
    }
    // Refused before the writer makes (and so empties) the file.
    if (AmrCodecFile probe(openAmrCodecOutput(wavPath, in.get())); !probe) {
        return 0;
    }
    // The writer opens the path itself, after the probe above has closed its own handle. Wideband
    // speech is 16000 samples a second, 16 bits, mono.
    TqWavFileWriter writer(wavPath, 16000, 16, 1);
    if (!writer.isOpen()) {
        return 0;
    }
    void* decoder = D_IF_init();
    if (decoder == nullptr) {
        return 0;
    }
    unsigned char frame[kWbMaxFrameBytes];
    short samples[kWbFrameSamples];
    std::uint8_t bytes[2 * kWbFrameSamples];
    int frames = 0;
    while (amrWbReadNextFrame(in.get(), frame, nullptr, nullptr) != 0) {
        std::memset(samples, 0, sizeof samples);
        D_IF_decode(decoder, frame, samples, _good_frame);
        samplesToLe(samples, kWbFrameSamples, bytes);
        writer.writeData(bytes, sizeof bytes);
        ++frames;
    }
    D_IF_exit(decoder);
    // This file was not written through finishAmrCodecOutput, so a failed finish has to be
    // followed by the removal here.
    if (!writer.finish()) {
        std::remove(wavPath);
        return 0;
    }
    return frames;
}

float amrNbFileSeconds(const char* path) {
    return amrFileSeconds(path, kNbMagic, kNbMagicLength, kNbFrameBytes);
}

float amrWbFileSeconds(const char* path) {
    return amrFileSeconds(path, kWbMagic, kWbMagicLength, kWbFrameBytes);
}

void wavWriteHeader8k(std::FILE* file, int frames) {
    // A negative count becomes 0 before it turns unsigned, where it would be a huge length. 10
    // frames give 10 × 2 × 160 = 3200 bytes.
    const auto header =
        codecWavHeader(8000, static_cast<std::uint32_t>(std::max(frames, 0)) * 2 * kNbFrameSamples);
    std::fwrite(header.data(), 1, header.size(), file);
}

void wavWriteHeader16k(std::FILE* file, std::uint32_t dataBytes) {
    const auto header = codecWavHeader(16000, dataBytes);
    std::fwrite(header.data(), 1, header.size(), file);
}

// Leaves the file at the first sample byte and returns how many bytes of samples follow, or -1
// when no data chunk is reached.
std::int64_t wavSkipToDataChunk(std::FILE* wav) {
    struct stat status {};
    if (::fstat(fileno(wav), &status) != 0) {
        return -1;
    }
    const std::int64_t end = status.st_size;
    unsigned char riff[12];
    // Passes the 12 bytes of the RIFF header, so that the walk starts at the first chunk.
    if (std::fread(riff, 1, sizeof riff, wav) != sizeof riff) {
        return -1;
    }
    // Every step reads or passes at least a chunk header forwards, so the
    // walk ends at the end of the file at the latest.
    for (bool formatChunk = true;; formatChunk = false) {
        unsigned char header[8];
        if (std::fread(header, 1, sizeof header, wav) != sizeof header) {
            return -1;
        }
        const std::uint32_t size = readLe32(header + 4);
        const std::int64_t at = ftello(wav);
        if (at < 0) {
            return -1;
        }
        // The first chunk is taken for the format chunk and passed over whatever its name.
        if (!formatChunk && std::memcmp(header, "data", 4) == 0) {
            // A chunk may claim more than the file holds; a claim of 1000 bytes with 600 left
            // gives 600.
            return std::min<std::int64_t>(size, end - at);
        }
        // Chunks of odd length are followed by a pad byte.
        const std::int64_t skip = std::int64_t{size} + (size & 1U);
        // The end is checked by hand because seeking beyond it succeeds. The 64-bit sum keeps the
        // largest chunk size plus its pad byte from wrapping to 0.
        if (skip > end - at || fseeko(wav, skip, SEEK_CUR) != 0) {
            return -1;
        }
    }
}

// Fills one narrowband frame of mono samples and returns the samples consumed over both channels,
// so 160 for mono and 320 for stereo. 0 means an unreadable format, the end, or a rest too short
// for a frame, which is dropped.
int wavReadMonoFrame(short* samples, std::FILE* wav, int channels, int bits,
                     std::int64_t* remaining) {
    if (!isReadableFormat(channels, bits)) {
        return 0;
    }
    const int items = channels * kNbFrameSamples;
    const int stride = channels * (bits / 8);
    const auto bytes = static_cast<std::size_t>(items * (bits / 8));
    // Keeps the reader inside the data chunk, so that chunks behind it are not encoded as sound.
    // With a null pointer the end of the file is the limit.
    if (remaining != nullptr && *remaining < static_cast<std::int64_t>(bytes)) {
        return 0;
    }
    unsigned char raw[2 * 2 * kNbFrameSamples];
    if (std::fread(raw, 1, bytes, wav) != bytes) {
        return 0;
    }
    if (remaining != nullptr) {
        *remaining -= static_cast<std::int64_t>(bytes);
    }
    for (int i = 0; i < kNbFrameSamples; ++i) {
        // The stride steps over a whole sample frame: 4 bytes for 16-bit stereo, 1 for 8-bit mono.
        samples[i] = monoSampleAt(raw + i * stride, channels, bits);
    }
    return items;
}

// Channels and bits come from the caller and not from the WAV's format chunk. No rate is converted
// here, so the samples must already be at the 8000 a second that narrowband AMR works with.
int amrEncodeWavFile(const char* wavPath, const char* amrPath, int channels, int bits) {
    AmrCodecFile wav(openVoiceInput(wavPath));
    if (!wav) {
        return 0;
    }
    AmrCodecFile amr(openAmrCodecOutput(amrPath, wav.get()));
    if (!amr) {
        return 0;
    }
    std::fwrite(kNbMagic, 1, kNbMagicLength, amr.get());
    // A missing data chunk counts as one without bytes, so the loop below ends at once and the
    // result is 0 frames.
    std::int64_t remaining = std::max<std::int64_t>(wavSkipToDataChunk(wav.get()), 0);
    // The 0 turns off discontinuous transmission, so pauses are encoded like speech.
    void* encoder = Encoder_Interface_init(0);
    if (encoder == nullptr) {
        finishAmrCodecOutput(std::move(amr), amrPath);
        return 0;
    }
    short samples[kNbFrameSamples];
    unsigned char encoded[kAmrEncodedCapacity];
    int frames = 0;
    while (wavReadMonoFrame(samples, wav.get(), channels, bits, &remaining) != 0) {
        const int length = Encoder_Interface_Encode(encoder, MR122, samples, encoded, 0);
        // The clamp keeps a negative length from becoming a huge unsigned one and never writes
        // more than the buffer holds.
        std::fwrite(encoded, 1,
                    static_cast<std::size_t>(std::clamp(length, 0, kAmrEncodedCapacity)),
                    amr.get());
        ++frames;
    }
    Encoder_Interface_exit(encoder);
    return finishAmrCodecOutput(std::move(amr), amrPath) ? frames : 0;
}

// Lowers the rate by taking one sample frame out of every step and skipping the rest, without
// filtering. Returns the bytes used up, or 0 when the format or rate is refused or less than a
// frame is left.
std::size_t pcmReadMonoFrame(short* samples, const unsigned char* position, std::size_t left,
                             int rateKhz, int channels, int bits) {
    // A rate below 8 would make the step 0 and the frame empty.
    if (!isReadableFormat(channels, bits) || rateKhz < 8 || rateKhz > kAmrMaxRateKhz) {
        return 0;
    }
    const auto step = static_cast<std::size_t>(rateKhz / 8);
    const auto sampleFrame = static_cast<std::size_t>(channels * (bits / 8));
    // 20 ms of input: at 16 kHz in 16-bit stereo that is 4 × 2 × 160 = 1280 bytes.
    const std::size_t frameBytes = sampleFrame * step * kNbFrameSamples;
    if (left < frameBytes) {
        return 0;
    }
    for (std::size_t i = 0; i < kNbFrameSamples; ++i) {
        samples[i] = monoSampleAt(position + i * step * sampleFrame, channels, bits);
    }
    return frameBytes;
}

int amrEncodePcmBuffer(const unsigned char* buffer, std::size_t length, int rateKhz,
                       const char* amrPath, int channels, int bits) {
    // The input lies in memory, so there is no input file that opening the output could empty.
    AmrCodecFile amr(std::fopen(amrPath, "wb"));
    if (!amr) {
        return 0;
    }
    std::fwrite(kNbMagic, 1, kNbMagicLength, amr.get());
    void* encoder = Encoder_Interface_init(0);
    if (encoder == nullptr) {
        finishAmrCodecOutput(std::move(amr), amrPath);
        return 0;
    }
    short samples[kNbFrameSamples];
    unsigned char encoded[kAmrEncodedCapacity];
    int frames = 0;
    // A null buffer counts as empty whatever the length says, so it is never read.
    std::size_t left = buffer != nullptr ? length : 0;
    const unsigned char* position = buffer;
    while (const std::size_t taken =
               pcmReadMonoFrame(samples, position, left, rateKhz, channels, bits)) {
        const int encodedLength = Encoder_Interface_Encode(encoder, MR122, samples, encoded, 0);
        std::fwrite(encoded, 1,
                    static_cast<std::size_t>(std::clamp(encodedLength, 0, kAmrEncodedCapacity)),
                    amr.get());
        // Moves by the input bytes used, not by the samples made; the two differ as soon as the
        // rate is above 8 kHz or there are two channels.
        position += taken;
        left -= taken;
        ++frames;
    }
    Encoder_Interface_exit(encoder);
    return finishAmrCodecOutput(std::move(amr), amrPath) ? frames : 0;
}

std::size_t wavWritePcm16k(const unsigned char* buffer, std::size_t length, const char* wavPath) {
    // The RIFF length is the data length plus 40 and has to fit into 32 bits. A null buffer is
    // accepted for a length of 0, which writes a header alone.
    if (length > std::numeric_limits<std::uint32_t>::max() - 40U ||
        (buffer == nullptr && length != 0)) {
        return 0;
    }
    AmrCodecFile wav(std::fopen(wavPath, "wb"));
    if (!wav) {
        return 0;
    }
    wavWriteHeader16k(wav.get(), static_cast<std::uint32_t>(length));
    if (length != 0) {
        std::fwrite(buffer, 1, length, wav.get());
    }
    // An empty recording also returns 0, although its file is kept, so for a length of 0 the
    // result does not tell success from failure.
    return finishAmrCodecOutput(std::move(wav), wavPath) ? length : 0;
}
