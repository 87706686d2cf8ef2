#pragma once

#include <QtGui/QImage>
#include <QtWidgets/QAbstractButton>

#include <cstdint>

#include "UI/NSUIControl/TqTableCellView.h"

class QLabel;
class TqModelOrgStruct;

// The department's check in its outline row: a button that shows the check
// image of the row's state, or nothing (state 2, departments that cannot be
// chosen), where a press still lands on it and changes nothing.
class TqGroupCreateOrgCheckButton final : public QAbstractButton {
    Q_OBJECT

public:
    explicit TqGroupCreateOrgCheckButton(QWidget* parent = nullptr);

    const QImage& image() const { return image_; }
    void setImage(const QImage& image);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage image_;
};

// The row of a department in the picker's organisation outline (38 points
// high): the name in font 14 ("..." without one), the check at the right,
// and a one-point line in (243, 244, 248) along the bottom edge, across
// the full width. Every load sets every part, so a recycled cell shows
// nothing of its last row.
class TqGroupCreateOrgStructCellView final : public TqTableCellView {
    Q_OBJECT

public:
    static constexpr const char* kIdentifier = "TqGroupCreateOrgStructCellView";
    static constexpr int kCheckSize = 22;

    TqGroupCreateOrgStructCellView();
    ~TqGroupCreateOrgStructCellView() override;

    void loadOrgStruct(const TqModelOrgStruct& orgStruct, std::int32_t selectType);
    // The check image of the state (2: none); a value outside 0 to 3
    // leaves it.
    void updateSelectType(std::int32_t selectType);

    TqGroupCreateOrgCheckButton* imgCheck() const { return imgCheck_; }
    QLabel* lblName() const { return lblName_; }
    // The full name (the field may show it cut).
    const QString& shownName() const { return fullName_; }

protected:
    void setUp() override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void layoutParts();

    TqGroupCreateOrgCheckButton* imgCheck_ = nullptr;
    QLabel* lblName_ = nullptr;
    QString fullName_;
};
