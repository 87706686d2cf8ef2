// A conversation's documents at 10,000 files, scrolled a page at a time:
// the documents model over the recycling table, each row a real document
// row (icon, name, sender and detail, the action button, the ring), the
// resource look-up and sender of each row coming into view answered at
// once by a fake bus. Beside the floor: a bare QListView over as many rows
// of the same height whose delegate paints an icon and two lines of text.
// Reports the median and worst frame, the cells made (rows are recycled:
// about a page's worth) and the look-ups per frame;
// BM_DocumentRowsScrollPageBesideFloor steps both in turn and prints
// `ratio` (goal: at most 1.5, and a frame under 16 ms). Offscreen.

#include <benchmark/benchmark.h>

#include <QtCore/QAbstractListModel>
#include <QtCore/QCoreApplication>
#include <QtGui/QPainter>
#include <QtWidgets/QListView>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyledItemDelegate>

#include <memory>
#include <string>
#include <vector>

#include "BenchDocServices.h"
#include "BenchFrames.h"
#include "BenchQtMain.h"
#include "BenchSideBySide.h"
#include "BenchSmoke.h"
#include "Controls/TqKit.h"
#include "UI/ChatHistory/TqChatDocTableCellView.h"
#include "UI/ChatHistory/TqChatDocTableViewModel.h"
#include "UI/Conversation/TqConversationItemUIModel.h"
#include "UI/NSUIControl/TqImageCatalogue.h"
#include "UI/NSUIControl/TqTableView.h"

namespace {

// Both lists take their row count from here, so the real table and the floor scroll over equally
// many rows.
const int kDocRows = tqbench::smokeSize(10000, 300);
constexpr QSize kDocListSize(600, 600);

// Built on the first call and kept for the whole run, so callers may hold references into it.
const std::vector<std::pair<std::string, std::string>>& docKinds() {
    static const std::vector<std::pair<std::string, std::string>> kinds = {
        {"季度报告.pdf", "application/pdf"},
        {"设计稿 v3.docx", "application/msword"},
        {"预算_2026%终版.xlsx", "application/vnd.ms-excel"},
        {"release-notes.txt", "text/plain"},
        {"架构图.png", "image/png"},
        {"archive.zip", "application/zip"},
    };
    return kinds;
}

// Newest first, as pages and search hits come.
std::vector<TqModelUserMessage> docMessages() {
    std::vector<TqModelUserMessage> messages;
    messages.reserve(static_cast<std::size_t>(kDocRows));
    // Counts down to 1, so the highest id and latest time come first and no serverId is 0. With
    // 10,000 rows the first message has i = 10000: 10000 % 6 = 4 picks the png, and 10000 % 7 = 4
    // makes the sender u4.
    for (int i = kDocRows; i > 0; --i) {
        const auto& [name, mime] = docKinds()[static_cast<std::size_t>(i) % docKinds().size()];
        TqModelUserMessage m;
        m.serverId = static_cast<std::uint64_t>(i);
        m.contentType = TqModelUserMessage::kContentFile;
        m.messageType = TqModelUserMessage::kMessageGroup;
        m.direction = 2;
        m.dialogId = "Qun-1@bench.test";
        m.sender = "u" + std::to_string(i % 7);
        m.mimeType = mime;
        // A different resource id for each message, so no two rows can share one look-up result.
        m.attachmentResId = "res-" + std::to_string(i);
        // The size travels inside the name, after a comma, as in "10000 架构图.png, 12.5KB".
        m.attachmentName = std::to_string(i) + " " + name + ", 12.5KB";
        // Milliseconds, with neighbouring messages one minute apart.
        m.sendTime = 1765770000000ULL + static_cast<std::uint64_t>(i) * 60000ULL;
        messages.push_back(std::move(m));
    }
    return messages;
}

// Delivers the events already posted, such as deferred layout and update requests, without
// returning to an event loop. Called within a step, it makes the painting fall into that step's
// time.
void paintNow() { QCoreApplication::sendPostedEvents(); }

struct DocumentList {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    // Owned by window as its child, so the plain pointer must not be deleted here.
    TqTableView* table = new TqTableView(window.get());
    tqbench::BenchDocServices services;
    std::unique_ptr<TqChatDocTableViewModel> model;

