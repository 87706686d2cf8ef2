/*
 * Stands in for what file, picture and voice bubbles reach outside themselves: resource records,
 * downloads, the save dialog, pictures, the voice player and the desktop. Calls are noted in
 * public lists, and answers come either at once from values a test fills in, or later when it
 * calls answer(), finishDownload() or end(). A download lives in `downloads` from the request to
 * its end, and isDownloading() reads that same list. TqFileBubbleRig installs the set for its own
 * lifetime, so a test creates it before its bubbles.
 */
#pragma once

#include <QtCore/QBuffer>
#include <QtGui/QColor>
#include <QtGui/QImage>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "TqProtocol/UserMessage/TqModelUserMessage.h"
#include "TqProtocol/Util/TqDesktopOpener.h"
#include "UI/Chat/Bubble/TqFileBubbleServices.h"
#include "UI/Chat/Bubble/TqUserMsgUIModel.h"
#include "UI/Chat/Bubble/TqVoicePlayer.h"
#include "UI/NSUIControl/TqButtonResImage.h"
#include "uisupport/TqThumbnailRig.h"

// A picture of one colour as PNG bytes.
inline QByteArray tqPngBytes(QSize size, const QColor& color = QColor(52, 115, 214)) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Keeps a row for the rest of the test program, as a table keeps its rows
// (bubbles hold them weakly).
inline std::shared_ptr<TqUserMsgUIModel> tqKeptRow(std::shared_ptr<TqUserMsgUIModel> row) {
    // The static list only grows and lives until the program ends, so a weak pointer to a row here
    // does not expire during a test.
    static std::vector<std::shared_ptr<TqUserMsgUIModel>> rows;
    rows.push_back(row);
    return row;
}

// Pictures by key, answered when the test says.
class TqFakePictureSource final : public TqResImageSource {
public:
    void getImageByResId(const std::string& key, bool, const std::shared_ptr<LocalOrganization>&,
                         ImageCallback cb) override {
        // `asked` keeps the history with repeats, while `pending` holds only loads still
        // unanswered.
        asked.push_back(key);
        pending.emplace_back(key, std::move(cb));
    }
    void getResourceInfo(const std::string&, const std::shared_ptr<LocalOrganization>&,
                         InfoCallback cb) override {
        cb(std::nullopt, false);
    }
    void getImageFromUrl(const std::string&, bool, const std::shared_ptr<LocalOrganization>&,
                         UrlImageCallback cb) override {
        cb(std::nullopt, std::nullopt);
    }
    // Answers every waiting load of `key` with the bytes (none: no picture).
    void answer(const std::string& key, std::optional<TqResourceImage> picture) {
        // The list is emptied before callbacks run, because one may ask for a further picture and
        // so append to `pending` during the loop. Such a new request waits for the next answer,
        // even for the same key. With a, b, a waiting, answer("a") calls the first and third and
        // puts b back.
        auto waiting = std::exchange(pending, {});
        for (auto& [asked, cb] : waiting) {
            if (asked == key) {
                cb(picture);
            } else {
                pending.emplace_back(asked, std::move(cb));
            }
        }
    }

    std::vector<std::string> asked;
    std::vector<std::pair<std::string, ImageCallback>> pending;
};

// The buses and the save dialog as the bubbles see them: records, stored
// display sizes, downloads that end when the test says.
class TqFakeFileBubbleServices final : public TqFileBubbleServices {
public:
    struct Download {
        std::string resId;
        std::int32_t type = 0;
        std::optional<std::string> path;
        TransferCallback done;
        DownloadProgress progress;
    };

    void getResourceInfo(const std::string& resId, const std::shared_ptr<LocalOrganization>&,
                         InfoCallback cb) override {
        // The whole id must match here, unlike the display sizes below.
        const auto found = records.find(resId);
        if (found == records.end()) {
            cb(std::nullopt, false);
            return;
        }
        cb(found->second, true);
    }
    void downloadResource(const std::string& resId, std::int32_t resType,
                          std::optional<std::string> path,
                          const std::shared_ptr<LocalOrganization>&, TransferCallback cb,
                          DownloadProgress progress) override {
        // Built before `path` is moved into the list below. For id f1, type 2 and no path it reads
        // "download f1 2".
        calls.push_back("download " + resId + " " + std::to_string(resType) +
                        (path ? " to " + *path : ""));
        downloads.push_back({resId, resType, std::move(path), std::move(cb), std::move(progress)});
    }
    void cancelDownload(const std::string& resId,
                        const std::shared_ptr<LocalOrganization>&) override {
        // Only noted: the download stays in the list, so isDownloading() remains true until
        // finishDownload() takes it out.
        calls.push_back("cancel download " + resId);
    }
    // A download asked and not ended yet runs.
    bool isDownloading(const std::string& resId,
                       const std::shared_ptr<LocalOrganization>&) override {
        return std::any_of(downloads.begin(), downloads.end(),
                           [&](const Download& download) { return download.resId == resId; });
    }
    void forgetMissingResource(const std::string& resId,
                               const std::shared_ptr<LocalOrganization>&) override {
        forgotten.push_back(resId);
    }
    void cancelUpload(const std::string& resId,
                      const std::shared_ptr<LocalOrganization>&) override {
        calls.push_back("cancel upload " + resId);
    }
    void removeMessage(const TqModelUserMessage& message,
                       const std::shared_ptr<LocalOrganization>&) override {
        calls.push_back("remove " + message.attachmentResId.value_or(""));
    }
    std::optional<std::string> syncResThumbnailDisplaySizeById(
        const std::string& resId, const std::shared_ptr<LocalOrganization>&) override {
        // The store matches ids that begin with the one asked, in order.
        for (const auto& [id, size] : displaySizes) {
            // rfind at position 0 tests only the beginning. Asked for p1 with p1 and p10 stored,
            // the map's order gives p1; with p10 alone, p10 answers. An empty id matches the first
            // entry.
            if (id.rfind(resId, 0) == 0) {
                return size;
            }
        }
        return std::nullopt;
    }
    void updateResDisplaySize(const std::string& displaySize, const std::string& resId,
                              const std::shared_ptr<LocalOrganization>&) override {
        calls.push_back("store size " + resId + " " + displaySize);
        displaySizes[resId] = displaySize;
    }
    void chooseSavePath(const QString& name, QWidget*,
                        std::function<void(std::string)> chosen) override {
        calls.push_back("save dialog " + name.toStdString());
        // Answers within the call, so a test sets savePath before it triggers the dialog.
        chosen(savePath);
    }
    TqResImageSource& imageSource() override { return pictures; }

