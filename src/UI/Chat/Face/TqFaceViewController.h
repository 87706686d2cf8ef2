#pragma once

#include <QtCore/QPointer>
#include <QtCore/QString>

#include <vector>

#include "UI/NSUIControl/TqBackgroundColorView.h"
#include "UI/NSUIControl/TqBubbleBackgroudImageView.h"
#include "UI/NSUIControl/TqViewController.h"

class QAbstractButton;
class QScrollArea;
class TqFaceButton;
class TqFaceSetting;

// Whoever shows the face picker: told the code of the face the user chose.
class TqFaceViewDelegate {
public:
    virtual ~TqFaceViewDelegate() = default;
    virtual void faceSelected(const QString& code) = 0;
};

// A view that draws as the bubble background view does: an optional
// picture over its bounds.
class TqFocusView : public TqBubbleBackgroudImageView {
    Q_OBJECT

public:
    using TqBubbleBackgroudImageView::TqBubbleBackgroudImageView;
};

// The face picker's panel.
class TqFaceView : public TqFocusView {
    Q_OBJECT

public:
    using TqFocusView::TqFocusView;
};

// The face picker: a grid of face buttons, eight to a row, in a scroll
// area showing its first row, and a strip with one button per face group.
// A click on a face hands its code to the delegate. Built once, when its
// view is first asked for; GUI thread.
class TqFaceViewController : public TqViewController {
    Q_OBJECT

public:
    static constexpr int kColumns = 8;
    static constexpr int kCell = 30;
    static constexpr int kTagGroup = 100000;
    // The panel's size and, in it, the grid's scroll area and the strip.
    static QSize panelSize() { return {252, 200}; }
    static QRect gridFrame();
    static QRect stripFrame();

    // Without face tables, the shared ones.
    explicit TqFaceViewController(const TqFaceSetting* faces = nullptr, QObject* parent = nullptr);
    ~TqFaceViewController() override;

    // Not owned; the host clears it before it goes.
    void setDelegate(TqFaceViewDelegate* delegate) { delegate_ = delegate; }
    TqFaceViewDelegate* delegate() const { return delegate_; }

    TqBackgroundColorView* faceTabView() const { return faceTabView_; }
    // The grids' scroll areas and face buttons, in group order.
    const std::vector<QScrollArea*>& gridScrollAreas() const { return scrollAreas_; }
    const std::vector<TqFaceButton*>& faceButtons() const { return faceButtons_; }

    // The action of a face button with this tag (group × 100000 + index).
    void emojiChoice(int tag);

protected:
    QWidget* loadView() override;
    void viewDidLoad() override;

private:
    void createFaceView();

    const TqFaceSetting& faces_;
    TqFaceViewDelegate* delegate_ = nullptr;
    QPointer<TqBackgroundColorView> faceTabView_;
    std::vector<QScrollArea*> scrollAreas_;
    std::vector<TqFaceButton*> faceButtons_;
};
