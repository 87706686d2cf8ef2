#pragma once

#include <QtCore/QObject>
#include <QtCore/QPoint>
#include <QtCore/QPointer>
#include <QtCore/QSize>
#include <QtGui/QImage>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "TqProtocol/UserMessage/TqModelAttachmentFile.h"

class QDrag;
class QMimeData;
class TqBubbleView;
class TqChatMessageView;
class TqChatMultiSelect;
class TqMessageListView;

namespace tq {

// The drag image fits into a square of this side.
inline constexpr int kDragImageSide = 130;

// The size of the drag image of a picture of `size`: scaled down into the
// square keeping its aspect; a picture that fits keeps its size.
QSize dragImageSize(QSize size);

// What dragging an attachment out of a message table offers: the private
// attachment type always, and the local copy's path as a URL list when the
// file is on this machine. Other programs cannot fetch a file that is not
// here yet, so only our own panes take such a drag.
std::unique_ptr<QMimeData> attachmentDragContents(const TqModelAttachmentFile& attachment,
                                                  const std::optional<std::string>& localFile);

// An attachment a press landed on, with the picture its drag shows.
struct TqAttachmentPick {
    TqModelAttachmentFile attachment;
    QImage image;
};

// The picture of a picture grid, or the icon of a document, under `p`
// (bubble coordinates); nothing beside them and on other bubbles.
std::optional<TqAttachmentPick> attachmentPickAt(const TqBubbleView& bubble, QPoint p);

}  // namespace tq

// The drag side of a message table: a press and drag on an attachment
// drags it out of the table; elsewhere on the rows it draws the selection
// rectangle of multi-select (chat panes only) until the button is released.
// The rectangle follows the table's own mouse events, so nothing holds the
// main thread meanwhile. Neither happens in multi-select mode. GUI thread.
class TqChatMessageDragOut final : public QObject {
    Q_OBJECT

public:
    // Runs a prepared drag to its end (QDrag::exec in the application).
    using DragRunner = std::function<Qt::DropAction(QDrag&)>;

    // `model` answers the table's model at the time of asking (or null).
    TqChatMessageDragOut(TqMessageListView* list, std::function<TqChatMessageView*()> model);
    ~TqChatMessageDragOut() override;

    // The table's multi-select, which draws the rectangle; null: none.
    void setMultiSelect(TqChatMultiSelect* multiSelect) { multiSelect_ = multiSelect; }
    void setDragRunner(DragRunner runner);

    // The attachment of the drag under way.
    const std::optional<TqModelAttachmentFile>& dragAttachment() const { return dragAttachment_; }
    bool isTrackingRectangle() const { return tracking_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void dragStarted(int row, QPoint viewportPos);
    // Looks for the local copy first; the drag starts once known, unless
    // the button went up meanwhile.
    void startDrag(tq::TqAttachmentPick pick);
    void runDrag(const tq::TqAttachmentPick& pick, const std::optional<std::string>& localFile);
    void startRectangle(QPoint viewportPos);
    // Ends the rectangle at `global`: it ticks the rows it covered.
    void finishRectangle(QPointF global);
    QWidget* rectangleSpace() const;

    QPointer<TqMessageListView> list_;
    std::function<TqChatMessageView*()> model_;
    TqChatMultiSelect* multiSelect_ = nullptr;
    DragRunner runner_;
    std::optional<TqModelAttachmentFile> dragAttachment_;
    // Counts presses, so that a record answer for an earlier press, or one
    // that came after the button went up, starts nothing.
    std::uint64_t press_ = 0;
    bool awaitingRecord_ = false;
    bool tracking_ = false;
};
