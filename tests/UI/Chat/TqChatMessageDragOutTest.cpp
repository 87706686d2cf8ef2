/*
 * Tests dragging attachments out of the chat message list, the selection rectangle that starts
 * from a press beside an attachment, and the clicks that open the picture viewer. Two tests call
 * the free functions for image size and mime contents directly; the others build a DragTable,
 * which joins list, binding, model and multi-select over fake services. Its drag runner stores a
 * Dragged record in place of running the drag, so a test moves the pointer and then reads drags,
 * the owner's clicked rows or the viewer requests. Tests that look up rows must call fill() first.
 */
#include <gtest/gtest.h>

#include <QtCore/QMimeData>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>
#include <QtGui/QDrag>
#include <QtGui/QImage>
#include <QtWidgets/QLabel>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Business/Resource/TqResourceBus.h"
#include "Controls/TqDraggingView.h"
#include "Platform/TqClock.h"
#include "UI/Chat/Bubble/TqDocumentBubble.h"
#include "UI/Chat/Bubble/TqPictureBubble.h"
#include "UI/Chat/Table/TqChatMessageDragOut.h"
#include "UI/Chat/Table/TqChatMessageListBinding.h"
#include "UI/Chat/Table/TqChatMultiSelect.h"
#include "UI/Chat/TqChatMessageFakes.h"
#include "UI/Chat/TqFileBubbleFakes.h"
#include "UI/NSUIControl/TqButtonResImage.h"
#include "uisupport/TqUiPointer.h"
#include "uisupport/TqUiTestLoop.h"

namespace {

// Writes a one-colour PNG of the given size and returns its path. The file lives in the temporary
// directory, so the path is good only as long as `dir` is. A failed save is reported but does not
// stop the test.
std::string savedPng(const QTemporaryDir& dir, const QString& name, QSize size) {
    const QString path = dir.filePath(name);
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(52, 115, 214));
    EXPECT_TRUE(image.save(path, "PNG"));
    return path.toStdString();
}

// What one drag carried.
struct Dragged {
    QStringList formats;
    // Decoded again from the drag's mime data, so it is empty when the data holds no attachment or
    // the resource id check turns it down.
    std::optional<TqModelAttachmentFile> attachment;
    QList<QUrl> urls;
    QSize image;
    QObject* source = nullptr;
    // Sampled inside the drag runner, because the binding has dropped its drag attachment by the
    // time the pointer helper returns.
    bool attachmentWhileDragging = false;
};

TEST(ChatMessageDragOut, TheDragImageFitsInto130PointsKeepingItsAspect) {
    // The longer side is brought down to 130 and the other follows: 300 x 1000 gives 300 * 130 /
    // 1000 = 39 wide. A picture that already fits keeps its size, so 100 x 50 is not enlarged. The
    // 131 x 10 case fixes the rounding: 10 * 130 / 131 is about 9.92 and the expected height is 9,
    // so the fraction is cut off.
    const std::vector<std::pair<QSize, QSize>> cases = {
        {{400, 200}, {130, 65}},  {{100, 50}, {100, 50}},   {{200, 400}, {65, 130}},
        {{130, 130}, {130, 130}}, {{1000, 500}, {130, 65}}, {{300, 1000}, {39, 130}},
        {{131, 10}, {130, 9}},
    };
    for (const auto& [picture, image] : cases) {
        EXPECT_EQ(tq::dragImageSize(picture), image) << picture.width() << "x" << picture.height();
    }
}

