#pragma once

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtWidgets/QTableWidget>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "TqProtocol/Activity/TqModelActivity.h"
#include "UI/NSUIControl/TqWindowController.h"

class TqGroupWindowServices;

// The activities of one group (notices, events, votes, surveys, locations)
// in four columns; a click opens the activity's page. One per process
// (instance()); opening it for another group replaces the list, and an
// answer for an earlier opening is dropped.
class TqGroupNoticeWindowController : public TqWindowController {
    Q_OBJECT

public:
    enum Column { kType = 0, kName, kCreator, kTime };
    static constexpr int kRowHeight = 40;

    static TqGroupNoticeWindowController& instance();
    explicit TqGroupNoticeWindowController(std::shared_ptr<TqGroupWindowServices> services);
    ~TqGroupNoticeWindowController() override;

    // Empties the list and asks for the group's activities.
    void viewGroupNotice(const std::string& dialogId);
    void tableClickRow(int row);

    const std::string& dialogId() const { return dialogId_; }
    const std::vector<TqModelActivity>& activities() const { return activities_; }
    QTableWidget* groupTableView() const { return table_; }

    // The columns' texts: "通知", "活动", "投票", "调查", "位置" by
    // category (else empty); the title of a survey, else the content; the
    // creation time as local "MM-dd HH:mm".
    static QString typeText(const TqModelActivity& activity);
    static QString nameText(const TqModelActivity& activity);
    static QString timeText(const TqModelActivity& activity);

private:
    void reloadTable();

    std::shared_ptr<TqGroupWindowServices> services_;
    std::string dialogId_;
    // Each opening and each filled list has its own number: answers of an
    // earlier one are dropped.
    std::uint64_t opening_ = 0;
    std::uint64_t listGeneration_ = 0;
    std::vector<TqModelActivity> activities_;
    QPointer<QTableWidget> table_;
};
