/*
 * Checks a table model that holds its rows' data itself and keeps a table view in step with it.
 * NameModel supplies the cells and the row height, and Owner stands in for the delegate that is
 * asked for the organisation and told about clicks. The fixture puts the table inside a holder
 * widget, because the spinner and the status toast are looked for among the holder's children. The
 * last test makes its own holder and table so that the model can go before them.
 */
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtWidgets/QLabel>

#include <memory>
#include <string>
#include <vector>

#include "Business/Organization/LocalOrganization.h"
#include "UI/NSUIControl/TqTableViewModel.h"
#include "UI/NSUIControl/TqToastGeneralView.h"
#include "uisupport/TqUiTestLoop.h"

namespace {

class NameCell : public TqTableCellView {
public:
    QLabel* label = nullptr;

protected:
    // The label exists only once setUp has run, so a cell must be set up before its text can be
    // filled in.
    void setUp() override { label = new QLabel(this); }
};

class NameModel : public TqTableViewModel<std::string> {
public:
    using TqTableViewModel::TqTableViewModel;

    int heightOfRow(TqTableView&, int) override { return 40; }
    TqTableCellView* viewForRow(TqTableView& table, int row) override {
        // makeView can return a cell that showed another row before, so the text is written on
        // each call.
        auto* cell = table.makeView<NameCell>(QStringLiteral("NameCell"));
        cell->label->setText(QString::fromStdString(dataArray[static_cast<std::size_t>(row)]));
        return cell;
    }
    // Passes the click on to the model's delegate, which receives the row number together with
    // that row's string.
    void clickRow(TqTableView&, int row) override { notifyClickRow(row); }
};

class Owner : public TqTableViewModelRowDelegate<std::string> {
public:
    std::shared_ptr<LocalOrganization> org;
    int asked = 0;
    std::vector<std::string> chosen;

    std::shared_ptr<LocalOrganization> serverOrg() override {
        // Counts the calls, so a test can tell whether the model remembers the answer or asks
        // again.
        ++asked;
        return org;
    }
    void clickRow(int row, const std::string& data) override {
        chosen.push_back(std::to_string(row) + " " + data);
    }
};

// The members depend on their order. The table needs the holder as its parent, and the model needs
// the table. On the way out the model goes first, while its table still exists, and the holder
// then deletes the table as its child.
struct TableModelFixture {
    std::unique_ptr<QWidget> holder = std::make_unique<QWidget>();
    TqTableView* table = new TqTableView(holder.get());
    NameModel model{table};

    TableModelFixture() {
        holder->resize(300, 400);
        // The table starts 40 below the top of the holder, so a child placed at y 0 of the holder
        // can be told apart from one placed at the table's top.
        table->setGeometry(0, 40, 300, 360);
        holder->show();
    }

