// My documents at 10,000 entries answered at once by a fake bus: from the
// answer to the first painted viewport (the rows built, merged into the
// empty table, row 0 shown), beside a bare QListView given the same
// 10,000 documents, rows of the same height, whose delegate paints an icon
// and two lines of text (goal: `ratio` at most 2). Then one new upload row
// merged at the top of those 10,000 and painted, beside one row inserted
// at the top of the bare model (goal: under 1 ms). Offscreen.

#include <benchmark/benchmark.h>

#include <QtCore/QAbstractListModel>
#include <QtCore/QCoreApplication>
#include <QtGui/QPainter>
#include <QtWidgets/QListView>
#include <QtWidgets/QStyledItemDelegate>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "BenchQtMain.h"
#include "BenchSideBySide.h"
#include "BenchSmoke.h"
#include "Controls/TqKit.h"
#include "TqProtocol/Util/CoreUtils.h"
#include "UI/ChatHistory/TqChatDocTableCellView.h"
#include "UI/ChatHistory/TqFavDocTableViewModel.h"
#include "UI/NSUIControl/TqImageCatalogue.h"
#include "UI/NSUIControl/TqTableView.h"

namespace {

// The length of the answer and the base of its ids and times. It is set at start-up from a call,
// so it is const and not constexpr; myDocAnswer() reads it only when first called, after it has
// its value.
const int kMyDocRows = tqbench::smokeSize(10000, 300);
constexpr QSize kMyDocListSize(600, 600);
// The createTime of the first document and also where nextUpload starts. Uploads are given times
// above it, so an uploaded row is newer than every document of the answer.
constexpr std::int64_t kMyDocNewest = 1765770000000;

// Newest first, as the document service answers.
const std::vector<TqModelDocument>& myDocAnswer() {
    // Built on the first call and kept for the whole process. Both sides copy from this one
    // vector, so the table and the floor are given identical documents.
    static const std::vector<TqModelDocument> answer = [] {
        static const std::vector<std::pair<std::string, std::string>> kinds = {
            {"季度报告.pdf", "application/pdf"},
            {"设计稿 v3.docx", "application/msword"},
            {"预算终版.xlsx", "application/vnd.ms-excel"},
            {"release-notes.txt", "text/plain"},
            {"架构图.png", "image/png"},
            {"archive.zip", "application/zip"},
        };
        std::vector<TqModelDocument> documents;
        documents.reserve(static_cast<std::size_t>(kMyDocRows));
        // The ids count down so that the newest document comes first. With 10,000 rows the first
        // is id 10000: 10000 % 6 is 4, so it is named "10000 架构图.png" and carries kMyDocNewest
        // itself. The last is id 1, kind 1, a docx.
        for (int i = kMyDocRows; i > 0; --i) {
            const auto& [name, mime] = kinds[static_cast<std::size_t>(i) % kinds.size()];
            TqModelDocument d;
            d.documentId = i;
            d.documentName = std::to_string(i) + " " + name;
            d.mimeType = mime;
            d.showSize = "12.5KB";
            d.resourceId = "res-" + std::to_string(i);
            d.recordDomain = "bench.test";
            // Each document is 60000 older than the one before it, so the times fall strictly and
            // no two are equal. The cast comes before the multiplication: in 32 bits the product
            // would overflow from 35,792 rows back.
            d.createTime = kMyDocNewest - static_cast<std::int64_t>(kMyDocRows - i) * 60000;
            documents.push_back(std::move(d));
        }
        return documents;
    }();
    return answer;
}

// The list answered at once from the shared answer; nothing else is asked.
class BenchFavDocServices final : public TqFavDocServices {
public:
    // The callback runs before this returns, so the work the model does in it falls inside the
    // reload() that asked. Nothing has to be waited for.
    void queryPreDocuments(const Org&, std::int64_t, std::int32_t,
                           TqRespCallback<TqRespQueryPreDocuments> cb) override {
        auto resp = TqRespDataBase::createResp<TqRespQueryPreDocuments>(0, std::nullopt);
        // The shared answer is const, so this copies all the documents. The floor's reload() makes
        // the same copy, which leaves that cost on both sides.
        resp->documents = myDocAnswer();
        cb(resp);
    }
    // The empty bodies here and below drop their callbacks, so an operation that waits for one of
    // them does not complete in this bench.
    void deleteDocument(const Org&, std::int64_t, TqRespCallback<TqRespDeleteDocument>) override {}
    void uploadLocalFileToMyDocument(const Org&, TqModelResourceInfo,
                                     TqRespCallback<TqRespCreateDocument>) override {}
    void uploadLocalFileToWorkDocument(const Org&, TqModelResourceInfo, const std::string&,
                                       TqDocumentBus::LibraryCallback) override {}
    void removeFile(const Org&, std::int64_t, const std::string&,
                    TqDocumentBus::LibraryCallback) override {}
    void loginLibbaseAuth(const Org&, TqDocumentBus::LibraryCallback) override {}
    void queryWorkDocFileList(const Org&, const std::string&, TqQueryParams,
                              TqDocumentBus::LibraryCallback) override {}
    std::shared_ptr<TqSearchTask> newSearchTask() override { return nullptr; }
    void queryResourceInfo(const std::string&, const Org&, RecordCallback) override {}
    void confirm(const QString&, const QString&, QWidget*, Confirmed) override {}
    void alertInfo(const QString&, const QString&) override {}
    void toast(const QString&, QWidget*) override {}
    // The task runs in place and not on a later turn of the event loop, so work handed over here
    // is finished when the call returns and is part of what is measured.
    void onStage(TqTask task) override { task(); }
};

// The rows' own look-ups: no file is here.
class BenchMyDocRowServices final : public TqChatDocServices {
public:
    // Answered at once with no info and false, unlike the transfers below, whose callbacks are
    // dropped. A row that asks for its resource has its reply before it goes on.
    void getResourceInfo(const std::string&, const Org&, InfoCallback cb) override {
        cb(std::nullopt, false);
    }
    void downloadResource(const std::string&, std::int32_t, std::optional<std::string>, const Org&,
                          TransferCallback, DownloadProgress) override {}
    void cancelDownload(const std::string&, const Org&) override {}
    void cancelUpload(const std::string&, const Org&) override {}
    void createFavorite(std::int64_t, const std::string&, const Org&, StateCallback) override {}
    void groupMemberByUserUniId(const std::string&, const std::string&, const Org&,
                                MemberCallback) override {}
    void getNewMedia(const std::string&, const std::string&, std::uint64_t, std::int32_t,
                     const Org&, PageCallback) override {}
    void getHistoryMedia(const std::string&, const std::string&, std::uint64_t, std::int32_t,
                         const Org&, PageCallback) override {}
    void forwardMessage(const TqModelUserMessage&, const Org&, QWidget*) override {}
    void chooseSavePath(const QString&, QWidget*, std::function<void(std::string)>) override {}
    bool showInFinder(const std::filesystem::path&) override { return false; }
    void toast(const QString&, QWidget*, bool) override {}
};

// Delivers the events already posted, among them the layout and update requests that widgets post
// to themselves, so the painting is done before the caller returns. It does not fire timers: work
// that a view puts off with a timer must be forced before this is called.
void myDocPaintNow() { QCoreApplication::sendPostedEvents(); }

// The side under test: the real table and view model over the fake services. The table is a child
// of the window, which deletes it; the model is given the table and both services, so they are
// declared before it and outlive it.
struct MyDocumentList {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    TqTableView* table = new TqTableView(window.get());
    BenchFavDocServices services;
    BenchMyDocRowServices rowServices;
    std::unique_ptr<TqFavDocTableViewModel> model;
    std::int64_t nextUpload = kMyDocNewest;

