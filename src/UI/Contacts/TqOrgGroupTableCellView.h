#pragma once

#include <cstdint>
#include <memory>

#include "TqProtocol/Group/TqModelGroup.h"
#include "UI/NSUIControl/TqTableCellView.h"

class LocalOrganization;
class QLabel;
class TqButtonResImage;
class TqResImageSource;

// A row of the my-groups page: the group's avatar, its name (or "...") and
// under it "(members)  群主：owner", both plain text cut at their tail.
//
// Layout (points, the row 60 high): the avatar 44 x 44 at (18, 8) with
// corners of 3; the name in font 13 8 right of the avatar, 5 below its top,
// ending 10 before the right edge, 18 high; the second line in font 12,
// 16 high, its foot 5 above the avatar's; the separator along the top from
// 18 in.
class TqOrgGroupTableCellView final : public TqTableCellView {
    Q_OBJECT

public:
    static constexpr const char* kIdentifier = "TqOrgGroupTableCellView";

    // `source`: where avatars come from (null: the resource bus).
    explicit TqOrgGroupTableCellView(TqResImageSource* source = nullptr);

    // Fills the row with the group and the member count to show.
    void loadView(const TqModelGroup& group, std::int32_t memberCount,
                  const std::shared_ptr<LocalOrganization>& org);

    const std::string& dialogId() const { return dialogId_; }
    TqButtonResImage* btnHeader() const { return btnHeader_; }
    QLabel* lblName() const { return lblName_; }
    QLabel* lblCreator() const { return lblCreator_; }

protected:
    void setUp() override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void layoutTexts();

    TqResImageSource* source_ = nullptr;
    TqButtonResImage* btnHeader_ = nullptr;
    QLabel* lblName_ = nullptr;
    QLabel* lblCreator_ = nullptr;
    QString name_;
    QString creator_;
    std::string dialogId_;
};
