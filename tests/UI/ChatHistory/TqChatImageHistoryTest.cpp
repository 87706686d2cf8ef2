/*
 * Exercises the grouping of a chat's pictures into one row per local day, and the cell that draws
 * such a day as a date over a grid of thumbnails. The history tests build messages by hand, feed
 * them in as older pages (newest first) or newer pages (oldest first), and read the rows back as
 * server ids. The cell tests bypass the history: they build a day directly and pass it to
 * loadView(), then check labels, geometry, clicks and, in one test, the pixels of a shown window.
 */
#include <gtest/gtest.h>

#include <QtCore/QBuffer>
#include <QtCore/QDateTime>
#include <QtGui/QBackingStore>
#include <QtGui/QPainter>
#include <QtWidgets/QLabel>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Controls/TqPaintCache.h"
#include "UI/ChatHistory/TqChatImageHistory.h"
#include "UI/ChatHistory/TqChatImageTableCellView.h"
#include "UI/NSUIControl/TqButtonResImage.h"
#include "uisupport/TqFakeImageSources.h"
#include "uisupport/TqThumbnailRig.h"
#include "uisupport/TqUiPointer.h"
#include "uisupport/TqUiTestLoop.h"

namespace {

// Milliseconds since 1970 of a local wall-clock time (the zone the tests
// run in).
std::uint64_t localTime(int year, int month, int day, int hour, int minute) {
    // Building the time in the local zone keeps the expected day rows the same wherever the tests
    // run; a fixed UTC stamp would fall on another day in some zones. The cast to unsigned
    // requires a time from 1970 on.
    return static_cast<std::uint64_t>(
        QDateTime(QDate(year, month, day), QTime(hour, minute), Qt::LocalTime).toMSecsSinceEpoch());
}

// A picture message with `pictures` pictures, named after its server id.
TqModelUserMessage pictureMessage(std::uint64_t serverId, std::uint64_t sendTime,
                                  int pictures = 1) {
    TqModelUserMessage message;
    message.serverId = serverId;
    message.sendTime = sendTime;
    message.dialogId = "Qun-7@pictures.example";
    message.contentType = TqModelUserMessage::kContentRichMedia;
    std::vector<TqModelAttachmentFile> list;
    for (int k = 0; k < pictures; ++k) {
        // Ids name both the message and the position, so pictureMessage(14, t, 2) holds res-14-0
        // and res-14-1. The expectations on the viewer order further down rely on this.
        const std::string id = "res-" + std::to_string(serverId) + "-" + std::to_string(k);
        // The file name carries its size after a comma, the form proposedSaveName() has to cut
        // down.
        list.emplace_back(id + ".jpg, 12KB", id, "image/jpeg");
    }
    message.setAttachmentFileList(std::move(list));
    return message;
}

// Each day row as the server ids of its messages.
std::vector<std::vector<std::uint64_t>> rows(const TqChatImageHistory& history) {
    std::vector<std::vector<std::uint64_t>> out;
    for (const TqChatImageDay& day : history.days()) {
        // The reference stays valid while the inner loop fills it, because out grows again only on
        // the next day.
        auto& ids = out.emplace_back();
        for (const TqChatImageEntry& entry : day) {
            ids.push_back(entry.message.serverId);
        }
    }
    return out;
}

using Rows = std::vector<std::vector<std::uint64_t>>;

// Feeds two older pages and an empty one, checking the row order, the ids at both ends and the
// returned row count after each.
TEST(TqChatImageHistoryTest, OlderPagesGroupByLocalDayAcrossMidnightAndGoInFront) {
    TqChatImageHistory history;
    // Newest first, as the bus answers older pages: two minutes either side
    // of the local midnight between the 3rd and the 4th, and two messages on
    // the 4th.
    const std::vector<TqModelUserMessage> first = {
        pictureMessage(14, localTime(2026, 3, 4, 15, 0)),
        pictureMessage(13, localTime(2026, 3, 4, 0, 3), 3),
        pictureMessage(12, localTime(2026, 3, 3, 23, 57)),
    };
    EXPECT_EQ(history.putOlderPage(first), 0);
    // The page came as 14, 13, 12 but the rows read oldest first. Messages 12 and 13 are only six
    // minutes apart, yet the date change puts them in separate rows.
    EXPECT_EQ(rows(history), (Rows{{12}, {13, 14}}));
    EXPECT_EQ(history.newServerId(), 14);
    EXPECT_EQ(history.lastHistoryServerId(), 12);
    // Pictures are counted, not messages: 3 of message 13 plus 1 of message 14.
    EXPECT_EQ(history.pictureCountOfRow(1), 4);

    // An older page: its newest message extends the first day, the rest
    // come before it; the answer is the number of rows there were.
    const std::vector<TqModelUserMessage> older = {
        pictureMessage(11, localTime(2026, 3, 3, 8, 0)),
        pictureMessage(10, localTime(2026, 3, 1, 9, 0)),
        pictureMessage(9, localTime(2026, 3, 1, 8, 0)),
    };
    // Three messages arrive but only one row is new, since 11 joins the row of 12. The old count
    // of 2 against the new rowCount() of 3 gives the one row put in front.
    EXPECT_EQ(history.putOlderPage(older), 2);
    EXPECT_EQ(rows(history), (Rows{{9, 10}, {11, 12}, {13, 14}}));
    EXPECT_EQ(history.newServerId(), 14) << "the newest picture stays the newest";
    EXPECT_EQ(history.lastHistoryServerId(), 9);

    // An empty page leaves the rows alone, so the answer equals rowCount(); that equality is how a
    // caller can tell that no row was added.
    EXPECT_EQ(history.putOlderPage({}), 3);
    EXPECT_EQ(history.rowCount(), 3);
    // Each entry keeps the day it was grouped under, for its row's date.
    for (const TqChatImageDay& day : history.days()) {
        for (const TqChatImageEntry& entry : day) {
            EXPECT_EQ(entry.day, TqChatImageHistory::localDay(entry.message.sendTime));
        }
    }
}

// Checks that putNewerPage() appends at the end, and that its answer says whether anything was
// added.
TEST(TqChatImageHistoryTest, NewerPagesExtendTheLastDayAndAnUnchangedPageAddsNothing) {
    TqChatImageHistory history;
    // The first pictures may come as a newer page (oldest first).
    ASSERT_TRUE(history.putNewerPage({pictureMessage(20, localTime(2026, 5, 10, 9, 0))}));
    // With a single message held, the oldest and the newest id are the same one, so later older
    // pages have a starting point even when the history began with a newer page.
    EXPECT_EQ(history.lastHistoryServerId(), 20);
    const std::vector<TqModelUserMessage> newer = {
        pictureMessage(21, localTime(2026, 5, 10, 23, 59), 2),
        pictureMessage(22, localTime(2026, 5, 11, 0, 1)),
        pictureMessage(23, localTime(2026, 5, 11, 7, 0)),
    };
    EXPECT_TRUE(history.putNewerPage(newer));
    // 21 at 23:59 still joins the row of 20, while 22, two minutes later, opens the next day's
    // row.
    EXPECT_EQ(rows(history), (Rows{{20, 21}, {22, 23}}));
    EXPECT_EQ(history.newServerId(), 23);
    EXPECT_EQ(history.lastHistoryServerId(), 20);

    // The same page again, or one that overlaps it, brings only what is new.
    EXPECT_FALSE(history.putNewerPage(newer));
    EXPECT_FALSE(history.putNewerPage({}));
    // 23 is already held and is skipped; 24 is new, so the answer is true and 23 appears once in
    // its row.
    EXPECT_TRUE(
        history.putNewerPage({newer.back(), pictureMessage(24, localTime(2026, 5, 11, 8, 0))}));
    EXPECT_EQ(rows(history), (Rows{{20, 21}, {22, 23, 24}}));
}

// Checks that a row and a thumbnail tag map to one position in the flat list of all pictures,
// which runs oldest message first.
TEST(TqChatImageHistoryTest, TheViewerIndexCountsEveryPictureOfEarlierRowsAndMessages) {
    TqChatImageHistory history;
    // Day one: 5 pictures in two messages; day two: 1 then 3.
    history.putOlderPage({
        pictureMessage(4, localTime(2026, 1, 2, 12, 0), 3),
        pictureMessage(3, localTime(2026, 1, 2, 11, 0), 1),
        pictureMessage(2, localTime(2026, 1, 1, 11, 0), 3),
        pictureMessage(1, localTime(2026, 1, 1, 10, 0), 2),
    });
    ASSERT_EQ(history.rowCount(), 2);
    const std::vector<TqModelAttachmentFile> all = history.allPictures();
    ASSERT_EQ(all.size(), 9u);
    EXPECT_EQ(all.front().resourceId, "res-1-0");
    EXPECT_EQ(all[5].resourceId, "res-3-0");
    EXPECT_EQ(all.back().resourceId, "res-4-2");

    // The 3rd thumbnail of the second row.
    EXPECT_EQ(history.viewerIndex(1, 2), 7u);
    EXPECT_EQ(all[7].resourceId, "res-4-1");
    EXPECT_EQ(history.viewerIndex(0, 4), 4u);
    // Index 5 exists in the flat list, but the first row has tags 0 to 4 only. A tag past its own
    // row gives no index instead of running on into the next day.
    EXPECT_FALSE(history.viewerIndex(0, 5));
    EXPECT_FALSE(history.viewerIndex(2, 0));
    EXPECT_FALSE(history.viewerIndex(-1, 0));

    // The picture under a tag: walked across the day's messages.
    ASSERT_TRUE(history.pictureAt(0, 3));
    // Tag 3 passes the 2 pictures of message 1 and lands on position 3 - 2 = 1 of message 2.
    EXPECT_EQ(history.pictureAt(0, 3)->resourceId, "res-2-1");
    EXPECT_FALSE(history.pictureAt(0, 5));
}

// Checks the type given to a picture that names none, and the file name offered when a picture is
// saved.
TEST(TqChatImageHistoryTest, APictureWithoutATypeIsAPngAndItsSaveNameIsOneSafeComponent) {
    TqChatImageHistory history;
    TqModelUserMessage message = pictureMessage(1, localTime(2026, 1, 1, 10, 0));
    TqModelAttachmentFile untyped;
    untyped.fileName = "scan, 3KB";
    untyped.resourceId = "res-untyped";
    // This replaces the list pictureMessage() made, so the untyped picture is the only one in the
    // row.
    message.setAttachmentFileList({untyped});
    history.putOlderPage({message});
    ASSERT_TRUE(history.pictureAt(0, 0));
    EXPECT_EQ(history.pictureAt(0, 0)->mimeType, "image/png");

    struct Case {
        std::optional<std::string> fileName;
        std::string resourceId;
        std::string mimeType;
        std::string proposed;
    };
    // The rule behind the cases: the size after the comma goes, an extension already there stays,
    // a missing one comes from the type (image/jpeg gives .jpg), and a name that is absent or
    // empty once the size is cut gives way to the resource id.
    const std::vector<Case> cases = {
        {"holiday.jpg, 120KB", "r1", "image/jpeg", "holiday.jpg"},
        {"holiday, 120KB", "r1", "image/gif", "holiday.gif"},
        {"scan, 3KB", "r1", "image/png", "scan.png"},
        {std::nullopt, "r2", "image/jpeg", "r2.jpg"},
        {"", "r3", "image/png", "r3.png"},
        {", 3KB", "r4", "image/bmp", "r4.bmp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileName.value_or("(none)"));
        TqModelAttachmentFile picture;
        picture.fileName = c.fileName;
        picture.resourceId = c.resourceId;
        picture.mimeType = c.mimeType;
        EXPECT_EQ(TqChatImageHistory::proposedSaveName(picture), c.proposed);
    }
    // A peer's name never leads out of the folder chosen.
    for (const std::string name : {"../../.bashrc, 1KB", "..", "a/b.png", "/etc/passwd"}) {
        SCOPED_TRACE(name);
        TqModelAttachmentFile picture;
        picture.fileName = name;
        picture.resourceId = "r5";
        picture.mimeType = "image/png";
        const std::string proposed = TqChatImageHistory::proposedSaveName(picture);
        EXPECT_EQ(proposed.find('/'), std::string::npos) << proposed;
        EXPECT_NE(proposed, "..");
        EXPECT_NE(proposed, ".");
        EXPECT_FALSE(proposed.empty());
    }
}

// The height is 37 for the date line plus 120 for each started line of four thumbnails. Five
// pictures need two lines, 37 + 2 * 120 = 277, and 25 need seven, 37 + 840 = 877. No picture has
// to be loaded to know it.
TEST(TqChatImageTableCellViewTest, RowHeightsComeFromThePictureCountsAlone) {
    struct Case {
        int pictures;
        int height;
    };
    for (const Case c : {Case{0, 37}, Case{1, 157}, Case{4, 157}, Case{5, 277}, Case{8, 277},
                         Case{9, 397}, Case{25, 877}}) {
        SCOPED_TRACE(c.pictures);
        EXPECT_EQ(TqChatImageTableCellView::heightForPictureCount(c.pictures), c.height);
    }
}

// Checks the date, tags, positions and click signal of a cell, then its reuse for a smaller day.
TEST(TqChatImageTableCellViewTest, ADayShowsItsDateOverEveryPictureFourToALineTaggedInOrder) {
    TqSilentImageSource source;
    std::unique_ptr<TqChatImageTableCellView> cell(
        TqTableCellView::create<TqChatImageTableCellView>(&source));
    TqChatImageDay day;
    for (const auto& message : {pictureMessage(1, localTime(2026, 7, 9, 23, 58), 3),
                                pictureMessage(2, localTime(2026, 7, 9, 23, 59), 3)}) {
        // Only the message and its pictures are given, not the day, so the date shown below can
        // come only from the send time.
        day.push_back({message, *message.attachmentFileList()});
    }
    cell->resize(520, TqChatImageTableCellView::heightForPictureCount(6));
    cell->loadView(day, nullptr);
    EXPECT_EQ(cell->dateLabel()->text(), QStringLiteral("2026/07/09"));
    EXPECT_EQ(cell->dateLabel()->textFormat(), Qt::PlainText);
    const auto thumbnails = cell->thumbnails();
    ASSERT_EQ(thumbnails.size(), 6u);
    // Tags run on across messages: the second message's pictures get 3, 4 and 5, not 0 to 2 again.
    // viewerIndex() and pictureAt() expect that numbering.
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(thumbnails[static_cast<std::size_t>(k)]->property(TqButtonResImage::kTagProperty),
                  k);
    }
    // Thumbnails are 110 square on a step of 120 both ways, starting at (40, 37). Number 3 sits at
    // 40 + 3 * 120 = 400, and number 4 wraps to x 40, y 37 + 120 = 157.
    EXPECT_EQ(thumbnails[0]->geometry(), QRect(40, 37, 110, 110));
    EXPECT_EQ(thumbnails[3]->geometry(), QRect(400, 37, 110, 110));
    EXPECT_EQ(thumbnails[4]->geometry(), QRect(40, 157, 110, 110));

    // A click reports its button.
    TqButtonResImage* clicked = nullptr;
    QObject::connect(cell.get(), &TqChatImageTableCellView::thumbnailClicked,
                     [&clicked](TqButtonResImage* button) { clicked = button; });
    thumbnails[4]->click();
    EXPECT_EQ(clicked, thumbnails[4]);

    // Recycled for a smaller day: the surplus thumbnails hide.
    TqChatImageDay small = {day.front()};
    // Only the entry's own picture list is shortened; its message still lists three. The cell must
    // therefore count the entry's list.
    small.front().pictures.resize(1);
    cell->loadView(small, nullptr);
    ASSERT_EQ(cell->thumbnails().size(), 1u);
    int hidden = 0;
    // thumbnails() returns just those in use, while findChildren() also finds the spare buttons
    // kept for reuse. The cell is never shown here, so isVisible() would be false for all six;
    // isHidden() picks out the ones hidden on purpose.
    for (auto* button : cell->findChildren<TqButtonResImage*>()) {
        hidden += button->isHidden() ? 1 : 0;
    }
    EXPECT_EQ(hidden, 5);
    tqUiDrain();
}

// A JPEG of its own colours for every picture asked.
QImage chatImageHistoryPicture(const std::string& key) {
    // Keeps shade within 0 to 199, so 255 - shade stays a valid colour value, and the same key
    // gives the same picture throughout a run.
    const auto shade = static_cast<int>(std::hash<std::string>{}(key) % 200);
    QImage image(300, 240, QImage::Format_RGB32);
    image.fill(QColor(shade, 255 - shade, 90));
    QPainter painter(&image);
    painter.fillRect(30, 20, 200, 100, QColor(240, shade, 40));
    painter.drawLine(0, 0, 299, 239);
    return image;
}

// Compares what the cell shows through three ways of painting, pixel by pixel, and checks that
// thumbnails drawn by their parent still take the mouse.
TEST(TqChatImageTableCellViewTest, TheCellCopiesItsShownThumbnailsAsTheyDrawAndTheyStillClick) {
    TqThumbnailRig rig;
    TqAnsweringImageSource source(chatImageHistoryPicture, "JPEG");
    QWidget window;
    window.resize(560, 320);
    auto* cell = TqTableCellView::create<TqChatImageTableCellView>(&source);
    // From here the window owns the cell and deletes it. The source is declared before the window,
    // so it outlives the cell that uses it.
    cell->setParent(&window);
    cell->setGeometry(0, 0, 560, TqChatImageTableCellView::heightForPictureCount(7));
    const auto dayOf = [](std::uint64_t serverId, int pictures) {
        const auto message = pictureMessage(serverId, localTime(2026, 7, 9, 12, 0), pictures);
        return TqChatImageDay{{message, *message.attachmentFileList()}};
    };
    ASSERT_TRUE(tqUiShowWindow(window));
    // The cast requires a backing store that paints into a QImage, and a window already shown. The
    // copy is needed because the next repaint draws over the same buffer.
    const auto screen = [&] {
        return static_cast<const QImage&>(*window.backingStore()->paintDevice())
            .copy(window.rect());
    };
    // Counts the pixels that differ, with no tolerance. Both images must be of one size, which
    // holds as each is cut to window.rect().
    const auto differing = [](const QImage& a, const QImage& b) {
        int count = 0;
        for (int y = 0; y < a.height(); ++y) {
            for (int x = 0; x < a.width(); ++x) {
                count += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
            }
        }
        return count;
    };
    TqButtonResImage* clicked = nullptr;
    QObject::connect(cell, &TqChatImageTableCellView::thumbnailClicked,
                     [&clicked](TqButtonResImage* button) { clicked = button; });
    TqUiPointer pointer(&window);
    // A day of seven, then the cell recycled for a day of two (five
    // thumbnails hidden) and for one of five (three shown again).
    for (const auto& [serverId, pictures] : {std::pair{1, 7}, std::pair{2, 2}, std::pair{3, 5}}) {
        SCOPED_TRACE(pictures);
        cell->loadView(dayOf(static_cast<std::uint64_t>(serverId), pictures), nullptr);
        ASSERT_TRUE(rig.settle());
        // As the updates of the loads left it, then as the cell copies it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        const QImage updated = screen();
        // With kept pixels off, this repaint gives the reference image. The switch is static and
        // shared, so it has to be turned on again before the next step and the tests that follow.
        TqPaintCache::setKeepingPixels(false);
        window.repaint();
        const QImage drawn = screen();
        TqPaintCache::setKeepingPixels(true);
        // Painted twice so that the second pass can use pixels kept during the first.
        window.repaint();
        window.repaint();
        EXPECT_EQ(differing(updated, drawn), 0);
        EXPECT_EQ(differing(screen(), drawn), 0);
        const auto thumbnails = cell->thumbnails();
        ASSERT_EQ(thumbnails.size(), static_cast<std::size_t>(pictures));
        for (TqButtonResImage* thumbnail : thumbnails) {
            EXPECT_EQ(thumbnail->loadState(), TqButtonResImage::LoadState::kShown);
            EXPECT_TRUE(tq::isDrawnByParent(*thumbnail));
        }
        // The last thumbnail sits somewhere else each round: second line, third column for seven
        // pictures, first line, second column for two, and second line, first column for five.
        TqButtonResImage* last = thumbnails.back();
        pointer.moveTo(last, QPoint(50, 50));
        pointer.pause();
        pointer.click(last, QPoint(50, 50));
        EXPECT_EQ(clicked, last);
        // The buttons are reused between days, so a pointer left from this round must not pass for
        // a click in the next.
        clicked = nullptr;
        pointer.pause();
    }
}

// Checks that the date label uses the calendar year, with one cell reloaded for each case.
TEST(TqChatImageTableCellViewTest, TheDateIsOfTheCalendarYearOnDaysOfAnotherWeekYear) {
    // 31 December 2024 lies in the first week of 2025, 1 January 2021 in
    // the last week of 2020: the line shows the day's own year.
    TqSilentImageSource source;
    std::unique_ptr<TqChatImageTableCellView> cell(
        TqTableCellView::create<TqChatImageTableCellView>(&source));
    struct Case {
        int year, month, day;
        const char* shown;
    };
    // The third case is a control: 31 December 2026 is a Thursday, which ISO weeks count to 2026
    // as well, so both years agree.
    for (const Case c : {Case{2024, 12, 31, "2024/12/31"}, Case{2021, 1, 1, "2021/01/01"},
                         Case{2026, 12, 31, "2026/12/31"}}) {
        SCOPED_TRACE(c.shown);
        // A minute before local midnight is already the next day in UTC for zones to the west, so
        // a label made from UTC would show the wrong date there.
        const auto message = pictureMessage(1, localTime(c.year, c.month, c.day, 23, 59), 1);
        cell->loadView({{message, *message.attachmentFileList()}}, nullptr);
        EXPECT_EQ(cell->dateLabel()->text(), QString::fromLatin1(c.shown));
    }
    tqUiDrain();
}

}  // namespace
