/*
 * Shows a department's name on one line with a separator painted beneath it. loadOrgStruct stores
 * the full name, and layoutName, run after each load and each resize, centres the label and cuts
 * the name to the row's width.
 */
#include "UI/Contacts/TqOrgStructTableCellView.h"

#include <QtGui/QPainter>
#include <QtWidgets/QLabel>

#include <algorithm>

#include "Controls/TqKit.h"
#include "UI/Contacts/TqContactsStyle.h"

namespace {

constexpr int kStructRowLeft = 20;
constexpr int kStructRowRight = 20;
constexpr int kStructNameHeight = 20;
constexpr qreal kStructNameFontSize = 14;

QLabel* structLabel(QWidget* parent, const QColor& colour) {
    auto* label = new QLabel(parent);
    // Names come from data, so markup in them is shown as typed instead of being rendered.
    label->setTextFormat(Qt::PlainText);
    label->setFont(tq::kitFont(kStructNameFontSize));
    // Lets clicks on the text reach the row beneath the label.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Inside a table's viewport the inherited role would be the base's text.
    label->setForegroundRole(QPalette::WindowText);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

}  // namespace

void TqOrgStructTableCellView::setUp() {
    lblName_ = structLabel(this, tq::contacts::kDarkGrey);
    lblName_->setObjectName(QStringLiteral("lblName"));
    lblCount_ = structLabel(this, tq::contacts::kMiddleGrey);
    lblCount_->hide();
}

void TqOrgStructTableCellView::loadOrgStruct(const TqModelOrgStruct& department) {
    const std::string name = department.name.value_or(std::string());
    // A missing name and an empty one are treated alike.
    name_ = name.empty() ? QStringLiteral("...") : QString::fromStdString(name);
    layoutName();
}

void TqOrgStructTableCellView::resizeEvent(QResizeEvent* event) {
    TqTableCellView::resizeEvent(event);
    layoutName();
}

void TqOrgStructTableCellView::layoutName() {
    // A load before setUp only stores the name; a later layout shows it.
    if (lblName_ == nullptr) {
        return;
    }
    const int room = std::max(0, width() - kStructRowLeft - kStructRowRight);
    lblName_->setGeometry(kStructRowLeft, (height() - kStructNameHeight) / 2, room,
                          kStructNameHeight);
    // Always cut from name_: cutting the label's own text would lose the end of the name for good
    // once the row had been narrow.
    lblName_->setText(lblName_->fontMetrics().elidedText(name_, Qt::ElideRight, room));
}

void TqOrgStructTableCellView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    tq::contacts::drawSeparator(painter, size(), kStructRowLeft);
}

#include "moc_TqOrgStructTableCellView.cpp"
