#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

struct TqModelAttachmentFile;

// Saving the picture shown under a name the user chose, without a window.
namespace tq::imageviewer {

// The name the save sheet proposes: the attachment name's part before its
// first ",", else the resource id; an image extension added by the MIME
// type when it has none.
std::string proposedSaveName(const TqModelAttachmentFile& picture);

// Where a save ended: the file written (nothing when every copy failed),
// and whether that is another place than the one chosen.
struct TqViewerSaveOutcome {
    std::optional<std::filesystem::path> written;
    bool elsewhere = false;
};

using TqViewerFileCopier =
    std::function<bool(const std::filesystem::path& from, const std::filesystem::path& to)>;

// Copies `source` to `chosen`, replacing a file there; failing that to the
// first free variant of `chosen` ("name(1).ext" …), then to the download
// folder under the chosen file name, then to the first free variant of
// that. Blocking: a worker's work.
TqViewerSaveOutcome savePictureCopy(const std::filesystem::path& source,
                                    const std::filesystem::path& chosen,
                                    const std::filesystem::path& downloadFolder,
                                    const TqViewerFileCopier& copy);

}  // namespace tq::imageviewer
