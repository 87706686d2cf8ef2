/*
 * Sorts picture messages into rows of local calendar days and finds single pictures by row and
 * tag. Older pages grow the day list at its front and newer pages at its back, so it stays
 * ascending as long as each page comes in its stated order. Both also set the server ids that the
 * next requests start from. The lookups share one numbering: a tag counts through a day's
 * pictures, message by message, and viewerIndex() adds the pictures of the days before it.
 */
#include "UI/ChatHistory/TqChatImageHistory.h"

#include <QtCore/QDateTime>

#include <filesystem>
#include <numeric>

#include "TqProtocol/Util/CoreUtils.h"
#include "TqProtocol/Util/TqSafePath.h"

namespace {

constexpr const char* kDefaultPictureMime = "image/png";

}  // namespace

QDate TqChatImageHistory::localDay(std::uint64_t sendTime) {
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(sendTime), Qt::LocalTime).date();
}

int TqChatImageHistory::pictureCount(const TqChatImageDay& day) {
    return std::accumulate(day.begin(), day.end(), 0, [](int sum, const TqChatImageEntry& entry) {
        return sum + static_cast<int>(entry.pictures.size());
    });
}

int TqChatImageHistory::pictureCountOfRow(int row) const {
    if (row < 0 || row >= rowCount()) {
        return 0;
    }
    return pictureCount(days_[static_cast<std::size_t>(row)]);
}

TqChatImageEntry TqChatImageHistory::entryOf(const TqModelUserMessage& message, QDate day) {
    TqChatImageEntry entry;
    entry.message = message;
    entry.pictures = message.attachmentFileList().value_or(std::vector<TqModelAttachmentFile>{});
    entry.day = day;
    return entry;
}

int TqChatImageHistory::putOlderPage(const std::vector<TqModelUserMessage>& page) {
    const int before = rowCount();
    if (page.empty()) {
        return before;
    }
    // The first page needs an empty day to fill. Its date stays unset below, so the first message
    // opens no second row.
    if (days_.empty()) {
        days_.emplace_back();
    }
    // Each message goes in front of those put in before it, which turns the newest-first page into
    // ascending order. With Monday listed and a page of Monday 10:00, Monday 9:00 and Sunday
    // 20:00, Monday gains two entries at its front, Sunday becomes row 0, and the answer is 1
    // against a new row count of 2.
    std::size_t current = 0;
    std::optional<QDate> day;
    if (!days_.front().empty()) {
        day = localDay(days_.front().front().message.sendTime);
    }
    for (const TqModelUserMessage& message : page) {
        const QDate messageDay = localDay(message.sendTime);
        if (day && *day != messageDay) {
            days_.insert(days_.begin(), TqChatImageDay{});
            current = 0;
        }
        day = messageDay;
        TqChatImageDay& group = days_[current];
        group.insert(group.begin(), entryOf(message, messageDay));
    }
    if (newServerId_ == 0) {
        newServerId_ = static_cast<std::int64_t>(page.front().serverId);
    }
    lastHistoryServerId_ = static_cast<std::int64_t>(page.back().serverId);
    return before;
}

bool TqChatImageHistory::putNewerPage(const std::vector<TqModelUserMessage>& page) {
    std::vector<const TqModelUserMessage*> fresh;
    for (const TqModelUserMessage& message : page) {
        // With no newest id yet (0) every message counts as new. Otherwise only higher ids do:
        // after 8, a page of 7, 8 and 9 adds just 9.
        if (newServerId_ == 0 || static_cast<std::int64_t>(message.serverId) > newServerId_) {
            fresh.push_back(&message);
        }
    }
    if (fresh.empty()) {
        return false;
    }
    if (days_.empty()) {
        days_.emplace_back();
    }
    std::optional<QDate> day;
    if (!days_.back().empty()) {
        day = localDay(days_.back().front().message.sendTime);
    }
    for (const TqModelUserMessage* message : fresh) {
        const QDate messageDay = localDay(message->sendTime);
        if (day && *day != messageDay) {
            days_.emplace_back();
        }
        day = messageDay;
        days_.back().push_back(entryOf(*message, messageDay));
    }
    newServerId_ = static_cast<std::int64_t>(fresh.back()->serverId);
    // Without an older page before it, the first message added here is the oldest one listed, so
    // older pages start from it.
    if (lastHistoryServerId_ == 0) {
        lastHistoryServerId_ = static_cast<std::int64_t>(fresh.front()->serverId);
    }
    return true;
}

std::vector<TqModelAttachmentFile> TqChatImageHistory::allPictures() const {
    std::vector<TqModelAttachmentFile> all;
    for (const TqChatImageDay& day : days_) {
        for (const TqChatImageEntry& entry : day) {
            all.insert(all.end(), entry.pictures.begin(), entry.pictures.end());
        }
    }
    return all;
}

std::optional<std::size_t> TqChatImageHistory::viewerIndex(int row, int tag) const {
    if (row < 0 || row >= rowCount() || tag < 0 || tag >= pictureCountOfRow(row)) {
        return std::nullopt;
    }
    std::size_t before = 0;
    for (int earlier = 0; earlier < row; ++earlier) {
        before += static_cast<std::size_t>(pictureCountOfRow(earlier));
    }
    return before + static_cast<std::size_t>(tag);
}

std::optional<TqModelAttachmentFile> TqChatImageHistory::pictureAt(int row, int tag) const {
    if (row < 0 || row >= rowCount() || tag < 0) {
        return std::nullopt;
    }
    // The tag is reduced message by message: with messages of 2 and 3 pictures, tag 3 passes the
    // first (3 - 2 = 1) and finds the second picture of the next.
    std::size_t index = static_cast<std::size_t>(tag);
    for (const TqChatImageEntry& entry : days_[static_cast<std::size_t>(row)]) {
        if (index < entry.pictures.size()) {
            // The type is filled in on a copy, so the stored entry stays as it was received.
            TqModelAttachmentFile picture = entry.pictures[index];
            if (picture.mimeType.value_or("").empty()) {
                picture.mimeType = kDefaultPictureMime;
            }
            return picture;
        }
        index -= entry.pictures.size();
    }
    return std::nullopt;
}

std::string TqChatImageHistory::proposedSaveName(const TqModelAttachmentFile& picture) {
    const std::string mime = picture.mimeType.value_or(kDefaultPictureMime);
    std::string name;
    if (!picture.fileName.value_or("").empty()) {
        name = CoreUtils::nameAndSizeFromAttachmentName(*picture.fileName).front();
        // A picture of this machine names its file by path: its file name.
        if (!name.empty() && name.front() == '/') {
            // "/tmp/cat.png" gives "cat.png"; a path ending in a slash gives an empty name, which
            // falls through to the resource id.
            name = std::filesystem::path(name).filename().string();
        }
    }
    if (!name.empty()) {
        name = CoreUtils::getFullNameWithMimeType(name, mime);
    }
    if (name.empty()) {
        name = CoreUtils::getFullNameWithMimeType(picture.resourceId.value_or(""), mime);
    }
    return tq::sanitizedPathComponent(name);
}
