#pragma once

#include <QtCore/QString>

#include <memory>

#include "UI/Contacts/TqPickerCard.h"
#include "UI/Contacts/TqPickerCellParts.h"
#include "UI/NSUIControl/TqTableCellView.h"

class LocalOrganization;
class QAbstractButton;
class QLabel;
class TqModelConversation;
class TqModelOrgStruct;
class TqResImageSource;
class TqStateButton;

// A row of the member picker's chosen list (48 points high, set by the
// window): the avatar (30 points, "_96" over the default picture, or the
// department picture) with the "未注册" badge, the name in font 13 with the
// outside-organisation flag after it, and the remove button at the right,
// whose click the window handles (imgCheck). A name of 16 characters or
// more that is far wider than the row gets its full text as a tool tip.
// Every load sets every part.
class TqGroupCreateRightMemberCellView final : public TqTableCellView {
    Q_OBJECT

public:
    static constexpr const char* kIdentifier = "TqGroupCreateRightMemberCellView";
    static constexpr int kAvatarSize = 30;
    static constexpr int kRemoveSize = 16;

    // Avatars from `images` (not owned; the resource bus when null).
    explicit TqGroupCreateRightMemberCellView(TqResImageSource* images = nullptr);
    ~TqGroupCreateRightMemberCellView() override;

    // A member or a contact.
    void loadRightMember(const TqPickerCard& card, const std::shared_ptr<LocalOrganization>& org);
    void loadRightOrgConversation(const TqModelConversation& conversation,
                                  const std::shared_ptr<LocalOrganization>& org);
    void loadRightOrgStruct(const TqModelOrgStruct& node);
    // The name shown ("..." for an empty one); its tool tip is cleared.
    void updateName(const QString& name);

    TqButtonResImage* btnHeader() const { return parts_.avatar(); }
    QLabel* lblName() const { return parts_.name(); }
    // The remove button.
    QAbstractButton* imgCheck() const;
    TqPickerImageView* outFlagView() const { return parts_.flag(); }
    TqKitLabelView* lblRegistered() const { return parts_.badge(); }
    const QString& shownName() const { return parts_.fullName(); }

protected:
    void setUp() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutParts();
    // The name's tool tip for the width the row has now.
    void updateNameToolTip();

    TqResImageSource* images_ = nullptr;
    TqPickerCellParts parts_;
    TqStateButton* imgCheck_ = nullptr;
};
