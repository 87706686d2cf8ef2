#pragma once

#include <QtWidgets/QTreeView>

class TqOutlineView;

// Told of a click on a row and of Return on the selected row, the same way.
class TqOutlineViewDelegate {
public:
    virtual ~TqOutlineViewDelegate() = default;
    virtual void outlineViewClickItem(TqOutlineView& view, const QModelIndex& item, int row) = 0;
};

// A tree whose rows are counted top to bottom over the expanded items (row
// 0 is the first shown item). It paints no selection highlight of its own
// (its rows show the selected state), drops clicks on no row, and moves the
// selection with the up and down arrows.
class TqOutlineView : public QTreeView {
    Q_OBJECT

public:
    explicit TqOutlineView(QWidget* parent = nullptr);

    // Optional; not owned.
    void setClickDelegate(TqOutlineViewDelegate* delegate) { delegate_ = delegate; }

    int numberOfRows() const;
    int selectedRow() const;
    QModelIndex itemAtRow(int row) const;
    int rowForItem(const QModelIndex& item) const;

    // Selects exactly that row, redraws the rows concerned and shows it.
    void selectRowIndex(int row);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void updateRowViewWithOldSelect(int previous);
    void reportClick(int row);

    TqOutlineViewDelegate* delegate_ = nullptr;
};
