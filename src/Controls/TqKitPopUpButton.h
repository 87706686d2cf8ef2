#pragma once

#include <QtCore/QMetaObject>
#include <QtCore/QPointer>
#include <QtGui/QAction>
#include <QtWidgets/QMenu>

#include <functional>
#include <memory>
#include <vector>

#include "Controls/TqKitButton.h"
#include "Controls/TqKitControl.h"
#include "Controls/TqKitImageView.h"

// The content of a pop-up button in one state: also an arrow picture.
class TqKitPopUpButtonContent : public TqKitControlContent {
public:
    using TqKitControlContent::TqKitControlContent;

    const TqKitImage& arrowImage() const { return arrowImage_; }
    void setArrowImage(const TqKitImage& image);

    // Left-aligned, truncated at the tail.
    TqTextAttributes defaultTitleAttributes() const override;

private:
    TqKitImage arrowImage_;
};

// The title of a pop-up button (the mouse never finds it).
class TqKitPopUpButtonLabel : public TqKitButtonLabel {
    Q_OBJECT

public:
    using TqKitButtonLabel::TqKitButtonLabel;
};

// A picture of a pop-up button (the mouse never finds it).
class TqKitPopUpButtonImageView : public TqKitButtonImageView {
    Q_OBJECT

public:
    using TqKitButtonImageView::TqKitButtonImageView;
};

// A pop-up menu button: the chosen item's picture and title and an arrow
// in a row over a background picture. A press shows the menu just below
// the button, lined up with the picture (or the title); choosing an item
// selects it and delivers value-changed (0x10000). When the menu closes,
// the press ends as if the pointer had been released outside and had left.
//
// The menu stays the caller's (the button holds it weakly); items added to
// it later take part after forceMenuUpdate().
class TqKitPopUpButton : public TqKitControl {
    Q_OBJECT

public:
    static constexpr qreal kEdgeInset = 6;
    static constexpr qreal kInterElementSpacing = 3;

    explicit TqKitPopUpButton(QWidget* parent = nullptr);
    ~TqKitPopUpButton() override;

    QMenu* btrMenu() const { return menu_; }
    // Ignored when it is the menu already held; otherwise the selection is
    // cleared and the new menu's first item becomes the selected one.
    void setBtrMenu(QMenu* menu);
    // Called to refresh the menu's items before the selection is checked
    // (when the menu or the updater is set, and by forceMenuUpdate()).
    void setMenuUpdater(std::function<void(QMenu&)> updater);
    void forceMenuUpdate();

    QAction* selectedItem() const { return selectedItem_; }
    void setSelectedItem(QAction* item);
    void selectItemAtIndex(int index);
    // -1 without a selection.
    int indexOfSelectedItem() const;

    // 0 left, 1 right, 2 centre.
    int textAlignment() const { return textAlignment_; }
    void setTextAlignment(int alignment);

    void setArrowImage(const TqKitImage& image, std::uint32_t state);
    TqKitImage arrowImageForControlState(std::uint32_t state) const;
    TqKitImage currentArrowImage() const;

    TqKitPopUpButtonLabel* label() const { return label_; }
    TqKitPopUpButtonImageView* imageView() const { return imageView_; }
    TqKitPopUpButtonImageView* arrowImageView() const { return arrowImageView_; }
    TqKitPopUpButtonImageView* backgroundImageView() const { return backgroundImageView_; }

    QRectF imageFrame() const;
    QRectF arrowFrame() const;
    QRectF labelFrame() const;
    qreal widthToFit() const;
    void sizeToFit();
    // Where the menu's top-left corner goes, in the button's coordinates.
    QPointF menuAnchor() const;

    // Shows the menu when the button handles events.
    void showMenu();

protected:
    std::unique_ptr<TqKitControlContent> makeContent(std::uint32_t state) override;
    void handleStateChange() override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void popUpMenuSelectedItem(QAction* item);
    void reconfigureMenuItems();
    void menuClosed();
    void layoutSubviews();
    // The picture of the chosen item, empty without one.
    TqKitImage selectedImage() const;
    // The title's styled text and the width it takes on one line.
    TqAttributedString labelText() const;
    qreal labelTextWidth() const;

    QPointer<QMenu> menu_;
    QPointer<QAction> selectedItem_;
    std::function<void(QMenu&)> updater_;
    QMetaObject::Connection hidden_;
    std::vector<QMetaObject::Connection> itemConnections_;
    int textAlignment_ = 0;
    TqKitPopUpButtonLabel* label_;
    TqKitPopUpButtonImageView* imageView_;
    TqKitPopUpButtonImageView* arrowImageView_;
    TqKitPopUpButtonImageView* backgroundImageView_;
};
