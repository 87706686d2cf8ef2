#pragma once

#include <QtCore/QDate>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "TqProtocol/UserMessage/TqModelAttachmentFile.h"
#include "TqProtocol/UserMessage/TqModelUserMessage.h"

// One picture message of a conversation's picture history with the
// pictures it carries, read from the message once.
struct TqChatImageEntry {
    TqModelUserMessage message;
    std::vector<TqModelAttachmentFile> pictures;
    // The local calendar day it was grouped under (null: not worked out),
    // so that a row shown again does not convert its time again.
    QDate day = QDate();
};

// The picture messages of one local calendar day, in ascending send time.
using TqChatImageDay = std::vector<TqChatImageEntry>;

// What the pictures tab of the history window lists, without widgets: the
// picture messages loaded so far, grouped by the local calendar day they
// were sent on (ascending), and the server ids the next pages start from.
// Older pages (newest first) go in front, newer pages (oldest first) at the
// end; nothing is ever removed.
//
// A day is the message's local calendar date (QDateTime in the local zone,
// each message at its own moment), so the zone's offset changes (summer
// time) never split a day at the wrong hour.
class TqChatImageHistory {
public:
    // The local calendar date of a send time (milliseconds since 1970).
    static QDate localDay(std::uint64_t sendTime);
    static int pictureCount(const TqChatImageDay& day);

    const std::vector<TqChatImageDay>& days() const { return days_; }
    int rowCount() const { return static_cast<int>(days_.size()); }
    int pictureCountOfRow(int row) const;
    // The server id of the oldest picture message loaded (0 before any).
    std::int64_t lastHistoryServerId() const { return lastHistoryServerId_; }
    // The server id of the newest picture message loaded (0 before any).
    std::int64_t newServerId() const { return newServerId_; }

    // An older page, newest first, put in front of the days: the messages of
    // the first day listed extend it, earlier days come before it. Answers
    // the number of day rows before the page. An empty page changes nothing.
    int putOlderPage(const std::vector<TqModelUserMessage>& page);
    // A newer page, oldest first, appended: its messages of the last day
    // listed extend it. Messages no newer than the newest listed are left
    // out (they are listed already); answers whether any message was added.
    bool putNewerPage(const std::vector<TqModelUserMessage>& page);

    // Every picture loaded: day by day, message by message, each message's
    // pictures in their order (what the image viewer pages through).
    std::vector<TqModelAttachmentFile> allPictures() const;
    // The place in allPictures() of the picture `tag` (its index within the
    // day) of the day at `row`; nothing outside the list.
    std::optional<std::size_t> viewerIndex(int row, int tag) const;
    // The picture `tag` of the day at `row` (a picture without a MIME type
    // gets "image/png"); nothing outside the day.
    std::optional<TqModelAttachmentFile> pictureAt(int row, int tag) const;

    // The file name proposed when a picture is saved: the attachment name's
    // part before its first "," (else the resource id), given an extension
    // by its image MIME type when it has none, as one safe path component
    // (the name comes from a peer). Never empty.
    static std::string proposedSaveName(const TqModelAttachmentFile& picture);

private:
    static TqChatImageEntry entryOf(const TqModelUserMessage& message, QDate day);

    std::vector<TqChatImageDay> days_;
    std::int64_t lastHistoryServerId_ = 0;
    std::int64_t newServerId_ = 0;
};