    QString shown(int row) const {
        auto* cell = dynamic_cast<NameCell*>(table->viewAt(row));
        // A row without a cell gives an empty string, so comparing it with a non-empty name also
        // proves that the cell exists.
        return cell != nullptr ? cell->label->text() : QString();
    }
};

TEST(TqTableViewModelTest, ABlockInsertedAt0KeepsItsOrderInFrontOfTheRows) {
    TableModelFixture fixture;
    fixture.model.insertDataArray({"d", "e"}, 0);
    // The second block goes in front as a whole and isn't reversed. The five rows take 5 * 40 =
    // 200 of the table's 360 pixels, so each has a cell to read.
    fixture.model.insertDataArray({"a", "b", "c"}, 0);
    EXPECT_EQ(fixture.model.dataArray, (std::vector<std::string>{"a", "b", "c", "d", "e"}));
    EXPECT_EQ(fixture.table->numberOfRows(), 5);
    for (int row = 0; row < 5; ++row) {
        EXPECT_EQ(fixture.shown(row), QString::fromStdString(fixture.model.dataArray[row]));
    }
    fixture.model.clearAllData();
    EXPECT_EQ(fixture.model.numberOfData(), 0);
    EXPECT_EQ(fixture.table->numberOfRows(), 0);
}

TEST(TqTableViewModelTest, TheOrganisationIsAskedOfTheOwnerAtEveryRead) {
    TableModelFixture fixture;
    // Without a delegate there is nobody to ask, and the answer is null.
    EXPECT_EQ(fixture.model.svrOrg(), nullptr);
    Owner owner;
    owner.org = std::make_shared<LocalOrganization>(nullptr);
    fixture.model.setDelegate(&owner);
    EXPECT_EQ(fixture.model.svrOrg(), owner.org);
    EXPECT_EQ(fixture.model.svrOrg(), owner.org);
    // Two reads made two calls, so the answer isn't cached. The read before setDelegate never
    // reached the owner.
    EXPECT_EQ(owner.asked, 2);

    fixture.model.insertDataArray({"a", "b"}, 0);
    // The click handler is called directly, without a mouse event. Row 1 holds "b", which the
    // owner records as "1 b".
    fixture.model.clickRow(*fixture.table, 1);
    EXPECT_EQ(owner.chosen, std::vector<std::string>{"1 b"});
}

TEST(TqTableViewModelTest, OneSpinnerAtATopOfTheList) {
    TableModelFixture fixture;
    fixture.model.stopLoadingIndicator();  // none: nothing happens
    fixture.model.startLoadingIndicator();
    auto* first = fixture.model.progressIndicator();
    ASSERT_NE(first, nullptr);
    fixture.model.startLoadingIndicator();
    // Starting twice keeps the running indicator, so a single stop is enough to remove it.
    EXPECT_EQ(fixture.model.progressIndicator(), first);
    EXPECT_EQ(fixture.holder->findChildren<TqBusyIndicator*>().size(), 1);
    EXPECT_EQ(first->parentWidget(), fixture.holder.get());
    EXPECT_EQ(first->y(), 0);
    // Centred across the holder's width of 300, with the division rounding down.
    EXPECT_EQ(first->x(), (300 - first->width()) / 2);
    EXPECT_TRUE(first->isAnimating());
    fixture.model.stopLoadingIndicator();
    EXPECT_EQ(fixture.model.progressIndicator(), nullptr);
    // The indicator has left the holder as soon as stop returns; no events are processed in
    // between.
    EXPECT_TRUE(fixture.holder->findChildren<TqBusyIndicator*>().empty());
}

TEST(TqTableViewModelTest, AStatusTextIsACriticalToastOverTheList) {
    TableModelFixture fixture;
    fixture.model.setMsgStatusTooltip(QStringLiteral("加载失败"));
    const auto toasts = fixture.holder->findChildren<TqToastGeneralView*>();
    ASSERT_EQ(toasts.size(), 1);
    EXPECT_EQ(toasts[0]->type(), TqToastGeneralView::kCritical);
    EXPECT_EQ(toasts[0]->text(), "加载失败");
    EXPECT_EQ(toasts[0]->y(), 0);
    // Another status text replaces it.
    fixture.model.setMsgStatusTooltip(QStringLiteral("已重试"));
    // Widgets handed to deleteLater remain children until their deferred delete is processed. No
    // event loop runs here, so that is done by hand before counting.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const auto now = fixture.holder->findChildren<TqToastGeneralView*>();
    ASSERT_EQ(now.size(), 1);
    EXPECT_EQ(now[0]->text(), "已重试");
}

TEST(TqTableViewModelTest, AModelThatGoesLeavesItsTableEmpty) {
    auto holder = std::make_unique<QWidget>();
    auto* table = new TqTableView(holder.get());
    {
        // The inner block ends the model's life while the table lives on.
        NameModel model(table);
        model.insertDataArray({"a"}, 0);
        EXPECT_EQ(table->dataSource(), &model);
    }
    // Once the model is gone the table must hold no pointer to it, or its next layout or click
    // would call a destroyed object.
    EXPECT_EQ(table->dataSource(), nullptr);
    EXPECT_EQ(table->delegate(), nullptr);
    EXPECT_EQ(table->numberOfRows(), 0);
}

}  // namespace
