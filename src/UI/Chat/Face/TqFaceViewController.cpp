/*
 * Builds the face picker and reports the user's choice. loadView makes the fixed-size panel with
 * the strip inside it, and viewDidLoad then adds a scrolled grid and a strip button for each group
 * in the face tables, so the strip must exist first. A face button's click passes on one integer
 * that packs group and index; emojiChoice unpacks it, looks the code up in the same tables and
 * hands it to the delegate.
 */
#include "UI/Chat/Face/TqFaceViewController.h"

#include <QtGui/QPainter>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QToolButton>

#include "Controls/TqFaceButton.h"
#include "Controls/TqKit.h"
#include "UI/Chat/Face/TqFaceSetting.h"
#include "UI/NSUIControl/TqBackgroundColorView.h"
#include "UI/NSUIControl/TqUIUtils.h"

namespace {

// A group's button: its picture, on (the one group shown) and borderless.
class TqFaceGroupButton : public QAbstractButton {
public:
    TqFaceGroupButton(const QImage& image, QWidget* parent)
        : QAbstractButton(parent), image_(image) {
        // Must come before setChecked, which Qt ignores on a button that is not checkable.
        setCheckable(true);
        setChecked(true);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The size in points, not pixels: a 44-pixel picture with a device pixel ratio of 2 is
        // drawn 22 wide, centred.
        const QSizeF side = image_.deviceIndependentSize();
        const QRectF target(QPointF((width() - side.width()) / 2, (height() - side.height()) / 2),
                            side);
        painter.drawImage(target, image_);
    }

private:
    QImage image_;
};

}  // namespace

QRect TqFaceViewController::gridFrame() {
    // The width is kColumns * kCell = 240. The strip spans 5 to 30 in these coordinates, so
    // starting at 35 leaves a gap of 5.
    return tq::flippedRect(QRectF(6, 35, 240, 160), panelSize().height()).toRect();
}

QRect TqFaceViewController::stripFrame() {
    return tq::flippedRect(QRectF(6, 5, 240, 25), panelSize().height()).toRect();
}

// Only a reference to the tables is kept, so those passed in must outlive the controller.
TqFaceViewController::TqFaceViewController(const TqFaceSetting* faces, QObject* parent)
    : TqViewController(parent), faces_(faces ? *faces : TqFaceSetting::instance()) {}

TqFaceViewController::~TqFaceViewController() = default;

QWidget* TqFaceViewController::loadView() {
    auto* view = new TqFaceView();
    view->setFixedSize(panelSize());
    TqUIUtils::fillBackground(view, Qt::white);
    faceTabView_ = new TqBackgroundColorView(view);
    faceTabView_->setGeometry(stripFrame());
    return view;
}

void TqFaceViewController::viewDidLoad() { createFaceView(); }

void TqFaceViewController::createFaceView() {
    faceTabView_->setBackgroundColor(QColor::fromRgbF(1.0, 1.0, 1.0, 1.0));
    for (int g = 0; g < faces_.faceDataCount(); ++g) {
        const TqFaceData* group = faces_.getFaceDataAtIndex(g);
        const int count = group->numberOfFace();
        // Rounds up, so a partly filled last row gets its full height: 9 faces give (9 + 7) / 8 =
        // 2 rows, none give 0.
        const int rows = (count + kColumns - 1) / kColumns;
        auto* grid = new TqBackgroundColorView();
        grid->setFixedSize(kColumns * kCell, rows * kCell);
        for (int j = 0; j < count; ++j) {
            // The first row at the top.
            const QRect frame((j % kColumns) * kCell, (j / kColumns) * kCell, kCell, kCell);
            auto* button = new TqFaceButton(frame, grid);
            button->setRectDraw(QRectF(4, 4, 22, 22));
            button->setImage(group->getImageFromIndex(j));
            // Unique only while a group holds fewer than kTagGroup faces: group 1, face 5 gives
            // 100005.
            const int tag = g * kTagGroup + j;
            button->setProperty("tag", tag);
            connect(button, &QAbstractButton::clicked, this, [this, tag] { emojiChoice(tag); });
            faceButtons_.push_back(button);
        }
        auto* scroll = new QScrollArea(view());
        scroll->setGeometry(gridFrame());
        scroll->setFrameShape(QFrame::NoFrame);
        // The grid is exactly as wide as the area: a scroller beside it
        // would cover the last column, so the wheel scrolls it (the row cut
        // at the bottom shows there is more).
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The scroll area takes ownership of the grid, and with it the face buttons.
        scroll->setWidget(grid);
        scroll->verticalScrollBar()->setValue(0);
        scrollAreas_.push_back(scroll);

        const QImage image = group->getButtonImageByIndex(0, QSize(22, 22));
        auto* tab = new TqFaceGroupButton(image, faceTabView_);
        tab->setGeometry(
            tq::flippedRect(QRectF(g * 40, 0, 40, 25), stripFrame().height()).toRect());
        tab->setProperty("tag", g);
        // Choosing a group changes nothing while there is one.
    }
}

void TqFaceViewController::emojiChoice(int tag) {
    // Reverses the packing: 100005 / 100000 is group 1 and the remainder 5 is the face. An unknown
    // group or an empty code ends without a call to the delegate.
    const TqFaceData* group = faces_.getFaceDataAtIndex(tag / kTagGroup);
    const QString code = group ? group->getTextFromIndex(tag % kTagGroup) : QString();
    if (!code.isEmpty() && delegate_) {
        delegate_->faceSelected(code);
    }
}

#include "moc_TqFaceViewController.cpp"
