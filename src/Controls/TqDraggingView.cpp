/*
 * Packs attachments into drag data, reads them back, and decides whether a drag over the view is
 * copied. The enter and move handlers share answer, which asks copies; that gathers the facts of
 * the drag into a TqDragSituation and leaves the decision to dragIsCopied, which needs no widget.
 * A drop goes to the delegate as raw mime data. The writing and reading functions must agree on
 * the two-element array and on the process token.
 */
#include "Controls/TqDraggingView.h"

#include <QtCore/QMimeData>
#include <QtCore/QRandomGenerator>
#include <QtGui/QDropEvent>

#include <nlohmann/json.hpp>

#include "TqProtocol/Util/TqSafePath.h"
#include "UI/NSUIControl/TqTableView.h"

namespace {

// Far more than any attachment's dictionary takes.
constexpr qsizetype kMaxAttachmentBytes = 16 * 1024;

// Drawn once per process: data without it was not put there by one of our
// own drags, and another program must not make us send resource ids.
const std::string& processToken() {
    static const std::string token = [] {
        // Sixteen bytes are filled as four 32-bit words and become 32 hex digits, so the token is
        // plain text inside the JSON.
        QByteArray bytes(16, Qt::Uninitialized);
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()),
                                              bytes.size() / static_cast<int>(sizeof(quint32)));
        return bytes.toHex().toStdString();
    }();
    return token;
}

bool offersPlainData(const QMimeData& data) {
    return data.hasUrls() || data.hasText() || data.hasImage();
}

}  // namespace