    // Ends the oldest waiting download.
    void finishDownload(std::int32_t code, std::optional<std::string> localPath = std::nullopt) {
        // At least one download must be waiting, as front() of an empty vector is undefined. It
        // leaves the list before done runs, so the callback may start another without disturbing
        // it.
        Download download = std::move(downloads.front());
        downloads.erase(downloads.begin());
        std::optional<TqModelResourceInfo> info;
        // Code 0 is success: the record is stored before done runs, so a lookup from the callback
        // finds it. With any other code done gets no info and the records stay as they were.
        if (code == 0) {
            info = TqModelResourceInfo{};
            info->resourceId = download.resId;
            info->localPath = localPath;
            records[download.resId] = *info;
        }
        download.done(code, std::nullopt, info);
    }

    std::vector<std::string> calls;
    std::vector<Download> downloads;
    // Resources the user asked for again.
    std::vector<std::string> forgotten;
    std::map<std::string, TqModelResourceInfo> records;
    std::map<std::string, std::string> displaySizes;
    // What the save dialog answers ("": cancelled).
    std::string savePath;
    TqFakePictureSource pictures;
};

// One recording at a time, ended when the test says.
class TqFakeVoicePlayer final : public TqVoicePlayer {
public:
    bool isPlaying() const override { return playing_; }
    bool play(const std::string& path) override {
        played.push_back(path);
        // A path that cannot be played is still noted, but isPlaying() is then false.
        playing_ = playable;
        return playable;
    }
    void stop() override {
        // The flag falls before finished() runs, so a listener that asks isPlaying() gets false.
        // stop() reports 0, the natural end 1.
        playing_ = false;
        finished(0);
    }
    // The recording reached its end.
    void end() {
        playing_ = false;
        finished(1);
    }

    std::vector<std::string> played;
    bool playable = true;

private:
    bool playing_ = false;
};

// Lengths by path; asked on a worker thread, counted.
class TqFakeVoiceDuration final : public TqVoiceDuration {
public:
    double seconds(const std::string& path) override {
        ++calls;
        const auto found = lengths.find(path);
        return found == lengths.end() ? 0 : found->second;
    }
    // A plain map without a lock, so it is filled before a bubble can ask from its worker. A path
    // not in it has length 0.
    std::map<std::string, double> lengths;
    std::atomic<int> calls{0};
};

// Notes what would be opened or shown and answers true, so a test starts no other program.
class TqRecordingOpener final : public TqDesktopOpener {
public:
    bool open(const std::string& target) override {
        opened.push_back(target);
        return true;
    }
    bool reveal(const std::filesystem::path& item) override {
        revealed.push_back(item.string());
        return true;
    }
    std::vector<std::string> opened;
    std::vector<std::string> revealed;
};

// Installs the fakes for one test and puts the standard ones back after;
// pictures go through a thumbnail cache of the test's own.
struct TqFileBubbleRig {
    // Declared first, so it is built before the fakes and destroyed after them.
    TqThumbnailRig thumbnails;
    std::shared_ptr<TqFakeFileBubbleServices> services =
        std::make_shared<TqFakeFileBubbleServices>();
    std::shared_ptr<TqFakeVoicePlayer> player = std::make_shared<TqFakeVoicePlayer>();
    std::shared_ptr<TqFakeVoiceDuration> duration = std::make_shared<TqFakeVoiceDuration>();
    std::shared_ptr<TqRecordingOpener> opener = std::make_shared<TqRecordingOpener>();
    std::shared_ptr<TqDesktopOpener> previousOpener;

    TqFileBubbleRig() {
        TqFileBubbleServices::install(services);
        TqVoicePlayer::install(player);
        TqVoiceDuration::install(duration);
        // The replaced opener is kept, as the destructor puts that very one back; the other three
        // are reset with nullptr.
        previousOpener = TqDesktopOpener::install(opener);
    }
    ~TqFileBubbleRig() {
        TqFileBubbleServices::install(nullptr);
        TqVoicePlayer::install(nullptr);
        TqVoiceDuration::install(nullptr);
        TqDesktopOpener::install(previousOpener);
    }
    // A copy would end with the same destructor and take the fakes away while the first rig is
    // still in use.
    TqFileBubbleRig(const TqFileBubbleRig&) = delete;
    TqFileBubbleRig& operator=(const TqFileBubbleRig&) = delete;
};
