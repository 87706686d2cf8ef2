/*
 * Prepares what one member tile shows and turns its clicks into a card or a chat.
 * setRepresentedObject derives the texts from the entry, the text lines are laid out when first
 * asked for, and the frame set by the grid places the card. A single click only schedules
 * onClickMember, so that a double click can still cancel it.
 */
#include "UI/Contacts/TqOrgMemberItemViewController.h"

#include <QtGui/QFontMetricsF>
#include <QtWidgets/QWidget>

#include "Controls/TqKit.h"
#include "Platform/TqExecutor.h"
#include "UI/Contacts/TqContactsServices.h"
#include "UI/Contacts/TqOrgMemberTileLayout.h"
#include "UI/Platform/TqAppShell.h"

namespace {

// Equal to the sizes the grid sets on its painter. Static text is drawn in the painter's font, so
// changing one place only would cut the text for one size and draw it in another.
constexpr qreal kTileNameFontSize = 13;
constexpr qreal kTilePositionFontSize = 12;
constexpr std::int32_t kTilePersonDialogType = 2;

// Name and position are both cut to the name frame's width. Plain text keeps a name such as "<b>"
// from being read as markup, and preparing the line fixes its layout before it is first drawn.
QStaticText tileLine(const QString& text, qreal fontSize) {
    const QFont font = tq::kitFont(fontSize);
    const qreal width = TqOrgMemberTileLayout::nameFrame().width();
    QStaticText line(QFontMetricsF(font).elidedText(text, Qt::ElideRight, width));
    line.setTextFormat(Qt::PlainText);
    line.prepare(QTransform(), font);
    return line;
}

}  // namespace

TqOrgMemberItemViewController::TqOrgMemberItemViewController(TqContactsServices& services,
                                                             QWidget* view, QObject* parent)
    : QObject(parent), services_(services), view_(view) {}

TqOrgMemberItemViewController::~TqOrgMemberItemViewController() = default;

// The entry is not owned and must stay alive while it is set. A pending click is cancelled, or the
// card would open for the new person; linesMade_ is cleared, or the old lines would go on being
// drawn.
void TqOrgMemberItemViewController::setRepresentedObject(const TqModelOrgStruct* entry) {
    entry_ = entry;
    pending_.cancel();
    linesMade_ = false;
    const TqModelOrgMember* person = member();
    const std::string name = person ? person->name.value_or(std::string()) : std::string();
    // A missing member, a missing name and an empty name all end as "...".
    name_ = name.empty() ? QStringLiteral("...") : QString::fromStdString(name);
    position_ =
        person ? QString::fromStdString(person->position.value_or(std::string())) : QString();
}

const TqModelOrgMember* TqOrgMemberItemViewController::member() const {
    return entry_ != nullptr && entry_->orgMember ? &*entry_->orgMember : nullptr;
}

// Makes both lines on the first call after a new entry, so tiles that are never painted cost no
// text layout. positionLine relies on this by calling it first.
const QStaticText& TqOrgMemberItemViewController::nameLine() {
    if (!linesMade_) {
        nameLine_ = tileLine(name_, kTileNameFontSize);
        positionLine_ = tileLine(position_, kTilePositionFontSize);
        linesMade_ = true;
    }
    return nameLine_;
}

const QStaticText& TqOrgMemberItemViewController::positionLine() {
    nameLine();
    return positionLine_;
}

bool TqOrgMemberItemViewController::isRegisteredMarkShown() const {
    const TqModelOrgMember* person = member();
    return person != nullptr && person->registered == 0;
}

std::string TqOrgMemberItemViewController::photoResId() const {
    const TqModelOrgMember* person = member();
    return person ? person->photoResId.value_or(std::string()) : std::string();
}

QRect TqOrgMemberItemViewController::pictureRectInWindow() const {
    // The picture's frame is relative to the tile, so the tile's corner is added: an offset of
    // (10, 5) in a tile at (100, 80) gives (110, 85) in the view.
    const QRect picture = TqOrgMemberTileLayout::pictureFrame().translated(frame_.topLeft());
    if (!view_) {
        return picture;
    }
    return QRect(view_->mapTo(view_->window(), picture.topLeft()), picture.size());
}

void TqOrgMemberItemViewController::onButtonClicked() {
    pending_ =
        TqClock::shared().scheduleAfter(kClickDelay, TqMainThread::executor(),
                                        [self = QPointer<TqOrgMemberItemViewController>(this)] {
                                            if (self) {
                                                self->onClickMember();
                                            }
                                        });
}

void TqOrgMemberItemViewController::onClickMember() {
    const TqModelOrgMember* person = member();
    if (entry_ == nullptr || entry_->type != TqModelOrgStruct::kMemberEntry || person == nullptr) {
        return;
    }
    services_.showCardDetail(svrOrg_, view_ ? view_->window() : nullptr,
                             person->userUniId.value_or(std::string()),
                             person->name.value_or(std::string()),
                             person->photoResId.value_or(std::string()), pictureRectInWindow());
}

void TqOrgMemberItemViewController::onDoubleClickMember() {
    // Cancelled before the entry is checked, so the card of the first click stays away even when
    // there is no chat to open. If the delay has already run out, hideCardDetail below takes the
    // card down.
    pending_.cancel();
    const TqModelOrgMember* person = member();
    if (entry_ == nullptr || entry_->type != TqModelOrgStruct::kMemberEntry || person == nullptr) {
        return;
    }
    services_.hideCardDetail();
    TqOpenConversationEvent chat;
    chat.dialogId = person->userUniId.value_or(std::string());
    chat.name = entry_->name.value_or(std::string());
    chat.photoResId = person->photoResId.value_or(std::string());
    chat.dialogType = kTilePersonDialogType;
    chat.isNeedScrollToVisible = true;
    services_.openChatWithInfo(chat, svrOrg_);
}

#include "moc_TqOrgMemberItemViewController.cpp"
