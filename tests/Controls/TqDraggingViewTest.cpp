/*
 * Tests which drags a TqDraggingView agrees to copy, how a drop reaches its delegate, and how
 * attachment data is read back from a drag. The first test calls the decision method directly with
 * each mix of source, place and phase; the second sends real Qt events, entry before drop. The
 * last works on the bytes alone: it changes the JSON that setAttachmentDragData wrote and checks
 * what attachmentFromDragData still accepts.
 */
#include "Controls/TqDraggingView.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <QtCore/QMimeData>
#include <QtCore/QUrl>
#include <QtGui/QDropEvent>
#include <QtWidgets/QApplication>

#include <memory>
#include <string>
#include <vector>

#include "Business/Resource/TqResourceBus.h"
#include "UI/NSUIControl/TqTableView.h"

namespace {

// Stands in for the view's owner: it hands out the table the view asks about and notes each drop.
class DropRecorder final : public TqDraggingViewDelegate {
public:
    explicit DropRecorder(TqTableView* table) : table_(table) {}
    // Copies the format names during the call, so nothing refers to the drag data afterwards.
    void onPerformDrag(const QMimeData& data) override { formats.push_back(data.formats()); }
    TqTableView* getTableView() override { return table_; }
    std::vector<QStringList> formats;

private:
    // Not owned, and may be null.
    TqTableView* table_;
};

// A drag as a file manager offers it: a URL list, which Qt reports as text/uri-list, with no
// attachment data.
std::unique_ptr<QMimeData> fileData() {
    auto data = std::make_unique<QMimeData>();
    data->setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/report.pdf"))});
    return data;
}

// Written by the program's own function, so the data carries this process's token.
std::unique_ptr<QMimeData> attachmentData() {
    auto data = std::make_unique<QMimeData>();
    tq::setAttachmentDragData(*data,
                              TqModelAttachmentFile(std::string("report.pdf"), std::string("r-1"),
                                                    std::string("application/pdf")));
    return data;
}

}  // namespace

TEST(TqDraggingViewTest, AnswersByDragSourceAndPlace) {
    // A pane 300 x 300 whose own table fills its upper 200 points.
    QWidget pane;
    pane.resize(300, 300);
    // The view is a child of the pane and the table a child of the view, so the pane deletes both.
    auto* view = new TqDraggingView(&pane);
    view->setGeometry(pane.rect());
    auto* ownTable = new TqTableView(view);
    ownTable->setGeometry(0, 0, 300, 200);
    TqTableView otherTable;
    QWidget otherView;
    DropRecorder delegate(ownTable);
    view->setDraggingDelegate(&delegate);
    pane.show();

    const auto files = fileData();
    const auto attachment = attachmentData();
    // In the view's coordinates. The table covers y from 0 to 200, so 50 lies over it and 250
    // below it.
    const QPointF overTable(10, 50);
    const QPointF belowTable(10, 250);
    struct Case {
        const char* name;
        bool delegate;
        // Null means the drag began in another program, as with QDropEvent::source().
        const QObject* source;
        Qt::DropActions actions;
        const QMimeData* data;
        QPointF at;
        // True for the moment the drag enters the view, false while it moves on inside. The same
        // source and place can get different answers in the two phases.
        bool entering;
        bool copies;
    };
    // A drag from either table is refused on entering. Once inside, the one from ownTable copies
    // only below that table, while the one from otherTable copies over it too. With no source in
    // this program, a file copies in both phases over the table, but attachment data is refused.
    const std::vector<Case> cases = {
        {"no delegate", false, nullptr, Qt::CopyAction, files.get(), belowTable, false, false},
        {"allows nothing", true, nullptr, Qt::IgnoreAction, files.get(), belowTable, false, false},
        {"file from outside entering", true, nullptr, Qt::CopyAction, files.get(), overTable, true,
         true},
        {"file from outside over the table", true, nullptr, Qt::CopyAction, files.get(), overTable,
         false, true},
        {"own table entering", true, ownTable, Qt::CopyAction, attachment.get(), belowTable, true,
         false},
        {"own table over it", true, ownTable, Qt::CopyAction, attachment.get(), overTable, false,
         false},
        {"own table below it", true, ownTable, Qt::CopyAction, attachment.get(), belowTable, false,
         true},
        {"another table entering", true, &otherTable, Qt::CopyAction, attachment.get(), overTable,
         true, false},
        {"another table over it", true, &otherTable, Qt::CopyAction, attachment.get(), overTable,
         false, true},
        {"another view of ours", true, &otherView, Qt::CopyAction, files.get(), overTable, false,
         true},
        {"attachment from another program", true, nullptr, Qt::CopyAction, attachment.get(),
         belowTable, false, false},
    };
    for (const Case& c : cases) {
        // Set anew for each row, because the first row takes the delegate away.
        view->setDraggingDelegate(c.delegate ? &delegate : nullptr);
        EXPECT_EQ(view->copies(c.source, c.actions, c.data, c.at, c.entering), c.copies) << c.name;
    }
}

