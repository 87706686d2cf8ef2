#pragma once

#include <memory>

#include "TqProtocol/Contact/TqModelContact.h"
#include "UI/NSUIControl/TqTableCellView.h"

class LocalOrganization;
class QLabel;
class TqButtonResImage;
class TqKitImageView;
class TqResImageSource;

// A row of the personal contacts: the avatar, the name sized to its text
// with the mark of another organisation's person right after it, the
// department path under it, and the separator along the foot from 18
// points in.
//
// Layout (points, the row 60 high): the avatar 40 x 40 at (18, 10) with
// corners of 3; the name in font 14 from x 68, 10 below the top, 20 high;
// the path in font 12 under it, 16 high; the mark 13 x 13, 6 after the
// name, its centre 1 point below the name's.
class TqContactContactTableCellView final : public TqTableCellView {
    Q_OBJECT

public:
    static constexpr const char* kIdentifier = "TqContactContactTableCellView";

    // `source`: where avatars come from (null: the resource bus).
    explicit TqContactContactTableCellView(TqResImageSource* source = nullptr);

    // Fills the row; none changes nothing.
    void loadView(const TqModelContact* contact, const std::shared_ptr<LocalOrganization>& org);

    TqButtonResImage* btnHeader() const { return btnHeader_; }
    QLabel* lblName() const { return lblName_; }
    QLabel* lblInfo() const { return lblInfo_; }
    QLabel* imgOuter() const { return imgOuter_; }

protected:
    void setUp() override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void layoutTexts();

    TqResImageSource* source_ = nullptr;
    TqButtonResImage* btnHeader_ = nullptr;
    QLabel* lblName_ = nullptr;
    QLabel* lblInfo_ = nullptr;
    QLabel* imgOuter_ = nullptr;
    QString name_;
    QString info_;
};
