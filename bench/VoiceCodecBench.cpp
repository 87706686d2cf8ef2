// Voice messages: decoding a recording, encoding one, timing many files and
// refilling one buffer of the player, each beside a floor that does the same
// work with the coder library and stdio alone, as a careful caller would
// (the whole file read at once, the frames walked in memory, one write).
// Goals: decoding and encoding within 1.2 times their floors; a refill of
// 25 frames well under 1 ms.
#include <benchmark/benchmark.h>

#include <opencore-amrnb/interf_dec.h>
#include <opencore-amrnb/interf_enc.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BenchHome.h"
#include "UI/Voice/TqAmrCodec.h"
#include "UI/Voice/TqAmrQueuePlayer.h"
#include "UI/Voice/TqVoiceConverter.h"

namespace fs = std::filesystem;

namespace {

// Frame lengths of the narrow band by type, as the floor's own table.
constexpr int kVoiceBenchFrameBytes[16] = {13, 14, 16, 18, 20, 21, 27, 32, 6, 7, 6, 6, 1, 1, 1, 1};

// The pitch steps every 800 samples, a tenth of a second, through 40 values from 300 to 1080 Hz
// and then starts over. At i = 8000 it is 300 + 10 * 20 = 500 Hz. The two amplitudes add up to at
// most 10500, well inside a short, so the cast cannot overflow.
std::vector<short> voiceBenchSpeech(int seconds) {
    std::vector<short> samples(static_cast<std::size_t>(seconds) * 8000);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // A tone that moves, so that the coder has something to work on.
        samples[i] =
            static_cast<short>(9000 * std::sin(2 * 3.14159265 * (300 + (i / 800) % 40 * 20) *
                                               static_cast<double>(i) / 8000.0) +
                               1500 * std::sin(static_cast<double>(i) * 0.37));
    }
    return samples;
}

// Takes the size from the file's end, reads once and trims to what arrived. A file that cannot be
// opened gives an empty string, just as an empty file does, so callers see no bytes rather than an
// error.
std::string voiceBenchRead(const fs::path& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    std::string bytes;
    if (file == nullptr) {
        return bytes;
    }
    std::fseek(file, 0, SEEK_END);
    bytes.resize(static_cast<std::size_t>(std::ftell(file)));
    std::fseek(file, 0, SEEK_SET);
    const std::size_t read = std::fread(bytes.data(), 1, bytes.size(), file);
    bytes.resize(read);
    std::fclose(file);
    return bytes;
}

// Opening with "wb" cuts an old file to nothing, so a benchmark can write the same path in each
// iteration. The folder has to exist beforehand, as fopen makes none.
void voiceBenchWrite(const fs::path& path, const void* data, std::size_t length) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    std::fwrite(data, 1, length, file);
    std::fclose(file);
}

// A WAV of the speech (the standard 44-byte header) and its AMR-NB
// encoding, made once per length.
struct VoiceBenchFiles {
    fs::path wav;
    fs::path amr;
};

