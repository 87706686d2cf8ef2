#include "UI/LoginView/TqLoginStandInPanes.h"

#include "Controls/TqKit.h"
#include "Controls/TqKitImageView.h"
#include "Controls/TqKitLabel.h"
#include "UI/NSUIControl/TqImages.h"

namespace {

// Deletes a view that no container took.
void dropUnowned(QPointer<QWidget>& view) {
    if (view && view->parentWidget() == nullptr) {
        delete view.data();
    }
}

QWidget* viewOnce(QPointer<QWidget>& view) {
    if (!view) {
        view = TqLoginStandInView::make();
    }
    return view;
}

// Lays the logo and the title out centred whenever the pane is resized.
class StandInView final : public QWidget {
public:
    StandInView() {
        logo_ = new TqKitImageView(TqKitImage(tq::images::imgLoginLogo()), this);
        logo_->resize(90, 90);
        title_ = new TqKitLabel(tq::uiText("登录"), this);
        title_->setFont(tq::kitFont(18));
        title_->setTextColor(QColor(17, 17, 17));
        title_->adjustSize();
    }

protected:
    void resizeEvent(QResizeEvent*) override {
        logo_->move(width() / 2 - 45, 99);
        title_->move((width() - title_->width()) / 2, 99 + 90 + 40);
    }

private:
    QWidget* logo_;
    TqKitLabel* title_;
};

}  // namespace

QWidget* TqLoginStandInView::make() { return new StandInView; }

TqQRLoginStandIn::~TqQRLoginStandIn() { dropUnowned(view_); }
QWidget* TqQRLoginStandIn::paneView() { return viewOnce(view_); }

TqRegisterStandIn::~TqRegisterStandIn() { dropUnowned(view_); }
QWidget* TqRegisterStandIn::paneView() { return viewOnce(view_); }
