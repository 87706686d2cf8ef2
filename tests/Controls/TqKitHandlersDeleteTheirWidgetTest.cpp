/*
 * Runs a list of cases, each building one widget whose own handler destroys it, feeding that
 * widget synthetic mouse, enter or leave events, and expecting it to be gone. A case pairs `make`,
 * which builds the widget as a child of a fresh window and installs the handler, with `act`, which
 * delivers the input. The events are sent synchronously, so the deletion happens while the
 * widget's event handling is still on the call stack. Guarded pointers carry the outcome, since
 * they turn null when their object dies.
 */
#include <gtest/gtest.h>

#include <QtCore/QPointer>
#include <QtGui/QCursor>
#include <QtGui/QEnterEvent>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <functional>
#include <memory>
#include <vector>

#include "Controls/TqKit.h"
#include "Controls/TqKitLabel.h"
#include "Controls/TqKitTextField.h"
#include "Controls/TqKitTypes.h"
#include "Controls/TqLinkTextField.h"
#include "UI/NSUIControl/TqTableCellView.h"
#include "UI/NSUIControl/TqTableView.h"
#include "uisupport/TqUiTestLoop.h"

// Every kind of handler a kit widget runs may delete that widget (a click
// that closes the window it sits in): the widget then touches nothing of
// itself, which the sanitizer checks.
namespace {

void sendMouse(QWidget& widget, QEvent::Type type, QPoint at) {
    // Qt reports the buttons held after the event: a left press includes the left button, while
    // its release leaves none.
    const Qt::MouseButtons held =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    QMouseEvent event(type, at, widget.mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

void sendEnter(QWidget& widget) {
    QEnterEvent event(QPointF(5, 5), QPointF(5, 5), widget.mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(&widget, &event);
}

void sendLeave(QWidget& widget) {
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(&widget, &event);
}

void clickAt(QWidget& widget, QPoint at) {
    // The press may delete it.
    const QPointer<QWidget> alive = &widget;
    sendMouse(widget, QEvent::MouseButtonPress, at);
    // After the press `widget` may refer to a destroyed object, so only the guarded pointer is
    // used from here.
    if (alive) {
        sendMouse(*alive, QEvent::MouseButtonRelease, at);
    }
}

// A link delegate that deletes its field.
class DeletingLinks final : public QObject, public TqLinkTextFieldDelegate {
public:
    explicit DeletingLinks(QObject* parent) : QObject(parent) {}
    QPointer<QWidget> victim;
    // The guarded pointer is null once the field is gone, so a second call would delete null,
    // which does nothing.
    void onUrlClick(const QString&) override { delete victim.data(); }
};

class DeletingRowCell final : public TqTableCellView {};

// Three rows whose table's handlers delete the table, at the step named.
class DeletingRows final : public QObject,
                           public TqTableViewDataSource,
                           public TqTableViewDelegate {
public:
    enum class At { kClickRow, kClickBlank, kSelectionChange };
    DeletingRows(QObject* parent, At at) : QObject(parent), at_(at) {}

    int numberOfRows(TqTableView&) override { return 3; }
    // Three rows of 30 cover y 0 to 89, and the table cases pick their click points by that: 15
    // falls in row 0, 45 in row 1, 150 below them all.
    int heightOfRow(TqTableView&, int) override { return 30; }
    TqTableCellView* viewForRow(TqTableView& table, int) override {
        return table.makeView<DeletingRowCell>(QStringLiteral("DeletingRowCell"));
    }
    void clickRow(TqTableView& table, int) override { deleteIf(At::kClickRow, table); }
    void clickBlank(TqTableView& table, int) override { deleteIf(At::kClickBlank, table); }
    void selectionDidChange(TqTableView& table) override { deleteIf(At::kSelectionChange, table); }

private:
    // One click may reach several callbacks; comparing with `at_` makes the deletion happen only
    // in the chosen one. Deleting the table also takes it off its parent's child list, so the
    // window does not delete it again.
    void deleteIf(At at, TqTableView& table) {
        if (at == at_) {
            delete &table;
        }
    }
    At at_;
};

TqTableView* deletingTable(QWidget& window, DeletingRows::At at) {
    auto* table = new TqTableView(&window);
    table->setGeometry(0, 0, 200, 200);
    // Owned by the window, not the table: as a child of the table it would be destroyed in the
    // middle of its own callback.
    auto* rows = new DeletingRows(&window, at);
    table->setDataSource(rows);
    table->setDelegate(rows);
    table->reloadData();
    return table;
}

struct DeletingCase {
    const char* name;
    // Makes the widget in `window`, with a handler that deletes it.
    std::function<QWidget*(QWidget& window)> make;
    // What the user does to it.
    std::function<void(QWidget& widget)> act;
};

template <class Field>
std::function<QWidget*(QWidget&)> fieldDeletedOn(TqKitEventMask events) {
    // `events` is captured by value because the returned function runs after this call has ended.
    return [events](QWidget& window) -> QWidget* {
        auto* field = new Field(&window);
        field->setGeometry(0, 0, 120, 30);
        QPointer<QWidget> self = field;
        field->addBlock([self](TqKitEventMask) { delete self.data(); }, events);
        return field;
    };
}

std::vector<DeletingCase> deletingCases() {
    const QPoint inside(10, 10);
    // Far beyond the 120 pixel wide field; the point still arrives because events are sent
    // straight to the widget, with no hit testing.
    const QPoint outside(500, 10);
    return {
        {"text field: a press block", fieldDeletedOn<TqKitTextField>(kTqKitEventDown),
         [=](QWidget& w) { clickAt(w, inside); }},
        {"text field: a click block", fieldDeletedOn<TqKitTextField>(kTqKitEventLeftClick),
         [=](QWidget& w) {
             sendEnter(w);
             clickAt(w, inside);
         }},
        {"label: an entry block", fieldDeletedOn<TqKitLabel>(kTqKitEventEntered),
         [](QWidget& w) { sendEnter(w); }},
        {"label: an exit block on a move outside", fieldDeletedOn<TqKitLabel>(kTqKitEventExited),
         [=](QWidget& w) {
             sendEnter(w);
             sendMouse(w, QEvent::MouseButtonPress, outside);
         }},
        {"label: an exit block on leaving", fieldDeletedOn<TqKitLabel>(kTqKitEventExited),
         [](QWidget& w) {
             sendEnter(w);
             sendLeave(w);
         }},
        {"link field: the delegate's link click",
         [](QWidget& window) -> QWidget* {
             auto* field = new TqLinkTextField(&window);
             field->setFont(tq::kitFont(14));
             field->resize(300, 60);
             field->setHtml(QStringLiteral("<a href=\"a\">第一</a> <a href=\"b\">第一</a>"));
             auto* links = new DeletingLinks(&window);
             links->victim = field;
             field->setHyperlinkDelegate(links);
             return field;
         },
         [](QWidget& w) {
             const auto records = static_cast<TqLinkTextField&>(w).hyperlinkInfos();
             // A failed assertion returns from this lambda only; the field then survives and the
             // caller's null check fails as well.
             ASSERT_FALSE(records.empty());
             // The point comes from the link's reported rectangle, so it does not depend on font
             // metrics.
             clickAt(w, records.front().rect.center().toPoint());
         }},
        {"table: the delegate's row click",
         [](QWidget& window) -> QWidget* {
             return deletingTable(window, DeletingRows::At::kClickRow);
         },
         [](QWidget& w) {
             clickAt(*static_cast<TqTableView&>(w).viewport(), {20, 45});
         }},
        {"table: the delegate's click below the rows",
         [](QWidget& window) -> QWidget* {
             return deletingTable(window, DeletingRows::At::kClickBlank);
         },
         [](QWidget& w) {
             clickAt(*static_cast<TqTableView&>(w).viewport(), {20, 150});
         }},
        {"table: the delegate's selection change",
         [](QWidget& window) -> QWidget* {
             return deletingTable(window, DeletingRows::At::kSelectionChange);
         },
         [](QWidget& w) {
             clickAt(*static_cast<TqTableView&>(w).viewport(), {20, 15});
         }},
        {"table: a row click's listener",
         [](QWidget& window) -> QWidget* {
             auto* table = new TqTableView(&window);
             table->setGeometry(0, 0, 200, 200);
             // Serves only as the data source: it is never set as delegate, so its deletion step
             // cannot run and the listener below does the deleting.
             auto* rows = new DeletingRows(&window, DeletingRows::At::kClickBlank);
             table->setDataSource(rows);
             table->reloadData();
             // With the table as context object too, the connection ends with it, so the raw
             // pointer in the lambda is never used after the deletion.
             QObject::connect(table, &TqTableView::rowClicked, table,
                              [table](int) { delete table; });
             return table;
         },
         [](QWidget& w) {
             clickAt(*static_cast<TqTableView&>(w).viewport(), {20, 15});
         }},
    };
}

TEST(TqKitHandlersDeleteTheirWidget, EachHandlerKindMayDeleteItsWidget) {
    for (const DeletingCase& c : deletingCases()) {
        QWidget window;
        window.resize(320, 240);
        // Away from the pointer: the entry comes only from the case.
        window.move(QCursor::pos() + QPoint(50, 50));
        QPointer<QWidget> widget = c.make(window);
        window.show();
        tqUiDrain();
        // Guards against a false pass: a widget that died before the input would also satisfy the
        // null check below.
        ASSERT_TRUE(widget) << c.name;
        c.act(*widget);
        EXPECT_TRUE(widget.isNull()) << c.name;
        tqUiDrain();
    }
}

}  // namespace
