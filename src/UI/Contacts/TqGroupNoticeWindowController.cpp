/*
 * Fills a four-column table window with one group's activities and opens an activity's page on a
 * click. An opening shows the window, empties the table and asks the services; the answer goes
 * into activities_, from which reloadTable builds the rows before it asks for the creators' names
 * and writes them in as they arrive. Table rows and activities_ share their indexes, which is how
 * a clicked row finds its activity. Two counters tie answers to the opening or the filled list
 * they were asked for, so late ones change nothing.
 */
#include "UI/Contacts/TqGroupNoticeWindowController.h"

#include <QtCore/QDateTime>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QWidget>

#include <map>

#include "Controls/TqKit.h"
#include "UI/Contacts/TqGroupWindowPlacement.h"
#include "UI/Contacts/TqGroupWindowServices.h"
#include "UI/Platform/TqApplicationObjects.h"
#include "UI/Platform/TqQtMainThread.h"

namespace {
constexpr int kNoticeWindowWidth = 600;
constexpr int kNoticeWindowHeight = 420;
// The widths add up to 580, 20 less than the window; the stretched last section takes up the rest.
constexpr int kNoticeColumnWidths[] = {70, 290, 110, 110};

// A missing category becomes 0, so callers can switch on it, compare it or pass it on without a
// null check of their own.
std::int32_t noticeCategory(const TqModelActivity& activity) {
    return activity.category ? activity.category->int32Value() : 0;
}
}  // namespace

TqGroupNoticeWindowController& TqGroupNoticeWindowController::instance() {
    return tq::applicationObject<TqGroupNoticeWindowController>([] {
        return std::make_unique<TqGroupNoticeWindowController>(TqGroupWindowServices::standard());
    });
}

TqGroupNoticeWindowController::TqGroupNoticeWindowController(
    std::shared_ptr<TqGroupWindowServices> services)
    : services_(std::move(services)) {
    // The window has no parent widget but is itself the parent of the table: Qt deletes the table
    // with it, and table_, a QPointer, then turns null.
    auto* window = new QWidget(nullptr, Qt::Window);
    setWindow(window);
    window->setObjectName(QStringLiteral("GroupNoticeWindow"));
    window->setWindowTitle(tq::uiText("群活动"));
    window->resize(kNoticeWindowWidth, kNoticeWindowHeight);

    table_ = new QTableWidget(0, 4, window);
    table_->setGeometry(0, 0, kNoticeWindowWidth, kNoticeWindowHeight);
    table_->setHorizontalHeaderLabels(
        {tq::uiText("类型"), tq::uiText("名称"), tq::uiText("创建人"), tq::uiText("时间")});
    table_->setFont(tq::kitFont(13));
    table_->horizontalHeader()->setFont(tq::kitFont(12));
    table_->verticalHeader()->setVisible(false);
    // With fixed sections the user can't drag a row's height, so each row keeps the kRowHeight set
    // below.
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table_->verticalHeader()->setDefaultSectionSize(kRowHeight);
    for (int column = 0; column < 4; ++column) {
        table_->setColumnWidth(column, kNoticeColumnWidths[column]);
    }
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setShowGrid(false);
    table_->setWordWrap(false);
    // The column is ignored, so a click on whichever cell of a row opens that row's activity.
    connect(table_, &QTableWidget::cellClicked, this, [this](int row, int) { tableClickRow(row); });
}

TqGroupNoticeWindowController::~TqGroupNoticeWindowController() = default;

QString TqGroupNoticeWindowController::typeText(const TqModelActivity& activity) {
    switch (noticeCategory(activity)) {
        case 1:
            return tq::uiText("通知");
        case 2:
            return tq::uiText("活动");
        case 3:
            return tq::uiText("投票");
        case 4:
            return tq::uiText("调查");
        case TqModelActivity::kCategoryLocationReport:
            return tq::uiText("位置");
        default:
            return {};
    }
}

QString TqGroupNoticeWindowController::nameText(const TqModelActivity& activity) {
    // Category 4 is the one typeText shows as "调查". A missing text gives an empty cell; the other
    // field is not tried instead.
    const auto& text = noticeCategory(activity) == 4 ? activity.title : activity.content;
    return QString::fromStdString(text.value_or(std::string()));
}

