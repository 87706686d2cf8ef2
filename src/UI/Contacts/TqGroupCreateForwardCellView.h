#pragma once

#include <cstdint>
#include <memory>

#include "UI/Contacts/TqPickerCellParts.h"
#include "UI/NSUIControl/TqTableCellView.h"

class LocalOrganization;
class QLabel;
class TqModelConversation;
class TqResImageSource;

// The picker's row of a conversation (the recent-conversations list): the
// avatar (36 points, "_96" over the default picture of the conversation's
// kind), the name in font 14 ("..." without one) with the
// outside-organisation flag after it for a single chat with someone of
// another organisation, and the check image of the row's state at the
// right. Every load sets every part.
class TqGroupCreateForwardCellView final : public TqTableCellView {
    Q_OBJECT

public:
    static constexpr const char* kIdentifier = "TqGroupCreateForwardCellView";
    static constexpr int kAvatarSize = 36;
    static constexpr int kCheckSize = 22;

    // Avatars from `images` (not owned; the resource bus when null).
    explicit TqGroupCreateForwardCellView(TqResImageSource* images = nullptr);
    ~TqGroupCreateForwardCellView() override;

    void loadConversation(const TqModelConversation& conversation, std::int32_t selectType,
                          const std::shared_ptr<LocalOrganization>& org);
    // The check image of the state; a value outside 0 to 3 leaves it.
    void updateSelectType(std::int32_t selectType);

    TqButtonResImage* btnHeader() const { return parts_.avatar(); }
    QLabel* lblName() const { return parts_.name(); }
    TqPickerImageView* imgCheck() const { return imgCheck_; }
    TqPickerImageView* outFlagView() const { return parts_.flag(); }
    const QString& shownName() const { return parts_.fullName(); }

protected:
    void setUp() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setCheckImage(std::int32_t selectType, bool leaveOnUnknown);
    void layoutParts();

    TqResImageSource* images_ = nullptr;
    TqPickerCellParts parts_;
    TqPickerImageView* imgCheck_ = nullptr;
};
