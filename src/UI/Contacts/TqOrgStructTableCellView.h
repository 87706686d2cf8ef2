#pragma once

#include "TqProtocol/Org/TqModelOrgStruct.h"
#include "UI/NSUIControl/TqTableCellView.h"

class QLabel;

// A department row of the organisation page: the department's name ("..."
// without one) and the separator along its foot from 20 points in.
class TqOrgStructTableCellView final : public TqTableCellView {
    Q_OBJECT

public:
    static constexpr const char* kIdentifier = "TqOrgStructTableCellView";

    void loadOrgStruct(const TqModelOrgStruct& department);
    QLabel* lblName() const { return lblName_; }
    // Left empty by the page.
    QLabel* lblCount() const { return lblCount_; }

protected:
    void setUp() override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void layoutName();

    QLabel* lblName_ = nullptr;
    QLabel* lblCount_ = nullptr;
    QString name_;
};
