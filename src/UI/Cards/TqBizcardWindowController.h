#pragma once

#include <QtCore/QPointer>
#include <QtCore/QRect>
#include <QtGui/QImage>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Controls/TqKitButton.h"
#include "Controls/TqKitImageView.h"
#include "Platform/TqSubscription.h"
#include "TqProtocol/Contact/TqModelContact.h"
#include "TqProtocol/Org/TqModelBizcardDetail.h"
#include "UI/Cards/TqBizcardRules.h"
#include "UI/NSUIControl/TqButtonResImage.h"
#include "UI/NSUIControl/TqEventView.h"
#include "UI/NSUIControl/TqWindowController.h"

class TqBizcardDetailInfoWindowController;
class TqBizcardServices;

// The business-card popup: one window for the whole application that shows
// a person's card beside the avatar, name or card bubble the user clicked.
// The top area holds the avatar, the name with the sex and online icons,
// the organisation path and the position; the field area below lists the
// card's details (TqBizcardRules' layoutFieldArea), its long texts opening
// in full in the detail window; the bottom bar keeps the tool buttons.
//
// A second request for the same person at the same place closes the card;
// Esc and the loss of activation close it too (not while the card brings
// its detail window forward). The card shows at the first card-detail
// answer; later answers lay it out again in place, its top edge kept. Every
// answer belongs to the request it answers and is dropped when a newer one
// was made. GUI thread.
class TqBizcardWindowController : public TqWindowController, public TqEventViewDelegate {
    Q_OBJECT

public:
    explicit TqBizcardWindowController(std::shared_ptr<TqBizcardServices> services);
    ~TqBizcardWindowController() override;

    // The application's popup, made on first use.
    static TqBizcardWindowController& instance();

    // The window the card is placed against (not owned).
    void setParentWindow(QWidget* parent) { parentWindow_ = parent; }
    QWidget* parentWindow() const { return parentWindow_; }

    // The card of `userUniId` beside `rect` (in the parent window's
    // coordinates), with `name` and the picture `photoResId` while the
    // details load; an empty id does nothing; the same id and rectangle as
    // the card shown last close it.
    void showCardDetail(const std::string& userUniId, const std::string& name,
                        const std::string& photoResId, const QRect& rect);
    // Hides the card when it is shown.
    void hideCardDetail();
    // The person shown; "" after a second click closed the card.
    const std::string& dialogId() const { return dialogId_; }

    // --- What tests look at ---
    const std::optional<TqModelBizcardDetail>& bizcard() const { return bizcard_; }
    const std::optional<TqModelContact>& contact() const { return contact_; }
    bool searchUnvisibleMember() const { return searchUnvisibleMember_; }
    bool orgManager() const { return orgManager_; }
    const QRect& mouseRect() const { return mouseRect_; }
    QLabel* nameLabel() const { return lblName_; }
    QLabel* pathLabel() const { return lblPath_; }
    QLabel* positionLabel() const { return lblPosition_; }
    TqKitImageView* sexIcon() const { return imageSex_; }
    TqKitImageView* onlineIcon() const { return imageOnline_; }
    TqButtonResImage* avatarPicture() const { return headerPicture_; }
    QScrollArea* scrollView() const { return scrollView_; }
    // The field area (inside its wrapper when it is lower than 150).
    QWidget* fieldArea() const;
    // The view of the field area with the tag, or null.
    QWidget* getButtonByTag(int tag) const;
    const tq::cards::TqCardFieldArea& fieldLayout() const { return fieldLayout_; }
    // Delete, add, forward, send.
    const std::array<TqKitButton*, 4>& toolButtons() const { return toolButtons_; }
    TqBizcardDetailInfoWindowController* infoWindow() const { return infoWindow_.get(); }
    // What a click on a more button or a long field does.
    void onBtnMoreClicked(int tag);
    void onLblEmailClicked();

    // --- Editing on the card ---
    // The pencil of the own signature (1000) or of the remark (1002): its
    // field (1005, 1006) becomes an editor that takes the keyboard.
    void onBtnEditClicked(int tag);
    // The editor's text kept within 50 UTF-16 units.
    void controlTextDidChange(QWidget* field);
    // Editing ended (the editor lost the keyboard): the value is sent when
    // it changed, else the field area is rebuilt.
    void controlTextDidEndEditing(QWidget* field);
    // The avatar: the mask and pencil over the own one while hovered; a
    // click changes the own one or shows another person's photo.
    void onBtnHeaderMouseEntered();
    void onBtnHeaderMouseExited();
    void onBtnHeaderClicked();
    // The own avatar: its picture asked, the avatar dialog over the card;
    // OK with a picture uploads it and sets it on the card.
    void onBtnModifyHeaderClicked();
    void pictureTakerDidEnd(int code, QImage picture);
    QWidget* avatarMask() const { return viewMask_; }
    QWidget* avatarEditIcon() const { return imageEdit_; }
    // The photo the card shows, when there is one.
    const std::optional<std::string>& headerResId() const { return headerResId_; }

    // --- The tool buttons ---
    // Delete, add, forward or send (tq::cards::TqCardTool).
    void onToolButtonClicked(int tool);

protected:
    void windowDidBecomeKey() override;
    void windowDidResignKey() override;
    void windowWillClose() override;
    void viewMouseDown(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool isMyself() const;
    bool sameOrganisation() const;
    const TqModelOrgMember* member() const;
    void reset();
    void showDefaultInfo(const std::string& name, const std::string& photoResId);
    void getOrgEntity();
    void getContactInfo();
    void getBizcardInfo();
    void getOnlineStatus();
    void showTopInfo();
    void refreshDetailInfo();
    void showBottomTools();
    // Builds the field area and answers its height (before the wrapper).
    int showDetailInfo();
    int documentHeight() const;
    void calcAndShowWindow(int fieldHeight);
    void placeOnlineIcon();
    void notifyContactUpdate(const std::vector<TqModelContact>& contacts,
                             const std::string& domain);
    // A toast (normal, 10 from the top) on `superView`, else on the key
    // window, else on the card.
    void showToast(const QString& text, QWidget* superView = nullptr);
    void deleteContactConfirmed();

    std::shared_ptr<TqBizcardServices> services_;
    QPointer<QWidget> parentWindow_;
    QPointer<QLabel> lblName_;
    QPointer<QLabel> lblPath_;
    QPointer<QLabel> lblPosition_;
    QPointer<TqKitImageView> imageSex_;
    QPointer<TqKitImageView> imageOnline_;
    QPointer<TqKitButton> btnHeader_;
    QPointer<TqButtonResImage> headerPicture_;
    QPointer<QScrollArea> scrollView_;
    QPointer<QWidget> viewMask_;
    QPointer<QWidget> imageEdit_;
    std::array<TqKitButton*, 4> toolButtons_{};
    std::unique_ptr<TqBizcardDetailInfoWindowController> infoWindow_;
    TqSubscription contactListSubscription_;

    std::string dialogId_;
    QRect mouseRect_;
    std::optional<TqModelBizcardDetail> bizcard_;
    std::optional<TqModelContact> contact_;
    std::optional<std::string> headerResId_;
    tq::cards::TqCardFieldArea fieldLayout_;
    bool orgManager_ = false;
    bool inital_ = false;
    bool searchUnvisibleMember_ = false;
    // The card closes because it lost activation (not by Esc or a hide).
    bool closingOnResign_ = false;
    // The close of the card on show was handled.
    bool closeNoted_ = true;
    // Each request's answers carry this; a reset makes the older ones stale.
    std::uint64_t generation_ = 0;
};
