#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Platform/TqTypes.h"

class TqDevResourceStore;
class TqDevStore;

// The files the demo's messages, documents and library name, made by the
// server itself: pictures (with the "_300" thumbnails the client asks for
// first), voice clips in AMR-NB and small documents of the kind their names
// say. The same bytes at every seed, so that what a message says of its
// file (size, picture dimensions) is what the resource holds.
struct TqDevDemoFile {
    std::string resourceId;
    std::string fileName;
    std::string mimeType;
    tq::Bytes bytes;
    // Pictures only.
    int width = 0;
    int height = 0;
};

namespace tqdev {

// How many pictures and voice clips the demo messages take turns with.
inline constexpr int kDemoPictureCount = 4;
inline constexpr int kDemoVoiceCount = 2;
// The suffix of a picture's thumbnail resource.
inline constexpr const char* kDemoThumbnailSuffix = "_300";

// Picture `n` (0 to kDemoPictureCount - 1), a PNG, and its thumbnail.
const TqDevDemoFile& demoPicture(int n);
const TqDevDemoFile& demoPictureThumbnail(int n);
// Voice clip `n`: a few seconds of a synthetic voice, AMR-NB at 12.2 kbit/s.
const TqDevDemoFile& demoVoice(int n);
// A document of the kind its name and MIME type say (PDF, the office formats,
// plain text), showing its name; stored under `resourceId`.
TqDevDemoFile demoDocument(const std::string& resourceId, const std::string& fileName,
                           const std::string& mimeType);
// The files the demo messages take turns with.
inline constexpr int kDemoMessageFileCount = 4;
const TqDevDemoFile& demoMessageFile(int n);

// How many demo files this process has asked for, made or kept from an
// earlier ask: a start over a state that holds them all asks for none.
std::size_t demoFilesAskedFor();

// A size as the client's attachment names give it: "8.5KB", "1.2MB".
std::string demoSizeText(std::size_t bytes);

// Stores what is missing of the demo's files: for every organisation the
// pictures, thumbnails, voice clips and files of the seeded messages, and
// every document and library file whose resource is not stored (their
// listed sizes then follow the stored bytes). Cheap when nothing is
// missing, so it runs at every start. False with `error` when a file
// cannot be made or stored.
bool storeDemoMedia(TqDevStore& store, TqDevResourceStore& resources, std::string& error);

// The encoders the demo files are made with, for the tests too.
// An 8-bit RGB PNG of `rgb` (width * height * 3 bytes, rows top down).
tq::Bytes encodePng(int width, int height, const std::vector<std::uint8_t>& rgb);
// AMR-NB ("#!AMR\n" and 20 ms frames) of 8 kHz mono samples; nothing when
// the encoder fails.
std::optional<tq::Bytes> encodeAmrNarrowband(const std::vector<std::int16_t>& samples);

}  // namespace tqdev
