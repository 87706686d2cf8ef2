/*
 * Adds a file block (icon, name, size and two buttons) below the content of a text bubble and
 * drives it by one state, fileState_. updateState derives that state from the message being sent,
 * then from a running download, then from the resource store, while clicks and transfer callbacks
 * move it on through setFileState. The state decides the button titles, what a click does and
 * whether the spinner and percentage are present. calcMsgCellHeight reserves the room that
 * placeContent later fills from the bottom edge upwards, so their constants must change together.
 * Service callbacks hold the bubble through a QPointer, because an answer can arrive after the
 * table has destroyed it.
 */
#include "UI/Chat/Bubble/TqDocumentBubble.h"

#include <QtCore/QLocale>
#include <QtGui/QFontMetrics>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "Business/Organization/LocalOrganization.h"
#include "Business/TqBuzEvents.h"
#include "Controls/TqKit.h"
#include "TqProtocol/UserMessage/TqModelUserMessage.h"
#include "TqProtocol/Util/CoreUtils.h"
#include "TqProtocol/Util/TqNotification.h"
#include "TqProtocol/Util/TqSafePath.h"
#include "UI/Chat/Bubble/TqBubbleDelegate.h"
#include "UI/Chat/Bubble/TqFileBubbleServices.h"
#include "UI/Chat/Bubble/TqUserMsgUIModel.h"
#include "UI/NSUIControl/TqBusyIndicator.h"
#include "UI/NSUIControl/TqImageCatalogue.h"
#include "UI/NSUIControl/TqUIUtils.h"

