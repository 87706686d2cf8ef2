/*
 * Lays out one day of pictures as a date line over a grid of thumbnail buttons. The buttons are
 * made on demand and kept, so a recycled cell only gives them new resources and hides those it
 * does not need. Button k keeps tag k and its place for good; that tag is what a click handler
 * uses to find the picture in the day. The row height and the thumbnail frames come from the same
 * constants and must change together.
 */
#include "UI/ChatHistory/TqChatImageTableCellView.h"

#include <QtGui/QPalette>
#include <QtWidgets/QLabel>

#include "Controls/TqKit.h"
#include "UI/NSUIControl/TqButtonResImage.h"
#include "UI/NSUIControl/TqImages.h"

namespace {

constexpr const char* kDayThumbnailSuffix = "_300";

}  // namespace

TqChatImageTableCellView::TqChatImageTableCellView(TqResImageSource* images) : images_(images) {}

TqChatImageTableCellView::~TqChatImageTableCellView() = default;

int TqChatImageTableCellView::heightForPictureCount(int pictures) {
    // Rounds up to full lines: 5 pictures give (5 + 3) / 4 = 2 lines and a height of 2 * 120 + 37
    // = 277. No pictures leave just the date line, 37.
    const int lines = pictures <= 0 ? 0 : (pictures + kColumns - 1) / kColumns;
    return lines * kPitch + kHeader;
}

QRect TqChatImageTableCellView::thumbnailFrame(int k) {
    return {kLeft + kPitch * (k % kColumns), kHeader + kPitch * (k / kColumns), kThumbnailSide,
            kThumbnailSide};
}

void TqChatImageTableCellView::setUp() {
    date_ = new QLabel(this);
    date_->setObjectName(QStringLiteral("chatImageDate"));
    date_->setTextFormat(Qt::PlainText);
    date_->setFont(tq::kitFont(12));
    // A palette, not a style sheet: a style sheet puts every paint of the
    // label through the style sheet's rules.
    QPalette palette = date_->palette();
    palette.setColor(QPalette::WindowText, QColor(0x11, 0x11, 0x11));
    date_->setPalette(palette);
    date_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    date_->setGeometry(kLeft, 10, 100, 17);
}

TqButtonResImage* TqChatImageTableCellView::makeThumbnail(int k) {
    auto* button = new TqButtonResImage(this);
    button->setObjectName(QStringLiteral("chatImageThumbnail"));
    // The k-th button always shows the day's k-th picture: its tag and
    // frame are set once.
    button->setProperty(TqButtonResImage::kTagProperty, k);
    button->setGeometry(thumbnailFrame(k));
    if (images_ != nullptr) {
        button->setImageSource(images_);
    }
    button->setImageCached(false);
    button->setInnderBorder(true);
    button->setIsAspectFill(true);
    button->setIsHighQuality(true);
    button->setCursor(Qt::PointingHandCursor);
    connect(button, &QAbstractButton::clicked, this,
            [this, target = QPointer<TqButtonResImage>(button)] {
                if (target) {
                    emit thumbnailClicked(target);
                }
            });
    return button;
}

void TqChatImageTableCellView::loadView(const TqChatImageDay& day,
                                        const std::shared_ptr<LocalOrganization>& org) {
    // Must come first: date_ is null until setUp() has run.
    ensureSetUp();
    QString date;
    if (!day.empty()) {
        const TqChatImageEntry& first = day.front();
        // The day stored with the entry saves a time conversion; an entry without one has its day
        // worked out from the send time.
        date =
            (first.day.isValid() ? first.day : TqChatImageHistory::localDay(first.message.sendTime))
                .toString(QStringLiteral("yyyy/MM/dd"));
    }
    date_->setText(date);
    int k = 0;
    for (const TqChatImageEntry& entry : day) {
        for (const TqModelAttachmentFile& picture : entry.pictures) {
            // k grows by one for each picture, so it is at most the number of buttons, and one new
            // button is enough to make the index below valid.
            if (static_cast<std::size_t>(k) == buttons_.size()) {
                buttons_.emplace_back(makeThumbnail(k));
                // The thumbnails below the date (they do not meet): the
                // cell copies its thumbnails in its own paint only while
                // they are its lowest views, and Qt then paints them not.
                date_->raise();
            }
            TqButtonResImage* button = buttons_[static_cast<std::size_t>(k)];
            button->setResourceId(picture.resourceId.value_or(""), kDayThumbnailSuffix,
                                  tq::images::imgPictureviewDefault(), org);
            if (button->isHidden()) {
                button->show();
            }
            ++k;
        }
    }
    // The first k buttons are the ones in use. thumbnails() relies on this count, since buttons_
    // may hold more from a fuller day shown earlier.
    shown_ = k;
    // Left-over buttons are hidden and not deleted, so they no longer show or take clicks for a
    // day that lacks those pictures.
    for (std::size_t i = static_cast<std::size_t>(k); i < buttons_.size(); ++i) {
        if (!buttons_[i]->isHidden()) {
            buttons_[i]->hide();
        }
    }
}

std::vector<TqButtonResImage*> TqChatImageTableCellView::thumbnails() const {
    std::vector<TqButtonResImage*> shown;
    for (int i = 0; i < shown_; ++i) {
        shown.push_back(buttons_[static_cast<std::size_t>(i)]);
    }
    return shown;
}

#include "moc_TqChatImageTableCellView.cpp"
