/*
 * Paints the members of a department as a grid of tiles inside one table row and routes mouse
 * input to them. Tiles are not widgets: the grid makes a controller for an index the first time it
 * is painted or clicked, and load throws them all away. Painting and hit testing share the frames
 * of TqOrgMemberTileLayout, so what is seen and what is clicked agree. Pictures come from
 * avatars_, which calls back when one arrives, and just the places showing it are painted again. A
 * press remembers its tile and the release acts on it, while a double click acts at once.
 */
#include "UI/Contacts/TqOrgMemberTableCellView.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPaintEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <algorithm>

#include "Controls/TqKit.h"
#include "Controls/TqKitLabelView.h"
#include "UI/Contacts/TqContactsServices.h"
#include "UI/Contacts/TqContactsStyle.h"
#include "UI/Contacts/TqOrgMemberItemViewController.h"
#include "UI/Contacts/TqOrgMemberTileLayout.h"
#include "UI/Contacts/TqPaintedAvatars.h"

namespace {

using Tiles = TqOrgMemberTileLayout;

constexpr qreal kTilePictureRadius = 3;
constexpr qreal kTileNameSize = 13;
constexpr qreal kTilePositionSize = 12;

// A picture covering `frame` (its centre cut out) with rounded corners.
void drawRoundedPicture(QPainter& painter, const QRectF& frame, const QImage& image) {
    // An empty image would lead to a division by zero below.
    const QSizeF size = image.deviceIndependentSize();
    if (size.isEmpty()) {
        return;
    }
    // The larger scale makes the image cover the frame. For an image of 100 x 50 in a frame of 40
    // x 40 it is max(0.4, 0.8) = 0.8, the part shown is 50 x 50, and it starts 25 from the left
    // and 0 from the top.
    const qreal scale = std::max(frame.width() / size.width(), frame.height() / size.height());
    const QSizeF shown(frame.width() / scale, frame.height() / scale);
    // drawImage takes its source rectangle in the image's pixels, so the part is multiplied by the
    // pixel ratio: at a ratio of 2, 25 becomes 50 and 50 x 50 becomes 100 x 100.
    const qreal ratio = image.devicePixelRatio();
    const QRectF source(QPointF((size.width() - shown.width()) / 2 * ratio,
                                (size.height() - shown.height()) / 2 * ratio),
                        shown * ratio);
    // Saved and restored so that the rounded clip does not also cut the mark, the texts and the
    // following tiles.
    painter.save();
    QPainterPath clip;
    clip.addRoundedRect(frame, kTilePictureRadius, kTilePictureRadius);
    painter.setClipPath(clip);
    painter.drawImage(frame, image, source);
    painter.restore();
}

// A line centred in `frame`.
void drawCentredLine(QPainter& painter, const QRect& frame, const QStaticText& line) {
    const QSizeF size = line.size();
    painter.drawStaticText(QPointF(frame.x() + (frame.width() - size.width()) / 2,
                                   frame.y() + (frame.height() - size.height()) / 2),
                           line);
}

}  // namespace

// --- The grid ---------------------------------------------------------------------

TqOrgMemberGridView::TqOrgMemberGridView(std::shared_ptr<TqContactsServices> services,
                                         QWidget* parent)
    : QWidget(parent),
      services_(std::move(services)),
      avatars_(std::make_unique<TqPaintedAvatars>(Tiles::pictureFrame().size())) {
    // Reads the member, since the parameter of nearly the same name has been moved from. The
    // services must not be null.
    avatars_->setImageSource(services_->imageSource());
    avatars_->setArrived([this](const std::string& photoResId) { repaintPhoto(photoResId); });
}

TqOrgMemberGridView::~TqOrgMemberGridView() = default;

void TqOrgMemberGridView::load(Members members, std::shared_ptr<LocalOrganization> org) {
    // The controllers go first because they point into the old member list, which may be freed
    // when members_ is replaced. Destroying them also drops their delayed clicks.
    items_.clear();
    // Forgets a press made on the old list; its release would otherwise act on whoever now has the
    // same index.
    pressed_ = -1;
    members_ = std::move(members);
    org_ = std::move(org);
    avatars_->setOrganization(org_);
    // One empty slot for each member; itemAt fills a slot when it is needed.
    items_.resize(static_cast<std::size_t>(count()));
    update();
}

int TqOrgMemberGridView::tilesPerRow() const {
    // Adds back the left inset that the row takes off the grid's width, so the columns are
    // reckoned from the full row.
    return Tiles::tilesPerRow(width() + Tiles::kGridLeft);
}