// The map remembers lengths already made, so later calls do no file work. References into a
// std::map stay valid when other lengths are added, which lets the benchmarks hold the result.
// They call this before their timed loop, because the first call generates and encodes.
const VoiceBenchFiles& voiceBenchFiles(int seconds) {
    static std::map<int, VoiceBenchFiles> made;
    auto found = made.find(seconds);
    if (found != made.end()) {
        return found->second;
    }
    const fs::path folder = tqbench::benchHome() / "voice";
    fs::create_directories(folder);
    VoiceBenchFiles files{folder / ("speech" + std::to_string(seconds) + ".wav"),
                          folder / ("speech" + std::to_string(seconds) + ".amr")};
    const std::vector<short> speech = voiceBenchSpeech(seconds);
    const auto dataBytes = static_cast<std::uint32_t>(speech.size() * 2);
    std::string wav = "RIFF";
    // Appends the low byte first, as WAV wants: le(8000, 4) adds 40 1F 00 00 in hexadecimal.
    const auto le = [&wav](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            wav.push_back(static_cast<char>(value >> (8 * i)));
        }
    };
    // The RIFF size leaves out the first 8 bytes of the file, so it is the data plus 44 - 8 = 36.
    // One second gives 16000 + 36 = 16036.
    le(dataBytes + 36, 4);
    wav += "WAVEfmt ";
    // The format block is 16 bytes long: PCM, one channel, 8000 samples a second, 16000 bytes a
    // second, 2 bytes a sample, 16 bits. The values depend on one another (8000 * 2 = 16000) and
    // on what voiceBenchSpeech makes.
    le(16, 4);
    le(1, 2);
    le(1, 2);
    le(8000, 4);
    le(16000, 4);
    le(2, 2);
    le(16, 2);
    wav += "data";
    le(dataBytes, 4);
    wav.append(reinterpret_cast<const char*>(speech.data()), dataBytes);
    voiceBenchWrite(files.wav, wav.data(), wav.size());
    // The encoder reads the WAV from disk, so the write above has to come first.
    amrEncodeWavFile(files.wav.c_str(), files.amr.c_str(), 1, 16);
    return made.emplace(seconds, files).first->second;
}

// --- Decoding -------------------------------------------------------------

void BM_DecodeAmrToWavThroughTheCodec(benchmark::State& state) {
    const auto& files = voiceBenchFiles(static_cast<int>(state.range(0)));
    const fs::path out = files.amr.parent_path() / "decoded.wav";
    for (auto _ : state) {
        benchmark::DoNotOptimize(amrDecodeFileToWav(files.amr.c_str(), out.c_str()));
    }
    // An item is one frame of 160 samples, 20 ms at 8000 Hz, hence 50 for a second. The 60-second
    // recording counts 3000 per iteration.
    state.SetItemsProcessed(state.iterations() * state.range(0) * 50);
}
BENCHMARK(BM_DecodeAmrToWavThroughTheCodec)->Arg(1)->Arg(60)->Unit(benchmark::kMillisecond);

void BM_DecodeAmrToWavFloor(benchmark::State& state) {
    const auto& files = voiceBenchFiles(static_cast<int>(state.range(0)));
    const fs::path out = files.amr.parent_path() / "floor.wav";
    std::vector<unsigned char> wav;
    for (auto _ : state) {
        const std::string amr = voiceBenchRead(files.amr);
        // The vector lives outside the loop and keeps its memory; only its length goes back to 48.
        // These bytes stay zero and the samples follow, 320 bytes a frame, so 50 frames end at
        // 16048 bytes.
        wav.assign(48, 0);
        // The decoder carries state from one frame to the next, so a file gets its own decoder and
        // its frames go in order.
        void* decoder = Decoder_Interface_init();
        short samples[160];
        unsigned char frame[32];
        // Offset 6 skips the "#!AMR" mark and its newline.
        for (std::size_t at = 6; at < amr.size();) {
            // The type sits in bits 3 to 6 of a frame's first byte, and the table's length
            // includes that byte. A first byte of 0x3C gives type 7 and so 32 bytes, the longest
            // entry and just what frame holds. No entry is zero, so the walk always moves on.
            const auto size = static_cast<std::size_t>(
                kVoiceBenchFrameBytes[(static_cast<unsigned char>(amr[at]) >> 3) & 15]);
            // A last frame cut short is dropped; copying it would read past the end of the string.
            if (at + size > amr.size()) {
                break;
            }
            std::memcpy(frame, amr.data() + at, size);
            Decoder_Interface_Decode(decoder, frame, samples, 0);
            const auto* bytes = reinterpret_cast<const unsigned char*>(samples);
            wav.insert(wav.end(), bytes, bytes + sizeof samples);
            at += size;
        }
        Decoder_Interface_exit(decoder);
        voiceBenchWrite(out, wav.data(), wav.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0) * 50);
}
BENCHMARK(BM_DecodeAmrToWavFloor)->Arg(1)->Arg(60)->Unit(benchmark::kMillisecond);

// --- Encoding -------------------------------------------------------------

