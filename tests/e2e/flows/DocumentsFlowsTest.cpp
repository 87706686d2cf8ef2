// The documents list in a window of its own, over the real business layer
// of a logged-in demo user against the dev server.

#include <gtest/gtest.h>

#include <QtGui/QContextMenuEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Business/Organization/LocalOrganization.h"
#include "Business/Organization/TqOrganizationManager.h"
#include "Business/TqBuzEvents.h"
#include "Business/TqBuzManager.h"
#include "TqProtocol/Util/TqNotification.h"
#include "UI/ChatHistory/TqFavDocListWindow.h"
#include "UI/NSUIControl/TqAlert.h"
#include "UI/NSUIControl/TqTableView.h"
#include "UI/NSUIControl/TqToastGeneralView.h"
#include "e2e/flows/TqFlowFixture.h"
#include "uisupport/TqUiTestLoop.h"

namespace {

constexpr const char* kDocsAlpha = "alpha.tuqora.test";

// A row of another kind yields an empty name instead of being left out, so positions and size
// agree with dataArray.
std::vector<std::string> docsFlowNames(const TqFavDocTableViewModel& model) {
    std::vector<std::string> names;
    for (const auto& row : model.dataArray) {
        const auto* document = std::get_if<TqModelDocument>(&row->document);
        names.push_back(document != nullptr ? document->documentName.value_or("") : "");
    }
    return names;
}

}  // namespace

// Paths made by file() are collected in files_ and removed in TearDown(), which also runs after a
// fatal assertion has ended the test body.
class DocumentsFlowTest : public TqFlowTest {
protected:
    // A sparse file: its bytes cost no disk.
    std::string file(const std::string& name, std::uintmax_t bytes) {
        const auto path = folder_ / name;
        // The temporary stream closes at the end of this statement, so the resize works on a
        // closed file. For 3145729 bytes the file holds one 'd' followed by 3145728 zero bytes.
        std::ofstream(path, std::ios::binary).put('d');
        std::filesystem::resize_file(path, bytes);
        files_.push_back(path);
        return path.string();
    }
    void TearDown() override {
        for (const auto& path : files_) {
            // The overload with an error code does not throw, so a file that is already gone does
            // not stop the removal of the others or the base class's clean-up.
            std::error_code ignored;
            std::filesystem::remove(path, ignored);
        }
        TqFlowTest::TearDown();
    }
    std::vector<std::filesystem::path> files_;
};