TqOrgMemberItemViewController* TqOrgMemberGridView::itemAt(int index) {
    if (index < 0 || index >= count()) {
        return nullptr;
    }
    auto& item = items_[static_cast<std::size_t>(index)];
    if (!item) {
        item = std::make_unique<TqOrgMemberItemViewController>(*services_, this);
        item->setSvrOrg(org_);
        // Points into the shared list, which members_ keeps alive as long as the controllers.
        item->setRepresentedObject(&(*members_)[static_cast<std::size_t>(index)]);
    }
    // Set on every call, not just at creation, because a new width moves the tiles: index 5 is in
    // column 1 with four tiles to a row and in column 2 with three.
    item->setFrame(Tiles::tileFrame(index, tilesPerRow()));
    return item.get();
}

int TqOrgMemberGridView::madeItemCount() const {
    return static_cast<int>(
        std::count_if(items_.begin(), items_.end(), [](const auto& item) { return !!item; }));
}

const QPixmap& TqOrgMemberGridView::registeredMark() {
    const qreal ratio = devicePixelRatioF();
    // Drawn again when the pixel ratio changes, as when the window moves to a screen of another
    // density; the old pixmap would look blurred or be scaled.
    if (registeredMark_.isNull() || registeredMark_.devicePixelRatio() != ratio) {
        // The kit's label in its avatar preset, drawn once for every tile.
        TqKitLabelView label;
        label.setText(tq::uiText("未注册"));
        label.setDefaultRegisteredProperty(Tiles::pictureFrame().width());
        const QSize size = label.size();
        // Sized in device pixels and then given the ratio, so it is sharp yet takes up the label's
        // own size when painted.
        registeredMark_ = QPixmap(size * ratio);
        registeredMark_.setDevicePixelRatio(ratio);
        // A new pixmap has undefined contents, so it is cleared before the label is rendered.
        // DrawChildren alone leaves out the window background, which keeps the space around the
        // mark transparent.
        registeredMark_.fill(Qt::transparent);
        label.render(&registeredMark_, QPoint(), QRegion(), QWidget::DrawChildren);
    }
    return registeredMark_;
}

void TqOrgMemberGridView::paintEvent(QPaintEvent* event) {
    if (count() == 0) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QFont nameFont = tq::kitFont(kTileNameSize);
    const QFont positionFont = tq::kitFont(kTilePositionSize);
    const qreal ratio = devicePixelRatioF();
    const int perRow = tilesPerRow();
    const QRect area = event->rect();
    // Only rows and columns touching the exposed area are painted, which also limits the
    // controllers made. With tiles 100 high, an area from 130 to 250 would give rows 1 and 2.
    const int firstRow = std::max(0, area.top() / Tiles::kTileHeight);
    const int lastRow = area.bottom() / Tiles::kTileHeight;
    const int firstColumn = std::max(0, area.left() / Tiles::kTileWidth);
    // Held to the last column, as a wide area would otherwise run into the next row's indexes:
    // with four to a row, column 4 of row 0 would be index 4, the first tile of row 1.
    const int lastColumn = std::min(perRow - 1, area.right() / Tiles::kTileWidth);
    for (int row = firstRow; row <= lastRow; ++row) {
        for (int column = firstColumn; column <= lastColumn; ++column) {
            TqOrgMemberItemViewController* item = itemAt(row * perRow + column);
            // Indexes grow in painting order, so after the first one past the end there is nothing
            // left to paint.
            if (item == nullptr) {
                return;
            }
            const QPoint tile = item->frame().topLeft();
            const QRect picture = Tiles::pictureFrame().translated(tile);
            QImage image = avatars_->picture(item->photoResId(), ratio);
            // The default picture stands in while there is no image to draw; when the photo
            // arrives, repaintPhoto brings the tile back here.
            drawRoundedPicture(painter, picture,
                               image.isNull() ? avatars_->defaultPicture(ratio) : image);
            if (item->isRegisteredMarkShown()) {
                painter.drawPixmap(Tiles::registeredFrame().translated(tile).topLeft(),
                                   registeredMark());
            }
            painter.setFont(nameFont);
            painter.setPen(tq::contacts::kDarkGrey);
            drawCentredLine(painter, Tiles::nameFrame().translated(tile), item->nameLine());
            if (!item->positionText().isEmpty()) {
                painter.setFont(positionFont);
                painter.setPen(tq::contacts::kMiddleGrey);
                drawCentredLine(painter, Tiles::positionFrame().translated(tile),
                                item->positionLine());
            }
        }
    }
}