// Encodes each attachment and decodes it again, so writer and reader are checked against each
// other. The URI list is expected only where there is a local file to point to, and the format
// list is compared in order, with the private type first.
TEST(ChatMessageDragOut, ContentsOfLocalAndRemotePicturesAndDocuments) {
    QTemporaryDir dir;
    const std::string png = savedPng(dir, "p.png", {20, 10});
    struct Case {
        const char* name;
        TqModelAttachmentFile attachment;
        std::optional<std::string> localFile;
        QStringList formats;
    };
    const QString ours = QString::fromLatin1(tq::kAttachmentMimeType);
    const QString uris = QStringLiteral("text/uri-list");
    const std::vector<Case> cases = {
        {"local picture", {"p.png", "r-pic", "image/png"}, png, {ours, uris}},
        {"remote picture", {"p.png", "r-pic", "image/png"}, std::nullopt, {ours}},
        {"local document", {"报告.pdf", "r-doc", "application/pdf"}, png, {ours, uris}},
        {"remote document", {"报告.pdf", "r-doc", "application/pdf"}, std::nullopt, {ours}},
        {"record without a path", {"报告.pdf", "r-doc", "application/pdf"}, "", {ours}},
    };
    for (const Case& c : cases) {
        const auto data = tq::attachmentDragContents(c.attachment, c.localFile);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->formats(), c.formats) << c.name;
        // The id check is passed in as a predicate, the same one the drag runner below uses. The
        // assertion must stop the test on an empty result, since the next lines dereference it.
        const auto back = tq::attachmentFromDragData(*data, &TqResourceBus::isSafeResourceId);
        ASSERT_TRUE(back.has_value()) << c.name;
        EXPECT_EQ(back->resourceId, c.attachment.resourceId) << c.name;
        EXPECT_EQ(back->mimeType, c.attachment.mimeType) << c.name;
        EXPECT_EQ(back->fileName, c.attachment.fileName) << c.name;
        // Cases that list the URI format also carry a local path, which makes the dereference of
        // localFile valid here.
        if (c.formats.contains(uris)) {
            ASSERT_EQ(data->urls().size(), 1) << c.name;
            EXPECT_EQ(data->urls().front().toLocalFile().toStdString(), *c.localFile) << c.name;
        }
    }
}

// A message list in a window with a chat model over fakes: rows of a text,
// a local picture of 400 × 200, one of 100 × 50, a grid of two remote
// pictures and a remote document. Drags are recorded instead of run.
struct DragTable {
    // Members are initialised in declaration order, and several take pointers to earlier ones: the
    // list needs the window, the binding the list, the model the binding, owner and services, and
    // multi-select the model and binding. Moving a declaration can therefore hand out a pointer to
    // something not yet built. Favourites and chat-record tables get a null conversation.
    explicit DragTable(int source = kMessageSourceChat)
        : conversation(
              source == kMessageSourceFavorites || source == kMessageSourceChatRecord
                  ? nullptr
                  : tqChatConversation("u2@a.example", TqModelConversation::kSinglePerson, "Li")),
          owner(conversation),
          services(std::make_shared<TqFakeChatMessageServices>()),
          list(new TqMessageListView(&window)),
          binding(list),
          model(&binding, conversation, source, &owner, services),
          select(
              model, &binding, TqChatMultiSelectServices::standard(&window),
              [this](const QRect& rect) {
                  // Turns the rectangle from window to viewport coordinates and returns the first
                  // and last row under its left edge. The first is raised to 0 when rowAt gives a
                  // negative value; the last is passed on unchanged. QRect's bottom is inclusive:
                  // top 20 and height 260 look up the last row at y 279.
                  const QRect inList(list->viewport()->mapFrom(&window, rect.topLeft()),
                                     rect.size());
                  return std::pair{std::max(list->rowAt(inList.topLeft()), 0),
                                   list->rowAt(inList.bottomLeft())};
              },
              &window) {
        // Drops the photo id that tqChatConversation derives from the name, "p-Li" here. The check
        // is needed because two of the sources have no conversation.
        if (conversation) {
            conversation->conversationModel.photoResId.reset();
        }
        window.resize(560, 900);
        // No layout manages the list, so it takes the window's rectangle once, after the resize; a
        // later resize of the window would not carry over to it.
        list->setGeometry(window.rect());
        binding.setModel(&model);
        binding.dragOut().setMultiSelect(&select);
        // Stands in for running the drag. Everything of interest is copied out during the call,
        // while the drag and its mime data exist, and the result reports a copy as if a target had
        // accepted the drop. The lambda captures this table, so it must not be called once the
        // table is gone.
        binding.dragOut().setDragRunner([this](QDrag& drag) {
            Dragged seen;
            seen.formats = drag.mimeData()->formats();
            seen.attachment =
                tq::attachmentFromDragData(*drag.mimeData(), &TqResourceBus::isSafeResourceId);
            seen.urls = drag.mimeData()->urls();
            seen.image = drag.pixmap().size();
            seen.source = drag.source();
            seen.attachmentWhileDragging = binding.dragOut().dragAttachment().has_value();
            drags.push_back(seen);
            return Qt::CopyAction;
        });
        tqUiShowWindow(window);
    }
    // The binding holds a plain pointer to `select`, which is declared later and so destroyed
    // earlier. Clearing it here, while both still exist, keeps the binding from holding a dangling
    // pointer during teardown.
    ~DragTable() { binding.dragOut().setMultiSelect(nullptr); }

