/*
 * Shows one contact as a table row with avatar, name, department path and a mark for people of
 * another domain. setUp creates the child views, loadView keeps the full texts in name_ and info_,
 * and layoutTexts derives the shown, possibly shortened texts and all positions from them. A
 * resize runs layoutTexts again, so a row that grows wider gets back text that was cut before.
 */
#include "UI/Contacts/TqContactContactTableCellView.h"

#include <QtGui/QPainter>
#include <QtWidgets/QLabel>

#include <algorithm>
#include <cmath>

#include "Business/Organization/LocalOrganization.h"
#include "Controls/TqKit.h"
#include "Controls/TqTextSize.h"
#include "UI/Contacts/TqContactsStyle.h"
#include "UI/NSUIControl/TqButtonResImage.h"
#include "UI/NSUIControl/TqImages.h"
#include "UI/NSUIControl/TqUIUtils.h"

namespace {

constexpr int kContactLeft = 18;
constexpr int kContactAvatar = 40;
constexpr int kContactTextLeft = 68;
constexpr int kContactRight = 20;
constexpr int kContactNameTop = 10;
constexpr int kContactNameHeight = 20;
constexpr int kContactInfoHeight = 16;
constexpr int kOuterMarkSize = 13;
constexpr int kOuterMarkGap = 6;
constexpr int kOuterMarkDrop = 1;
constexpr std::int32_t kContactPersonDialogType = 2;

}  // namespace

// The child pointers stay null until setUp has run, and loadView uses them unchecked, so setUp
// must come first.
TqContactContactTableCellView::TqContactContactTableCellView(TqResImageSource* source)
    : source_(source) {}

void TqContactContactTableCellView::setUp() {
    btnHeader_ = tq::contacts::rowAvatar(this, source_);
    btnHeader_->setIsAspectFill(true);
    btnHeader_->setGeometry(kContactLeft, (60 - kContactAvatar) / 2, kContactAvatar,
                            kContactAvatar);
    lblName_ = tq::contacts::plainLabel(this, 14, tq::contacts::kDarkGrey);
    lblName_->setObjectName(QStringLiteral("lblName"));
    lblInfo_ = tq::contacts::plainLabel(this, 12, tq::contacts::kMiddleGrey);
    lblInfo_->setObjectName(QStringLiteral("lblInfo"));
    imgOuter_ = new QLabel(this);
    imgOuter_->setObjectName(QStringLiteral("imgOuter"));
    // Clicks on the mark pass through to the row beneath it.
    imgOuter_->setAttribute(Qt::WA_TransparentForMouseEvents);
    imgOuter_->setScaledContents(true);
    imgOuter_->setPixmap(QPixmap::fromImage(tq::images::imgOrgOuterContactFlag()));
    imgOuter_->hide();
}

// Missing fields of the contact become empty texts, so a row filled again keeps nothing of the
// previous person.
void TqContactContactTableCellView::loadView(const TqModelContact* contact,
                                             const std::shared_ptr<LocalOrganization>& org) {
    if (contact == nullptr) {
        return;
    }
    const QImage& fallback = TqUIUtils::defaultImageByDialogType(kContactPersonDialogType);
    const std::string photo = contact->photoResId.value_or(std::string());
    if (photo.empty()) {
        // No download for a person without a picture.
        btnHeader_->setResourceId({}, {}, fallback, org);
    } else {
        btnHeader_->setResourceId(photo, "_96", fallback, org);
    }
    name_ = QString::fromStdString(contact->name.value_or(std::string()));
    info_ = QString::fromStdString(contact->branchPath.value_or(std::string()));
    const std::string domain = org ? org->domain() : std::string();
    // A contact without a domain compares as an empty one, and so does a missing organisation.
    // Without an organisation, every contact that has a domain therefore gets the mark.
    imgOuter_->setVisible(contact->contactDomain.value_or(std::string()) != domain);
    layoutTexts();
}

void TqContactContactTableCellView::resizeEvent(QResizeEvent* event) {
    TqTableCellView::resizeEvent(event);
    layoutTexts();
}

void TqContactContactTableCellView::layoutTexts() {
    // A resize can arrive before setUp has made the views; the name label stands for all of them
    // here.
    if (lblName_ == nullptr) {
        return;
    }
    btnHeader_->setGeometry(kContactLeft, (height() - kContactAvatar) / 2, kContactAvatar,
                            kContactAvatar);
    // A row 300 wide leaves 212 for the path and 193 for the name. A name 250 wide is cut to 193,
    // which puts the mark at 68 + 193 + 6 = 267 and its end at 280, exactly the right margin. The
    // mark's room is kept free even while the mark is hidden.
    const int room = std::max(0, width() - kContactTextLeft - kContactRight);
    // The name as wide as its text (leaving the mark its room), so that the
    // mark follows the name's end.
    const int nameRoom = std::max(0, room - kOuterMarkGap - kOuterMarkSize);
    // Rounding up matters: a text 80.2 wide gets 81, while 80 would be too narrow and cost the
    // name its last letters.
    const int nameWidth = std::min(
        nameRoom, static_cast<int>(std::ceil(tq::sizeWithFont(name_, lblName_->font()).width())));
    lblName_->setGeometry(kContactTextLeft, kContactNameTop, nameWidth, kContactNameHeight);
    lblName_->setText(lblName_->fontMetrics().elidedText(name_, Qt::ElideRight, nameWidth));
    lblInfo_->setGeometry(kContactTextLeft, kContactNameTop + kContactNameHeight, room,
                          kContactInfoHeight);
    lblInfo_->setText(lblInfo_->fontMetrics().elidedText(info_, Qt::ElideRight, room));
    const QRect name = lblName_->geometry();
    // With the name at 10 and 20 high, the mark's top is 10 + (20 - 13) / 2 + 1 = 14, as the
    // integer division gives 3.
    imgOuter_->setGeometry(name.x() + name.width() + kOuterMarkGap,
                           name.y() + (name.height() - kOuterMarkSize) / 2 + kOuterMarkDrop,
                           kOuterMarkSize, kOuterMarkSize);
}

void TqContactContactTableCellView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    tq::contacts::drawSeparator(painter, size(), kContactLeft);
}

#include "moc_TqContactContactTableCellView.cpp"
