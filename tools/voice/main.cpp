// tq-voice: the voice codec from the command line, over the converter the
// client uses (the conversions have no caller in the client itself).
//
//   tq-voice seconds FILE   the length of an AMR-NB or AMR-WB recording
//   tq-voice to-wav FILE    decodes it to a WAV beside it (FILE.wav)
//   tq-voice to-amr FILE    encodes a WAV of one 16-bit channel, taken as
//                           8000 Hz, to AMR-NB beside it (FILE.amr)
//
// Prints the length, or the path written; exits 1 when the file cannot be
// read or converted, 2 for a wrong command.
#include <cstdio>
#include <cstring>
#include <string>

#include "UI/Voice/TqVoiceConverter.h"

namespace {

int usage() {
    std::fprintf(stderr, "usage: tq-voice seconds|to-wav|to-amr FILE\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        return usage();
    }
    const std::string command = argv[1];
    const std::string path = argv[2];
    if (command == "seconds") {
        if (TqVoiceConverter::findAmrFileType(path) == TqVoiceConverter::kNeither) {
            std::fprintf(stderr, "%s: not an AMR recording\n", path.c_str());
            return 1;
        }
        std::printf("%.2f\n", static_cast<double>(TqVoiceConverter::armGetSecondsFullPath(path)));
        return 0;
    }
    if (command == "to-wav") {
        if (TqVoiceConverter::amrToWavFullPath(path) != 1) {
            std::fprintf(stderr, "%s: not decoded (not AMR, empty, or the WAV not written)\n",
                         path.c_str());
            return 1;
        }
        std::printf("%s\n", TqVoiceConverter::withExtension(path, "wav").c_str());
        return 0;
    }
    if (command == "to-amr") {
        if (TqVoiceConverter::wavToAmrFullPath(path) != 0) {
            std::fprintf(stderr, "%s: not encoded (no mono 16-bit sound, or the AMR not written)\n",
                         path.c_str());
            return 1;
        }
        std::printf("%s\n", TqVoiceConverter::withExtension(path, "amr").c_str());
        return 0;
    }
    return usage();
}