namespace {

constexpr int kDocNameFontSize = 12;
constexpr int kDocSizeFontSize = 11;
// Below the file block's text line: 10 + 46 (icon) + 21 (to the buttons) -
// 10 (the buttons' own margin to the bottom).
constexpr qreal kDocBlockExtra = 67;
// The 46 of the icon, the 21 down to the buttons and 10 below them; placeContent adds the height
// of the button line to get the icon's top.
constexpr qreal kDocIconAboveBottom = 77;
constexpr qreal kDocSpacing = 10;
constexpr qreal kDocButtonsBelowIcon = 21;
constexpr qreal kDocPercentWidth = 40;
constexpr qreal kDocSpinnerSide = 16;

qreal docLineHeight() { return TqUIUtils::fontHeightWithFontSize(kDocNameFontSize); }

// The parent owns the button and is also the context of the connection, so the action is not
// called once the parent is gone. Without a focus policy a click leaves the keyboard focus where
// it was.
QPushButton* makeDocButton(QWidget* parent, std::function<void()> action) {
    auto* button = new QPushButton(parent);
    button->setFlat(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(tq::kitFont(kDocNameFontSize));
    button->setStyleSheet(
        QStringLiteral("QPushButton { border: none; background: transparent; padding: 0; "
                       "color: %1; }")
            .arg(TqDocumentBubble::greyColor().name()));
    QObject::connect(button, &QPushButton::clicked, parent, std::move(action));
    return button;
}

QLabel* makeDocLabel(QWidget* parent, int fontSize, const QColor& color) {
    auto* label = new QLabel(parent);
    label->setFont(tq::kitFont(fontSize));
    // The name comes from the message, so it is shown literally and not interpreted as markup.
    label->setTextFormat(Qt::PlainText);
    tq::setTextColor(*label, color);
    return label;
}

// Accepts null, so the state can change while the buttons do not exist.
void setDocTitle(QPushButton* button, const char* key) {
    if (button != nullptr) {
        button->setText(tq::uiText(key));
    }
}

}  // namespace

TqDocumentBubble::TqDocumentBubble(QWidget* parent) : TqTextBubble(parent) {}

TqDocumentBubble::~TqDocumentBubble() = default;

// The base measures the text first, then the file block is added: a text height of 40 and a line
// height of 17 give 40 + 17 + 67 = 124. The width is raised to kLeastWidth so that a short text
// still leaves room for the block.
void TqDocumentBubble::calcMsgCellHeight(TqUserMsgUIModel& data, TqBubbleDelegate* delegate,
                                         double maxWidth, double& width, double& height,
                                         const std::shared_ptr<LocalOrganization>& org) {
    TqTextBubble::calcMsgCellHeight(data, delegate, maxWidth, width, height, org);
    width = std::max(width, kLeastWidth);
    height += docLineHeight() + kDocBlockExtra;
}

const char* TqDocumentBubble::iconNameForMimeType(std::string_view mimeType) {
    return TqUIRules::documentIconName(TqUIUtils::mimeTypeFromStr(mimeType));
}

// Gives at most one decimal, with the default locale's separator: 12.34 becomes 12.3, the tie
// 12.25 becomes 12.2, and 50 is shown without a decimal.
QString TqDocumentBubble::progressText(double percent) {
    // nearbyint rounds half to even in the default rounding mode.
    const double rounded = std::nearbyint(percent * 10) / 10;
    return QLocale().toString(rounded, 'f', QLocale::FloatingPointShortest) + QLatin1Char('%');
}

// Empty when the row, its message or the attachment id is absent.
std::string TqDocumentBubble::resId() const {
    const auto data = uiModelMsg();
    return data && data->userMsg ? data->userMsg->attachmentResId.value_or("") : std::string();
}

// The full name, whereas the label may hold a shortened one.
QString TqDocumentBubble::shownName() const { return docName_; }

void TqDocumentBubble::genBubbleCellViewWithConversation(const Conversation& conversation,
                                                         const Org& org) {
    TqTextBubble::genBubbleCellViewWithConversation(conversation, org);
    const auto data = uiModelMsg();
    QWidget* background = bkImageView();
    if (!data || !data->userMsg || background == nullptr) {
        return;
    }
    // The icon stands for the whole group: the parts are created together once and reused by later
    // builds, so code that finds the icon may use the labels, separator and buttons too.
    if (!docTypeImage_) {
        docTypeImage_ = new QLabel(background);
        docTypeImage_->setScaledContents(true);
        lblDocName_ = makeDocLabel(background, kDocNameFontSize, nameColor());
        lblDocName_->setObjectName(QStringLiteral("lblDocName"));
        lblDocSize_ = makeDocLabel(background, kDocSizeFontSize, greyColor());
        separator_ = new QFrame(background);
        separator_->setFrameShape(QFrame::HLine);
        separator_->setStyleSheet(QStringLiteral("color: rgb(226, 229, 233);"));
        btnSaveAs_ = makeDocButton(background, [this] { onClickSaveAs(); });
        btnSaveAs_->setObjectName(QStringLiteral("btnSaveAs"));
        btnDownload_ = makeDocButton(background, [this] { onClickDownload(); });
        btnDownload_->setObjectName(QStringLiteral("btnDownload"));
        setDocTitle(btnSaveAs_, "另存为");
        setDocTitle(btnDownload_, "下载");
        const bool multiSelect = isMultiSelectMode();
        btnSaveAs_->setHidden(multiSelect);
        btnDownload_->setHidden(multiSelect);
    }
    const TqModelUserMessage& message = *data->userMsg;
    docTypeImage_->setPixmap(QPixmap::fromImage(
        tq::images::loadNamed(iconNameForMimeType(message.mimeType.value_or("")))));
    // The first piece is taken as the name and the second as the size; a missing piece leaves its
    // label empty.
    const auto pieces =
        CoreUtils::nameAndSizeFromAttachmentName(message.attachmentName.value_or(""));
    docName_ = pieces.empty() ? QString() : QString::fromStdString(pieces[0]);
    docSize_ = pieces.size() < 2 ? QString() : QString::fromStdString(pieces[1]);
    for (QWidget* part :
         std::initializer_list<QWidget*>{docTypeImage_, lblDocName_, lblDocSize_, separator_}) {
        part->show();
    }
    // The state comes first because the button titles determine the widths. The placement after it
    // is needed even when the state stays the same, since the name and size may be new.
    updateState(org);
    placeContent();
}

// The order of the tests matters: a message being sent counts as uploading whatever the store
// says, and a running download is preferred to the stored record.
void TqDocumentBubble::updateState(const Org& org) {
    // Cleared first, so a row that is no longer being sent does not keep the observer of its
    // upload.
    resourceState_ = {};
    const auto data = uiModelMsg();
    if (!data || !data->userMsg) {
        return;
    }
    // Numbers this derivation so that a late store answer can be recognised: an answer carrying 4
    // is dropped once the counter stands at 5.
    const std::uint64_t derivation = ++derivation_;
    if (data->userMsg->sendingState == 1) {
        setFileState(kUploading);
        resourceState_ = TqNotification::observe<TqResourceStateEvent>(
            [bubble = QPointer<TqDocumentBubble>(this)](const TqResourceStateEvent& event,
                                                        const std::string&) {
                // Events about other resources arrive here too, so the id is compared, and
                // progress is ignored once the bubble has left the uploading state.
                if (bubble && bubble->fileState_ == kUploading && event.resId == bubble->resId()) {
                    bubble->showProgress(event.progress);
                }
            },
            org ? org->domain() : std::string());
        return;
    }
    // The transfer knows what the store does not yet: a download of the
    // file under way (this row's bubble was built again meanwhile).
    if (TqFileBubbleServices::shared().isDownloading(resId(), org)) {
        // A bubble already in this state keeps its callbacks; following again would issue another
        // downloadResource call.
        if (fileState_ != kDownloading) {
            followDownload(std::nullopt, org);
        }
        return;
    }
    TqFileBubbleServices::shared().getResourceInfo(
        resId(), org,
        [bubble = QPointer<TqDocumentBubble>(this), derivation](
            std::optional<TqModelResourceInfo> info, bool /*valid*/) {
            if (!bubble || bubble->derivation_ != derivation) {
                return;
            }
            // A recorded path is not enough: if the file is gone from the disk, the state becomes
            // kNotLocal and the download is offered again.
            const bool local = info && info->localPath && !info->localPath->empty() &&
                               CoreUtils::fileIsExist(*info->localPath);
            bubble->setFileState(local ? kLocal : kNotLocal);
        });
}

void TqDocumentBubble::setFileState(std::int32_t state) {
    // An unchanged state is ignored, so a rebuild during a transfer does not restart the spinner.
    if (state == fileState_) {
        return;
    }
    fileState_ = state;
    // The transfer states return early because startTransferIndicator sets the title and places
    // the content itself.
    if (state == kDownloading || state == kUploading) {
        startTransferIndicator();
        return;
    }
    stopTransferIndicator();
    switch (state) {
        // Here the download button merely reports the failure, and the save button becomes the
        // retry; the click handlers follow the same split.
        case kDownloadFailed:
            setDocTitle(btnDownload_, "下载失败");
            setDocTitle(btnSaveAs_, "重试");
            break;
        case kLocal:
            setDocTitle(btnDownload_, "打开");
            setDocTitle(btnSaveAs_, "打开文件夹");
            break;
        default:
            setDocTitle(btnDownload_, "下载");
            setDocTitle(btnSaveAs_, "另存为");
            break;
    }
    // The new titles have other widths, so the buttons must be placed again.
    placeContent();
}

void TqDocumentBubble::startTransferIndicator() {
    QWidget* background = bkImageView();
    if (background == nullptr) {
        return;
    }
    // During a transfer the save button cancels, and the percentage and spinner take the place of
    // the hidden download button.
    setDocTitle(btnSaveAs_, "取消");
    if (btnDownload_) {
        btnDownload_->hide();
    }
    // The label has no text until the first showProgress, which also shows it.
    if (!lblPercent_) {
        lblPercent_ = makeDocLabel(background, kDocSizeFontSize, greyColor());
        lblPercent_->setObjectName(QStringLiteral("lblPercent"));
        lblPercent_->setTextInteractionFlags(Qt::TextSelectableByMouse);
        lblPercent_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    if (!spinner_) {
        spinner_ = new TqBusyIndicator(background);
    }
    spinner_->show();
    spinner_->startAnimation();
    placeContent();
}

void TqDocumentBubble::stopTransferIndicator() {
    if (spinner_) {
        spinner_->stopAnimation();
    }
    tq::dropView(spinner_);
    tq::dropView(lblPercent_);
    // The save button's own hidden flag tells whether the buttons are meant to be seen, so the
    // download button does not reappear alone or in multi-select mode.
    if (btnDownload_ && !isMultiSelectMode() && btnSaveAs_ && !btnSaveAs_->isHidden()) {
        btnDownload_->show();
    }
}

void TqDocumentBubble::showProgress(double percent) {
    // Progress that arrives when there is no percentage label is ignored.
    if (lblPercent_) {
        lblPercent_->setText(progressText(percent));
        lblPercent_->show();
    }
}

void TqDocumentBubble::downloadFile(std::optional<std::string> path) {
    const Org org = svrOrg();
    // The user asks: a "no such resource" of earlier is asked again.
    TqFileBubbleServices::shared().forgetMissingResource(resId(), org);
    followDownload(std::move(path), org);
}

void TqDocumentBubble::followDownload(std::optional<std::string> path, const Org& org) {
    // Set before the request, so the percentage label exists by the time the first progress
    // arrives.
    setFileState(kDownloading);
    const QPointer<TqDocumentBubble> bubble(this);
    TqFileBubbleServices::shared().downloadResource(
        resId(), TqFileBubbleServices::kResFile, std::move(path), org,
        [bubble](std::int32_t code, std::optional<std::string>,
                 std::optional<TqModelResourceInfo>) {
            if (bubble) {
                // Any code other than 0 counts as a failure. Success sets kLocal without asking
                // the store; withLocalCopy checks the file when it is needed.
                bubble->setFileState(code != 0 ? kDownloadFailed : kLocal);
            }
        },
        [bubble](double percent, std::uint64_t) {
            if (bubble) {
                bubble->showProgress(percent);
            }
        });
}

// Looks the path up at the moment of the click instead of relying on kLocal. If the file is
// missing, act is not called and the buttons return to offering a download; if the bubble is gone,
// nothing happens.
void TqDocumentBubble::withLocalCopy(std::function<void(const std::string&)> act) {
    TqFileBubbleServices::shared().getResourceInfo(
        resId(), svrOrg(),
        [bubble = QPointer<TqDocumentBubble>(this), act = std::move(act)](
            std::optional<TqModelResourceInfo> info, bool) {
            if (!bubble) {
                return;
            }
            // The copy may have been deleted outside the program meanwhile.
            const std::string path = info ? info->localPath.value_or("") : std::string();
            if (!path.empty() && CoreUtils::fileIsExist(path)) {
                act(path);
            } else {
                bubble->setFileState(kNotLocal);
            }
        });
}

void TqDocumentBubble::onClickDownload() {
    switch (fileState_) {
        case kDownloadFailed:
            // The button only says that the download failed.
            return;
        case kLocal:
            withLocalCopy([](const std::string& path) { CoreUtils::openLocalFile(path); });
            return;
        case kDownloading:
        case kUploading:
            return;
        default:
            downloadFile(std::nullopt);
            return;
    }
}

// The second button changes its role with the state: show in folder, cancel, retry, or save under
// a chosen name.
void TqDocumentBubble::onClickSaveAs() {
    const Org org = svrOrg();
    switch (fileState_) {
        case kLocal:
            withLocalCopy([](const std::string& path) { CoreUtils::showInFinder(path); });
            return;
        case kDownloading:
            TqFileBubbleServices::shared().cancelDownload(resId(), org);
            // The buttons change back at once, without waiting for the download's own callback.
            setFileState(kNotLocal);
            return;
        case kUploading: {
            // Cancelling an upload also removes the message that was to carry the file.
            TqFileBubbleServices::shared().cancelUpload(resId(), org);
            if (const auto data = uiModelMsg(); data && data->userMsg) {
                TqFileBubbleServices::shared().removeMessage(*data->userMsg, org);
            }
            return;
        }
        case kDownloadFailed:
            downloadFile(std::nullopt);
            return;
        default: {
            // The name came from the sender: one plain component, whatever
            // it holds.
            const QString proposed =
                QString::fromStdString(tq::sanitizedPathComponent(shownName().toStdString()));
            TqFileBubbleServices::shared().chooseSavePath(
                proposed, this, [bubble = QPointer<TqDocumentBubble>(this)](std::string path) {
                    // An empty path means that no place was chosen, so no download starts.
                    if (bubble && !path.empty()) {
                        bubble->downloadFile(std::move(path));
                    }
                });
            return;
        }
    }
}

void TqDocumentBubble::placeContent() {
    TqTextBubble::placeContent();
    QWidget* background = bkImageView();
    // Until the file parts exist, only the base's content is laid out.
    if (!docTypeImage_ || background == nullptr) {
        return;
    }
    const qreal line = std::ceil(docLineHeight());
    const qreal left = contentLeftOffset();
    const qreal right = background->width() - contentRightOffset();
    // Measured from the bottom edge, so the height of the text above does not matter. With a
    // height of 200, a line of 17 and an icon of 46, the icon spans 106 to 152 and the buttons 173
    // to 190, which leaves 10 below them.
    const QRectF icon(left, background->height() - (line + kDocIconAboveBottom), kIconSide,
                      kIconSide);
    docTypeImage_->setGeometry(icon.toAlignedRect());
    const qreal textLeft = icon.right() + kDocSpacing;
    // Kept from going negative when the background is narrower than the icon and margins.
    const qreal textWidth = std::max<qreal>(0, right - textLeft);
    lblDocName_->setGeometry(QRectF(textLeft, icon.top(), textWidth, line).toAlignedRect());
    // Shortened from docName_ and not from the label's text, so a wider layout brings back what an
    // earlier one cut. Cutting in the middle keeps the start of the name and its extension.
    lblDocName_->setText(QFontMetrics(lblDocName_->font())
                             .elidedText(docName_, Qt::ElideMiddle, static_cast<int>(textWidth)));
    const qreal sizeLine = std::ceil(TqUIUtils::fontHeightWithFontSize(kDocSizeFontSize));
    // The size sits on the icon's bottom edge, as the name sits on its top edge.
    lblDocSize_->setGeometry(
        QRectF(textLeft, icon.bottom() - sizeLine, textWidth, sizeLine).toAlignedRect());
    lblDocSize_->setText(QFontMetrics(lblDocSize_->font())
                             .elidedText(docSize_, Qt::ElideMiddle, static_cast<int>(textWidth)));
    separator_->setGeometry(
        QRectF(icon.left(), icon.bottom() + kDocSpacing, right - icon.left(), 1).toAlignedRect());

    const qreal buttonsTop = icon.bottom() + kDocButtonsBelowIcon;
    // Measures the current title and adds 2 of slack, so a title 36 wide gets a button of 38.
    auto widthOf = [](QPushButton* button) {
        return std::ceil(QFontMetrics(button->font()).horizontalAdvance(button->text())) + 2;
    };
    const qreal saveWidth = widthOf(btnSaveAs_);
    // The row is laid out from the right: with the right edge at 288, a save button of 38 starts
    // at 250, and a download button of 26 starts at 250 - 10 - 26 = 214.
    const QRectF save(right - saveWidth, buttonsTop, saveWidth, line);
    btnSaveAs_->setGeometry(save.toAlignedRect());
    const qreal downloadWidth = widthOf(btnDownload_);
    btnDownload_->setGeometry(
        QRectF(save.left() - kDocSpacing - downloadWidth, buttonsTop, downloadWidth, line)
            .toAlignedRect());
    if (lblPercent_) {
        const qreal percentLine = std::ceil(TqUIUtils::fontHeightWithFontSize(kDocSizeFontSize));
        // Uses the download button's place: with the save button starting at 250, the percentage
        // starts at 250 - 10 - 40 = 200 and the spinner at 200 - 10 - 16 = 174, both centred on
        // the button's height.
        const QRectF percent(save.left() - kDocSpacing - kDocPercentWidth,
                             save.center().y() - percentLine / 2, kDocPercentWidth, percentLine);
        lblPercent_->setGeometry(percent.toAlignedRect());
        if (spinner_) {
            spinner_->setGeometry(QRectF(percent.left() - kDocSpacing - kDocSpinnerSide,
                                         save.center().y() - kDocSpinnerSide / 2, kDocSpinnerSide,
                                         kDocSpinnerSide)
                                      .toAlignedRect());
        }
    }
}

#include "moc_TqDocumentBubble.cpp"
