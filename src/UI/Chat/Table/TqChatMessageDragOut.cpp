#include "UI/Chat/Table/TqChatMessageDragOut.h"

#include <QtCore/QMimeData>
#include <QtCore/QUrl>
#include <QtGui/QDrag>
#include <QtGui/QMouseEvent>
#include <QtGui/QPixmap>
#include <QtWidgets/QLabel>

#include "Controls/TqDraggingView.h"
#include "TqProtocol/Util/CoreUtils.h"
#include "TqProtocol/Util/QrLog.h"
#include "UI/Chat/Bubble/TqBubbleDelegate.h"
#include "UI/Chat/Bubble/TqDocumentBubble.h"
#include "UI/Chat/Bubble/TqFileBubbleServices.h"
#include "UI/Chat/Bubble/TqPictureBubble.h"
#include "UI/Chat/Table/TqChatMessageView.h"
#include "UI/Chat/Table/TqChatMultiSelect.h"
#include "UI/Chat/Table/TqMessageListView.h"
#include "UI/NSUIControl/TqButtonResImage.h"
#include "UI/Platform/TqNestedLoop.h"

namespace {

std::optional<tq::TqAttachmentPick> pictureAt(const TqPictureBubble& bubble, QPoint p) {
    const auto index = bubble.pictureIndexAt(p);
    const auto data = bubble.uiModelMsg();
    if (!index || !data || !data->userMsg || bubble.ninePictureView() == nullptr) {
        return std::nullopt;
    }
    const auto attachments = data->userMsg->attachmentFileList();
    if (!attachments || *index < 0 || static_cast<std::size_t>(*index) >= attachments->size()) {
        return std::nullopt;
    }
    tq::TqAttachmentPick pick{(*attachments)[static_cast<std::size_t>(*index)], {}};
    for (const auto* view : bubble.ninePictureView()->findChildren<TqButtonResImage*>(
             QString(), Qt::FindDirectChildrenOnly)) {
        if (view->property(TqButtonResImage::kTagProperty).toInt() == *index) {
            pick.image = view->image();
            break;
        }
    }
    return pick;
}

std::optional<tq::TqAttachmentPick> documentAt(const TqDocumentBubble& bubble, QPoint p) {
    const QLabel* icon = bubble.docTypeImage();
    const auto data = bubble.uiModelMsg();
    if (icon == nullptr || icon->isHidden() || !data || !data->userMsg ||
        !icon->rect().contains(icon->mapFrom(&bubble, p))) {
        return std::nullopt;
    }
    const TqModelUserMessage& message = *data->userMsg;
    return tq::TqAttachmentPick{
        TqModelAttachmentFile(message.attachmentName, message.attachmentResId, message.mimeType),
        icon->pixmap().toImage()};
}

}  // namespace

namespace tq {

QSize dragImageSize(QSize size) {
    if (size.isEmpty() || (size.width() <= kDragImageSide && size.height() <= kDragImageSide)) {
        return size;
    }
    return size.scaled(kDragImageSide, kDragImageSide, Qt::KeepAspectRatio);
}

std::unique_ptr<QMimeData> attachmentDragContents(const TqModelAttachmentFile& attachment,
                                                  const std::optional<std::string>& localFile) {
    auto data = std::make_unique<QMimeData>();
    setAttachmentDragData(*data, attachment);
    if (localFile && !localFile->empty()) {
        data->setUrls({QUrl::fromLocalFile(QString::fromStdString(*localFile))});
    }
    return data;
}

std::optional<TqAttachmentPick> attachmentPickAt(const TqBubbleView& bubble, QPoint p) {
    if (const auto* picture = dynamic_cast<const TqPictureBubble*>(&bubble)) {
        return pictureAt(*picture, p);
    }
    if (const auto* document = dynamic_cast<const TqDocumentBubble*>(&bubble)) {
        return documentAt(*document, p);
    }
    return std::nullopt;
}

}  // namespace tq

TqChatMessageDragOut::TqChatMessageDragOut(TqMessageListView* list,
                                           std::function<TqChatMessageView*()> model)
    : list_(list), model_(std::move(model)) {
    setDragRunner({});
    if (list_ == nullptr) {
        return;
    }
    list_->viewport()->installEventFilter(this);
    connect(list_, &TqTableView::dragStarted, this,
            [this](int row, const QPoint& at) { dragStarted(row, at); });
}

TqChatMessageDragOut::~TqChatMessageDragOut() = default;

void TqChatMessageDragOut::setDragRunner(DragRunner runner) {
    runner_ = runner ? std::move(runner) : [](QDrag& drag) { return drag.exec(Qt::CopyAction); };
}

void TqChatMessageDragOut::dragStarted(int row, QPoint viewportPos) {
    TqChatMessageView* model = model_ ? model_() : nullptr;
    dragAttachment_.reset();
    if (model == nullptr || list_ == nullptr || model->isMultipeSelMode()) {
        return;
    }
    if (const auto* bubble = qobject_cast<TqBubbleView*>(list_->viewAt(row))) {
        if (auto pick =
                tq::attachmentPickAt(*bubble, bubble->mapFrom(list_->viewport(), viewportPos))) {
            startDrag(std::move(*pick));
            return;
        }
    }
    const int source = model->msgSource();
    if (source == kMessageSourceFavorites || source == kMessageSourceChatRecord) {
        return;
    }
    startRectangle(viewportPos);
}

