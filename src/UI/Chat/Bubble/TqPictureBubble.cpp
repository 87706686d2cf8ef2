/*
 * Measures and builds the rows of picture messages. A row's size comes first, from
 * getNinePictureArray through calcMsgCellHeight, and is kept in the model as its display size; the
 * build step reads that size back and places one picture view per attachment in a container below
 * the text. A single picture of unknown size takes a square of kCell until its load reports the
 * real size, and updateImageSize then has the row measured again. Measuring is static and works
 * from the model alone, so it needs no bubble.
 */
#include "UI/Chat/Bubble/TqPictureBubble.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <utility>

#include "TqProtocol/UserMessage/TqModelAttachmentFile.h"
#include "TqProtocol/UserMessage/TqModelUserMessage.h"
#include "TqProtocol/Util/CoreUtils.h"
#include "TqProtocol/Util/QrLog.h"
#include "UI/Chat/Bubble/TqAudioBubble.h"
#include "UI/Chat/Bubble/TqBubbleDelegate.h"
#include "UI/Chat/Bubble/TqDocumentBubble.h"
#include "UI/Chat/Bubble/TqFileBubbleServices.h"
#include "UI/Chat/Bubble/TqUserMsgUIModel.h"
#include "UI/NSUIControl/TqButtonResImage.h"
#include "UI/NSUIControl/TqImageCatalogue.h"
#include "UI/NSUIControl/TqImages.h"
#include "UI/NSUIControl/TqThumbnailCache.h"

namespace {

// A row without a message, or a message without a list, reads as no attachments, so callers test
// only for emptiness.
std::vector<TqModelAttachmentFile> attachmentsOf(const TqUserMsgUIModel& data) {
    if (!data.userMsg) {
        return {};
    }
    return data.userMsg->attachmentFileList().value_or(std::vector<TqModelAttachmentFile>{});
}

// The local file of an attachment when its header is that of a picture
// within the limits, with the picture's size.
std::optional<std::pair<std::string, QSize>> localPictureOf(
    const TqModelAttachmentFile& attachment) {
    const auto path = attachment.filePath();
    if (!path) {
        return std::nullopt;
    }
    const auto size = TqPictureBubble::localPictureSize(*path);
    if (!size) {
        return std::nullopt;
    }
    return std::pair{*path, *size};
}

}  // namespace

TqPictureBubble::TqPictureBubble(QWidget* parent) : TqTextBubble(parent) {}

TqPictureBubble::~TqPictureBubble() = default;

std::optional<QSize> TqPictureBubble::localPictureSize(const std::string& path) {
    return TqThumbnailCache::shared().pictureSizeOfFile(path);
}

// The longer side decides the scale: 600 by 400 gives 300 / 600 = 0.5 and so 300 by 200, while 100
// by 50 would give 3 and stays as it is. Fractions are cut off, so 1000 by 333 becomes 300 by 99.
// A size with no positive side falls back to the square that stands for an unknown size.
QSizeF TqPictureBubble::fitSingle(QSizeF size) {
    const qreal longer = std::max(size.width(), size.height());
    if (longer <= 0) {
        return {kCell, kCell};
    }
    const qreal scale = kSingleBox / longer;
    if (scale < 1) {
        size *= scale;
    }
    return {std::trunc(size.width()), std::trunc(size.height())};
}

// Four pictures make a square of two by two; other counts fill rows of up to three, so two
// pictures take two columns and five take three.
int TqPictureBubble::gridColumns(qsizetype count) {
    return count == 4 ? 2 : static_cast<int>(std::min<qsizetype>(count, 3));
}

QSizeF TqPictureBubble::gridSize(qsizetype count) {
    if (count <= 0) {
        return {kCell, kCell};
    }
    const int columns = gridColumns(count);
    // Rounds up without floating point: five pictures in three columns give (5 - 1) / 3 + 1 = 2
    // rows. Gaps lie only between cells, so that grid is 3 * 80 + 2 * 8 = 256 wide and 2 * 80 + 8
    // = 168 high.
    const auto rows = static_cast<int>((count - 1) / columns + 1);
    return {kCell * columns + kGap * (columns - 1), kCell * rows + kGap * (rows - 1)};
}

QSizeF TqPictureBubble::getNinePictureArray(const TqUserMsgUIModel& data,
                                            const std::shared_ptr<LocalOrganization>& org) {
    const auto attachments = attachmentsOf(data);
    if (attachments.empty()) {
        TQLOG_ERROR("attachmentFileLis:%s",
                    data.userMsg ? data.userMsg->packJsonData().dump().c_str() : "null");
        return {kCell, kCell};
    }
    // From two pictures on the size depends on the count alone, so no file or stored size is
    // looked up.
    if (attachments.size() >= 2) {
        return gridSize(static_cast<qsizetype>(attachments.size()));
    }
    const TqModelAttachmentFile& single = attachments.front();
    if (single.filePath()) {
        // The header's size: nothing is decoded to measure a row.
        const auto local = localPictureOf(single);
        if (!local) {
            return {kCell, kCell};
        }
        // The size read from the local file is also stored under the resource id. A row that has
        // the id but no local path can then be measured from it in the branch further down.
        const std::string resId = single.resourceId.value_or("");
        if (!resId.empty()) {
            TqFileBubbleServices::shared().updateResDisplaySize(tq::stringFromSize(local->second),
                                                                resId, org);
        }
        return fitSingle(local->second);
    }
    const std::string resId = single.resourceId.value_or("");
    const auto stored =
        resId.empty() ? std::nullopt
                      : TqFileBubbleServices::shared().syncResThumbnailDisplaySizeById(resId, org);
    // A missing, unreadable or empty stored size ends in the kCell square, which the build step
    // takes as a sign to wait for the load.
    if (const auto size = stored ? tq::sizeFromString(*stored) : std::nullopt;
        size && !size->isEmpty()) {
        return fitSingle(*size);
    }
    return {kCell, kCell};
}

