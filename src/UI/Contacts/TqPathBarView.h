#pragma once

#include <QtCore/QString>
#include <QtGui/QImage>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QWidget>

#include <vector>

#include "UI/Contacts/TqPathBarLayout.h"

class TqStateButton;

// One element of a path bar: its text, drawn plainly in font 14 in the
// element's colour; a borderless button without highlighting.
class TqPathElementButton final : public QAbstractButton {
    Q_OBJECT

public:
    explicit TqPathElementButton(QWidget* parent = nullptr);
    void setColour(const QColor& colour);
    const QColor& colour() const { return colour_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor colour_;
};

// A path from the root down to the current place (the organisation's
// departments, later the documents' folders): the elements sized to their
// texts, link blue with an arrow after each, the last (the current place)
// dark grey; a strip wider than its view starts scrolled to its end, and
// two arrows at the ends scroll it half a view at a time, each hidden at
// its end. A click on an element but the last is reported.
class TqPathBarView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kArrowButtonWidth = 16;

    explicit TqPathBarView(QWidget* parent = nullptr);

    // Replaces the elements (the texts shown as they are, never as markup).
    void setElements(const std::vector<QString>& titles);
    int elementCount() const { return static_cast<int>(buttons_.size()); }
    TqPathElementButton* elementButton(int index) const;
    const std::vector<TqPathBarLayout::Element>& elementFrames() const { return frames_; }

    // The arrows' pictures, normal and hovered or pressed (the
    // organisation's by default).
    void setArrowImages(const QImage& leftNormal, const QImage& leftHover,
                        const QImage& rightNormal, const QImage& rightHover);
    // Whether a click on the last element is reported too (it is not by
    // default).
    void setLastElementClickable(bool clickable) { lastClickable_ = clickable; }

    TqStateButton* btnPathLeft() const { return btnPathLeft_; }
    TqStateButton* btnPathRight() const { return btnPathRight_; }
    // The strip's scroll position, its width and the width shown of it.
    int offset() const { return offset_; }
    int stripWidth() const;
    int visibleWidth() const;

    void onBtnPathLeftClicked();
    void onBtnPathRightClicked();
    // Both arrows from the current position.
    void showPathLeftRightButtons();

signals:
    // An element other than the last was clicked.
    void elementClicked(int index);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    class Strip;

    void setOffset(int offset);
    void layoutChildren();

    TqStateButton* btnPathLeft_ = nullptr;
    TqStateButton* btnPathRight_ = nullptr;
    QWidget* clip_ = nullptr;
    Strip* strip_ = nullptr;
    std::vector<TqPathElementButton*> buttons_;
    std::vector<TqPathBarLayout::Element> frames_;
    int offset_ = 0;
    bool lastClickable_ = false;
};
