#include "UI/Chat/Bubble/TqPictureBubble.h"

#include <QtCore/QFileInfo>
#include <QtGui/QImageReader>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

#include "Business/Resource/TqResourceBus.h"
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

namespace {

// Decoding buffers above this are refused (MiB), whatever the header says.
constexpr int kPictureDecodeLimitMiB = 128;

std::vector<TqModelAttachmentFile> attachmentsOf(const TqUserMsgUIModel& data) {
    if (!data.userMsg) {
        return {};
    }
    return data.userMsg->attachmentFileList().value_or(std::vector<TqModelAttachmentFile>{});
}

QImage localPictureOf(const TqModelAttachmentFile& attachment) {
    const auto path = attachment.filePath();
    return path ? TqPictureBubble::loadLocalPicture(*path) : QImage();
}

}  // namespace

TqPictureBubble::TqPictureBubble(QWidget* parent) : TqTextBubble(parent) {}

TqPictureBubble::~TqPictureBubble() = default;

QImage TqPictureBubble::loadLocalPicture(const std::string& path) {
    const QString file = QString::fromStdString(path);
    const QFileInfo info(file);
    if (!info.isFile()) {
        return {};
    }
    if (info.size() > static_cast<qint64>(TqResourceBus::kMaxImageBytes)) {
        TQLOG_WARN("picture bubble: a file of %lld bytes is not decoded",
                   static_cast<long long>(info.size()));
        return {};
    }
    QImageReader reader(file);
    reader.setAllocationLimit(kPictureDecodeLimitMiB);
    const QSize size = reader.size();
    if (!size.isValid() ||
        static_cast<qint64>(size.width()) * size.height() > tq::images::kMaxImagePixels) {
        TQLOG_WARN("picture bubble: a picture of %dx%d is not decoded", size.width(),
                   size.height());
        return {};
    }
    QImage image = reader.read();
    if (image.isNull()) {
        TQLOG_WARN("picture bubble: a file does not decode: %s", qPrintable(reader.errorString()));
    }
    return image;
}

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

int TqPictureBubble::gridColumns(qsizetype count) {
    return count == 4 ? 2 : static_cast<int>(std::min<qsizetype>(count, 3));
}

QSizeF TqPictureBubble::gridSize(qsizetype count) {
    if (count <= 0) {
        return {kCell, kCell};
    }
    const int columns = gridColumns(count);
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
    if (attachments.size() >= 2) {
        return gridSize(static_cast<qsizetype>(attachments.size()));
    }
    const TqModelAttachmentFile& single = attachments.front();
    if (single.filePath()) {
        const QImage image = localPictureOf(single);
        if (image.isNull()) {
            return {kCell, kCell};
        }
        const std::string resId = single.resourceId.value_or("");
        if (!resId.empty()) {
            TqFileBubbleServices::shared().updateResDisplaySize(tq::stringFromSize(image.size()),
                                                                resId, org);
        }
        return fitSingle(image.size());
    }
    const std::string resId = single.resourceId.value_or("");
    const auto stored =
        resId.empty() ? std::nullopt
                      : TqFileBubbleServices::shared().syncResThumbnailDisplaySizeById(resId, org);
    if (const auto size = stored ? tq::sizeFromString(*stored) : std::nullopt;
        size && !size->isEmpty()) {
        return fitSingle(*size);
    }
    return {kCell, kCell};
}

void TqPictureBubble::calcMsgCellHeight(TqUserMsgUIModel& data, TqBubbleDelegate* delegate,
                                        double maxWidth, double& width, double& height,
                                        const std::shared_ptr<LocalOrganization>& org) {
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
    if (data->displaySize == fitted) {
        return false;
    }
    data->displaySize = fitted;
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
    if (count == 1) {
        // Only a picture of unknown size listens for its load.
        const bool unknown = area == QSizeF(kCell, kCell);
        auto* view = createImageView(attachments.front(), QRectF(QPointF(0, 0), area),
                                     ninePictureView_, unknown, org);
        view->setProperty(TqButtonResImage::kTagProperty, 0);
    } else if (count >= 2) {
        const int columns = gridColumns(count);
        for (qsizetype i = count - 1; i >= 0; --i) {
            const auto column = static_cast<qreal>(i % columns);
            const auto row = static_cast<qreal>(i / columns);
            auto* view =
                createImageView(attachments[static_cast<std::size_t>(i)],
                                QRectF(column * (kCell + kGap), row * (kCell + kGap), kCell, kCell),
                                ninePictureView_, false, org);
            view->setIsAspectFill(true);
            view->setProperty(TqButtonResImage::kTagProperty, static_cast<int>(i));
        }
    }
    ninePictureView_->show();
    placeContent();
}

TqButtonResImage* TqPictureBubble::createImageView(const TqModelAttachmentFile& attachment,
                                                   const QRectF& rect, QWidget* superView,
                                                   bool withCallback, const Org& org) {
    auto* view = new TqButtonResImage(superView);
    view->setImageSource(&TqFileBubbleServices::shared().imageSource());
    view->setGeometry(rect.toAlignedRect());
    view->setIsGif(CoreUtils::isGifWithMimeType(attachment.mimeType.value_or("")));
    view->setImageCached(false);
    view->setMouseEventForward(true);
    view->setIsHighQuality(true);
    const QImage local = localPictureOf(attachment);
    const auto data = uiModelMsg();
    if (!attachment.deleted) {
        const bool sent = data && data->userMsg && data->userMsg->sendingState == 0;
        const std::string suffix = local.isNull() && sent ? kThumbnailSuffix : "";
        TqButtonResImage::DownloadCallback callback;
        if (withCallback) {
            callback = [bubble = QPointer<TqPictureBubble>(this), org](
                           const std::string& resId, const std::optional<QImage>& image) {
                if (!bubble || !image || image->isNull()) {
                    return;
                }
                if (updateImageSize(image->size(), bubble->uiModelMsg(), bubble->delegate())) {
                    TqFileBubbleServices::shared().updateResDisplaySize(
                        tq::stringFromSize(image->size()), resId, org);
                }
            };
        }
        view->setResourceId(attachment.resourceId.value_or(""), suffix,
                            tq::images::loadNamed("pictureview_default"), org, std::move(callback));
    }
    if (!local.isNull()) {
        view->setImage(local);
    }
    connect(view, &QAbstractButton::clicked, this, [this, view] { imageClicked(view); });
    view->show();
    return view;
}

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
    if (views.size() == 1 && attachmentsOf(*data).size() == 1) {
        // A single picture fills the area, which a load may have grown.
        views.front()->setGeometry(QRect(QPoint(0, 0), area.toSize()));
    }
}

void tq::registerFileBubbles(TqBubbleClasses& classes) {
    classes.setSizeFunction(TqBubbleClass::kPicture, &TqPictureBubble::calcMsgCellHeight);
    classes.setBuildFunction(TqBubbleClass::kPicture, [] { return new TqPictureBubble; });
    classes.setSizeFunction(TqBubbleClass::kDocument, &TqDocumentBubble::calcMsgCellHeight);
    classes.setBuildFunction(TqBubbleClass::kDocument, [] { return new TqDocumentBubble; });
    classes.setSizeFunction(TqBubbleClass::kAudio, &TqAudioBubble::calcMsgCellHeight);
    classes.setBuildFunction(TqBubbleClass::kAudio, [] { return new TqAudioBubble; });
}
