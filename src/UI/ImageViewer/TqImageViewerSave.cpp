#include "UI/ImageViewer/TqImageViewerSave.h"

#include <filesystem>
#include <vector>

#include "TqProtocol/UserMessage/TqModelAttachmentFile.h"
#include "TqProtocol/Util/CoreUtils.h"
#include "TqProtocol/Util/QrLog.h"
#include "TqProtocol/Util/TqSafePath.h"

namespace tq::imageviewer {

std::string proposedSaveName(const TqModelAttachmentFile& picture) {
    const std::string mime = picture.mimeType.value_or("");
    std::string name;
    if (!picture.fileName.value_or("").empty()) {
        name = CoreUtils::nameAndSizeFromAttachmentName(*picture.fileName).front();
        // A picture of this machine names its file by path: its file name.
        if (!name.empty() && name.front() == '/') {
            name = std::filesystem::path(name).filename().string();
        }
        if (!name.empty()) {
            name = CoreUtils::getFullNameWithMimeType(name, mime);
        }
    }
    if (name.empty()) {
        name = CoreUtils::getFullNameWithMimeType(picture.resourceId.value_or(""), mime);
    }
    // A peer's name proposes a name in the folder the sheet shows, never
    // another folder.
    return tq::sanitizedPathComponent(name);
}

TqViewerSaveOutcome savePictureCopy(const std::filesystem::path& source,
                                    const std::filesystem::path& chosen,
                                    const std::filesystem::path& downloadFolder,
                                    const TqViewerFileCopier& copy) {
    TqViewerSaveOutcome outcome;
    if (source.empty() || chosen.empty()) {
        return outcome;
    }
    // Each next place is worked out only when the one before failed: a
    // free variant is free at the moment it is tried.
    const std::vector<std::function<std::filesystem::path()>> places = {
        [&] { return chosen; },
        [&] { return CoreUtils::getUnExistingFileName(chosen); },
        [&] { return downloadFolder / chosen.filename(); },
        [&] { return CoreUtils::getUnExistingFileName(downloadFolder / chosen.filename()); },
    };
    for (std::size_t i = 0; i < places.size(); ++i) {
        if (i >= 2 && downloadFolder.empty()) {
            break;
        }
        const std::filesystem::path to = places[i]();
        if (copy(source, to)) {
            outcome.written = to;
            outcome.elsewhere = to != chosen;
            return outcome;
        }
        TQLOG_WARN("image viewer: saving the picture failed at the place %zu", i + 1);
    }
    return outcome;
}

}  // namespace tq::imageviewer