void TqPictureBubble::calcMsgCellHeight(TqUserMsgUIModel& data, TqBubbleDelegate* delegate,
                                        double maxWidth, double& width, double& height,
                                        const std::shared_ptr<LocalOrganization>& org) {
    // The text part sets width and height first; the picture area then widens the row if it is the
    // wider one and adds its height below the text.
    TqTextBubble::calcMsgCellHeight(data, delegate, maxWidth, width, height, org);
    auto area = data.displaySizeValue();
    if (!area) {
        area = getNinePictureArray(data, org);
        data.setDisplaySize(*area);
    }
    width = std::max(width, area->width());
    height += area->height();
}

bool TqPictureBubble::updateImageSize(QSizeF imageSize,
                                      const std::shared_ptr<TqUserMsgUIModel>& data,
                                      TqBubbleDelegate* delegate) {
    if (!data) {
        return false;
    }
    const std::string fitted = tq::stringFromSize(fitSingle(imageSize));
    // An unchanged size stops here, so a load that confirms what the row already has causes no new
    // layout.
    if (data->displaySize == fitted) {
        return false;
    }
    data->displaySize = fitted;
    // The height kept from the last measuring no longer fits the new display size, so it is
    // cleared before the delegate hears of the change.
    data->msgHeight = 0;
    if (delegate != nullptr) {
        delegate->messageContentSizeChanged(data);
    }
    return true;
}

void TqPictureBubble::genBubbleCellViewWithConversation(const Conversation& conversation,
                                                        const Org& org) {
    TqTextBubble::genBubbleCellViewWithConversation(conversation, org);
    const auto data = uiModelMsg();
    if (!data || bkImageView() == nullptr) {
        tq::dropView(ninePictureView_);
        return;
    }
    // On a rebuild the container stays and only its picture views go. deleteLater leaves them
    // alive until the event loop runs, so they are hidden and taken out of the container at once;
    // otherwise placeContent and pictureIndexAt would still find the old views among its children.
    if (ninePictureView_) {
        for (QWidget* child :
             ninePictureView_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            child->hide();
            child->setParent(nullptr);
            child->deleteLater();
        }
    } else {
        ninePictureView_ = new QWidget(bkImageView());
        ninePictureView_->setObjectName(QStringLiteral("ninePictureView"));
    }
    if (!data->displaySizeValue()) {
        // Built before its row was measured.
        data->setDisplaySize(getNinePictureArray(*data, org));
    }
    const QSizeF area = *data->displaySizeValue();
    const auto attachments = attachmentsOf(*data);
    const auto count = static_cast<qsizetype>(attachments.size());
    // The test is by value, so a picture that really measures 80 by 80 listens for its load as
    // well.
    if (count == 1) {
        // Only a picture of unknown size listens for its load.
        const bool unknown = area == QSizeF(kCell, kCell);
        auto* view = createImageView(attachments.front(), QRectF(QPointF(0, 0), area),
                                     ninePictureView_, unknown, false, org);
        view->setProperty(TqButtonResImage::kTagProperty, 0);
    } else if (count >= 2) {
        const int columns = gridColumns(count);
        // Built from the last to the first, so the order of the children is not the order of the
        // attachments; the tag carries the index. With five pictures, i = 4 lands in column 1, row
        // 1, at 88, 88.
        for (qsizetype i = count - 1; i >= 0; --i) {
            const auto column = static_cast<qreal>(i % columns);
            const auto row = static_cast<qreal>(i / columns);
            auto* view =
                createImageView(attachments[static_cast<std::size_t>(i)],
                                QRectF(column * (kCell + kGap), row * (kCell + kGap), kCell, kCell),
                                ninePictureView_, false, true, org);
            view->setProperty(TqButtonResImage::kTagProperty, static_cast<int>(i));
        }
    }
    ninePictureView_->show();
    placeContent();
}