    MyDocumentList() {
        window->resize(kMyDocListSize);
        table->setGeometry(QRect(QPoint(), kMyDocListSize));
        model = std::make_unique<TqFavDocTableViewModel>(table, tq::favdoc::kModeMyDocuments,
                                                         services, rowServices);
        window->show();
        // The showing of the window and the first painting of the still empty table happen here,
        // outside what the benchmarks measure.
        QCoreApplication::processEvents();
    }
    // The model goes first, while the table and the services it was given still exist. Saying so
    // here keeps that true even if the members are reordered.
    ~MyDocumentList() { model.reset(); }
    // The list asked again and answered: rows built, merged, row 0 shown.
    void reload() {
        model->resetMyDoc();
        myDocPaintNow();
    }
    void uploadRow() {
        // The file's key uses nextUpload before it is raised and the row's time uses it after. The
        // first upload has key "up-1765770000000" and time 1765770000001, the second has key
        // "up-1765770000001" and time 1765770000002. No key or time repeats, so each call brings a
        // new row and not one already listed.
        tq::favdoc::LocalFile file{"/tmp/新上传的文件.pdf", 52000,
                                   "up-" + std::to_string(nextUpload), "application/pdf"};
        model->dealInsertNewDocuments(
            {tq::favdoc::myDocumentRow(file, "bench.test", ++nextUpload)});
        myDocPaintNow();
    }
};

// The floor's rows: the documents' names, kept by the model.
class FloorMyDocModel : public QAbstractListModel {
public:
    // A list has no children, so a valid parent has zero rows, as Qt expects of a flat model.
    int rowCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : static_cast<int>(names_.size());
    }
    // The delegate's index.data() asks for the display role, so the name is all it needs; other
    // roles get an empty QVariant. The row is not range checked, so the index must be a valid one
    // of this model.
    QVariant data(const QModelIndex& index, int role) const override {
        return role == Qt::DisplayRole ? QVariant(names_[static_cast<std::size_t>(index.row())])
                                       : QVariant();
    }
    // The reset signals enclose the whole change, so an attached view never sees a half-filled
    // list. A document without a name still gets a row, with empty text, so the row count equals
    // the number of documents.
    void setDocuments(const std::vector<TqModelDocument>& documents) {
        beginResetModel();
        names_.clear();
        for (const auto& d : documents) {
            names_.push_back(QString::fromStdString(d.documentName.value_or("")));
        }
        endResetModel();
    }
    // The range 0 to 0 announces exactly one new row at the top. Pushing to the front of a deque
    // moves none of the other names, so the floor's insertion does not grow with the 10,000 rows.
    void insertTop(const QString& name) {
        beginInsertRows(QModelIndex(), 0, 0);
        names_.push_front(name);
        endInsertRows();
    }

private:
    std::deque<QString> names_;
};

