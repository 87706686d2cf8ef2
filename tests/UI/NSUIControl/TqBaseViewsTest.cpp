/*
 * Tests for the view controllers, the colour view and the button title helpers, run on real
 * widgets. Two subclasses record what their hooks see, so a test can tell when a controller loads
 * its view and what it knows by then: the organisation is set first, the first view() loads, and a
 * later one returns the same widget. The colour and title tests draw a widget into a picture with
 * grab() and judge the pixels.
 */
#include <gtest/gtest.h>

#include <QtWidgets/QPushButton>

#include <memory>

#include "Business/Organization/LocalOrganization.h"
#include "Controls/TqKit.h"
#include "TqProtocol/Base/TqOrganization.h"
#include "UI/NSUIControl/ButtonCategory.h"
#include "UI/NSUIControl/TqBackgroundColorView.h"
#include "UI/NSUIControl/TqViewController.h"
#include "UI/NSUIControl/TqViewIndicatorController.h"
#include "uisupport/TqUiPointer.h"
#include "uisupport/TqUiTestLoop.h"

namespace {

// Records what its subclass hooks saw.
class ProbeController final : public TqViewController {
public:
    int loads = 0;
    int layouts = 0;
    std::string domainWhileLoading;

protected:
    // The domain is copied inside the hook because the test asks what svrOrg() gave at load time,
    // which a look after the load could not tell.
    void viewDidLoad() override {
        ++loads;
        domainWhileLoading = svrOrg() ? svrOrg()->domain() : "";
    }
    void viewDidLayout() override { ++layouts; }
};

// A loading pane: its indicator in its own view from the view's set-up.
class LoadingPane final : public TqViewIndicatorController {
public:
    std::string domainWhileLoading;

protected:
    void viewDidLoad() override {
        // Sized before the indicator starts, so that the indicator has its final 200 x 100 area to
        // be centred in; the test compares the two centres without another resize.
        view()->resize(200, 100);
        domainWhileLoading = svrOrg() ? svrOrg()->domain() : "";
        startLoadingIndicator(view());
    }
};

// The leftmost column of the picture holding a pixel close to `color`; -1
// for none.
int leftmostColumnOf(const QImage& image, const QColor& color) {
    // Columns are the outer loop, so the first hit is also the leftmost. x counts the picture's
    // own pixels, which at a device pixel ratio of 2 is twice the widget's coordinate.
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            const QColor pixel = image.pixelColor(x, y);
            // Glyph edges are blended with the background, so each channel may be off by up to 39.
            // The red and green used below lie 200 apart in red and cannot be taken for each
            // other.
            if (std::abs(pixel.red() - color.red()) < 40 &&
                std::abs(pixel.green() - color.green()) < 40 &&
                std::abs(pixel.blue() - color.blue()) < 40) {
                return x;
            }
        }
    }
    return -1;
}

}  // namespace

TEST(TqBaseViewsTest, TheViewControllerCarriesItsOrganisationIntoItsOneViewLoad) {
    ProbeController controller;
    controller.setSvrOrg(std::make_shared<LocalOrganization>(
        TqOrganization::organizationWithDomain("corp.example")));
    EXPECT_FALSE(controller.isViewLoaded());
    QWidget* view = controller.view();
    EXPECT_EQ(controller.view(), view);
    EXPECT_EQ(controller.loads, 1);
    EXPECT_EQ(controller.domainWhileLoading, "corp.example");
    view->show();
    // Showing the view may already lay it out, so the count is read afterwards and only the
    // increase is compared.
    const int layouts = controller.layouts;
    view->resize(120, 80);
    EXPECT_EQ(controller.layouts, layouts + 1) << "a shown view lays out at every change of size";
}

TEST(TqBaseViewsTest, AViewTakenByAWindowOutlivesItsController) {
    QWidget window;
    // A QPointer turns null when its widget is deleted, so it can still be asked once the
    // controller is gone.
    QPointer<QWidget> view;
    {
        ProbeController controller;
        view = controller.view();
        view->setParent(&window);
    }
    EXPECT_FALSE(view.isNull());
    {
        ProbeController controller;
        view = controller.view();
    }
    EXPECT_TRUE(view.isNull()) << "a view no window took goes with its controller";
}