    DocumentList() {
        window->resize(kDocListSize);
        table->setGeometry(QRect(QPoint(), kDocListSize));
        TqModelConversation conversation;
        conversation.dialogId = "Qun-1@bench.test";
        conversation.dialogType = 0;
        model = std::make_unique<TqChatDocTableViewModel>(
            table, std::make_shared<TqConversationItemUIModel>(conversation), services);
        // The messages go in before the window is shown, so the first layout already has all the
        // rows.
        model->insertDataArray(docMessages(), 0);
        window->show();
        // Lets the show and first layout events run now, so they don't land in the first timed
        // frame.
        QCoreApplication::processEvents();
        // Starts each run from the top row, wherever the insert left the scroll bar.
        table->verticalScrollBar()->setValue(0);
        paintNow();
    }
    // The model was given the table and the services, so it goes first, while both still exist.
    ~DocumentList() { model.reset(); }
    QAbstractScrollArea* area() const { return table; }
    int cells() const {
        // Searches the viewport's whole child tree and counts hidden cells too, so this is the
        // number of cells in existence, not the number on screen.
        return static_cast<int>(table->viewport()->findChildren<TqChatDocTableCellView*>().size());
    }
};

class FloorDocModel : public QAbstractListModel {
public:
    int rowCount(const QModelIndex& parent) const override {
        // A flat list: rows have no children, so a valid parent must give 0.
        return parent.isValid() ? 0 : kDocRows;
    }
    QVariant data(const QModelIndex& index, int role) const override {
        return role == Qt::DisplayRole ? QVariant(index.row()) : QVariant();
    }
};

// An icon and two lines of text per row, with Qt alone.
class FloorDocDelegate : public QStyledItemDelegate {
public:
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // Row 0 is the pdf, row 1 the docx, and row 6 the pdf again: the same six names as the
        // real rows, though starting at another point of the cycle.
        const auto& kind = docKinds()[static_cast<std::size_t>(index.row()) % docKinds().size()];
        const QRect r = option.rect;
        painter->drawImage(QRect(r.x() + 40, r.y() + 16, 38, 38), icon_);
        painter->setFont(nameFont_);
        painter->setPen(QColor(17, 17, 17));
        // In a row 600 wide the text box is 600 - 240 = 360 wide, from x 90 to 450, which leaves
        // the right end empty.
        painter->drawText(
            QRect(r.x() + 90, r.y() + 14, r.width() - 240, 22), Qt::AlignLeft | Qt::AlignVCenter,
            QString::number(index.row()) + QLatin1Char(' ') + QString::fromStdString(kind.first));
        painter->setFont(smallFont_);
        painter->setPen(QColor(153, 153, 153));
        // The same text for every row, so the floor spends nothing on formatting sizes or dates.
        painter->drawText(QRect(r.x() + 90, r.y() + 40, r.width() - 240, 18), Qt::AlignLeft,
                          QStringLiteral("同事 u3   12.5KB,2025年12月15日 03:41"));
    }
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        // Uses the real row's height constant, so a page covers the same number of rows on both
        // sides.
        return {kDocListSize.width(), tq::docrow::kRowHeight};
    }

private:
    // Icon and fonts are made once per delegate, which keeps loading and font set-up out of
    // paint().
    QImage icon_ = tq::images::loadNamed("doc_icon_pdf");
    QFont nameFont_ = tq::kitFont(14);
    QFont smallFont_ = tq::kitFont(12);
};

struct FloorDocList {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    QListView* list = new QListView(window.get());
    FloorDocModel model;
    FloorDocDelegate delegate;

    FloorDocList() {
        window->resize(kDocListSize);
        list->setGeometry(QRect(QPoint(), kDocListSize));
        // Lets the view measure one row and reuse the result, instead of asking sizeHint() for
        // each of the 10,000.
        list->setUniformItemSizes(true);
        // Puts the scroll bar's value in pixels, which docPageDown relies on when it adds the
        // viewport height. Counted in items, a step of 600 would jump 600 rows.
        list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        // The view takes no ownership of delegate or model; both are members here and are
        // destroyed before the window.
        list->setItemDelegate(&delegate);
        list->setModel(&model);
        window->show();
        QCoreApplication::processEvents();
        paintNow();
    }
    QAbstractScrollArea* area() const { return list; }
};

// The returned step keeps the bare pointer, so the list must outlive it.
std::function<void()> docPageDown(QAbstractScrollArea* area) {
    return [area] {
        QScrollBar* bar = area->verticalScrollBar();
        const int next = bar->value() + area->viewport()->height();
        // Goes back to the top once a full page no longer fits. With a viewport 600 high and a
        // maximum of 1000 the values run 0, 600, then 1200 is too far and gives 0, so the last
        // part page is skipped.
        bar->setValue(next > bar->maximum() ? 0 : next);
        paintNow();
    };
}

void BM_DocumentRowsScrollPage(benchmark::State& state) {
    DocumentList list;
    // Taken after the list is built, so look-ups for the first screen are left out: 800 more over
    // 200 iterations would report 4 per frame.
    const std::uint64_t before = list.services.lookups;
    tqbench::scrollPagesTimed(state, *list.area(), paintNow);
    state.counters["lookups_per_frame"] = static_cast<double>(list.services.lookups - before) /
                                          static_cast<double>(state.iterations());
    // Read after the scrolling, so cells made along the way are included.
    state.counters["cells"] = list.cells();
    state.counters["rows"] = kDocRows;
}

void BM_FloorDocListViewScrollPage(benchmark::State& state) {
    FloorDocList list;
    tqbench::scrollPagesTimed(state, *list.area(), paintNow);
}

void BM_DocumentRowsScrollPageBesideFloor(benchmark::State& state) {
    DocumentList ours;
    FloorDocList floor;
    // Both lists stay alive throughout, and the real one is passed first, the floor second.
    tqbench::SideBySide().run(state, docPageDown(ours.area()), docPageDown(floor.area()));
}

}  // namespace

// A fixed count makes every run scroll the same number of pages, so look-ups and worst frames
// compare from run to run.
BENCHMARK(BM_DocumentRowsScrollPage)->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorDocListViewScrollPage)->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DocumentRowsScrollPageBesideFloor)->Iterations(600)->Unit(benchmark::kMillisecond);

// Widgets need a QApplication before the first list is built, so the plain BENCHMARK_MAIN() won't
// do here.
int main(int argc, char** argv) { return tqbench::qtBenchMain(argc, argv); }
