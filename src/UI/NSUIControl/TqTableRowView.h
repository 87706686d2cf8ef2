#pragma once

#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtWidgets/QWidget>

#include <optional>
#include <utility>

class TqTableView;

// The row behind a cell of a TqTableView: it draws the selection of its
// row, and nothing else (no background, no separators). A table makes a
// plain one for every visible row unless its data source hands in a row
// view of its own (TqTableView::makeRowView recycles them). It is shown
// only while it draws a selection: a widget that paints nothing still
// costs every frame its share of Qt's painting, and its showing and hiding
// as rows scroll by more than that.
class TqTableRowView : public QWidget {
    Q_OBJECT

public:
    // The identifier of the plain row view a table makes itself.
    static constexpr const char* kIdentifier = "TqTableRowView";

    explicit TqTableRowView(QWidget* parent = nullptr);
    ~TqTableRowView() override;

    const QString& identifier() const { return identifier_; }
    void setIdentifier(QString identifier) { identifier_ = std::move(identifier); }

    // The fill of the selected row; unset, the system's colour of a
    // selection without focus. A clear colour shows no selection at all.
    // Setting it does not redraw (callers update() the row); a clear colour
    // hides the row view.
    const std::optional<QColor>& selectedBackgroundColor() const { return selectedColor_; }
    void setSelectedBackgroundColor(std::optional<QColor> color);

    bool isSelected() const { return selected_; }
    // The style the cells of this row are drawn in: dark (1) while the row
    // is selected, light (0) otherwise.
    int interiorBackgroundStyle() const { return selected_ ? 1 : 0; }

    // The row's index in its table; -1 while it is not placed in one.
    int rowIndex() const { return row_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    friend class TqTableView;
    void setSelected(bool selected);
    // -1 takes the row view out of its table (hidden).
    void setRowIndex(int row);
    bool drawsSelection() const;
    // Shown while placed in a table and drawing a selection.
    void showIfDrawing();

    QString identifier_;
    std::optional<QColor> selectedColor_;
    bool selected_ = false;
    int row_ = -1;
};
