/*
 * Shows one member as a row built from child widgets. loadMember keeps the full name and path,
 * layoutTexts shortens them to the present width and places the avatar and texts, and colourTexts
 * picks colours from the selected state. The children exist only once setUp has run: layoutTexts
 * and colourTexts return early before that, while loadMember uses the avatar unchecked and so
 * needs setUp first.
 */
#include "UI/Conversation/TqGroupAtCellView.h"

#include <QtWidgets/QLabel>

#include <algorithm>

#include "Controls/TqKit.h"
#include "Controls/TqKitLabelView.h"
#include "UI/NSUIControl/TqButtonResImage.h"
#include "UI/NSUIControl/TqImages.h"
#include "UI/NSUIControl/TqUIUtils.h"

namespace {

constexpr int kAtRowLeft = 8;
// 8 + 28 + 8 = 44, so a row 160 wide leaves the texts 160 - 44 - 6 = 110.
constexpr int kAtRowTextLeft = kAtRowLeft + TqGroupAtCellView::kAvatarSize + 8;
constexpr int kAtRowRightMargin = 6;
constexpr int kAtRowNameHeight = 18;
constexpr int kAtRowPathHeight = 14;
constexpr int kPersonDialogType = 2;

// Plain text format keeps a member name that contains markup from being rendered as rich text.
// Mouse events pass through the label, so a click on the text still reaches the row.
QLabel* plainLabel(QWidget* parent, qreal fontSize) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(tq::kitFont(fontSize));
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

void setTextColour(QLabel* label, const QColor& colour) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

}  // namespace

TqGroupAtCellView::TqGroupAtCellView(TqResImageSource* source) : source_(source) {}

void TqGroupAtCellView::setUp() {
    avatar_ = new TqButtonResImage(this);
    if (source_ != nullptr) {
        avatar_->setImageSource(source_);
    }
    avatar_->enableCornerRadius(2);
    avatar_->setIsAspectFill(true);
    avatar_->setMouseEventForward(true);
    avatar_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A child of the avatar, so it moves with the picture and layoutTexts need not place it.
    unregistered_ = new TqKitLabelView(avatar_);
    unregistered_->setText(tq::uiText("未注册"));
    unregistered_->setDefaultRegisteredProperty(kAvatarSize);
    unregistered_->setAttribute(Qt::WA_TransparentForMouseEvents);
    unregistered_->hide();
    name_ = plainLabel(this, 13);
    branchPath_ = plainLabel(this, 11);
    // A style set before the labels existed was only remembered in selected_; this applies it.
    colourTexts();
}

void TqGroupAtCellView::loadMember(const TqModelGroupMember& member,
                                   const std::shared_ptr<LocalOrganization>& org) {
    // A missing id and an empty one count alike: both mean the all-members row.
    const std::string userUniId = member.userUniId.value_or(std::string());
    if (userUniId.empty()) {
        // The all-members row: a picture of its own, no download.
        avatar_->setResourceId({}, {}, tq::images::imgGroupAtMemberAt(), org);
    } else {
        avatar_->setResourceId(member.photoResId.value_or(std::string()), "_96",
                               TqUIUtils::defaultImageByDialogType(kPersonDialogType), org);
    }
    // Set both ways on each load, since a reused cell may still show the mark of its previous
    // member.
    unregistered_->setVisible(!userUniId.empty() && member.registered == 0);
    const std::string name = member.name.value_or(std::string());
    fullName_ = name.empty() ? QStringLiteral("...") : QString::fromStdString(name);
    fullPath_ = QString::fromStdString(member.branchPath.value_or(std::string()));
    layoutTexts();
}

void TqGroupAtCellView::setBackgroundStyle(int style) {
    // The base keeps the light style whatever it is told: the row keeps
    // what it was told itself.
    TqTableCellView::setBackgroundStyle(style);
    selected_ = style == kBackgroundDark;
    colourTexts();
}

void TqGroupAtCellView::resizeEvent(QResizeEvent* event) {
    TqGroupAtCell::resizeEvent(event);
    layoutTexts();
}

// Always shortens from fullName_ and fullPath_, not from the labels' texts, so a row that grows
// wider gets its letters back. In a row 36 high with a path, top is (36 - 18 - 14) / 2 = 2 and the
// path starts at 20; without one the name is centred alone at 9.
void TqGroupAtCellView::layoutTexts() {
    if (name_ == nullptr) {
        return;
    }
    avatar_->setGeometry(kAtRowLeft, (height() - kAvatarSize) / 2, kAvatarSize, kAvatarSize);
    // Clamped because a row narrower than 50 would otherwise give the labels a negative width.
    const int room = std::max(0, width() - kAtRowTextLeft - kAtRowRightMargin);
    name_->setText(name_->fontMetrics().elidedText(fullName_, Qt::ElideRight, room));
    branchPath_->setText(branchPath_->fontMetrics().elidedText(fullPath_, Qt::ElideRight, room));
    branchPath_->setVisible(!fullPath_.isEmpty());
    if (fullPath_.isEmpty()) {
        name_->setGeometry(kAtRowTextLeft, (height() - kAtRowNameHeight) / 2, room,
                           kAtRowNameHeight);
    } else {
        const int top = (height() - kAtRowNameHeight - kAtRowPathHeight) / 2;
        name_->setGeometry(kAtRowTextLeft, top, room, kAtRowNameHeight);
        branchPath_->setGeometry(kAtRowTextLeft, top + kAtRowNameHeight, room, kAtRowPathHeight);
    }
}

void TqGroupAtCellView::colourTexts() {
    if (name_ == nullptr) {
        return;
    }
    const bool selected = selected_;
    setTextColour(name_, selected ? QColor(Qt::white) : QColor(17, 17, 17));
    setTextColour(branchPath_, selected ? QColor(Qt::white) : QColor(136, 136, 136));
}

#include "moc_TqGroupAtCellView.cpp"
