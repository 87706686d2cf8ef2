#pragma once

#include <cstdint>
#include <memory>

#include "UI/Contacts/TqMemberCellView.h"
#include "UI/Contacts/TqPickerCard.h"
#include "UI/Contacts/TqPickerCellParts.h"

class LocalOrganization;
class QLabel;
class TqModelGroup;
class TqResImageSource;

// The picker's row of a person or a group (contacts list, search list, the
// organisation outline's members) and the member row of the chat's read
// and unread window (state 2, no check box): the avatar (36 points, "_96"
// over the person's or the group's default picture) with the "未注册" badge
// along its foot, the name in font 14 ("..." without one) with the
// outside-organisation flag after it, the department path in font 12 under
// it, and the check image of the row's state at the right. Every load sets
// every part, so a recycled cell shows nothing of the row it showed before.
class TqGroupCreateContactCellView final : public TqMemberCellView {
    Q_OBJECT

public:
    static constexpr int kAvatarSize = 36;
    static constexpr int kCheckSize = 22;

    // Avatars from `images` (not owned; the resource bus when null).
    explicit TqGroupCreateContactCellView(TqResImageSource* images = nullptr);
    ~TqGroupCreateContactCellView() override;

    // A person in the row state `selectType`; the flag when the person's
    // user id belongs to another organisation than `org`'s.
    void loadContact(const TqPickerCard& card, std::int32_t selectType,
                     const std::shared_ptr<LocalOrganization>& org);
    // TqMemberCellView: a group member.
    void loadContact(const TqModelGroupMember& member, int selectType,
                     const std::shared_ptr<LocalOrganization>& org) override;
    // A group: its picture and name, no department line, badge or flag.
    void loadGroup(const TqModelGroup& group, std::int32_t selectType,
                   const std::shared_ptr<LocalOrganization>& org);
    // The check image of the state; a value outside 0 to 3 leaves it.
    void updateSelectType(std::int32_t selectType);

    TqButtonResImage* btnHeader() const override { return parts_.avatar(); }
    QLabel* lblName() const { return parts_.name(); }
    QLabel* lblPosition() const { return lblPosition_; }
    TqPickerImageView* imgCheck() const { return imgCheck_; }
    TqPickerImageView* outFlagView() const { return parts_.flag(); }
    TqKitLabelView* lblRegistered() const { return parts_.badge(); }
    // The full name and department path (the fields may show them cut).
    const QString& shownName() const { return parts_.fullName(); }
    const QString& shownPath() const { return fullPath_; }

protected:
    void setUp() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setCheckImage(std::int32_t selectType, bool leaveOnUnknown);
    void layoutParts();

    TqResImageSource* images_ = nullptr;
    TqPickerCellParts parts_;
    QLabel* lblPosition_ = nullptr;
    TqPickerImageView* imgCheck_ = nullptr;
    QString fullPath_;
};
