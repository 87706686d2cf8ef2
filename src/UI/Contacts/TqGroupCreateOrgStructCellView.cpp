/*
 * Fills, lays out and paints one department row of the picker's outline. Loading a department
 * stores its full name and check image; layoutParts then derives the positions and the shortened
 * label text from the current size, and a resize runs the same step again. Loading and state
 * updates call ensureSetUp before they touch the child widgets, which setUp creates.
 */
#include "UI/Contacts/TqGroupCreateOrgStructCellView.h"

#include <QtGui/QPainter>
#include <QtWidgets/QLabel>

#include <algorithm>
#include <optional>

#include "Controls/TqKit.h"
#include "TqProtocol/Org/TqModelOrgStruct.h"
#include "UI/Contacts/TqContactsStyle.h"
#include "UI/Contacts/TqPickerRowState.h"

namespace {

constexpr int kOrgStructCellInset = 16;
constexpr int kOrgStructCellNameHeight = 20;
const QColor kOrgStructCellLine{243, 244, 248};

}  // namespace

TqGroupCreateOrgCheckButton::TqGroupCreateOrgCheckButton(QWidget* parent)
    : QAbstractButton(parent) {
    // A press on the check leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
}

void TqGroupCreateOrgCheckButton::setImage(const QImage& image) {
    image_ = image;
    update();
}

void TqGroupCreateOrgCheckButton::paintEvent(QPaintEvent*) {
    if (image_.isNull()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(rect(), image_);
}

TqGroupCreateOrgStructCellView::TqGroupCreateOrgStructCellView() = default;
TqGroupCreateOrgStructCellView::~TqGroupCreateOrgStructCellView() = default;

void TqGroupCreateOrgStructCellView::setUp() {
    lblName_ = tq::contacts::plainLabel(this, 14, tq::contacts::kDarkGrey);
    lblName_->setObjectName(QStringLiteral("lblName"));
    imgCheck_ = new TqGroupCreateOrgCheckButton(this);
    imgCheck_->setObjectName(QStringLiteral("imgCheck"));
    layoutParts();
}

void TqGroupCreateOrgStructCellView::loadOrgStruct(const TqModelOrgStruct& orgStruct,
                                                   std::int32_t selectType) {
    ensureSetUp();
    const std::string name = orgStruct.name.value_or("");
    fullName_ = name.empty() ? QStringLiteral("...") : QString::fromStdString(name);
    const std::optional<QImage> image = tq::pickerRow::checkImage(selectType);
    // Without an image for the state the button is cleared, so a recycled cell drops its last
    // check. updateSelectType differs: it keeps the old image then.
    imgCheck_->setImage(image.value_or(QImage()));
    layoutParts();
}

void TqGroupCreateOrgStructCellView::updateSelectType(std::int32_t selectType) {
    ensureSetUp();
    if (const std::optional<QImage> image = tq::pickerRow::checkImage(selectType)) {
        imgCheck_->setImage(*image);
    }
}

void TqGroupCreateOrgStructCellView::resizeEvent(QResizeEvent* event) {
    TqTableCellView::resizeEvent(event);
    layoutParts();
}

void TqGroupCreateOrgStructCellView::layoutParts() {
    if (imgCheck_ == nullptr) {
        return;  // not set up yet: laid out once it is
    }
    // In a cell 300 wide and 38 high the check starts at 300 - 16 - 22 = 262, 8 from the top, and
    // the name gets 262 - 8 = 254.
    const int checkLeft = width() - kOrgStructCellInset - kCheckSize;
    imgCheck_->setGeometry(checkLeft, (height() - kCheckSize) / 2, kCheckSize, kCheckSize);
    // A cell narrower than 46 would give a negative width, so it stops at 0.
    const int nameWidth = std::max(0, checkLeft - 8);
    lblName_->setGeometry(0, (height() - kOrgStructCellNameHeight) / 2, nameWidth,
                          kOrgStructCellNameHeight);
    // Cut from fullName_, not from the label's own text, so a wider cell brings the lost letters
    // back.
    lblName_->setText(lblName_->fontMetrics().elidedText(fullName_, Qt::ElideRight, nameWidth));
}

void TqGroupCreateOrgStructCellView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(QRect(0, height() - 1, width(), 1), kOrgStructCellLine);
}

#include "moc_TqGroupCreateOrgStructCellView.cpp"