    // Adds five messages with ids 1 to 5 in one batch. The picture and document messages, ids 2 to
    // 5, land in rows 1 to 4, and the tests address them by those numbers.
    void fill() {
        const std::string wide = savedPng(dir, "wide.png", {400, 200});
        const std::string small = savedPng(dir, "small.png", {100, 50});
        TqModelResourceInfo record;
        record.resourceId = "pic-wide";
        record.localPath = wide;
        // Of the two saved pictures just this one gets a resource record. That is why the drag
        // test expects a file URL for "pic-wide" and none for "pic-small", although both files are
        // on disk.
        rig.services->records["pic-wide"] = record;

        std::vector<TqChatMessageView::Message> messages;
        messages.push_back(std::make_shared<TqModelUserMessage>(tqChatMessage(1, kStart, 1)));
        // Builds a picture message from one or more files; an empty list would make front()
        // undefined. The default text is removed, and the first file's id is read before the list
        // is moved away. Id 3 gets send time kStart + 3000 and server id 3.
        const auto picture = [&](std::uint64_t id, std::vector<TqModelAttachmentFile> files) {
            auto message = tqChatMessage(id, kStart + id * 1000, id);
            message.contentType = TqModelUserMessage::kContentFile;
            message.mimeType = "image/png";
            message.message.reset();
            message.attachmentResId = files.front().resourceId;
            message.setAttachmentFileList(std::move(files));
            messages.push_back(std::make_shared<TqModelUserMessage>(std::move(message)));
        };
        picture(2, {{wide, "pic-wide", "image/png"}});
        picture(3, {{small, "pic-small", "image/png"}});
        picture(4, {{"g0.png", "g0", "image/png"}, {"g1.png", "g1", "image/png"}});
        // Unlike the pictures, the document names its attachment through the message's own fields
        // and sets no attachment list.
        auto document = tqChatMessage(5, kStart + 5000, 5);
        document.contentType = TqModelUserMessage::kContentFile;
        document.mimeType = "application/pdf";
        document.message.reset();
        document.attachmentName = "报告.pdf";
        document.attachmentResId = "doc-1";
        messages.push_back(std::make_shared<TqModelUserMessage>(std::move(document)));
        model.dataAddMessages(messages, 0);
        tqUiDrain();
        // One row more than the five messages is expected. The rows used by the tests, 1 to 4, are
        // not affected by it.
        ASSERT_EQ(list->numberOfRows(), 6);
        // Scrolls back to the first row and lets the events run, so that the row views the tests
        // ask for are in place.
        list->scrollRowToTop(0);
        tqUiDrain();
    }
    TqBubbleView* bubble(int row) { return qobject_cast<TqBubbleView*>(list->viewAt(row)); }
    // Finds a picture by its tag within the grid, 0 being the first. Returns null when the row has
    // no picture bubble or no picture carries the tag, so callers assert on the result before
    // using it.
    QWidget* picture(int row, int tag) {
        auto* bubble = dynamic_cast<TqPictureBubble*>(this->bubble(row));
        if (bubble == nullptr) {
            return nullptr;
        }
        for (auto* view : bubble->ninePictureView()->findChildren<TqButtonResImage*>(
                 QString(), Qt::FindDirectChildrenOnly)) {
            if (view->property(TqButtonResImage::kTagProperty).toInt() == tag) {
                return view;
            }
        }
        return nullptr;
    }
    // Presses at `at` of `widget`, moves by `by` and releases there.
    void pressAndDrag(QWidget* widget, QPoint at, QPoint by) {
        // The way is split into two moves, so (0, 24) arrives as 12 and then 24 points down. The
        // points are relative to `widget`, which has to outlive the whole gesture; where a press
        // rebuilds the row, pass the viewport instead.
        pointer.moveTo(widget, at);
        pointer.press(widget, at);
        pointer.moveTo(widget, at + by / 2);
        pointer.moveTo(widget, at + by);
        pointer.release(widget, at + by);
        tqUiDrain();
    }

