#pragma once

#include <QtCore/QRectF>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>
#include <string>

#include "TqProtocol/UserMessage/TqModelAttachmentFile.h"

class QDropEvent;
class QMimeData;
class TqTableView;

namespace tq {

// The private type under which our own message tables put a dragged
// attachment: a JSON array whose first element is the attachment's
// dictionary (TqModelAttachmentFile::packJsonData) and whose second is a
// token drawn once per process.
inline constexpr char kAttachmentMimeType[] = "application/x-tuqora-attachment";

// Puts the attachment under the private type.
void setAttachmentDragData(QMimeData& data, const TqModelAttachmentFile& attachment);

// The attachment under the private type, read as untrusted input: only
// with this process's token, bounded in size, the dictionary's keys
// checked, a resource id that `resourceIdAllowed` takes (the caller's rule
// for ids it may ask the servers for), the file name kept as one safe
// component. Nothing when absent or malformed.
std::optional<TqModelAttachmentFile> attachmentFromDragData(
    const QMimeData& data, const std::function<bool(const std::string&)>& resourceIdAllowed);

// Where a drag comes from, as the drop target sees it.
enum class TqDragSource {
    Outside,     // another program (files, text, pictures)
    OwnTable,    // the pane's own message table
    OtherTable,  // another message table of this program
    OtherView,   // any other widget of this program
};

// A drag at one moment.
struct TqDragSituation {
    bool hasDelegate = true;
    bool operationsAllowed = true;   // the source offers at least one action
    bool offersAcceptedData = true;  // files, text, a picture or an attachment we take
    TqDragSource source = TqDragSource::Outside;
    bool entering = false;  // the first answer, when the drag enters
    QPointF location;       // in the view
    QRectF dropStrip;       // the part of the view below the own table
};

// Copy (true) or nothing (false).
bool dragIsCopied(const TqDragSituation& drag);

}  // namespace tq

// Does the work of a drop target.
class TqDraggingViewDelegate {
public:
    virtual ~TqDraggingViewDelegate() = default;
    // The dropped data.
    virtual void onPerformDrag(const QMimeData& data) = 0;
    // The pane's own message table, or none.
    virtual TqTableView* getTableView() = 0;
};

// A view that takes drops for its pane: files, text, pictures, and
// attachments dragged out of this program's message tables. An attachment
// from the pane's own table is taken only below that table (on the input
// area); drags from elsewhere anywhere in the view. Every drop goes to the
// delegate.
class TqDraggingView : public QWidget {
    Q_OBJECT

public:
    explicit TqDraggingView(QWidget* parent = nullptr);

    void setDraggingDelegate(TqDraggingViewDelegate* delegate) { delegate_ = delegate; }
    TqDraggingViewDelegate* draggingDelegate() const { return delegate_; }

    // The strip of this view below the own table (empty without one).
    QRectF dropStrip() const;

    // Whether a drag from `source` (none from another program) offering
    // `possible` actions and `data` is copied at `at` (in this view); on
    // entering, our own tables get no answer until they move.
    bool copies(const QObject* source, Qt::DropActions possible, const QMimeData* data, QPointF at,
                bool entering) const;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void answer(QDropEvent& event, bool entering);

    TqDraggingViewDelegate* delegate_ = nullptr;
};