TqButtonResImage* TqPictureBubble::createImageView(const TqModelAttachmentFile& attachment,
                                                   const QRectF& rect, QWidget* superView,
                                                   bool withCallback, bool aspectFill,
                                                   const Org& org) {
    auto* view = new TqButtonResImage(superView);
    view->setImageSource(&TqFileBubbleServices::shared().imageSource());
    // Frame and fit first: they name the thumbnail the view asks for.
    view->setGeometry(rect.toAlignedRect());
    view->setIsAspectFill(aspectFill);
    view->setIsGif(CoreUtils::isGifWithMimeType(attachment.mimeType.value_or("")));
    view->setImageCached(false);
    view->setMouseEventForward(true);
    view->setIsHighQuality(true);
    const auto local = localPictureOf(attachment);
    const auto data = uiModelMsg();
    // A deleted attachment is given no resource to load, though its local file, if there is one,
    // is still shown below.
    if (!attachment.deleted) {
        const bool sent = data && data->userMsg && data->userMsg->sendingState == 0;
        // The thumbnail's id is asked for only when the message has been sent and no local file
        // can be read; otherwise the plain id is used.
        const std::string suffix = !local && sent ? kThumbnailSuffix : "";
        TqButtonResImage::DownloadCallback callback;
        if (withCallback) {
            // The load may end after the bubble is gone, hence the guarded pointer. The size is
            // stored under the resource id only when it changed the row, and as the picture's own
            // size: getNinePictureArray fits it again when it reads it.
            callback = [bubble = QPointer<TqPictureBubble>(this), org](const std::string& resId,
                                                                       std::optional<QSize> size) {
                if (!bubble || !size || size->isEmpty()) {
                    return;
                }
                if (updateImageSize(QSizeF(*size), bubble->uiModelMsg(), bubble->delegate())) {
                    TqFileBubbleServices::shared().updateResDisplaySize(tq::stringFromSize(*size),
                                                                        resId, org);
                }
            };
        }
        view->setResourceId(attachment.resourceId.value_or(""), suffix,
                            tq::images::imgPictureviewDefault(), org, std::move(callback));
    }
    if (local) {
        // Decoded on a worker at the view's size (from the cache at once
        // when this row was built before).
        view->setLocalPicture(local->first);
    }
    connect(view, &QAbstractButton::clicked, this, [this, view] { imageClicked(view); });
    view->show();
    return view;
}

// Answers the attachment's index from the view's tag. A point in the gap between two cells, or on
// the text, hits no view and gives nothing.
std::optional<int> TqPictureBubble::pictureIndexAt(QPoint p) const {
    if (!ninePictureView_) {
        return std::nullopt;
    }
    for (const auto* view :
         ninePictureView_->findChildren<TqButtonResImage*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!view->isHidden() && view->rect().contains(view->mapFrom(this, p))) {
            return view->property(TqButtonResImage::kTagProperty).toInt();
        }
    }
    return std::nullopt;
}

void TqPictureBubble::imageClicked(QWidget* sender) {
    const auto data = uiModelMsg();
    if (sender == nullptr || !data || delegate() == nullptr) {
        return;
    }
    delegate()->imageClicked(data, sender->property(TqButtonResImage::kTagProperty).toInt());
}

void TqPictureBubble::reUpdateBubbleSize() {
    TqTextBubble::reUpdateBubbleSize();
    placeContent();
}

// The area is placed upwards from the bottom edge, because calcMsgCellHeight added its height
// last; whatever height the text takes stays free above it. This runs after a build and after
// every size update, so the single picture follows a display size that updateImageSize has
// changed.
void TqPictureBubble::placeContent() {
    TqTextBubble::placeContent();
    const auto data = uiModelMsg();
    if (!ninePictureView_ || !data || bkImageView() == nullptr) {
        return;
    }
    const QSizeF area = data->displaySizeValue().value_or(QSizeF(kCell, kCell));
    const qreal bottom = bkImageView()->height() - contentBottomOffset();
    ninePictureView_->setGeometry(
        QRectF(QPointF(contentLeftOffset(), bottom - area.height()), area).toAlignedRect());
    const auto views =
        ninePictureView_->findChildren<TqButtonResImage*>(QString(), Qt::FindDirectChildrenOnly);
    // In a grid the views keep the cells they were built with; only the container moves.
    if (views.size() == 1 && attachmentsOf(*data).size() == 1) {
        // A single picture fills the area, which a load may have grown.
        views.front()->setGeometry(QRect(QPoint(0, 0), area.toSize()));
    }
}

// Each class needs both entries: the size function measures a row without a bubble, and the build
// function makes the bubble that shows it. The two must agree on the layout, or content and row
// height drift apart.
void tq::registerFileBubbles(TqBubbleClasses& classes) {
    classes.setSizeFunction(TqBubbleClass::kPicture, &TqPictureBubble::calcMsgCellHeight);
    classes.setBuildFunction(TqBubbleClass::kPicture, [] { return new TqPictureBubble; });
    classes.setSizeFunction(TqBubbleClass::kDocument, &TqDocumentBubble::calcMsgCellHeight);
    classes.setBuildFunction(TqBubbleClass::kDocument, [] { return new TqDocumentBubble; });
    classes.setSizeFunction(TqBubbleClass::kAudio, &TqAudioBubble::calcMsgCellHeight);
    classes.setBuildFunction(TqBubbleClass::kAudio, [] { return new TqAudioBubble; });
}

#include "moc_TqPictureBubble.cpp"