void BM_EncodeWavToAmrThroughTheCodec(benchmark::State& state) {
    const auto& files = voiceBenchFiles(static_cast<int>(state.range(0)));
    const fs::path out = files.amr.parent_path() / "encoded.amr";
    for (auto _ : state) {
        benchmark::DoNotOptimize(amrEncodeWavFile(files.wav.c_str(), out.c_str(), 1, 16));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0) * 50);
}
BENCHMARK(BM_EncodeWavToAmrThroughTheCodec)->Arg(1)->Arg(60)->Unit(benchmark::kMillisecond);

void BM_EncodeWavToAmrFloor(benchmark::State& state) {
    const auto& files = voiceBenchFiles(static_cast<int>(state.range(0)));
    const fs::path out = files.amr.parent_path() / "floor.amr";
    std::string amr;
    for (auto _ : state) {
        const std::string wav = voiceBenchRead(files.wav);
        amr.assign("#!AMR\n");
        // The 0 turns discontinuous transmission off, so silence is coded like speech and a frame
        // at MR122 takes 32 bytes. One second comes to 6 + 50 * 32 = 1606 bytes.
        void* encoder = Encoder_Interface_init(0);
        short samples[160];
        unsigned char frame[64];
        // The samples begin after the 44-byte header. The bound takes whole frames only, so a tail
        // under 320 bytes would be left out; whole seconds leave none, since 16000 / 320 = 50.
        for (std::size_t at = 44; at + sizeof samples <= wav.size(); at += sizeof samples) {
            std::memcpy(samples, wav.data() + at, sizeof samples);
            const int length = Encoder_Interface_Encode(encoder, MR122, samples, frame, 0);
            amr.append(reinterpret_cast<const char*>(frame), static_cast<std::size_t>(length));
        }
        Encoder_Interface_exit(encoder);
        voiceBenchWrite(out, amr.data(), amr.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0) * 50);
}
BENCHMARK(BM_EncodeWavToAmrFloor)->Arg(1)->Arg(60)->Unit(benchmark::kMillisecond);

// --- Durations of many files ---------------------------------------------

// `count` recordings of 1 to 60 seconds, made once.
const std::vector<std::string>& voiceBenchLibrary(int count) {
    static std::map<int, std::vector<std::string>> made;
    // For a new count operator[] puts in an empty list, and an empty list is the sign that the
    // files are still to be made.
    auto& paths = made[count];
    if (!paths.empty()) {
        return paths;
    }
    const fs::path folder = tqbench::benchHome() / ("library" + std::to_string(count));
    fs::create_directories(folder);
    std::vector<std::string> bodies;
    for (int seconds : {1, 7, 23, 60}) {
        bodies.push_back(voiceBenchRead(voiceBenchFiles(seconds).amr));
    }
    for (int i = 0; i < count; ++i) {
        const std::string path = (folder / (std::to_string(i) + ".amr")).string();
        // The four bodies take turns, so file 5 gets body 1, the 7-second one. However many files
        // are asked for, at most four recordings are encoded.
        const std::string& body = bodies[static_cast<std::size_t>(i) % bodies.size()];
        voiceBenchWrite(path, body.data(), body.size());
        paths.push_back(path);
    }
    return paths;
}

