#pragma once

#include <QtGui/QPixmap>
#include <QtWidgets/QWidget>

#include <memory>
#include <string>
#include <vector>

#include "TqProtocol/Org/TqModelOrgStruct.h"
#include "UI/NSUIControl/TqTableCellView.h"

class LocalOrganization;
class TqContactsServices;
class TqOrgMemberItemViewController;
class TqPaintedAvatars;
class TqThumbnailCache;

// The grid of member tiles: paints the tiles the exposed area touches and
// hands the clicks on a tile's content to that tile. The tiles
// (TqOrgMemberItemViewController) are made as they are first painted or
// clicked, and none is a widget, so a department of thousands of members
// costs what the tiles on screen cost.
class TqOrgMemberGridView final : public QWidget {
    Q_OBJECT

public:
    using Members = std::shared_ptr<const std::vector<TqModelOrgStruct>>;

    // `services`: kept for the tiles' actions while the grid lives.
    TqOrgMemberGridView(std::shared_ptr<TqContactsServices> services, QWidget* parent = nullptr);
    ~TqOrgMemberGridView() override;

    // The members, one tile each in their order; the tiles of the last
    // members go.
    void load(Members members, std::shared_ptr<LocalOrganization> org);
    int count() const { return members_ ? static_cast<int>(members_->size()) : 0; }
    int tilesPerRow() const;
    // The tile of `index`, made when first asked; null outside the members.
    TqOrgMemberItemViewController* itemAt(int index);
    // The tiles made so far.
    int madeItemCount() const;
    TqPaintedAvatars& avatars() { return *avatars_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    // The tile whose content is under the point, or -1.
    int contentAt(QPoint point) const;
    void repaintPhoto(const std::string& photoResId);
    const QPixmap& registeredMark();

    std::shared_ptr<TqContactsServices> services_;
    Members members_;
    std::shared_ptr<LocalOrganization> org_;
    std::vector<std::unique_ptr<TqOrgMemberItemViewController>> items_;
    std::unique_ptr<TqPaintedAvatars> avatars_;
    QPixmap registeredMark_;
    int pressed_ = -1;
    bool doubleClicked_ = false;
};

// The table row of all member tiles: the grid inset 10 points from the
// left and 20 from the top, reaching the row's right and bottom edges, and
// the separator along the foot from 20 points in.
class TqOrgMemberTableCellView final : public TqTableCellView {
    Q_OBJECT

public:
    static constexpr const char* kIdentifier = "TqOrgMemberTableCellView";

    explicit TqOrgMemberTableCellView(std::shared_ptr<TqContactsServices> services);

    // Gives the tiles the organisation and the members, in order.
    void loadOrgMember(TqOrgMemberGridView::Members members,
                       std::shared_ptr<LocalOrganization> org);
    TqOrgMemberGridView* memberCollection() const { return memberCollection_; }

protected:
    void setUp() override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::shared_ptr<TqContactsServices> services_;
    TqOrgMemberGridView* memberCollection_ = nullptr;
};