    static constexpr std::uint64_t kStart = 1'700'000'000'000;
    // Declared first, so the virtual clock is set up before the other members are built and taken
    // down after them.
    TqScopedVirtualClock clock;
    TqFileBubbleRig rig;
    QTemporaryDir dir;
    TqConversationItem conversation;
    TqFakeChatMessageOwner owner;
    // Not the same object as rig.services: this one records what the chat model asks for, while
    // the rig's holds the resource records that fill() writes.
    std::shared_ptr<TqFakeChatMessageServices> services;
    QWidget window;
    TqMessageListView* list;
    TqChatMessageListBinding binding;
    TqChatMessageView model;
    TqChatMultiSelect select;
    TqUiPointer pointer{&window};
    std::vector<Dragged> drags;
};

}  // namespace

namespace {

TEST(ChatMessageDragOut, APressAndDragOnAPictureOrADocumentIconDragsItsAttachment) {
    DragTable t;
    t.fill();
    struct Case {
        const char* name;
        int row;
        int tag;  // the picture of the grid; -1 the document's icon
        std::string resId;
        bool local;
        // Set where the picture has a file to decode and the size is known in advance; otherwise
        // the test checks only that the image is not empty and stays within the side limit.
        std::optional<QSize> image;
    };
    const std::vector<Case> cases = {
        {"local picture of 400 x 200", 1, 0, "pic-wide", true, QSize(130, 65)},
        {"picture of 100 x 50 without a record", 2, 0, "pic-small", false, QSize(100, 50)},
        {"second picture of a grid", 3, 1, "g1", false, std::nullopt},
        {"document icon", 4, -1, "doc-1", false, std::nullopt},
    };
    for (const Case& c : cases) {
        // The cases share one table, so the list is emptied to make the count of one below refer
        // to this drag alone.
        t.drags.clear();
        QWidget* target = nullptr;
        if (c.tag >= 0) {
            target = t.picture(c.row, c.tag);
        } else if (auto* document = dynamic_cast<TqDocumentBubble*>(t.bubble(c.row))) {
            target = document->docTypeImage();
        }
        ASSERT_NE(target, nullptr) << c.name;
        if (c.image) {
            // The drag image is the picture as shown: its thumbnail, which a
            // worker decodes after the bubble is first painted.
            const auto* view = static_cast<TqButtonResImage*>(target);
            EXPECT_TRUE(tqUiRunUntil([&] {
                return tq::dragImageSize(view->image().size()) == *c.image;
            })) << c.name;
        }
        t.pressAndDrag(target, target->rect().center(), QPoint(0, 24));
        ASSERT_EQ(t.drags.size(), 1u) << c.name;
        const Dragged& d = t.drags.front();
        // The drag is expected to name the list as its source, not the picture or icon that was
        // pressed.
        EXPECT_EQ(d.source, t.list) << c.name;
        EXPECT_TRUE(d.attachmentWhileDragging) << c.name;
        ASSERT_TRUE(d.attachment.has_value()) << c.name;
        EXPECT_EQ(d.attachment->resourceId, c.resId) << c.name;
        EXPECT_EQ(d.formats.contains(QStringLiteral("text/uri-list")), c.local) << c.name;
        if (c.local) {
            ASSERT_EQ(d.urls.size(), 1);
            EXPECT_TRUE(d.urls.front().toLocalFile().endsWith(QStringLiteral("wide.png")));
        }
        if (c.image) {
            EXPECT_EQ(d.image, *c.image) << c.name;
        } else {
            EXPECT_FALSE(d.image.isEmpty()) << c.name;
            EXPECT_LE(std::max(d.image.width(), d.image.height()), tq::kDragImageSide) << c.name;
        }
        // Once the drag is over no attachment may be left behind, and a drag from an attachment
        // must not have started the selection rectangle as well.
        EXPECT_FALSE(t.binding.dragOut().dragAttachment().has_value()) << c.name;
        EXPECT_FALSE(t.binding.dragOut().isTrackingRectangle()) << c.name;
    }
    // The loop compares resource ids only, so the non-ASCII file name is checked here on contents
    // built directly, without a row.
    const auto document = tq::attachmentFromDragData(
        *tq::attachmentDragContents(TqModelAttachmentFile("报告.pdf", "doc-1", "application/pdf"),
                                    std::nullopt),
        &TqResourceBus::isSafeResourceId);
    EXPECT_EQ(document->fileName, std::optional<std::string>("报告.pdf"));
}

TEST(ChatMessageDragOut, AClickRightAfterADragIsIgnored) {
    DragTable t;
    t.fill();
    QWidget* picture = t.picture(1, 0);
    ASSERT_NE(picture, nullptr);
    t.pressAndDrag(picture, picture->rect().center(), QPoint(0, 24));
    ASSERT_EQ(t.drags.size(), 1u);
    // The press that began the drag was a click of its own.
    ASSERT_EQ(t.owner.clicked, std::vector<int>{1});
    // Comes with no advance of the clock since the drag, so the owner's list must stay at the
    // single entry made by the drag's press. After 2 ms and a pause, the same click adds a second
    // 1.
    t.pointer.click(picture, picture->rect().center());
    EXPECT_EQ(t.owner.clicked, std::vector<int>{1});
    t.clock->advance(std::chrono::milliseconds(2));
    t.pointer.pause();
    t.pointer.click(picture, picture->rect().center());
    EXPECT_EQ(t.owner.clicked, (std::vector<int>{1, 1}));
}

TEST(ChatMessageDragOut, APressBesideAnAttachmentDrawsTheRectangleAndTicksTheRowsItCovers) {
    DragTable t;
    t.fill();
    TqBubbleView* row = t.bubble(1);
    ASSERT_NE(row, nullptr);
    // A received picture sits on the left: its row's right side is empty.
    const QPoint start(row->width() - 40, 20);
    t.pointer.moveTo(row, start);
    t.pointer.press(row, start);
    // Moves down and to the left, so the rectangle's top left corner is not the point where the
    // press began.
    t.pointer.moveTo(row, start + QPoint(-60, 60));
    t.pointer.moveTo(row, start + QPoint(-120, 260));
    ASSERT_TRUE(t.binding.dragOut().isTrackingRectangle());
    QWidget* rect = t.select.dragRectView();
    ASSERT_NE(rect, nullptr);
    EXPECT_TRUE(rect->isVisible());
    const QPoint origin = row->mapTo(&t.window, start);
    // The press point ends up as the top right corner: 120 points to the left and 260 down give a
    // left edge of origin.x - 120, the same top, and a size of 120 x 260.
    EXPECT_EQ(rect->geometry(), QRect(origin.x() - 120, origin.y(), 120, 260));
    t.window.grab().save(
        tqUiScreenshotPath(QStringLiteral("chat"), QStringLiteral("drag-rectangle")));
    // Outside the table the rectangle keeps its extent.
    t.pointer.moveTo(row, QPoint(start.x() - 120, -row->mapTo(&t.window, QPoint()).y() - 30));
    EXPECT_EQ(rect->geometry(), QRect(origin.x() - 120, origin.y(), 120, 260));
    t.pointer.release(row, start + QPoint(-120, 260));
    tqUiDrain();
    EXPECT_FALSE(t.binding.dragOut().isTrackingRectangle());
    // The rectangle's view is hidden after the release but not destroyed, so the pointer fetched
    // earlier can still be read.
    EXPECT_FALSE(rect->isVisible());
    EXPECT_TRUE(t.drags.empty());
    EXPECT_TRUE(t.model.isMultipeSelMode());
    EXPECT_FALSE(t.model.arraySelection().empty());
    // Message 2 sits in row 1, where the press began, so the selection has to start with that row.
    EXPECT_EQ(t.model.arraySelection().front()->userMsg->msgId, 2u);
}

TEST(ChatMessageDragOut, NoDragAndNoRectangleInMultiSelectMode) {
    DragTable t;
    t.fill();
    t.model.enterMultiSelectMode();
    tqUiDrain();
    // A press ticks its row, which builds the row again: the points are
    // the viewport's.
    QWidget* viewport = t.list->viewport();
    QWidget* picture = t.picture(1, 0);
    ASSERT_NE(picture, nullptr);
    const QPoint onPicture = picture->mapTo(viewport, picture->rect().center());
    t.pressAndDrag(viewport, onPicture, QPoint(0, 24));
    // Looked up after the first gesture, since its press may have replaced the row views.
    TqBubbleView* row = t.bubble(2);
    ASSERT_NE(row, nullptr);
    const QPoint beside = row->mapTo(viewport, QPoint(row->width() - 40, 10));
    t.pointer.moveTo(viewport, beside);
    t.pointer.press(viewport, beside);
    t.pointer.moveTo(viewport, beside + QPoint(0, 200));
    EXPECT_FALSE(t.binding.dragOut().isTrackingRectangle());
    t.pointer.release(viewport, beside + QPoint(0, 200));
    EXPECT_TRUE(t.drags.empty());
    // Null shows that a rectangle was not even created, which is stricter than finding it hidden.
    EXPECT_EQ(t.select.dragRectView(), nullptr);
}

TEST(ChatMessageDragOut, FavouritesAndChatRecordTablesDrawNoRectangle) {
    const std::vector<std::pair<int, bool>> cases = {
        {kMessageSourceChat, true},
        {kMessageSourceHistory, true},
        {kMessageSourceFavorites, false},
        {kMessageSourceChatRecord, false},
    };
    for (const auto& [source, drawn] : cases) {
        // A new table for each source, because a rectangle view left by one case would make the
        // null check of the next one meaningless.
        DragTable t(source);
        // Emits the list's signal by hand, so no messages and no pointer movement are needed. The
        // press and release that follow end the tracking where it had started.
        emit t.list->dragStarted(0, QPoint(60, 60));
        EXPECT_EQ(t.binding.dragOut().isTrackingRectangle(), drawn) << source;
        EXPECT_EQ(t.select.dragRectView() != nullptr, drawn) << source;
        t.pointer.press(t.list->viewport(), QPoint(60, 60));
        t.pointer.release(t.list->viewport(), QPoint(60, 60));
        EXPECT_FALSE(t.binding.dragOut().isTrackingRectangle()) << source;
    }
}

}  // namespace