void TqChatMessageDragOut::startDrag(tq::TqAttachmentPick pick) {
    TqChatMessageView* model = model_ ? model_() : nullptr;
    const std::string resId = pick.attachment.resourceId.value_or("");
    const std::uint64_t press = ++press_;
    if (resId.empty()) {
        // No record to read: nothing of it is on this machine.
        awaitingRecord_ = false;
        runDrag(pick, std::nullopt);
        return;
    }
    awaitingRecord_ = true;
    auto answered = [self = QPointer<TqChatMessageDragOut>(this), press, pick = std::move(pick)](
                        std::optional<TqModelResourceInfo> info, bool) {
        if (!self || self->press_ != press || !self->awaitingRecord_) {
            return;
        }
        self->awaitingRecord_ = false;
        std::optional<std::string> localFile;
        // The copy may have been deleted outside the program meanwhile.
        if (info && info->localPath && !info->localPath->empty() &&
            CoreUtils::fileIsExist(*info->localPath)) {
            localFile = info->localPath;
        }
        self->runDrag(pick, localFile);
    };
    TqFileBubbleServices::shared().getResourceInfo(
        resId, model != nullptr ? model->serverOrg() : nullptr, std::move(answered));
}

void TqChatMessageDragOut::runDrag(const tq::TqAttachmentPick& pick,
                                   const std::optional<std::string>& localFile) {
    if (list_ == nullptr) {
        return;
    }
    dragAttachment_ = pick.attachment;
    // The table is the source: a pane tells its own table's drags by it. It
    // may go while the drag runs, and the drag object with it.
    const QPointer<QDrag> drag = new QDrag(list_);
    drag->setMimeData(tq::attachmentDragContents(pick.attachment, localFile).release());
    if (!pick.image.isNull()) {
        const QSize size = tq::dragImageSize(pick.image.size());
        drag->setPixmap(QPixmap::fromImage(
            pick.image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
        drag->setHotSpot(QPoint(size.width() / 2, size.height() / 2));
    }
    const QPointer<TqChatMessageDragOut> self(this);
    {
        // Panes retired while the drag runs wait for it to end. The runner
        // is a copy: this object may not outlive the drag.
        const tq::NestedLoopScope nested;
        const DragRunner runner = runner_;
        runner(*drag);
    }
    if (drag) {
        drag->deleteLater();
    }
    if (!self) {
        return;
    }
    dragAttachment_.reset();
    // The button's release that ended the drag must not count as a click.
    if (TqChatMessageView* model = model_ ? model_() : nullptr) {
        model->noteDragEnded();
    }
}

// --- The selection rectangle ------------------------------------------------------------

QWidget* TqChatMessageDragOut::rectangleSpace() const {
    QWidget* space = multiSelect_ != nullptr ? multiSelect_->content() : nullptr;
    return space != nullptr ? space : (list_ ? list_->window() : nullptr);
}

void TqChatMessageDragOut::startRectangle(QPoint viewportPos) {
    QWidget* space = rectangleSpace();
    if (multiSelect_ == nullptr || space == nullptr ||
        !list_->viewport()->rect().contains(viewportPos)) {
        return;
    }
    tracking_ = true;
    multiSelect_->showDrawRectView(list_->viewport()->mapTo(space, viewportPos), QPoint(0, 0),
                                   true);
}

void TqChatMessageDragOut::finishRectangle(QPointF global) {
    tracking_ = false;
    QWidget* space = rectangleSpace();
    if (multiSelect_ != nullptr && space != nullptr) {
        multiSelect_->showDrawRectView(QPoint(0, 0), space->mapFromGlobal(global.toPoint()), false);
    }
}

bool TqChatMessageDragOut::eventFilter(QObject* watched, QEvent* event) {
    if (list_ == nullptr || watched != list_->viewport()) {
        return false;
    }
    const auto type = event->type();
    if (type == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            // A drag whose record is still coming is dropped with the button.
            awaitingRecord_ = false;
            if (tracking_) {
                finishRectangle(mouse->globalPosition());
            }
        }
        // The table sees the release too: its press ends there.
        return false;
    }
    if (type != QEvent::MouseMove || !tracking_) {
        return false;
    }
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (!(mouse->buttons() & Qt::LeftButton)) {
        // The release went elsewhere (a grab taken away): the press is over.
        finishRectangle(mouse->globalPosition());
        return false;
    }
    const QPoint global = mouse->globalPosition().toPoint();
    QWidget* space = rectangleSpace();
    // Outside the table's visible part the rectangle keeps its extent.
    if (multiSelect_ != nullptr && space != nullptr &&
        list_->viewport()->rect().contains(list_->viewport()->mapFromGlobal(global))) {
        multiSelect_->showDrawRectView(QPoint(0, 0), space->mapFromGlobal(global), true);
    }
    return true;
}

#include "moc_TqChatMessageDragOut.cpp"