class FloorMyDocDelegate : public QStyledItemDelegate {
public:
    // Draws directly, without the base class's background, selection or text layout. For a row at
    // x 0 that is 600 wide, the name runs from x 90 to 450. The icon and both fonts are members,
    // so no painting has to load or make them.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const QRect r = option.rect;
        painter->drawImage(QRect(r.x() + 40, r.y() + 16, 38, 38), icon_);
        painter->setFont(nameFont_);
        painter->setPen(QColor(17, 17, 17));
        painter->drawText(QRect(r.x() + 90, r.y() + 14, r.width() - 240, 22),
                          Qt::AlignLeft | Qt::AlignVCenter, index.data().toString());
        painter->setFont(smallFont_);
        painter->setPen(QColor(153, 153, 153));
        painter->drawText(QRect(r.x() + 90, r.y() + 40, r.width() - 240, 18), Qt::AlignLeft,
                          QStringLiteral("12.5KB   2025年12月15日 03:41"));
    }
    // The height is the table model's own constant, so equal viewports show the same number of
    // rows on both sides.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return {kMyDocListSize.width(), TqFavDocTableViewModel::kRowHeight};
    }

private:
    QImage icon_ = tq::images::loadNamed("doc_icon_pdf");
    QFont nameFont_ = tq::kitFont(14);
    QFont smallFont_ = tq::kitFont(12);
};

// The floor: the same window size and documents, but only a stock list view, a list of names and a
// plain delegate.
struct FloorMyDocList {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    QListView* list = new QListView(window.get());
    FloorMyDocModel model;
    FloorMyDocDelegate delegate;

    FloorMyDocList() {
        window->resize(kMyDocListSize);
        list->setGeometry(QRect(QPoint(), kMyDocListSize));
        // The view may take one item's size for all of them, so a layout does not ask the delegate
        // for 10,000 size hints.
        list->setUniformItemSizes(true);
        list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        // Neither this call nor setModel takes ownership; the delegate and the model remain
        // members of this struct.
        list->setItemDelegate(&delegate);
        list->setModel(&model);
        window->show();
        QCoreApplication::processEvents();
    }
    // The same answer copied into the model, row 0 shown and painted.
    void reload() {
        auto resp = TqRespDataBase::createResp<TqRespQueryPreDocuments>(0, std::nullopt);
        resp->documents = myDocAnswer();
        model.setDocuments(resp->documents);
        // The layout is forced because the view would otherwise put it off to a timer, which
        // myDocPaintNow() does not fire. Scrolling follows it so that it works on the new
        // geometry.
        list->doItemsLayout();
        list->scrollToTop();
        myDocPaintNow();
    }
    // The row inserted, laid out at once (the view would wait for a timer)
    // and painted with row 0 in view.
    void uploadRow() {
        model.insertTop(QStringLiteral("新上传的文件.pdf"));
        list->doItemsLayout();
        list->scrollToTop();
        myDocPaintNow();
    }
};

// Both windows are made once and live through the run, so their construction is no part of either
// reload().
void BM_MyDocumentsFirstViewportBesideFloor(benchmark::State& state) {
    MyDocumentList ours;
    FloorMyDocList floor;
    tqbench::SideBySide().run(
        state, [&] { ours.reload(); }, [&] { floor.reload(); });
    state.counters["rows"] = ours.model->numberOfData();
}

void BM_MyDocumentsUploadRowBesideFloor(benchmark::State& state) {
    MyDocumentList ours;
    FloorMyDocList floor;
    // Both lists are filled before the run, so even the first upload meets the full list and the
    // cost of filling it is not measured.
    ours.reload();
    floor.reload();
    tqbench::SideBySide().run(
        state, [&] { ours.uploadRow(); }, [&] { floor.uploadRow(); });
    state.counters["rows"] = ours.model->numberOfData();
}

}  // namespace

BENCHMARK(BM_MyDocumentsFirstViewportBesideFloor)->Iterations(60)->Unit(benchmark::kMillisecond);
// The count is fixed because uploaded rows stay in the lists. With an open count the lists would
// keep growing, and late uploads would be measured against a much longer list than early ones.
BENCHMARK(BM_MyDocumentsUploadRowBesideFloor)->Iterations(400)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return tqbench::qtBenchMain(argc, argv); }
