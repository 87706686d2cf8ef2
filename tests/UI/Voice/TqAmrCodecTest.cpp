/*
 * Checks the AMR encoder and decoder, the WAV header writers and readers, and the TqVoiceConverter
 * functions on top of them, using small files built in the test's home folder. Inputs are
 * assembled byte by byte from helpers for frames, chunks and samples, so expected sizes and
 * durations can be worked out by hand. Two numbers recur: a frame lasts 20 ms, and a narrow-band
 * frame holds 160 samples. The WAV headers come in two lengths, 48 bytes from the codec functions
 * and 44 from TqWavFileWriter. Return codes differ between functions, so each test states the
 * value it takes as success.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "UI/Voice/TqAmrCodec.h"
#include "UI/Voice/TqVoiceConverter.h"
#include "UI/Voice/TqVoiceFiles.h"
#include "UI/Voice/TqWavFileWriter.h"
#include "support/TqTestHome.h"

namespace fs = std::filesystem;

namespace {

// The codec's 8 kHz header for 50 frames, worked out by hand.
const std::string kAmrCodecHeader50Frames(
    "RIFF\xa8\x3e\0\0WAVEfmt \x14\0\0\0\x01\0\x01\0\x40\x1f\0\0\x80\x3e\0\0\x02\0\x10\0\0\0\0\0"
    "data\x80\x3e\0\0",
    48);
// Its 16 kHz header for 1000 data bytes.
const std::string kAmrCodecHeader16k1000(
    "RIFF\x10\x04\0\0WAVEfmt \x14\0\0\0\x01\0\x01\0\x80\x3e\0\0\x00\x7d\0\0\x02\0\x10\0\0\0\0\0"
    "data\xe8\x03\0\0",
    48);
// The standard 44-byte header of 16 kHz mono 16-bit with 640 data bytes.
const std::string kAmrStandardHeader640(
    "RIFF\xa4\x02\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0\x80\x3e\0\0\x00\x7d\0\0\x02\0\x10\0"
    "data\x80\x02\0\0",
    44);

class TqAmrCodecTest : public TqTestHome {
protected:
    // The name may include folders, as in "amr/x.amr". Tests reuse a name across cases and rely on
    // the new bytes replacing the old ones.
    fs::path write(const std::string& name, const std::string& bytes) {
        const fs::path path = home() / name;
        tqWriteVoiceFile(path, bytes);
        return path;
    }
    // One second of a sine, encoded by the codec at 12.2 kbit/s.
    fs::path encodedSecond(const std::string& name = "second.amr") {
        // 50 frames of 160 samples are 8000 samples, one second at 8 kHz.
        const std::string samples = tqPcm16(tqSine(50));
        const fs::path wav = write("sine.wav", tqWav(&samples));
        const fs::path amr = home() / name;
        // EXPECT and not ASSERT, because ASSERT returns without a value and so can't be used in a
        // function that returns a path.
        EXPECT_EQ(amrEncodeWavFile(wav.c_str(), amr.c_str(), 1, 16), 50);
        return amr;
    }
};

TEST_F(TqAmrCodecTest, ASineEncodesToFramesOfTwelvePointTwoAndDecodesBack) {
    const fs::path amr = encodedSecond();
    const std::string bytes = tqReadVoiceFile(amr);
    // Six bytes of magic, then 50 frames of 32 bytes each: one header byte and 31 bytes of
    // payload, 1606 in all.
    ASSERT_EQ(bytes.size(), 6u + 50 * 32);
    EXPECT_EQ(bytes.substr(0, 6), kTqAmrNbMagic);
    for (std::size_t at = 6; at < bytes.size(); at += 32) {
        // The header byte holds the mode in bits 3 to 6 and the quality flag in bit 2: 7 << 3 is
        // 0x38, plus 0x04 gives 0x3C. Stepping by 32 also proves that no frame has another length.
        EXPECT_EQ(static_cast<unsigned char>(bytes[at]), 0x3C) << at;
    }
    EXPECT_FLOAT_EQ(amrNbFileSeconds(amr.c_str()), 1.0F);

    const fs::path wav = home() / "back.wav";
    EXPECT_EQ(amrDecodeFileToWav(amr.c_str(), wav.c_str()), 50);
    const std::string decoded = tqReadVoiceFile(wav);
    // 50 frames × 160 samples × 2 bytes = 16000 bytes of sound after the 48-byte header.
    ASSERT_EQ(decoded.size(), 48u + 16000);
    EXPECT_EQ(decoded.substr(0, 48), kAmrCodecHeader50Frames);
    // The tone comes back as sound, not silence.
    int loudest = 0;
    // Starts 3200 bytes in, past the first 10 frames (0.2 s), so the level is measured once the
    // decoder is well under way.
    for (std::size_t at = 48 + 3200; at + 1 < decoded.size(); at += 2) {
        // Joins low and high byte, little-endian. The unsigned casts keep a low byte of 0x80 or
        // more from being sign-extended over the high one.
        const auto sample =
            static_cast<std::int16_t>(static_cast<unsigned char>(decoded[at]) |
                                      static_cast<unsigned char>(decoded[at + 1]) << 8);
        // Widened to int first, since the magnitude of -32768 doesn't fit in 16 bits.
        loudest = std::max(loudest, std::abs(int{sample}));
    }
    EXPECT_GT(loudest, 8000);
}

// Compares each writer's output with a complete expected header. The RIFF size is the file length
// less 8: 16000 + 40 = 16040 for the 48-byte header, but 640 + 36 = 676 for the 44-byte one.
TEST_F(TqAmrCodecTest, HeadersByteByByte) {
    const fs::path eight = home() / "8k.bin";
    std::FILE* file = std::fopen(eight.c_str(), "wb");
    wavWriteHeader8k(file, 50);
    // Closing flushes the buffered header; the file is read back by path on the next line.
    std::fclose(file);
    EXPECT_EQ(tqReadVoiceFile(eight), kAmrCodecHeader50Frames);

    const fs::path sixteen = home() / "16k.wav";
    const std::string pcm(1000, '\x11');
    EXPECT_EQ(wavWritePcm16k(reinterpret_cast<const unsigned char*>(pcm.data()), pcm.size(),
                             sixteen.c_str()),
              1000u);
    EXPECT_EQ(tqReadVoiceFile(sixteen), kAmrCodecHeader16k1000 + pcm);

    EXPECT_EQ(TqWavFileWriter::header(16000, 16, 1, 640), kAmrStandardHeader640);
    const fs::path written = home() / "writer.wav";
    {
        // The inner scope destroys the writer before the file is read. The lengths in the header
        // depend on how much was written, so they are checked only once the writer is done.
        TqWavFileWriter writer(written.string(), 16000, 16, 1);
        EXPECT_TRUE(writer.isOpen());
        writer.writeData(pcm.data(), 640);
    }
    EXPECT_EQ(tqReadVoiceFile(written), kAmrStandardHeader640 + pcm.substr(0, 640));
}

// Duration is the number of complete frames × 0.02 s, and each step must use the length that
// belongs to that frame's own type. A stride taken from the first frame would fail wherever the
// modes change.
TEST_F(TqAmrCodecTest, DurationsWalkEachFrameByItsOwnHeader) {
    const std::string speech = tqAmrFrames(7, 31);
    struct Case {
        const char* name;
        std::string bytes;
        float seconds;
    };
    // A frame cut short doesn't count: 50 frames less 5 bytes leave 49, or 0.98 s. Frames without
    // speech do count: 10 + 5 + 10 give 0.5 s. Each "first frame" case has one odd frame and three
    // normal ones, so 4 × 0.02 = 0.08 s. The wide-band file has 10 + 10 + 2 frames, 0.44 s. An
    // unknown or incomplete magic gives 0.
    const std::vector<Case> cases = {
        {"magic only", kTqAmrNbMagic, 0},
        {"a cut last frame", (kTqAmrNbMagic + tqAmrFrames(7, 31, 50)).substr(0, 6 + 50 * 32 - 5),
         0.98F},
        {"NO_DATA between speech",
         kTqAmrNbMagic + tqAmrFrames(7, 31, 10) + tqAmrFrames(15, 0, 5) + tqAmrFrames(7, 31, 10),
         0.5F},
        {"changing modes",
         kTqAmrNbMagic + tqAmrFrames(7, 31, 5) + tqAmrFrames(0, 12, 5) + tqAmrFrames(4, 19, 5) +
             tqAmrFrames(8, 5, 5),
         0.4F},
        {"payload bytes equal to the header", kTqAmrNbMagic + tqAmrFrames(7, 31, 10, '\x3C'), 0.2F},
        {"first frame type 9", kTqAmrNbMagic + tqAmrFrames(9, 6) + tqAmrFrames(7, 31, 3), 0.08F},
        {"first frame type 10", kTqAmrNbMagic + tqAmrFrames(10, 5) + tqAmrFrames(7, 31, 3), 0.08F},
        {"first frame type 11", kTqAmrNbMagic + tqAmrFrames(11, 5) + tqAmrFrames(7, 31, 3), 0.08F},
        {"first frame type 12", kTqAmrNbMagic + tqAmrFrames(12, 0) + tqAmrFrames(7, 31, 3), 0.08F},
        {"first frame type 13", kTqAmrNbMagic + tqAmrFrames(13, 0) + tqAmrFrames(7, 31, 3), 0.08F},
        {"first frame type 14", kTqAmrNbMagic + tqAmrFrames(14, 0) + tqAmrFrames(7, 31, 3), 0.08F},
        {"first frame type 15", kTqAmrNbMagic + tqAmrFrames(15, 0) + tqAmrFrames(7, 31, 3), 0.08F},
        {"wide band, modes 8 and 1",
         kTqAmrWbMagic + tqAmrFrames(8, 60, 10) + tqAmrFrames(1, 23, 10) + tqAmrFrames(9, 5, 2),
         0.44F},
        {"wide band, a cut last frame", kTqAmrWbMagic + tqAmrFrames(2, 32, 3) + "\x10\x01", 0.06F},
        {"neither", "RIFF\x24\0\0\0WAVEfmt ", 0},
        {"narrow magic, cut", "#!AMR", 0},
    };
    for (const Case& c : cases) {
        const fs::path path = write("duration.amr", c.bytes);
        // The same function serves narrow and wide band, so it has to pick the table of frame
        // lengths from the file's magic.
        EXPECT_FLOAT_EQ(TqVoiceConverter::armGetSecondsFullPath(path.string()), c.seconds)
            << c.name;
    }
    EXPECT_FLOAT_EQ(TqVoiceConverter::armGetSecondsFullPath(encodedSecond().string()), 1.0F);
    EXPECT_FLOAT_EQ(TqVoiceConverter::armGetSecondsFullPath((home() / "missing.amr").string()), 0);
}

TEST_F(TqAmrCodecTest, AFileAboveTheVoiceLimitIsNotRead) {
    std::string big = kTqAmrNbMagic;
    // 0x7C is a type 15 header with no payload, so each byte is a whole frame. With the magic in
    // front, the file is 6 bytes over the limit and must give 0.
    big.append(static_cast<std::size_t>(tq::amr::kMaxVoiceFileBytes), '\x7C');
    const fs::path path = write("big.amr", big);
    EXPECT_FLOAT_EQ(amrNbFileSeconds(path.c_str()), 0);
    // Now exactly at the limit, which is still read. More than 1000 s means over 50,000 one-byte
    // frames were counted.
    big.resize(big.size() - 6);
    tqWriteVoiceFile(path, big);
    EXPECT_GT(amrNbFileSeconds(path.c_str()), 1000.0F);
}

// The kind is 1 for narrow band, 2 for wide band and 0 for anything else, a missing file included.
// The magic must be complete with its newline: "#!AMR" and "#!AMR-WB" alone give 0. Each case uses
// the name kind.amr, so the extension can't decide the result.
TEST_F(TqAmrCodecTest, FileTypeFromTheFirstLine) {
    const std::vector<std::pair<std::string, std::int32_t>> cases = {
        {kTqAmrNbMagic + tqAmrFrames(7, 31), 1},
        {kTqAmrWbMagic + tqAmrFrames(8, 60), 2},
        {"#!AMR", 0},
        {"#!AMR-WB", 0},
        {"#!AMR-NB\n", 0},
        {"RIFF\x24\0\0\0WAVE", 0},
        {"", 0},
    };
    for (const auto& [bytes, kind] : cases) {
        EXPECT_EQ(TqVoiceConverter::findAmrFileType(write("kind.amr", bytes).string()), kind)
            << bytes;
    }
    EXPECT_EQ(TqVoiceConverter::findAmrFileType((home() / "missing").string()), 0);
}

TEST_F(TqAmrCodecTest, AmrToWavChangesOnlyTheExtension) {
    const std::string second = tqReadVoiceFile(encodedSecond());
    // Five wide-band frames in two modes. Each decodes to 320 samples at 16 kHz, 640 bytes,
    // whatever its encoded length.
    const std::string wide = kTqAmrWbMagic + tqAmrFrames(8, 60, 3) + tqAmrFrames(1, 23, 2);
    struct Case {
        const char* name;
        std::string input;
        std::string bytes;
        std::int32_t result;
        std::string output;  // empty: nothing written
        std::size_t outputSize;
    };
    // Result 1 means converted. With only the magic there is nothing to decode, so the result is
    // 0, yet a bare 48-byte header is left behind. An input already named .wav is refused, because
    // the output would overwrite it.
    const std::vector<Case> cases = {
        {"a folder named amr", "amr/x.amr", second, 1, "amr/x.wav", 48 + 16000},
        {"no amr in the path", "录音/voice", second, 1, "录音/voice.wav", 48 + 16000},
        {"Chinese folder names", "语音消息/张伟/第一条.amr", second, 1, "语音消息/张伟/第一条.wav",
         48 + 16000},
        {"wide band", "wb/wide.amr", wide, 1, "wb/wide.wav", 44 + 5 * 640},
        {"neither kind", "text/notes.amr", "just some text\n", 0, "", 0},
        {"magic only", "empty/none.amr", kTqAmrNbMagic, 0, "empty/none.wav", 48},
        {"the output would be the input", "same/x.wav", second, 0, "", 0},
    };
    for (const Case& c : cases) {
        const fs::path input = write(c.input, c.bytes);
        EXPECT_EQ(TqVoiceConverter::amrToWavFullPath(input.string()), c.result) << c.name;
        // The input must be unchanged after success and failure alike.
        EXPECT_EQ(tqReadVoiceFile(input), c.bytes) << c.name;
        if (c.output.empty()) {
            // Cases without output each have a folder of their own, so a single entry there means
            // the input and nothing else.
            EXPECT_EQ(std::distance(fs::directory_iterator(input.parent_path()),
                                    fs::directory_iterator()),
                      1)
                << c.name;
        } else {
            EXPECT_EQ(fs::file_size(home() / c.output), c.outputSize) << c.name;
        }
    }
    // Replacing each "amr" in the path would have turned amr/x.amr into wav/x.wav; this folder's
    // absence shows that only the extension changed.
    EXPECT_FALSE(fs::exists(home() / "wav"));
    EXPECT_EQ(TqVoiceConverter::amrToWavFullPath((home() / "missing.amr").string()), 0);
}

TEST_F(TqAmrCodecTest, WavInputsOfEachLayoutEncode) {
    // Ten frames are 1600 samples per channel. At 8 bits that is 1600 bytes for mono and 3200 for
    // stereo, the sizes used below.
    const std::string mono16 = tqPcm16(tqSine(10));
    const std::string stereo16 = tqPcm16(tqSine(10, 2));
    const std::string mono8(1600, '\x90');
    const std::string stereo8(3200, '\x70');
    // The extra 300 bytes are 150 samples, fewer than the 160 of a frame, so they are dropped and
    // the count stays 10.
    const std::string cut = mono16 + std::string(300, '\x01');
    // Chunks are aligned to even offsets. A reader that skipped just the stated 7 bytes would look
    // for the next chunk one byte too early.
    const std::string list = tqChunk("LIST", "INFOabc");  // odd length, padded
    // Claims 100000 data bytes but holds 3300, so reading has to stop at the real end. Its format
    // chunk is all zeros and ten frames are still expected: the layout comes from the caller's
    // arguments, not from the file.
    const std::string beyond = "RIFF" + tqLe(0, 4) + "WAVE" +
                               tqChunk("fmt ", std::string(16, '\0')) + "data" + tqLe(100000, 4) +
                               mono16 + std::string(100, '\0');
    struct Case {
        const char* name;
        std::string wav;
        int channels;
        int bits;
        int frames;
    };
    const std::vector<Case> cases = {
        {"mono 16 bits, format chunk of 16", tqWav(&mono16, 1, 16, 16), 1, 16, 10},
        {"format chunk of 18", tqWav(&mono16, 1, 16, 18), 1, 16, 10},
        {"format chunk of 20", tqWav(&mono16, 1, 16, 20), 1, 16, 10},
        {"a LIST chunk before data", tqWav(&mono16, 1, 16, 16, list), 1, 16, 10},
        {"stereo 16 bits", tqWav(&stereo16, 2, 16), 2, 16, 10},
        {"mono 8 bits", tqWav(&mono8, 1, 8), 1, 8, 10},
        {"stereo 8 bits", tqWav(&stereo8, 2, 8), 2, 8, 10},
        {"a cut last frame", tqWav(&cut), 1, 16, 10},
        {"a data length beyond the file", beyond, 1, 16, 10},
        {"no data chunk", tqWav(nullptr, 1, 16, 16, list), 1, 16, 0},
        {"three channels", tqWav(&stereo16, 3, 16), 3, 16, 0},
    };
    for (const Case& c : cases) {
        const fs::path wav = write("in.wav", c.wav);
        const fs::path amr = home() / "out.amr";
        EXPECT_EQ(amrEncodeWavFile(wav.c_str(), amr.c_str(), c.channels, c.bits), c.frames)
            << c.name;
        // The magic is written even when no frame follows, so an input without data or with three
        // channels still leaves a 6-byte file.
        EXPECT_EQ(fs::file_size(amr), 6u + 32u * static_cast<unsigned>(c.frames)) << c.name;
    }
}

TEST_F(TqAmrCodecTest, WavSamplesBecomeMono16Bits) {
    struct Case {
        const char* name;
        int channels;
        int bits;
        std::string data;
        std::vector<int> first;
    };
    const auto bytes = [](std::vector<int> values) {
        std::string out;
        for (int v : values) {
            out.push_back(static_cast<char>(v));
        }
        return out;
    };
    // Unsigned 8-bit values become (v - 128) × 256: 255 gives 32512 and 0 gives -32768. Stereo at
    // 8 bits keeps the first channel, so 200 gives 18432 and the 7 is ignored. Stereo at 16 bits
    // takes the mean rounded down, -3 and 0 giving -2. The sum of 30000 and 30000 exceeds 16 bits,
    // so it needs a wider type.
    const std::vector<Case> cases = {
        {"mono 8", 1, 8, bytes({128, 255, 0}), {0, 32512, -32768}},
        {"stereo 8: the first channel", 2, 8, bytes({200, 7, 0, 255}), {18432, -32768}},
        {"mono 16", 1, 16, tqPcm16({1234, -5}), {1234, -5}},
        {"stereo 16: the mean, rounded down",
         2,
         16,
         tqPcm16({30000, 30000, -3, 0, 32767, 32767, -32768, -32768}),
         {30000, -2, 32767, -32768}},
    };
    for (const Case& c : cases) {
        std::string data = c.data;
        // Padded with zero bytes to exactly one frame, for example 160 × 2 × 16 / 8 = 640 bytes
        // for 16-bit stereo, so that the first read succeeds in full and the second meets the end.
        data.resize(static_cast<std::size_t>(160 * c.channels * c.bits / 8), '\0');
        const fs::path path = write("samples.wav", tqWav(&data, c.channels, c.bits, 18));
        std::FILE* file = std::fopen(path.c_str(), "rb");
        // Must run before the frame reads, as it leaves the file at the first data byte. The
        // return value is the length of the data chunk.
        EXPECT_EQ(wavSkipToDataChunk(file), static_cast<std::int64_t>(data.size())) << c.name;
        short samples[160] = {};
        // The count covers the samples of both channels, so stereo gives 320 although only 160
        // mono samples are stored.
        EXPECT_EQ(wavReadMonoFrame(samples, file, c.channels, c.bits), 160 * c.channels) << c.name;
        EXPECT_EQ(wavReadMonoFrame(samples, file, c.channels, c.bits), 0) << c.name;
        std::fclose(file);
        for (std::size_t i = 0; i < c.first.size(); ++i) {
            EXPECT_EQ(samples[i], c.first[i]) << c.name << " " << i;
        }
    }
}

TEST_F(TqAmrCodecTest, PcmStepsTakeOneSampleFrameOfEachAndLeaveAShortTail) {
    std::vector<int> counting;
    for (int i = 0; i < 2000; ++i) {
        counting.push_back(i);
    }
    const std::string mono = tqPcm16(counting);
    std::vector<int> pairs;
    // The channels differ by 2, so the mean of pair i is i + 1, a value that neither channel holds
    // at that index.
    for (int i = 0; i < 2000; ++i) {
        pairs.push_back(i);
        pairs.push_back(i + 2);
    }
    const std::string stereo = tqPcm16(pairs);
    std::string eightBits;
    for (int i = 0; i < 2000; ++i) {
        // The cast keeps the low eight bits, so the values wrap: 318 is stored as 62.
        eightBits.push_back(static_cast<char>(i));
    }
    struct Case {
        const char* name;
        const std::string* pcm;
        std::size_t length;
        int rateKhz;
        int channels;
        int bits;
        std::size_t taken;
        std::vector<int> first;  // samples 0, 1 and 159
    };
    // One output sample is taken from every rate / 8 input frames, without filtering. The bytes
    // taken are 160 × step × channels × bytes per sample: 160 × 6 × 1 × 2 = 1920 at 48 kHz. In the
    // 8-bit case sample 159 comes from index 318, stored as 62. At 639 bytes the input is one
    // short of the 640 needed, so nothing is taken, and a rate below 8 kHz also gives 0.
    const std::vector<Case> cases = {
        {"8 kHz: every sample", &mono, mono.size(), 8, 1, 16, 320, {0, 1, 159}},
        {"16 kHz: every second", &mono, mono.size(), 16, 1, 16, 640, {0, 2, 318}},
        {"48 kHz: every sixth", &mono, mono.size(), 48, 1, 16, 1920, {0, 6, 954}},
        {"16 kHz stereo: the pair's mean", &stereo, stereo.size(), 16, 2, 16, 1280, {1, 3, 319}},
        {"16 kHz, 8 bits",
         &eightBits,
         eightBits.size(),
         16,
         1,
         8,
         320,
         {-32768, -32256, (62 - 128) * 256}},
        {"a tail shorter than a frame", &mono, 639, 16, 1, 16, 0, {}},
        {"a rate below 8 kHz", &mono, mono.size(), 4, 1, 16, 0, {}},
    };
    for (const Case& c : cases) {
        short samples[160] = {};
        const auto* data = reinterpret_cast<const unsigned char*>(c.pcm->data());
        EXPECT_EQ(pcmReadMonoFrame(samples, data, c.length, c.rateKhz, c.channels, c.bits), c.taken)
            << c.name;
        // Where nothing is taken there are no samples to compare.
        if (!c.first.empty()) {
            EXPECT_EQ((std::vector<int>{samples[0], samples[1], samples[159]}), c.first) << c.name;
        }
    }
    const fs::path amr = home() / "pcm.amr";
    // 1000 bytes at 16 kHz hold one step of 640. The remaining 360 are too few for another and are
    // left out.
    EXPECT_EQ(amrEncodePcmBuffer(reinterpret_cast<const unsigned char*>(mono.data()), 1000, 16,
                                 amr.c_str(), 1, 16),
              1);
    EXPECT_EQ(fs::file_size(amr), 6u + 32u);
}

TEST_F(TqAmrCodecTest, AWriterThatCouldNotMakeItsFileDoesNothing) {
    const fs::path nowhere = home() / "missing-folder" / "out.wav";
    {
        // The parent folder doesn't exist and the writer doesn't create it. Later calls must then
        // be harmless: writeData() does nothing and finish() reports false.
        TqWavFileWriter writer(nowhere.string(), 16000, 16, 1);
        EXPECT_FALSE(writer.isOpen());
        writer.writeData("abcd", 4);
        EXPECT_FALSE(writer.finish());
    }
    EXPECT_FALSE(fs::exists(nowhere));
    const fs::path wide = write("wide.amr", kTqAmrWbMagic + tqAmrFrames(8, 60, 3));
    // Both decoders get a valid input here, so the 0 can come only from the output that couldn't
    // be opened.
    EXPECT_EQ(amrWbDecodeFileToWav(wide.c_str(), nowhere.c_str()), 0);
    EXPECT_EQ(amrDecodeFileToWav(encodedSecond().c_str(), nowhere.c_str()), 0);
    EXPECT_FALSE(fs::exists(nowhere.parent_path()));
}

TEST_F(TqAmrCodecTest, DocumentsFolderConversions) {
    // The environment variable points the documents folder at the test's home. It applies to the
    // whole process and is removed at the end so that later tests don't inherit it.
    const fs::path documents = home() / "文档";
    ::setenv("XDG_DOCUMENTS_DIR", documents.c_str(), 1);
    fs::create_directories(documents);
    const std::string second = tqPcm16(tqSine(50));
    const std::vector<std::uint8_t> pcm(second.begin(), second.end());
    // Success is 0 for wavDataToAmr, saveWavData and wavToAmr, where 1 means failure, but amrToWav
    // returns 1 on success. The last argument is the rate in kHz, so at 8 each of the 8000 samples
    // is used.
    EXPECT_EQ(TqVoiceConverter::wavDataToAmr("录音.amr", pcm, 8), 0);
    EXPECT_EQ(fs::file_size(documents / "录音.amr"), 6u + 50 * 32);
    EXPECT_EQ(TqVoiceConverter::amrToWav("录音.amr"), 1);
    EXPECT_EQ(fs::file_size(documents / "录音.wav"), 48u + 16000);

    EXPECT_EQ(TqVoiceConverter::saveWavData("pcm.wav", pcm), 0);
    EXPECT_EQ(fs::file_size(documents / "pcm.wav"), 48u + pcm.size());
    // No samples count as a failure rather than a header-only file.
    EXPECT_EQ(TqVoiceConverter::saveWavData("empty.wav", {}), 1);
    EXPECT_EQ(TqVoiceConverter::wavToAmr("pcm.wav"), 0);
    // The 16000 data bytes are 50 frames of 320 bytes, so the new file beside the WAV has the same
    // size as the one encoded directly.
    EXPECT_EQ(fs::file_size(documents / "pcm.amr"), 6u + 50 * 32);
    EXPECT_EQ(TqVoiceConverter::wavToAmr("missing.wav"), 1);
    ::unsetenv("XDG_DOCUMENTS_DIR");
}

}  // namespace