TEST(TqDraggingViewTest, ADropGoesToTheDelegateAndSucceeds) {
    TqDraggingView view;
    view.resize(100, 100);
    // No table is given here, and the drop must still get through.
    DropRecorder delegate(nullptr);
    view.setDraggingDelegate(&delegate);
    view.show();
    const auto data = fileData();
    // A drag from another program enters and is taken (Qt then sends the
    // drop to the view that took the entry).
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, data.get(), Qt::LeftButton,
                          Qt::NoModifier);
    // No drag is running in this program, so the event has no source and counts as coming from
    // outside.
    QApplication::sendEvent(&view, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_EQ(enter.dropAction(), Qt::CopyAction);

    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(drop.dropAction(), Qt::CopyAction);
    // Exactly one call is expected, and front() below needs at least one entry.
    ASSERT_EQ(delegate.formats.size(), 1U);
    EXPECT_TRUE(delegate.formats.front().contains(QStringLiteral("text/uri-list")));
}

TEST(TqDraggingViewTest, TheAttachmentIsReadAsUntrustedInput) {
    const auto data = attachmentData();
    // The caller supplies the check for resource ids; an id it turns down makes the whole read
    // give no value.
    const auto read = tq::attachmentFromDragData(*data, &TqResourceBus::isSafeResourceId);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->resourceId, "r-1");
    EXPECT_EQ(read->mimeType, "application/pdf");

    // Puts raw bytes under the attachment type without going through setAttachmentDragData, so any
    // content can be tried.
    const auto withBytes = [](const QByteArray& bytes) {
        QMimeData mime;
        mime.setData(QString::fromLatin1(tq::kAttachmentMimeType), bytes);
        return tq::attachmentFromDragData(mime, &TqResourceBus::isSafeResourceId);
    };
    // Our own data with its first element replaced: the token stays ours.
    const auto ownWith = [&](const std::string& dictionary) {
        auto list = nlohmann::json::parse(
            data->data(QString::fromLatin1(tq::kAttachmentMimeType)).toStdString());
        list[0] = nlohmann::json::parse(dictionary);
        return QByteArray::fromStdString(list.dump());
    };
    // The rows built with ownWith pass the token check and fail on a field: a number as file name,
    // text for "deleted", a missing id, or an id with a path or a space in it.
    const std::vector<QByteArray> refused = {
        "",
        "not json",
        "{}",
        "[]",
        "[1]",
        // Well formed, but without this process's token: another program.
        R"([{"fileName": "a.pdf", "resourceId": "r-1"}])",
        R"([{"fileName": "a.pdf", "resourceId": "r-1"}, "0123456789abcdef"])",
        ownWith(R"({"fileName": 7, "resourceId": "r-1"})"),
        ownWith(R"({"deleted": "yes", "resourceId": "r-1"})"),
        ownWith(R"({"fileName": "a.pdf"})"),
        ownWith(R"({"fileName": "a.pdf", "resourceId": "../r-1"})"),
        ownWith(R"({"fileName": "a.pdf", "resourceId": "r 1"})"),
        QByteArray(R"([{"fileName": ")") + QByteArray(20000, 'a') + QByteArray(R"("}])"),
    };
    for (const QByteArray& bytes : refused) {
        // Shows only the first 60 bytes, as one of the entries is over 20000 bytes long.
        EXPECT_FALSE(withBytes(bytes).has_value()) << bytes.left(60).toStdString();
    }
    // A path in the file name does not refuse the attachment: it is read, but the name comes back
    // without any '/'. An id is not repaired in this way; "../r-1" above is refused outright.
    const auto hostile =
        withBytes(ownWith(R"({"fileName": "../../.ssh/authorized_keys", "resourceId": "r-2"})"));
    ASSERT_TRUE(hostile.has_value());
    ASSERT_TRUE(hostile->fileName.has_value());
    EXPECT_EQ(hostile->fileName->find('/'), std::string::npos) << *hostile->fileName;
    EXPECT_EQ(hostile->resourceId, "r-2");
}