namespace {

// A click on a picture of the list (the pictures hand their presses on to
// the rows) opens the viewer on every picture of the table at the one
// clicked; a drag, a click beside the pictures and multi-select mode open
// nothing.
TEST(ChatMessageDragOut, AClickOnAPictureOpensTheViewerAtIt) {
    DragTable t;
    t.fill();
    QWidget* second = t.picture(3, 1);
    ASSERT_NE(second, nullptr);
    QWidget* viewport = t.list->viewport();
    // The click goes to the viewport at the picture's centre, so it takes the route through the
    // list instead of being sent to the picture widget.
    const QPoint centre = second->mapTo(viewport, second->rect().center());
    t.pointer.moveTo(viewport, centre);
    t.pointer.click(viewport, centre);
    tqUiDrain();
    ASSERT_EQ(t.services->viewer.size(), 1u);
    const auto& shown = t.services->viewer.front();
    std::vector<std::string> ids;
    for (const auto& picture : shown.pictures) {
        ids.push_back(picture.resourceId.value_or(""));
    }
    // The viewer's list runs across rows: one picture each from rows 1 and 2, then the two of the
    // grid. The grid's second picture therefore has index 3.
    EXPECT_EQ(ids, (std::vector<std::string>{"pic-wide", "pic-small", "g0", "g1"}));
    EXPECT_EQ(shown.index, 3u);
    EXPECT_EQ(shown.title, "Li");

    // Emptied once, so the final check covers the drag, the click beside the pictures and the
    // click in multi-select mode together.
    t.services->viewer.clear();
    QWidget* wide = t.picture(1, 0);
    ASSERT_NE(wide, nullptr);
    t.pressAndDrag(wide, wide->rect().center(), QPoint(0, 24));
    ASSERT_EQ(t.drags.size(), 1u);
    TqBubbleView* row = t.bubble(3);
    ASSERT_NE(row, nullptr);
    t.pointer.pause();
    t.pointer.click(row, QPoint(row->width() - 20, row->height() - 10));
    t.model.enterMultiSelectMode();
    tqUiDrain();
    // Fetched after entering multi-select mode and draining, so that the point is taken from the
    // row views of that mode.
    QWidget* small = t.picture(2, 0);
    ASSERT_NE(small, nullptr);
    t.pointer.pause();
    t.pointer.click(viewport, small->mapTo(viewport, small->rect().center()));
    tqUiDrain();
    EXPECT_TRUE(t.services->viewer.empty());
}

}  // namespace