TEST_F(DocumentsFlowTest, MyDocumentsUploadRefuseAndDelete) {
    startServer("documents");
    // A limit of 3 MB, handed out with the profiles at the login: a file
    // of more than one part (its progress shows) goes, a larger one not.
    constexpr std::int64_t kLimit = 3 << 20;
    // Must come before the login, which is when the client receives the limit. 3 << 20 is 3145728;
    // value() returns the type of its default, an int here, which holds that number.
    ASSERT_EQ(api("PUT", "/org-profile", {{"domain", kDocsAlpha}, {"resourceMaxSize", kLimit}})
                  .value("resourceMaxSize", 0),
              kLimit);
    launch();
    ASSERT_TRUE(loginTwoOrganisations());
    waitServerQuiet();

    auto window = std::make_unique<TqFavDocListWindow>(
        tq::favdoc::kModeMyDocuments,
        TqBuzManager::share().organizationMgr().getLocalOrganizaton(kDocsAlpha));
    window->show();
    window->start();
    // The model belongs to the window, so this reference is good for as long as the unique_ptr
    // above keeps the window.
    TqFavDocTableViewModel& model = *window->model();
    // The load count excludes the moment before the first fetch begins, when isDocFetching() could
    // be false as well.
    ASSERT_TRUE(waitFor([&] { return window->loads() == 1 && !model.isDocFetching(); }));
    // The baseline for the end of the test: after the deletion the same names must stand in the
    // same order.
    const std::vector<std::string> seeded = docsFlowNames(model);
    ASSERT_EQ(seeded.size(), 4u);
    EXPECT_EQ(seeded.front(), "release-notes.txt");
    shoot(window.get(), QStringLiteral("listed"));

    // One file goes up with its progress; one over the limit is refused.
    std::vector<double> progress;
    // The returned handle is held until the test ends. The vector is declared before it and so is
    // destroyed after it, which keeps the captured reference valid.
    const auto watch = TqNotification::observe<TqResourceStateEvent>(
        [&](const TqResourceStateEvent& event) { progress.push_back(event.progress); }, kDocsAlpha);
    // (5 << 20) / 2 is 2621440 bytes, below the limit of 3145728; the second file is a single byte
    // above it.
    model.uploadLocalFiles({file("周报.txt", (5 << 20) / 2), file("录像.bin", kLimit + 1)});
    ASSERT_TRUE(waitFor([&] {
        auto* toast = window->findChild<TqToastGeneralView*>();
        return toast != nullptr && toast->text() == QStringLiteral("无法发送超过最大3MB限制的文件");
    }));
    // Five rows are the four seeded ones and one of the two files, so the refused file must not
    // leave a row. The new row stands first, and status 2 is what this wait takes for its finished
    // upload.
    ASSERT_TRUE(waitFor([&] {
        return model.numberOfData() == 5 && model.dataArray[0]->status == 2;
    })) << "status "
        << model.dataArray[0]->status;
    EXPECT_EQ(docsFlowNames(model).front(), "周报.txt");
    EXPECT_FALSE(progress.empty());
    shoot(window.get(), QStringLiteral("uploaded"));

    // The server's list holds it.
    model.resetMyDoc();
    // The count stood at 1 after the opening, so one more load besides this reset's has taken
    // place since. The comparison is exact: a change in how often the window loads means changing
    // this number and the 4 below.
    ASSERT_TRUE(waitFor([&] { return window->loads() == 3 && !model.isDocFetching(); }));
    ASSERT_EQ(model.numberOfData(), 5);
    EXPECT_EQ(docsFlowNames(model).front(), "周报.txt");
    // 2621440 / 1048576 gives the 2.5. std::get throws if the reloaded row holds another kind of
    // document.
    EXPECT_EQ(std::get<TqModelDocument>(model.dataArray[0]->document).showSize, "2.5MB");

    // Deleted after its confirmation, through the row's menu.
    TqTableView* table = window->table();
    const QPoint inRow = table->rectOfRow(0).center();
    // The event needs the same point twice, relative to the viewport and on the screen, since the
    // menu is placed by the global one.
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, inRow,
                                table->viewport()->mapToGlobal(inRow));
    QApplication::sendEvent(table->viewport(), &menuEvent);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_TRUE(waitFor([&] {
        menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        return menu != nullptr;
    }));
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("删除"));
    // Triggering an action from code does not close its menu, so the menu is closed by hand;
    // otherwise it would stay the active popup while the alert is awaited.
    menu->actions()[0]->trigger();
    menu->close();
    TqAlert* alert = nullptr;
    ASSERT_TRUE(waitFor([&] { return (alert = shownAlert()) != nullptr; }));
    EXPECT_EQ(alert->text(), QStringLiteral("我的文档"));
    EXPECT_EQ(alert->informativeText(), QStringLiteral("确定删除该文档？"));
    shoot(alert, QStringLiteral("delete-confirmation"));
    // The button is picked by its text, so the order of the alert's buttons does not matter.
    for (QAbstractButton* button : alert->buttons()) {
        if (button->text() == QStringLiteral("确定")) {
            button->click();
        }
    }
    ASSERT_TRUE(waitFor([&] { return model.numberOfData() == 4; }));
    EXPECT_EQ(docsFlowNames(model), seeded);
    // The row is gone from the model already; loading again shows that the server dropped the
    // document too.
    model.resetMyDoc();
    ASSERT_TRUE(waitFor([&] { return window->loads() == 4 && !model.isDocFetching(); }));
    EXPECT_EQ(docsFlowNames(model), seeded);
    shoot(window.get(), QStringLiteral("deleted"));
}