// Finds the tile first, then asks whether the point is in its content; the margins between
// contents give -1, the same as a point on no tile.
int TqOrgMemberGridView::contentAt(QPoint point) const {
    const int perRow = tilesPerRow();
    const int index = Tiles::tileAt(point, perRow, count());
    if (index < 0) {
        return -1;
    }
    const QRect tile = Tiles::tileFrame(index, perRow);
    return Tiles::contentFrame().translated(tile.topLeft()).contains(point) ? index : -1;
}

void TqOrgMemberGridView::mousePressEvent(QMouseEvent* event) {
    const int index =
        event->button() == Qt::LeftButton ? contentAt(event->position().toPoint()) : -1;
    if (index < 0) {
        // Outside the tiles' content: the table's.
        event->ignore();
        return;
    }
    pressed_ = index;
    doubleClicked_ = false;
    event->accept();
}

void TqOrgMemberGridView::mouseReleaseEvent(QMouseEvent* event) {
    // Taken and cleared in one step, so that each early return below also ends the press.
    const int pressed = std::exchange(pressed_, -1);
    if (event->button() != Qt::LeftButton || pressed < 0) {
        event->ignore();
        return;
    }
    event->accept();
    if (std::exchange(doubleClicked_, false)) {
        return;  // the second click of a double click: handled on its press
    }
    const QPoint point = event->position().toPoint();
    // Releasing away from the pressed tile drops the click. When the two agree, the index is known
    // to be in range, so itemAt returns a tile.
    if (contentAt(point) != pressed) {
        return;
    }
    TqOrgMemberItemViewController* item = itemAt(pressed);
    // The name opens the card at once; the rest of the content waits for a possible double click.
    if (Tiles::nameFrame().translated(item->frame().topLeft()).contains(point)) {
        item->onClickMember();
    } else {
        item->onButtonClicked();
    }
}

// Qt sends this in place of the second press, after the first click's release. pressed_ and
// doubleClicked_ are therefore set here, so that the second release is accepted but starts no
// further click.
void TqOrgMemberGridView::mouseDoubleClickEvent(QMouseEvent* event) {
    const int index =
        event->button() == Qt::LeftButton ? contentAt(event->position().toPoint()) : -1;
    if (index < 0) {
        event->ignore();
        return;
    }
    event->accept();
    pressed_ = index;
    doubleClicked_ = true;
    itemAt(index)->onDoubleClickMember();
}

void TqOrgMemberGridView::repaintPhoto(const std::string& photoResId) {
    if (!members_) {
        return;
    }
    const int perRow = tilesPerRow();
    // Goes through the whole list because several entries may share a photo. An entry without a
    // photo id never equals the string, and only the picture's frame is painted again.
    for (std::size_t i = 0; i < members_->size(); ++i) {
        const auto& member = (*members_)[i].orgMember;
        if (member && member->photoResId == photoResId) {
            update(Tiles::pictureFrame().translated(
                Tiles::tileFrame(static_cast<int>(i), perRow).topLeft()));
        }
    }
}

// --- The row ----------------------------------------------------------------------

TqOrgMemberTableCellView::TqOrgMemberTableCellView(std::shared_ptr<TqContactsServices> services)
    : services_(std::move(services)) {}

void TqOrgMemberTableCellView::setUp() {
    // The row is the grid's parent and deletes it.
    memberCollection_ = new TqOrgMemberGridView(services_, this);
    memberCollection_->setObjectName(QStringLiteral("memberCollection"));
}

void TqOrgMemberTableCellView::loadOrgMember(TqOrgMemberGridView::Members members,
                                             std::shared_ptr<LocalOrganization> org) {
    memberCollection_->load(std::move(members), std::move(org));
}

void TqOrgMemberTableCellView::resizeEvent(QResizeEvent* event) {
    TqTableCellView::resizeEvent(event);
    // The grid gets what is right of and below its inset; a row smaller than the inset gives it a
    // size of 0, not a negative one.
    memberCollection_->setGeometry(Tiles::kGridLeft, Tiles::kGridTop,
                                   std::max(0, width() - Tiles::kGridLeft),
                                   std::max(0, height() - Tiles::kGridTop));
}

void TqOrgMemberTableCellView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    tq::contacts::drawSeparator(painter, size(), 20);
}

#include "moc_TqOrgMemberTableCellView.cpp"
