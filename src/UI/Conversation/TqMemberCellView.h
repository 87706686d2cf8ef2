#pragma once

#include <memory>

#include "UI/NSUIControl/TqTableCellView.h"

class LocalOrganization;
class QLabel;
class TqButtonResImage;
class TqModelGroupMember;
class TqResImageSource;

// A member row as the contacts area draws it: avatar, name and department
// path, and for select type 2 no tick box. The chat's member windows use
// rows through this interface, so that the contacts area's own row takes
// the place of TqMemberRowCell once it exists.
class TqMemberCellView : public TqTableCellView {
    Q_OBJECT

public:
    static constexpr const char* kIdentifier = "TqGroupCreateContactCellView";

    using TqTableCellView::TqTableCellView;

    // Fills the row for the member (a recycled row shows another member
    // before).
    virtual void loadContact(const TqModelGroupMember& member, int selectType,
                             const std::shared_ptr<LocalOrganization>& org) = 0;
    // The avatar button.
    virtual TqButtonResImage* btnHeader() const = 0;
};

// Our member row until the contacts area's: a 36-point avatar, the name in
// font 14 and the department path in font 12 under it.
class TqMemberRowCell : public TqMemberCellView {
    Q_OBJECT

public:
    // Avatars from `images` (not owned; the resource bus when null).
    explicit TqMemberRowCell(TqResImageSource* images = nullptr);

    void loadContact(const TqModelGroupMember& member, int selectType,
                     const std::shared_ptr<LocalOrganization>& org) override;
    TqButtonResImage* btnHeader() const override { return header_; }

    QLabel* nameLabel() const { return name_; }
    QLabel* departmentLabel() const { return department_; }

protected:
    void setUp() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    TqResImageSource* images_ = nullptr;
    TqButtonResImage* header_ = nullptr;
    QLabel* name_ = nullptr;
    QLabel* department_ = nullptr;
};
