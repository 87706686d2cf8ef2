#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtGui/QImage>
#include <QtWidgets/QWidget>

#include <cstdint>
#include <vector>

#include "Controls/TqKitButton.h"

class TqKitControl;

// One module button of a TqTabView: its identifier, and a kit button of
// 70 x 30 showing its picture, its selected picture while selected (also
// when pressed or hovered then), with its title as tool tip and dimmed
// while pressed.
class TqTabItem : public QObject {
    Q_OBJECT

public:
    TqTabItem(const QString& title, const QImage& image, const QImage& selectedImage,
              QObject* parent = nullptr);
    ~TqTabItem() override;

    const QString& identifier() const { return identifier_; }
    void setIdentifier(QString identifier) { identifier_ = std::move(identifier); }
    TqKitButton* tabView() const { return tabView_; }

    // 1 selects the button; anything else deselects it. The picture of the
    // new selection shows also while pressed or hovered.
    void setTabItemState(std::int32_t state);

private:
    QString identifier_;
    QPointer<TqKitButton> tabView_;
};

class TqTabView;

// Hears every selection of a TqTabView, a repeated one too.
class TqTabViewDelegate {
public:
    virtual void tabItemDidChanged(TqTabItem* item, std::int32_t index) = 0;

protected:
    ~TqTabViewDelegate() = default;
};

// A column of tab buttons stacked 64 points apart from the bottom of the
// view (the n-th at 64 x (n - 1) with y growing upwards), so the last added
// stands highest. A click selects its tab (a double click acts once); every
// selection is reported to the delegate, a repeated one too, and showing
// the view again reports the current one again. The view keeps its items.
class TqTabView : public QWidget {
    Q_OBJECT

public:
    explicit TqTabView(QWidget* parent = nullptr);
    ~TqTabView() override;

    const std::vector<TqTabItem*>& tabs() const { return tabs_; }
    // Appends the item (the view takes it) and places its button.
    void addTab(TqTabItem* item);
    // The first item with the identifier; none when there is none.
    TqTabItem* findTabByIdentifier(const QString& identifier) const;
    // Take the item and its button out; the other buttons keep their
    // places and the selected index stays as it was.
    void removeTab(TqTabItem* item);
    void removeTabAtIndex(std::int32_t index);

    // -1 until a tab is selected.
    std::int32_t selectedIndex() const { return selectedIndex_; }
    // Ignored out of range; else marks the new tab selected (and the old
    // one not) when the index changes, and tells the delegate in any case.
    void setSelectedIndex(std::int32_t index);

    TqTabViewDelegate* delegate() const { return delegate_; }
    // Not owned; the delegate clears itself before it goes.
    void setDelegate(TqTabViewDelegate* delegate) { delegate_ = delegate; }

    // Shown again: the current selection is reported again.
    void setVisible(bool visible) override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void onTabBtnClicked(TqKitControl* sender);
    void placeButtons();

    struct Slot {
        TqTabItem* item;
        qreal yUp;  // the button's origin, y upwards from the view's bottom
    };
    std::vector<TqTabItem*> tabs_;
    std::vector<Slot> slots_;
    std::int32_t selectedIndex_ = -1;
    TqTabViewDelegate* delegate_ = nullptr;
};