namespace tq {

void setAttachmentDragData(QMimeData& data, const TqModelAttachmentFile& attachment) {
    const nlohmann::ordered_json list =
        nlohmann::ordered_json::array({attachment.packJsonData(), processToken()});
    data.setData(QString::fromLatin1(kAttachmentMimeType), QByteArray::fromStdString(list.dump()));
}

std::optional<TqModelAttachmentFile> attachmentFromDragData(
    const QMimeData& data, const std::function<bool(const std::string&)>& resourceIdAllowed) {
    const QByteArray bytes = data.data(QString::fromLatin1(kAttachmentMimeType));
    // The size is checked before parsing, so oversized data costs no parse; empty bytes also stand
    // for an absent format.
    if (bytes.isEmpty() || bytes.size() > kMaxAttachmentBytes) {
        return std::nullopt;
    }
    // With exceptions switched off, malformed JSON comes back as a discarded value, which the
    // is_array check below rejects.
    const auto list = nlohmann::ordered_json::parse(bytes.toStdString(), nullptr, false);
    // The order matters: front and back are read only once the size is known to be 2, and the
    // token only once it is known to be a string.
    if (!list.is_array() || list.size() != 2 || !list.front().is_object() ||
        !list.back().is_string() || list.back().get<std::string>() != processToken()) {
        return std::nullopt;
    }
    const auto& dictionary = list.front();
    // A missing key is accepted here, a key of the wrong type is not; a missing resource id is
    // refused further down.
    for (const char* key : {"fileName", "resourceId", "mimeType"}) {
        if (dictionary.contains(key) && !dictionary[key].is_string()) {
            return std::nullopt;
        }
    }
    if (dictionary.contains("deleted") && !dictionary["deleted"].is_boolean() &&
        !dictionary["deleted"].is_number()) {
        return std::nullopt;
    }
    TqModelAttachmentFile attachment;
    try {
        attachment.parseJsonData(dictionary);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    // Without a rule every id is refused; testing the function first also avoids the exception
    // that calling an empty std::function throws.
    if (!attachment.resourceId || !resourceIdAllowed ||
        !resourceIdAllowed(*attachment.resourceId)) {
        return std::nullopt;
    }
    // Done last, so callers receive the name only in its sanitized form; an absent name stays
    // absent.
    if (attachment.fileName) {
        attachment.fileName = tq::sanitizedPathComponent(attachment.displayFileName());
    }
    return attachment;
}

bool dragIsCopied(const TqDragSituation& drag) {
    if (!drag.hasDelegate || !drag.operationsAllowed || !drag.offersAcceptedData) {
        return false;
    }
    if (drag.entering) {
        // Our own tables are judged by where they are dropped, from the
        // first move on.
        return drag.source != TqDragSource::OwnTable && drag.source != TqDragSource::OtherTable;
    }
    // On a move, only the own table depends on the position; the other sources are taken anywhere
    // in the view.
    if (drag.source == TqDragSource::OwnTable) {
        return drag.dropStrip.contains(drag.location);
    }
    return true;
}

}  // namespace tq

TqDraggingView::TqDraggingView(QWidget* parent) : QWidget(parent) { setAcceptDrops(true); }

QRectF TqDraggingView::dropStrip() const {
    TqTableView* table = delegate_ != nullptr ? delegate_->getTableView() : nullptr;
    if (table == nullptr) {
        return {};
    }
    // Going through global coordinates works however deeply the table is nested, and even when it
    // is not a child of this view.
    const QPoint tableTop = mapFromGlobal(table->mapToGlobal(QPoint(0, 0)));
    const int below = tableTop.y() + table->height();
    // A table reaching the bottom edge leaves no strip, and an empty rectangle contains no point,
    // so drags from that table are then refused.
    if (below >= height()) {
        return {};
    }
    // In a view 600 high, a table from 0 to 450 leaves a strip at y 450 that is 150 high. A table
    // ending above the view leaves the whole view.
    return QRectF(0, std::max(0, below), width(), height() - std::max(0, below));
}

bool TqDraggingView::copies(const QObject* source, Qt::DropActions possible, const QMimeData* data,
                            QPointF at, bool entering) const {
    tq::TqDragSituation drag;
    drag.hasDelegate = delegate_ != nullptr;
    drag.operationsAllowed = possible != Qt::IgnoreAction;
    drag.entering = entering;
    drag.location = at;
    // The cast gives null for a null source too; the situation then keeps its default source,
    // Outside.
    const auto* table = qobject_cast<const TqTableView*>(source);
    if (table != nullptr) {
        drag.source = delegate_ != nullptr && table == delegate_->getTableView()
                          ? tq::TqDragSource::OwnTable
                          : tq::TqDragSource::OtherTable;
    } else if (source != nullptr) {
        drag.source = tq::TqDragSource::OtherView;
    }
    // An attachment counts only when one of our own tables dragged it.
    const bool attachment = table != nullptr && data != nullptr &&
                            data->hasFormat(QString::fromLatin1(tq::kAttachmentMimeType));
    drag.offersAcceptedData = data != nullptr && (offersPlainData(*data) || attachment);
    // The strip is computed only for the one case in which dragIsCopied reads it.
    if (drag.source == tq::TqDragSource::OwnTable && !entering) {
        drag.dropStrip = dropStrip();
    }
    return tq::dragIsCopied(drag);
}

void TqDraggingView::answer(QDropEvent& event, bool entering) {
    if (copies(event.source(), event.possibleActions(), event.mimeData(), event.position(),
               entering)) {
        event.setDropAction(Qt::CopyAction);
        event.accept();
        return;
    }
    event.setDropAction(Qt::IgnoreAction);
    event.ignore();
}

void TqDraggingView::dragEnterEvent(QDragEnterEvent* event) {
    answer(*event, true);
    // Runs after answer, which has refused the entry of any table drag; without this second
    // acceptance the position would never be judged.
    if (!event->isAccepted() && delegate_ != nullptr &&
        qobject_cast<TqTableView*>(event->source()) != nullptr) {
        // Qt sends moves only to a view that took the entry; the moves
        // decide, with no action until then.
        event->accept();
        event->setDropAction(Qt::IgnoreAction);
    }
}

void TqDraggingView::dragMoveEvent(QDragMoveEvent* event) { answer(*event, false); }

void TqDraggingView::dropEvent(QDropEvent* event) {
    if (delegate_ != nullptr && event->mimeData() != nullptr) {
        delegate_->onPerformDrag(*event->mimeData());
    }
    // The source learns of a copy, not a move, and so has no reason to remove its data.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

#include "moc_TqDraggingView.cpp"
