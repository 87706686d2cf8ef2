#pragma once

#include <QtCore/QString>
#include <QtWidgets/QWidget>

#include <utility>

// The base of every cell of a TqTableView (list cells, bubbles, member and
// contact cells). A cell is a real widget, made once and then recycled by
// its table for whatever row scrolls into view, so a subclass builds its
// subviews once in setUp() and fills them for a row in a method of its own:
//
//     class MemberCell : public TqTableCellView {
//     public:
//         void show(const Member& member) { name_->setText(member.name); }
//     protected:
//         void setUp() override { name_ = new QLabel(this); … }
//     private:
//         QLabel* name_ = nullptr;
//     };
//
// Make cells with TqTableView::makeView<MemberCell>(identifier) (a recycled
// cell or a new one) or TqTableCellView::create<MemberCell>(); either way
// setUp() has run exactly once before the cell is handed out, and a cell
// the table meets without it (made with a bare `new`) is set up when the
// table first places it.
//
// The kit views at the bottom of a cell's own views (labels, badges and
// picture buttons, TqKeptPixelsView) are copied by the cell as it paints once their pixels
// are kept, and Qt paints them not: Qt's own cost of painting a widget is
// most of what such a view costs a list's frame. They stay widgets in all
// else. The first view that would draw (nothing kept yet), and every view
// above it, Qt paints as before, so the stacking order holds.
class TqTableCellView : public QWidget {
    Q_OBJECT

public:
    // The selection look the table asks for: light for rows that are not
    // selected, dark for the selected row.
    enum BackgroundStyle { kBackgroundLight = 0, kBackgroundDark = 1 };

    explicit TqTableCellView(QWidget* parent = nullptr);
    ~TqTableCellView() override;

    // A new cell of class Cell, set up.
    template <class Cell, class... Args>
    static Cell* create(Args&&... args) {
        auto* cell = new Cell(std::forward<Args>(args)...);
        cell->ensureSetUp();
        return cell;
    }

    // The recycling key: cells of one identifier are interchangeable.
    const QString& identifier() const { return identifier_; }
    void setIdentifier(QString identifier) { identifier_ = std::move(identifier); }

    // Runs setUp() unless it ran already.
    void ensureSetUp();
    bool isSetUp() const { return setUp_; }

    // The table calls this when the cell's row is selected (dark) or not
    // (light). The cell keeps the light style whatever it is told, so its
    // texts and pictures keep the colours they were given in a selected row.
    virtual void setBackgroundStyle(int style);
    int backgroundStyle() const { return backgroundStyle_; }

protected:
    // The one-time set-up of subviews, fonts and colours; empty here.
    virtual void setUp() {}

    bool event(QEvent* event) override;

private:
    class KeptViewWatch;

    // Copies the kept pixels of the kit views at the bottom of the cell's
    // views, and leaves Qt the rest.
    void paintKeptViews();
    // Asks for the memory of the cell's views ahead of their first look.
    void prefetchViews() const;

    KeptViewWatch* keptViewWatch_ = nullptr;
    QString identifier_;
    int backgroundStyle_ = kBackgroundLight;
    bool setUp_ = false;
};