void BM_DurationsOfVoiceFiles(benchmark::State& state) {
    const auto& paths = voiceBenchLibrary(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // The sum goes to DoNotOptimize, so the compiler cannot drop the calls that make it up.
        double seconds = 0;
        for (const std::string& path : paths) {
            seconds += TqVoiceConverter::armGetSecondsFullPath(path);
        }
        benchmark::DoNotOptimize(seconds);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DurationsOfVoiceFiles)->Arg(10)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_ReadingTheSameFilesFloor(benchmark::State& state) {
    const auto& paths = voiceBenchLibrary(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::size_t bytes = 0;
        for (const std::string& path : paths) {
            bytes += voiceBenchRead(path).size();
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ReadingTheSameFilesFloor)->Arg(10)->Arg(1000)->Unit(benchmark::kMillisecond);

// --- The player's refill -------------------------------------------------

// A sink whose played buffers the benchmark hands back itself: the
// benchmark's thread stands for the sink's.
class VoiceBenchSink final : public TqAudioSink {
public:
    explicit VoiceBenchSink(TqAudioSinkFactory::Output output) : output_(std::move(output)) {}
    TqAudioStatus setRunningListener(std::function<void()> /*listener*/) override { return 0; }
    // The sink owns its buffers and the caller gets a bare pointer. Each buffer sits behind its
    // own unique_ptr and stays put when the vector grows, so the pointers in the queue remain
    // valid as long as the sink lives.
    TqAudioStatus allocateBuffer(std::uint32_t capacity, TqAudioBuffer** buffer) override {
        buffers_.push_back(std::make_unique<TqAudioBuffer>());
        buffers_.back()->data.resize(capacity);
        *buffer = buffers_.back().get();
        return 0;
    }
    TqAudioStatus setVolume(float /*volume*/) override { return 0; }
    TqAudioStatus enqueue(TqAudioBuffer* buffer) override {
        // A buffer without bytes is refused and stays out of the queue, so playOne does not hand
        // it back.
        if (buffer->byteSize == 0) {
            return kTqAudioBadBuffer;
        }
        queued_.push_back(buffer);
        return 0;
    }
    TqAudioStatus start() override { return 0; }
    TqAudioStatus pause() override { return 0; }
    TqAudioStatus stop(bool /*immediate*/) override {
        // Nothing sets this back, so a stopped sink stays stopped and another playback needs a new
        // one.
        stopped_ = true;
        return 0;
    }
    bool isRunning() const override { return !stopped_; }

    // Hands the first queued buffer back; false once the player stopped.
    bool playOne() {
        // An empty queue also gives false, as there is nothing left to hand back.
        if (queued_.empty() || stopped_) {
            return false;
        }
        TqAudioBuffer* buffer = queued_.front();
        // The buffer leaves the queue before the callback runs, because the callback may enqueue
        // the same buffer again at the back. It may also stop the sink, hence the second look at
        // stopped_.
        queued_.pop_front();
        output_(buffer);
        return !stopped_;
    }

private:
    TqAudioSinkFactory::Output output_;
    std::vector<std::unique_ptr<TqAudioBuffer>> buffers_;
    std::deque<TqAudioBuffer*> queued_;
    bool stopped_ = false;
};

class VoiceBenchSinks final : public TqAudioSinkFactory {
public:
    TqAudioStatus makeSink(const TqAudioFormat& /*format*/, Output output,
                           std::unique_ptr<TqAudioSink>* sink) override {
        auto made = std::make_unique<VoiceBenchSink>(std::move(output));
        // Taken before the move, which leaves made empty. The caller owns the sink from then on,
        // so this pointer is good only while the caller keeps it.
        current = made.get();
        *sink = std::move(made);
        return 0;
    }
    VoiceBenchSink* current = nullptr;
};

void BM_PlayerRefillsOneBuffer(benchmark::State& state) {
    const auto& files = voiceBenchFiles(static_cast<int>(state.range(0)));
    // Declared before the player, so that the factory outlives it.
    VoiceBenchSinks sinks;
    TqAmrQueuePlayer player(sinks);
    player.Start(false, files.amr.string());
    for (auto _ : state) {
        // sinks.current is read afresh each time, because a restart can bring another sink. Stop
        // and Start are kept off the clock.
        if (!sinks.current->playOne()) {
            state.PauseTiming();
            player.Stop();
            player.Start(false, files.amr.string());
            state.ResumeTiming();
        }
    }
    player.Stop();
    // 25 frames are half a second of sound, so the 2-second recording holds four refills' worth
    // and restarts often, while the 60-second one holds 120.
    state.SetItemsProcessed(state.iterations() * 25);
}
BENCHMARK(BM_PlayerRefillsOneBuffer)->Arg(2)->Arg(60)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return tqbench::runBenchmarks(argc, argv); }
