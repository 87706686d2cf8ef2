#pragma once

#include <memory>

#include "UI/NSUIControl/TqTableCellView.h"

class LocalOrganization;
class TqButtonResImage;
class TqModelGroupMember;

// A member row as the contacts area draws it: avatar, name and department
// path, and for select type 2 no check box. The chat's member windows use
// rows through this interface; the picker's person row
// (UI/Contacts/TqGroupCreateContactCellView) is the one behind it.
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