QString TqGroupNoticeWindowController::timeText(const TqModelActivity& activity) {
    // Without this test a missing time would have to be shown as some real date; an empty cell
    // says that none is known.
    if (!activity.createTime) {
        return {};
    }
    // createTime counts milliseconds since 1970 in UTC. A value of 0 would read "01-01 08:00" on a
    // machine at UTC+8; the year is not part of the text.
    return QDateTime::fromMSecsSinceEpoch(activity.createTime->int64Value())
        .toLocalTime()
        .toString(QStringLiteral("MM-dd HH:mm"));
}

void TqGroupNoticeWindowController::viewGroupNotice(const std::string& dialogId) {
    tq::groupwindows::bringToFront(window());
    dialogId_ = dialogId;
    // Emptying the list before the request takes the previous group's rows away at once, and the
    // reload below also makes name answers still under way for them outdated.
    activities_.clear();
    reloadTable();
    // The dialog id alone can't tell two openings of the same group apart. If openings 1 and 2 are
    // both for it, the answer to 1 finds opening_ at 2 and is dropped.
    const std::uint64_t opening = ++opening_;
    services_->groupActivities(
        dialogId, svrOrg(),
        tq::guarded(this, [this, opening, dialogId](std::int32_t stateCode,
                                                    std::vector<TqModelActivity> activities) {
            // A failed request leaves the table as the opening left it, empty, and shows no
            // message.
            if (stateCode != 0 || opening != opening_ || dialogId != dialogId_) {
                return;
            }
            activities_ = std::move(activities);
            reloadTable();
        }));
}

void TqGroupNoticeWindowController::reloadTable() {
    // Raised before anything else, because name answers carry row numbers, and those mean nothing
    // once the rows are filled anew.
    const std::uint64_t generation = ++listGeneration_;
    table_->clearContents();
    table_->setRowCount(static_cast<int>(activities_.size()));
    // Rows of the same creator share one question.
    std::map<std::string, std::vector<int>> rowsByCreator;
    for (int row = 0; row < static_cast<int>(activities_.size()); ++row) {
        const TqModelActivity& activity = activities_[static_cast<std::size_t>(row)];
        // The creator's cell starts as an empty text but still gets an item, so that the name
        // answer has something to write into.
        const QString texts[] = {typeText(activity), nameText(activity), QString(),
                                 timeText(activity)};
        for (int column = 0; column < 4; ++column) {
            // Items show their text as it is: never markup.
            auto* item = new QTableWidgetItem(texts[column]);
            // Names can be longer than their column and don't wrap, so the tooltip gives the whole
            // text.
            item->setToolTip(column == kName ? texts[column] : QString());
            table_->setItem(row, column, item);
        }
        const std::string creator = activity.creatorUniId.value_or(std::string());
        if (!creator.empty()) {
            rowsByCreator[creator].push_back(row);
        }
    }
    for (auto& [creator, rows] : rowsByCreator) {
        // Five activities by two creators lead to two requests, one perhaps carrying rows {0, 2,
        // 3}. The callback holds its own copy of the rows, since rowsByCreator is gone when this
        // method returns.
        services_->groupMember(creator, dialogId_, svrOrg(),
                               tq::guarded(this, [this, generation, rows = rows](
                                                     std::optional<TqModelGroupMember> member) {
                                   // The rows now show another list: the name is not theirs.
                                   if (generation != listGeneration_ || !member) {
                                       return;
                                   }
                                   const QString name =
                                       QString::fromStdString(member->name.value_or(std::string()));
                                   if (name.isEmpty()) {
                                       return;
                                   }
                                   for (int row : rows) {
                                       if (QTableWidgetItem* item = table_->item(row, kCreator)) {
                                           item->setText(name);
                                       }
                                   }
                               }));
    }
}

void TqGroupNoticeWindowController::tableClickRow(int row) {
    // The negative test has to come before the cast to std::size_t, which would turn -1 into a
    // huge index.
    if (row < 0 || row >= static_cast<int>(activities_.size())) {
        return;
    }
    const TqModelActivity& activity = activities_[static_cast<std::size_t>(row)];
    // Absent fields are passed on as an empty record domain, category 0 and id 0.
    services_->openActivity(svrOrg(), activity.recordDomain.value_or(std::string()),
                            noticeCategory(activity),
                            activity.activityID ? activity.activityID->int64Value() : 0);
}

#include "moc_TqGroupNoticeWindowController.cpp"