TEST(TqBaseViewsTest, TheLoadingIndicatorControllerIsAViewControllerOfItsOwn) {
    LoadingPane pane;
    pane.setSvrOrg(std::make_shared<LocalOrganization>(
        TqOrganization::organizationWithDomain("corp.example")));
    // The indicator is started by viewDidLoad(), so there is none until view() is first called.
    EXPECT_EQ(pane.progressIndicator(), nullptr);
    QWidget* view = pane.view();
    EXPECT_EQ(pane.domainWhileLoading, "corp.example");
    ASSERT_NE(pane.progressIndicator(), nullptr);
    EXPECT_EQ(pane.progressIndicator()->parentWidget(), view);
    EXPECT_EQ(pane.progressIndicator()->geometry().center(), view->rect().center());
    pane.stopLoadingIndicator();
    // Searched at once, without a turn of the event loop: an indicator still attached and waiting
    // for a deferred deletion would be found.
    EXPECT_TRUE(view->findChildren<TqBusyIndicator*>().empty());
}

TEST(TqBaseViewsTest, TheColourViewFillsOnlyWithAColourAndFromItsNextRedraw) {
    QWidget parent;
    parent.setAutoFillBackground(true);
    QPalette palette = parent.palette();
    palette.setColor(QPalette::Window, Qt::white);
    parent.setPalette(palette);
    parent.resize(40, 40);
    auto* view = new TqBackgroundColorView(&parent);
    view->setGeometry(10, 10, 20, 20);
    // Point (20, 20) of the parent lies in the middle of the colour view, which without a colour
    // lets the white through; (5, 5) further down lies outside it.
    EXPECT_EQ(parent.grab().toImage().pixelColor(20, 20), QColor(Qt::white));
    view->setBackgroundColor(QColor(52, 115, 214));
    const QImage filled = parent.grab().toImage();
    EXPECT_EQ(filled.pixelColor(20, 20), QColor(52, 115, 214));
    EXPECT_EQ(filled.pixelColor(5, 5), QColor(Qt::white));
    view->setBackgroundColor(std::nullopt);
    EXPECT_EQ(parent.grab().toImage().pixelColor(20, 20), QColor(Qt::white));
}

TEST(TqBaseViewsTest, AButtonTitleTakesItsColourFontAndAlignmentAndKeepsThemOnAColourChange) {
    QPushButton button;
    button.resize(200, 30);
    tq::setTitle(&button, QStringLiteral("登录"), tq::kitFont(16), QColor(220, 20, 20),
                 Qt::AlignLeft);
    EXPECT_EQ(button.text(), QStringLiteral("登录"));
    EXPECT_EQ(button.font().pixelSize(), 16);
    const int left = leftmostColumnOf(button.grab().toImage(), QColor(220, 20, 20));
    ASSERT_GE(left, 0);
    EXPECT_LT(left, 40) << "the title stands on the left";

    tq::setTextColor(&button, QColor(20, 160, 20));
    const QImage recoloured = button.grab().toImage();
    EXPECT_EQ(leftmostColumnOf(recoloured, QColor(220, 20, 20)), -1);
    const int greenLeft = leftmostColumnOf(recoloured, QColor(20, 160, 20));
    ASSERT_GE(greenLeft, 0);
    EXPECT_LT(greenLeft, 40) << "the alignment stays";

    tq::setTitle(&button, QStringLiteral("登录"), tq::kitFont(16), QColor(220, 20, 20),
                 Qt::AlignHCenter);
    // Two glyphs of 16 pixels are about 32 wide, so centred in 200 they start near 84, well past
    // 60.
    EXPECT_GT(leftmostColumnOf(button.grab().toImage(), QColor(220, 20, 20)), 60);

    button.grab().save(tqUiScreenshotPath(QStringLiteral("uikit"), QStringLiteral("button-title")));
}
